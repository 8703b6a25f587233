/*
 * Supplies the second pane's designed places and its node and key members. These forward to the
 * pane's rules inside guarded, and detach passes the result's reference to the caller.
 */
#include "serialize/browse/Gproject2.h"

Gproject2::Gproject2() : PaneControl({{0, 0, 4305, 3375}, {360, 960, 2535, 1935}}) {}

HRESULT Gproject2::get_TreeCurrentNode(IDispatch** pVal) {
    return guarded([&] {
        *pVal = rules().TreeCurrentNode().detach();
        return S_OK;
    });
}

HRESULT Gproject2::GetKeyForTreeNode(IDispatch** node, _TNodeMapperKey** pVal) {
    return guarded([&] {
        *pVal = rules().GetKeyForTreeNode(node ? *node : nullptr).detach();
        return S_OK;
    });
}

HRESULT Gproject2::GetKeyForTreeCurrentNode(_TNodeMapperKey** pVal) {
    return guarded([&] {
        *pVal = rules().GetKeyForTreeCurrentNode().detach();
        return S_OK;
    });
}

HRESULT Gproject2::SelectTreeNodeFromKey(_TNodeMapperKey** key) {
    return guarded([&] {
        // A null outer pointer reaches the rules as a null key.
        rules().SelectTreeNodeFromKey(key ? *key : nullptr);
        return S_OK;
    });
}
