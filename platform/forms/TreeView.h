// The platform tree control (ComctlLib.TreeView) on a QTreeWidget: a tree of Node objects that a
// program fills through Nodes.Add and reads through each node's Text, Tag, Key, Parent, Child,
// siblings, Children, Expanded, Selected and Index; NodeClick tells which node the user picked.
//
// A node is one object for as long as it is in the tree, so its identity (com::identity) keys it;
// once removed (Nodes.Remove, Nodes.Clear, or the tree gone) the object stays valid for whoever
// holds it, but each of its members fails with error 35605 "Control has been deleted". Nodes keep
// the order in which they were added; Index counts them in that order, from 1.
//
//   auto tree = forms::TreeView::create();
//   com::ComPtr<INode> project = tree->add(nullptr, forms::tvwLast, "", "Project:Steel");
//   com::ComPtr<INode> experiment = tree->add(project.get(), forms::tvwChild, "", "Experiment: 1");
//   com::check(experiment->put_Tag(com::Variant(LONG(3))));
//   auto sink = com::EventSink::create(DTreeViewEvents::info());
//   sink->on("NodeClick", [&](com::EventArgs& args) { ... args[0] is the node ... });
//   const com::Connection clicks = sink->advise(tree.get());
//
// Events: NodeClick when the user presses the mouse on a node or moves the selection with the
// keys (never for a selection made from code); MouseDown, MouseMove (also without a button) and
// MouseUp over the tree with the button (1 left, 2 right, 4 middle), the shift state (1 shift,
// 2 control, 4 alt) and the place in twips; Expand and Collapse; DblClick.
#pragma once

#include "platform/forms/Control.h"

#include <QTreeWidget>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#define COM_IDL_FILE "platform/forms/ComctlLib.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE

namespace forms {

// The Relationship argument of Nodes.Add.
enum TreeRelationship : LONG {
    tvwFirst = 0,    // first of the relative's siblings
    tvwLast = 1,     // last of the relative's siblings
    tvwNext = 2,     // right after the relative (the default)
    tvwPrevious = 3, // right before the relative
    tvwChild = 4,    // last child of the relative
};

// The tree control's errors.
inline constexpr int32_t errIndexOutOfBounds = 35600; // "Index out of bounds"
inline constexpr int32_t errElementNotFound = 35601;  // "Element not found"
inline constexpr int32_t errKeyNotUnique = 35602;     // "Key is not unique in collection"
inline constexpr int32_t errInvalidKey = 35603;       // "Invalid key"
inline constexpr int32_t errControlDeleted = 35605;   // "Control has been deleted"

class TreeNode;
class TreeItem;

class TreeView : public Control<TreeView, ITreeView, COCLASS_TreeView, DTreeViewEvents> {
public:
    using WidgetType = QTreeWidget;
    static com::ModuleLock& moduleLock();

    TreeView();
    ~TreeView();

    // ITreeView
    HRESULT get_Nodes(INodes** ppNodes) override;
    HRESULT get_SelectedItem(INode** ppNode) override;
    HRESULT putref_SelectedItem(INode* node) override;
    HRESULT SetFocus() override;
    HRESULT get_Enabled(VARIANT_BOOL* pVal) override;
    HRESULT put_Enabled(VARIANT_BOOL newVal) override;
    HRESULT get_Visible(VARIANT_BOOL* pVal) override;
    HRESULT put_Visible(VARIANT_BOOL newVal) override;

    // The same for C++ callers; each throws vb::Error with the tree's error numbers.
    // Adds a node: at the root (appended) without a relative, else by the relationship to it. An
    // empty key gives none.
    com::ComPtr<INode> add(INode* relative, TreeRelationship relationship, std::string_view key,
                           std::string_view text);
    void clear();
    std::size_t count() const { return m_order.size(); }
    // A node by its position (from 1) or its key; errIndexOutOfBounds, errElementNotFound.
    com::ComPtr<INode> item(std::size_t index) const;
    com::ComPtr<INode> item(std::string_view key) const;
    // The first node added that is still there; null for an empty tree.
    com::ComPtr<INode> firstNode() const;
    // The selected node; null for none.
    com::ComPtr<INode> selectedNode() const;
    // Selects a node of this tree (no NodeClick); errControlDeleted for a removed node.
    void select(INode* node);
    void remove(INode* node);

    // The tree's widget; throws com::Error RPC_E_DISCONNECTED once it has gone.
    QTreeWidget& treeWidget() const { return view(); }
    // The tree item of a node of this tree, null for any other; the node of an item of the tree.
    QTreeWidgetItem* itemOf(INode* node) const;
    com::ComPtr<INode> nodeOf(QTreeWidgetItem* item) const;

private:
    friend class TreeNode;
    friend class TreeItem;
    friend class TreeNodes;

    TreeItem* require(INode* node) const;
    TreeItem* itemAt(const VARIANT& index) const;
    void forget(TreeItem& item);
    std::size_t indexOf(const TreeItem& item) const;
    void rekey(TreeItem& item, std::string_view key);
    void connectSignals();
    void raiseNodeClick(QTreeWidgetItem* item);
    bool filterMouse(QEvent& event);

    std::vector<TreeItem*> m_order;                    // every item, in the order added
    std::unordered_map<std::string, TreeItem*> m_keys; // by key in lower case
    int m_codeSelects = 0; // depth of selections made from code (no NodeClick)
    bool m_clearing = false;
    bool m_pressing = false; // a mouse press is changing the selection
};

} // namespace forms
