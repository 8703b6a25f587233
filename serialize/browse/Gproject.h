// Gproject (VDataSer.Gproject): the first project pane, on a PrjBrowse tree, without node keys.
// No form of the suite carries it; it serves the type library's clients.
#pragma once

#include "serialize/browse/PaneControl.h"
#include "serialize/browse/PrjBrowse.h"

class Gproject : public browse::PaneControl<Gproject, _Gproject, COCLASS_Gproject, __Gproject,
                                            PrjBrowse, __PrjBrowse> {
public:
    Gproject();
};
