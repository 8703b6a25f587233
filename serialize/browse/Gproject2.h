// Gproject2 (VDataSer.Gproject2): the project pane of the analysis program. A project browser
// tree (PrjBrowse2) under "&Refresh", "&Load Data" and "&Add Data" and the path of the shown
// database; the load buttons raise LoadRequested with the picked raw set, analysis or spectrum,
// and the host loads it. The pane hands out and takes the tree's node keys.
#pragma once

#include "serialize/browse/PaneControl.h"
#include "serialize/browse/PrjBrowse2.h"

class Gproject2 : public browse::PaneControl<Gproject2, _Gproject2, COCLASS_Gproject2, __Gproject2,
                                             PrjBrowse2, __PrjBrowse2> {
public:
    Gproject2();

    // _Gproject2, in slot order (the members shared with Gproject in PaneControl).
    HRESULT get_TreeCurrentNode(IDispatch** pVal) override;
    HRESULT GetKeyForTreeNode(IDispatch** node, _TNodeMapperKey** pVal) override;
    HRESULT GetKeyForTreeCurrentNode(_TNodeMapperKey** pVal) override;
    HRESULT SelectTreeNodeFromKey(_TNodeMapperKey** key) override;
};
