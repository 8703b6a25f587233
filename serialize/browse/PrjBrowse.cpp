/*
 * Runs the shared tree rules in Plain mode, without a key mapper.
 */
#include "serialize/browse/PrjBrowse.h"

PrjBrowse::PrjBrowse() : BrowserControl(browse::ProjectTree::Keys::Plain) {}

HRESULT PrjBrowse::Refresh(VARIANT_BOOL) {
    return guarded([&] {
        rules().Refresh(true);
        return S_OK;
    });
}
