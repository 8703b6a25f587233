// EDocSerializer2, import save and experiment deletion: SaveRavudeImport with the preparation of
// imported spectra and the choice of project and experiment names, and DeleteExperiment.
#include "serialize/serializer/EDocSerializer2.h"

HRESULT EDocSerializer2::SaveRavudeImport(IDaoDatabase* db, IEDoc* doc, BSTR* msg, LONG* pVal) {
    return E_NOTIMPL;
}

HRESULT EDocSerializer2::DeleteExperiment(IDaoDatabase* db, BSTR* prj, BSTR* exp,
                                          VARIANT_BOOL* FailOnReducedData) {
    return E_NOTIMPL;
}
