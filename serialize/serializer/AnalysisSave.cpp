// EDocSerializer2, analysis save: SaveEdoc with its spectrum rows, the delete statements of a
// replaced analysis, and the row writers of composition groups, peaks, fit constraints and
// annotations.
#include "serialize/serializer/EDocSerializer2.h"

HRESULT EDocSerializer2::SaveEdoc(IDaoDatabase* db, IEDoc* doc, LONG* pVal) {
    return E_NOTIMPL;
}
