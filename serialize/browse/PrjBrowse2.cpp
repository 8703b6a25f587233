/*
 * Carries calls on the keyed tree control to the shared rules object. Each method body runs inside
 * guarded and gives S_OK when nothing throws; object results leave through detach, so the caller
 * owns the reference.
 */
#include "serialize/browse/PrjBrowse2.h"

#include <exception>

namespace browse {

// Null stays null and reaches the rules, which raise object-not-set for it; an object that is no
// INode is a type mismatch instead.
com::ComPtr<INode> nodeArgument(IDispatch* node) {
    if (!node)
        return nullptr;
    const auto found = com::ComPtr<IDispatch>(node).query<INode>();
    if (!found)
        throw vb::Error(vb::errTypeMismatch);
    return found;
}

} // namespace browse

PrjBrowse2::PrjBrowse2() : BrowserControl(browse::ProjectTree::Keys::Keyed) {}

HRESULT PrjBrowse2::GetKeyForNode(IDispatch* theNode, _TNodeMapperKey** pVal) {
    return guarded([&] {
        *pVal = rules().GetKeyForNode(theNode).detach();
        return S_OK;
    });
}

HRESULT PrjBrowse2::SelectNodeFromKey(_TNodeMapperKey* key) {
    return guarded([&] {
        rules().SelectNodeFromKey(key);
        return S_OK;
    });
}

HRESULT PrjBrowse2::GetNeighborKeyForNode(IDispatch* theNode, _TNodeMapperKey** pVal) {
    return guarded([&] {
        *pVal = rules().GetNeighborKeyForNode(browse::nodeArgument(theNode).get()).detach();
        return S_OK;
    });
}

HRESULT PrjBrowse2::get_CurrentNode(IDispatch** pVal) {
    return guarded([&] {
        *pVal = com::ComPtr<IDispatch>(rules().CurrentNode().get()).detach();
        return S_OK;
    });
}

HRESULT PrjBrowse2::GetObjectFromNode(IDispatch* node, IDispatch** pVal) {
    return guarded([&] {
        *pVal = rules().GetObjectFromNode(browse::nodeArgument(node).get()).detach();
        return S_OK;
    });
}

HRESULT PrjBrowse2::Refresh(VARIANT_BOOL reposition) {
    return guarded([&] {
        // Anything but VARIANT_FALSE counts as true, so a caller's 1 works like -1.
        rules().Refresh(reposition != VARIANT_FALSE);
        return S_OK;
    });
}
