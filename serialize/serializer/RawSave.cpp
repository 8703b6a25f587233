// EDocSerializer2, raw document save: SaveRawDataUnit and CurDocExist, and the saved-position
// write SavePosTable that ends every raw save.
#include "serialize/serializer/EDocSerializer2.h"

HRESULT EDocSerializer2::SaveRawDataUnit(IDaoDatabase* db, IEDoc* doc, BSTR* Project,
                                         BSTR* Experiment, BSTR* description,
                                         VARIANT_BOOL AppendOnly, ISpectrumDataset* Spec,
                                         LONG* GroupID, LONG* pVal) {
    return E_NOTIMPL;
}

HRESULT EDocSerializer2::CurDocExist(IDaoDatabase* db, BSTR* prj, BSTR* exp, LONG* pVal) {
    return E_NOTIMPL;
}
