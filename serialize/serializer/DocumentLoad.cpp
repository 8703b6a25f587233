// EDocSerializer2, document load: LoadRawUnit and LoadDataUnit through LoadDocument, the document
// query and the prepared detail queries, LoadSpectrum, the saved-position read LoadPosTable, and
// the readers of annotations, composition groups, peaks and fit constraints.
#include "serialize/serializer/EDocSerializer2.h"

HRESULT EDocSerializer2::LoadRawUnit(IDaoDatabase* db, LONG rawDocId, VARIANT spectrumId,
                                     IEDoc** pVal) {
    return E_NOTIMPL;
}

HRESULT EDocSerializer2::LoadDataUnit(IDaoDatabase* db, LONG docId, VARIANT spectrumId,
                                      IEDoc** pVal) {
    return E_NOTIMPL;
}

HRESULT EDocSerializer2::LoadSpectrum(IDaoRecordset** rs, IEDoc* doc) {
    return E_NOTIMPL;
}
