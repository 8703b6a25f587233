/*
 * Passes calls from the pane's host to the tree by member name and passes the outcome to the view.
 * The tree holds the selection and the database, so both are asked for when needed and no copy is
 * kept here; only the view name is stored. The load buttons change on the tree's click events and
 * after a refresh.
 */
#include "serialize/browse/ProjectPane.h"

#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/vb/Conversions.h"

#include <vector>

namespace browse {

namespace {

// A result that holds no object, or a null one, becomes a null key rather than an error.
com::ComPtr<_TNodeMapperKey> keyOf(const com::Variant& value) {
    if (value.vt != VT_DISPATCH || !value.pdispVal)
        return nullptr;
    return com::ComPtr<IDispatch>(value.pdispVal).query<_TNodeMapperKey>();
}

com::ComPtr<IDispatch> objectOf(const com::Variant& value) {
    return value.vt == VT_DISPATCH ? com::ComPtr<IDispatch>(value.pdispVal) : nullptr;
}

} // namespace

ProjectPane::ProjectPane(IDispatch* tree, ProjectPaneView& view) : m_tree(tree), m_view(view) {}

bool ProjectPane::SelectLoadDatasetUnit(int32_t docId) {
    const com::Variant args[] = {com::Variant(LONG(docId))};
    return com::callMethod(m_tree.get(), "SelectLoadDatasetUnit", args).toBool();
}

void ProjectPane::SetCurrentView(const VARIANT& view) {
    m_viewName = vb::CStr(view);
    Refresh();
}

// The refilled tree selects again, without a click, the item that was selected (or the first
// item under a selected label): the load buttons follow what is selected then.
void ProjectPane::Refresh() {
    com::callMethod(m_tree.get(), "Refresh");
    // Asked only after the refill, because the objects selected before it belong to the old index.
    m_view.EnableLoadButtons(objectOf(com::getProperty(m_tree.get(), "MdbSelection")) != nullptr);
}

void ProjectPane::SetCurrentDatabase(const VARIANT& path) {
    com::putProperty(m_tree.get(), "CurrentDatabase", path);
}

// Only Null is replaced: an Empty value or an empty text comes back as it is. By-reference
// arguments are resolved, so the result stands alone.
com::Variant ProjectPane::NZ(const VARIANT& invar, const VARIANT& ifnull) {
    com::Variant value;
    com::check(VariantCopyInd(&value, &invar));
    if (!vb::IsNull(value))
        return value;
    com::check(VariantCopyInd(value.out(), &ifnull));
    return value;
}

void ProjectPane::DispPath(const std::string& path) {
    m_view.ShowPath(path);
}

com::ComPtr<IDispatch> ProjectPane::TreeCurrentNode() {
    return objectOf(com::getProperty(m_tree.get(), "CurrentNode"));
}

com::ComPtr<_TNodeMapperKey> ProjectPane::GetKeyForTreeNode(IDispatch* node) {
    const com::Variant args[] = {com::Variant(node)};
    return keyOf(com::callMethod(m_tree.get(), "GetKeyForNode", args));
}

com::ComPtr<_TNodeMapperKey> ProjectPane::GetKeyForTreeCurrentNode() {
    const auto node = TreeCurrentNode();
    // With no current node the tree isn't asked for a key at all.
    return node ? GetKeyForTreeNode(node.get()) : nullptr;
}

void ProjectPane::SelectTreeNodeFromKey(_TNodeMapperKey* key) {
    const com::Variant args[] = {com::Variant(static_cast<IDispatch*>(key))};
    com::callMethod(m_tree.get(), "SelectNodeFromKey", args);
}

void ProjectPane::ItemNodeClicked() {
    m_view.EnableLoadButtons(true);
}

void ProjectPane::LabelNodeClicked() {
    m_view.EnableLoadButtons(false);
}

void ProjectPane::LoadClicked(bool replace) {
    // Read at the time of the click, so the request follows the present selection; a label gives
    // none and raises nothing.
    const auto selection = objectOf(com::getProperty(m_tree.get(), "MdbSelection"));
    if (!selection)
        return;
    const std::string dbname = com::getProperty(m_tree.get(), "CurrentDatabase").toString();
    m_view.LoadRequested(selection.get(), dbname, replace);
}

} // namespace browse
