// PrjBrowse (VDataSer.PrjBrowse): the first project browser tree control. The same tree and
// events as PrjBrowse2, without node keys; its raw sets keep the analyses the index gave them
// (none) and Refresh always reselects. The import program's database choice and the depth profile
// viewer's tree form host it.
#pragma once

#include "serialize/browse/BrowserControl.h"

class PrjBrowse
    : public browse::BrowserControl<PrjBrowse, _PrjBrowse, COCLASS_PrjBrowse, __PrjBrowse> {
public:
    PrjBrowse();

    // _PrjBrowse: the members shared with PrjBrowse2 in BrowserControl, and Refresh, which
    // ignores its argument.
    HRESULT Refresh(VARIANT_BOOL reposition) override;
};
