#include "platform/forms/TreeView.h"

#include "platform/com/Bstr.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Geometry.h"
#include "platform/vb/Error.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <algorithm>
#include <cctype>
#include <functional>

namespace forms {

namespace {

[[noreturn]] void fail(int32_t number) {
    switch (number) {
    case errIndexOutOfBounds:
        throw vb::Error(number, "Index out of bounds", "TreeView");
    case errElementNotFound:
        throw vb::Error(number, "Element not found", "TreeView");
    case errKeyNotUnique:
        throw vb::Error(number, "Key is not unique in collection", "TreeView");
    case errInvalidKey:
        throw vb::Error(number, "Invalid key", "TreeView");
    case errControlDeleted:
        throw vb::Error(number, "Control has been deleted", "TreeView");
    default:
        throw vb::Error(number, {}, "TreeView");
    }
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool isText(const VARIANT& v) {
    return com::disp::deref(v).vt == VT_BSTR;
}

bool isObject(const VARIANT& v) {
    const VARTYPE type = com::disp::deref(v).vt;
    return type == VT_DISPATCH || type == VT_UNKNOWN;
}

SHORT shiftState(Qt::KeyboardModifiers modifiers) {
    SHORT shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= 1;
    if (modifiers & Qt::ControlModifier)
        shift |= 2;
    if (modifiers & Qt::AltModifier)
        shift |= 4;
    return shift;
}

SHORT buttonState(Qt::MouseButtons buttons) {
    return SHORT(buttons & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton));
}

template <typename F> HRESULT nodeGuard(F&& body) {
    return com::guard(INode::uuid, CLSID_TreeView, std::forward<F>(body));
}

} // namespace

// ---- Items and nodes
// -----------------------------------------------------------------------------

// A node of the tree as automation sees it: one object for the life of its item, detached when the
// item goes.
class TreeNode : public com::ObjectRoot, public com::DispatchImpl<INode> {
public:
    using Interfaces = com::InterfaceList<INode>;
    static com::ModuleLock& moduleLock() { return TreeView::moduleLock(); }

    explicit TreeNode(TreeItem* item) : m_item(item) {}

    TreeItem* item() const { return m_item; }
    TreeItem& require() const {
        if (!m_item)
            fail(errControlDeleted);
        return *m_item;
    }
    void detach() { m_item = nullptr; }

    HRESULT get_Text(BSTR* pVal) override;
    HRESULT put_Text(BSTR newVal) override;
    HRESULT get_Tag(VARIANT* pVal) override;
    HRESULT put_Tag(VARIANT newVal) override;
    HRESULT get_Key(BSTR* pVal) override;
    HRESULT put_Key(BSTR newVal) override;
    HRESULT get_Parent(INode** pVal) override;
    HRESULT get_Child(INode** pVal) override;
    HRESULT get_FirstSibling(INode** pVal) override;
    HRESULT get_LastSibling(INode** pVal) override;
    HRESULT get_Next(INode** pVal) override;
    HRESULT get_Previous(INode** pVal) override;
    HRESULT get_Children(SHORT* pVal) override;
    HRESULT get_Expanded(VARIANT_BOOL* pVal) override;
    HRESULT put_Expanded(VARIANT_BOOL newVal) override;
    HRESULT get_Selected(VARIANT_BOOL* pVal) override;
    HRESULT put_Selected(VARIANT_BOOL newVal) override;
    HRESULT get_Index(SHORT* pVal) override;
    HRESULT get_Root(INode** pVal) override;
    HRESULT get_FullPath(BSTR* pVal) override;
    HRESULT EnsureVisible(VARIANT_BOOL* pVisible) override;

private:
    TreeItem* m_item; // owned by the tree widget; null once removed
};

class TreeItem final : public QTreeWidgetItem {
public:
    TreeItem(TreeView& tree, std::string_view text)
        : QTreeWidgetItem(QStringList(QString::fromUtf8(text.data(), qsizetype(text.size())))),
          m_tree(tree), m_node(com::ComObject<TreeNode>::create(this)) {}
    TreeItem(const TreeItem&) = delete;
    TreeItem& operator=(const TreeItem&) = delete;
    ~TreeItem() override {
        m_node->detach();
        m_tree.forget(*this);
    }

    TreeView& tree() const { return m_tree; }
    TreeNode& node() const { return *m_node; }

    std::string key;
    com::Variant tag;

private:
    TreeView& m_tree;
    com::ComPtr<com::ComObject<TreeNode>> m_node;
};

namespace {

TreeItem* asItem(QTreeWidgetItem* item) {
    return static_cast<TreeItem*>(item); // the tree holds no other items
}

// The node of an item, null for none, as an out-parameter.
INode* handOut(QTreeWidgetItem* item) {
    if (!item)
        return nullptr;
    INode* node = &asItem(item)->node();
    node->AddRef();
    return node;
}

// The siblings of an item: its parent's children, or the tree's top-level items.
int siblingCount(const QTreeWidgetItem& item) {
    return item.parent() ? item.parent()->childCount() : item.treeWidget()->topLevelItemCount();
}

QTreeWidgetItem* sibling(const QTreeWidgetItem& item, int index) {
    if (index < 0 || index >= siblingCount(item))
        return nullptr;
    return item.parent() ? item.parent()->child(index) : item.treeWidget()->topLevelItem(index);
}

int positionOf(const QTreeWidgetItem& item) {
    auto* self = const_cast<QTreeWidgetItem*>(&item);
    return item.parent() ? item.parent()->indexOfChild(self)
                         : item.treeWidget()->indexOfTopLevelItem(self);
}

QTreeWidgetItem* rootOf(QTreeWidgetItem* item) {
    while (item->parent())
        item = item->parent();
    return item;
}

} // namespace

HRESULT TreeNode::get_Text(BSTR* pVal) {
    return nodeGuard([&] {
        *pVal = com::Bstr(require().text(0).toStdString()).detach();
        return S_OK;
    });
}

HRESULT TreeNode::put_Text(BSTR newVal) {
    return nodeGuard([&] {
        require().setText(0, QString::fromStdString(com::toUtf8(newVal)));
        return S_OK;
    });
}

HRESULT TreeNode::get_Tag(VARIANT* pVal) {
    return nodeGuard([&] {
        *pVal = com::Variant(require().tag).detach();
        return S_OK;
    });
}

HRESULT TreeNode::put_Tag(VARIANT newVal) {
    return nodeGuard([&] {
        require().tag = com::disp::deref(newVal);
        return S_OK;
    });
}

HRESULT TreeNode::get_Key(BSTR* pVal) {
    return nodeGuard([&] {
        *pVal = com::Bstr(require().key).detach();
        return S_OK;
    });
}

HRESULT TreeNode::put_Key(BSTR newVal) {
    return nodeGuard([&] {
        TreeItem& item = require();
        item.tree().rekey(item, com::toUtf8(newVal));
        return S_OK;
    });
}

HRESULT TreeNode::get_Parent(INode** pVal) {
    return nodeGuard([&] {
        *pVal = handOut(require().parent());
        return S_OK;
    });
}

HRESULT TreeNode::get_Child(INode** pVal) {
    return nodeGuard([&] {
        TreeItem& item = require();
        *pVal = handOut(item.childCount() > 0 ? item.child(0) : nullptr);
        return S_OK;
    });
}

HRESULT TreeNode::get_FirstSibling(INode** pVal) {
    return nodeGuard([&] {
        *pVal = handOut(sibling(require(), 0));
        return S_OK;
    });
}

HRESULT TreeNode::get_LastSibling(INode** pVal) {
    return nodeGuard([&] {
        TreeItem& item = require();
        *pVal = handOut(sibling(item, siblingCount(item) - 1));
        return S_OK;
    });
}

HRESULT TreeNode::get_Next(INode** pVal) {
    return nodeGuard([&] {
        TreeItem& item = require();
        *pVal = handOut(sibling(item, positionOf(item) + 1));
        return S_OK;
    });
}

HRESULT TreeNode::get_Previous(INode** pVal) {
    return nodeGuard([&] {
        TreeItem& item = require();
        *pVal = handOut(sibling(item, positionOf(item) - 1));
        return S_OK;
    });
}

HRESULT TreeNode::get_Children(SHORT* pVal) {
    return nodeGuard([&] {
        *pVal = SHORT(require().childCount());
        return S_OK;
    });
}

HRESULT TreeNode::get_Expanded(VARIANT_BOOL* pVal) {
    return nodeGuard([&] {
        *pVal = toVariantBool(require().isExpanded());
        return S_OK;
    });
}

HRESULT TreeNode::put_Expanded(VARIANT_BOOL newVal) {
    return nodeGuard([&] {
        require().setExpanded(newVal != VARIANT_FALSE);
        return S_OK;
    });
}

HRESULT TreeNode::get_Selected(VARIANT_BOOL* pVal) {
    return nodeGuard([&] {
        *pVal = toVariantBool(require().isSelected());
        return S_OK;
    });
}

HRESULT TreeNode::put_Selected(VARIANT_BOOL newVal) {
    return nodeGuard([&] {
        TreeItem& item = require();
        if (newVal != VARIANT_FALSE)
            item.tree().select(this);
        else if (item.isSelected())
            item.tree().select(nullptr);
        return S_OK;
    });
}

HRESULT TreeNode::get_Index(SHORT* pVal) {
    return nodeGuard([&] {
        TreeItem& item = require();
        *pVal = SHORT(item.tree().indexOf(item) + 1);
        return S_OK;
    });
}

HRESULT TreeNode::get_Root(INode** pVal) {
    return nodeGuard([&] {
        *pVal = handOut(rootOf(&require()));
        return S_OK;
    });
}

HRESULT TreeNode::get_FullPath(BSTR* pVal) {
    return nodeGuard([&] {
        QString path = require().text(0);
        for (QTreeWidgetItem* up = m_item->parent(); up; up = up->parent())
            path = up->text(0) + QLatin1Char('\\') + path;
        *pVal = com::Bstr(path.toStdString()).detach();
        return S_OK;
    });
}

HRESULT TreeNode::EnsureVisible(VARIANT_BOOL* pVisible) {
    return nodeGuard([&] {
        TreeItem& item = require();
        for (QTreeWidgetItem* up = item.parent(); up; up = up->parent())
            up->setExpanded(true);
        if (QTreeWidget* view = item.treeWidget())
            view->scrollToItem(&item);
        *pVisible = VARIANT_TRUE;
        return S_OK;
    });
}

// ---- The node collection
// -------------------------------------------------------------------------

// Nodes of one tree; it keeps the tree's object alive and fails once the tree's widget has gone.
class TreeNodes : public com::ObjectRoot, public com::DispatchImpl<INodes> {
public:
    using Interfaces = com::InterfaceList<INodes>;
    static com::ModuleLock& moduleLock() { return TreeView::moduleLock(); }

    explicit TreeNodes(TreeView& tree) : m_tree(tree), m_hold(&tree) {}

    HRESULT get_Count(SHORT* pVal) override {
        return guarded([&] {
            *pVal = SHORT(m_tree.count());
            return S_OK;
        });
    }
    HRESULT get_Item(VARIANT Index, INode** ppNode) override {
        return guarded([&] {
            *ppNode = handOut(m_tree.itemAt(Index));
            return S_OK;
        });
    }
    HRESULT Add(VARIANT Relative, VARIANT Relationship, VARIANT Key, VARIANT Text, VARIANT, VARIANT,
                INode** ppNode) override {
        return guarded([&] {
            TreeItem* relative = com::disp::isMissing(Relative) ? nullptr : m_tree.itemAt(Relative);
            const auto relationship =
                com::disp::isMissing(Relationship)
                    ? tvwNext
                    : TreeRelationship(com::Variant(com::disp::deref(Relationship)).toLong());
            std::string key;
            if (!com::disp::isMissing(Key)) {
                if (!isText(Key))
                    fail(errInvalidKey);
                key = com::Variant(com::disp::deref(Key)).toString();
            }
            const std::string text = com::disp::isMissing(Text)
                                         ? std::string()
                                         : com::Variant(com::disp::deref(Text)).toString();
            *ppNode = m_tree.add(relative ? &relative->node() : nullptr, relationship, key, text)
                          .detach();
            return S_OK;
        });
    }
    HRESULT Clear() override {
        return guarded([&] {
            m_tree.clear();
            return S_OK;
        });
    }
    HRESULT Remove(VARIANT Index) override {
        return guarded([&] {
            m_tree.remove(&m_tree.itemAt(Index)->node());
            return S_OK;
        });
    }

private:
    template <typename F> HRESULT guarded(F&& body) const {
        return com::guard(INodes::uuid, CLSID_TreeView, [&]() -> HRESULT {
            m_tree.requireWidget();
            return body();
        });
    }

    TreeView& m_tree;
    com::ComPtr<ITreeView> m_hold;
};

// ---- The tree
// ------------------------------------------------------------------------------------

namespace detail {

// Passes the tree's mouse events and key presses on to the control.
class TreeInput final : public QObject {
public:
    explicit TreeInput(QObject* parent, std::function<bool(QEvent&)> handle)
        : QObject(parent), m_handle(std::move(handle)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override { return m_handle(*event); }

private:
    std::function<bool(QEvent&)> m_handle;
};

} // namespace detail

com::ModuleLock& TreeView::moduleLock() {
    static com::ModuleLock lock;
    return lock;
}

TreeView::TreeView() {
    QTreeWidget& tree = view();
    tree.setColumnCount(1);
    tree.setHeaderHidden(true);
    tree.setSelectionMode(QAbstractItemView::SingleSelection);
    tree.setRootIsDecorated(true);
    tree.viewport()->setMouseTracking(true);
    connectSignals();
}

TreeView::~TreeView() = default;

void TreeView::connectSignals() {
    QTreeWidget& tree = view();
    auto* input =
        new detail::TreeInput(&tree, [this](QEvent& event) { return filterMouse(event); });
    tree.viewport()->installEventFilter(input); // owned by the tree widget
    tree.installEventFilter(input);
    QObject::connect(&tree, &QTreeWidget::itemPressed, input, [this](QTreeWidgetItem* item, int) {
        if (m_pressing) // a left press, seen by the input filter first
            raiseNodeClick(item);
    });
    QObject::connect(&tree, &QTreeWidget::currentItemChanged, input,
                     [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                         if (current && !m_codeSelects && !m_pressing && !m_clearing)
                             raiseNodeClick(current);
                     });
    QObject::connect(&tree, &QTreeWidget::itemExpanded, input, [this](QTreeWidgetItem* item) {
        reportUntrapped(raise<DTreeViewEvents>().Expand(&asItem(item)->node()));
    });
    QObject::connect(&tree, &QTreeWidget::itemCollapsed, input, [this](QTreeWidgetItem* item) {
        reportUntrapped(raise<DTreeViewEvents>().Collapse(&asItem(item)->node()));
    });
}

void TreeView::raiseNodeClick(QTreeWidgetItem* item) {
    reportUntrapped(raise<DTreeViewEvents>().NodeClick(&asItem(item)->node()));
}

bool TreeView::filterMouse(QEvent& event) {
    QTreeWidget& tree = view();
    const auto type = event.type();
    if (type == QEvent::KeyPress) {
        m_pressing = false;
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseMove && type != QEvent::MouseButtonDblClick)
        return false;
    auto& mouse = static_cast<QMouseEvent&>(event);
    const QPointF place = twipsFromPixels(
        QPointF(tree.viewport()->mapTo(&tree, mouse.position().toPoint())), screenDpi(&tree));
    const SHORT shift = shiftState(mouse.modifiers());
    const auto x = float(place.x());
    const auto y = float(place.y());
    const auto events = raise<DTreeViewEvents>();
    switch (type) {
    case QEvent::MouseButtonPress:
        m_pressing = mouse.button() == Qt::LeftButton;
        reportUntrapped(events.MouseDown(buttonState(mouse.button()), shift, x, y));
        break;
    case QEvent::MouseButtonRelease:
        m_pressing = false;
        reportUntrapped(events.MouseUp(buttonState(mouse.button()), shift, x, y));
        break;
    case QEvent::MouseMove:
        reportUntrapped(events.MouseMove(buttonState(mouse.buttons()), shift, x, y));
        break;
    default:
        reportUntrapped(events.DblClick());
        break;
    }
    return false;
}

HRESULT TreeView::get_Nodes(INodes** ppNodes) {
    return guarded([&] {
        auto nodes = com::ComObject<TreeNodes>::create(*this);
        *ppNodes = nodes.detach();
        return S_OK;
    });
}

HRESULT TreeView::get_SelectedItem(INode** ppNode) {
    return guarded([&] {
        *ppNode = selectedNode().detach();
        return S_OK;
    });
}

HRESULT TreeView::putref_SelectedItem(INode* node) {
    return guarded([&] {
        select(node);
        return S_OK;
    });
}

HRESULT TreeView::SetFocus() {
    return guarded([&] {
        view().setFocus(Qt::OtherFocusReason);
        return S_OK;
    });
}

HRESULT TreeView::get_Enabled(VARIANT_BOOL* pVal) {
    return guarded([&] {
        *pVal = toVariantBool(view().isEnabled());
        return S_OK;
    });
}

HRESULT TreeView::put_Enabled(VARIANT_BOOL newVal) {
    return guarded([&] {
        view().setEnabled(newVal != VARIANT_FALSE);
        return S_OK;
    });
}

HRESULT TreeView::get_Visible(VARIANT_BOOL* pVal) {
    return guarded([&] {
        *pVal = toVariantBool(!view().isHidden());
        return S_OK;
    });
}

HRESULT TreeView::put_Visible(VARIANT_BOOL newVal) {
    return guarded([&] {
        view().setVisible(newVal != VARIANT_FALSE);
        return S_OK;
    });
}

com::ComPtr<INode> TreeView::add(INode* relative, TreeRelationship relationship,
                                 std::string_view key, std::string_view text) {
    QTreeWidget& tree = view();
    TreeItem* anchor = relative ? require(relative) : nullptr;
    if (relationship < tvwFirst || relationship > tvwChild)
        throw vb::Error(vb::errInvalidProcedureCall);
    if (!key.empty() && m_keys.count(lowered(key)))
        fail(errKeyNotUnique);
    auto* item = new TreeItem(*this, text); // owned by the tree widget once inserted
    if (!anchor) {
        tree.addTopLevelItem(item);
    } else if (relationship == tvwChild) {
        anchor->addChild(item);
    } else {
        const int at = relationship == tvwFirst      ? 0
                       : relationship == tvwLast     ? siblingCount(*anchor)
                       : relationship == tvwPrevious ? positionOf(*anchor)
                                                     : positionOf(*anchor) + 1;
        if (QTreeWidgetItem* parent = anchor->parent())
            parent->insertChild(at, item);
        else
            tree.insertTopLevelItem(at, item);
    }
    m_order.push_back(item);
    if (!key.empty()) {
        item->key = std::string(key);
        m_keys.emplace(lowered(key), item);
    }
    return com::ComPtr<INode>(&item->node());
}

void TreeView::clear() {
    QTreeWidget& tree = view();
    m_clearing = true;
    ++m_codeSelects;
    m_order.clear();
    m_keys.clear();
    tree.clear();
    --m_codeSelects;
    m_clearing = false;
}

com::ComPtr<INode> TreeView::item(std::size_t index) const {
    requireWidget();
    if (index < 1 || index > m_order.size())
        fail(errIndexOutOfBounds);
    return com::ComPtr<INode>(&m_order[index - 1]->node());
}

com::ComPtr<INode> TreeView::item(std::string_view key) const {
    requireWidget();
    const auto found = m_keys.find(lowered(key));
    if (found == m_keys.end())
        fail(errElementNotFound);
    return com::ComPtr<INode>(&found->second->node());
}

com::ComPtr<INode> TreeView::firstNode() const {
    if (m_order.empty())
        return nullptr;
    return com::ComPtr<INode>(&m_order.front()->node());
}

com::ComPtr<INode> TreeView::selectedNode() const {
    const auto selected = view().selectedItems();
    if (selected.isEmpty())
        return nullptr;
    return com::ComPtr<INode>(&asItem(selected.front())->node());
}

void TreeView::select(INode* node) {
    QTreeWidget& tree = view();
    TreeItem* item = node ? require(node) : nullptr;
    ++m_codeSelects;
    if (item) {
        tree.setCurrentItem(item);
        item->setSelected(true);
    } else {
        tree.clearSelection();
    }
    --m_codeSelects;
}

void TreeView::remove(INode* node) {
    TreeItem* item = require(node);
    ++m_codeSelects;
    delete item; // its children go with it; each leaves the order and the keys
    --m_codeSelects;
}

QTreeWidgetItem* TreeView::itemOf(INode* node) const {
    auto* own = dynamic_cast<TreeNode*>(node);
    if (!own || !own->item() || &own->item()->tree() != this)
        return nullptr;
    return own->item();
}

com::ComPtr<INode> TreeView::nodeOf(QTreeWidgetItem* item) const {
    if (!item || item->treeWidget() != &view())
        return nullptr;
    return com::ComPtr<INode>(&asItem(item)->node());
}

TreeItem* TreeView::require(INode* node) const {
    auto* own = dynamic_cast<TreeNode*>(node);
    if (!own)
        fail(errElementNotFound);
    TreeItem& item = own->require();
    if (&item.tree() != this)
        fail(errElementNotFound);
    return &item;
}

TreeItem* TreeView::itemAt(const VARIANT& index) const {
    const VARIANT& v = com::disp::deref(index);
    if (isObject(v)) {
        com::ComPtr<IUnknown> node; // an INode pointer, held as IUnknown
        com::check(com::disp::toInterface(v, INode::uuid, node.put()));
        return require(static_cast<INode*>(node.get()));
    }
    if (isText(v))
        return require(item(com::Variant(v).toString()).get());
    const LONG position = com::Variant(v).toLong();
    if (position < 1)
        fail(errIndexOutOfBounds);
    return require(item(std::size_t(position)).get());
}

void TreeView::forget(TreeItem& item) {
    if (m_clearing)
        return;
    std::erase(m_order, &item);
    if (!item.key.empty())
        m_keys.erase(lowered(item.key));
}

std::size_t TreeView::indexOf(const TreeItem& item) const {
    return std::size_t(std::find(m_order.begin(), m_order.end(), &item) - m_order.begin());
}

void TreeView::rekey(TreeItem& item, std::string_view key) {
    const std::string next = lowered(key);
    if (next == lowered(item.key))
        return;
    if (!key.empty() && m_keys.count(next))
        fail(errKeyNotUnique);
    if (!item.key.empty())
        m_keys.erase(lowered(item.key));
    item.key = std::string(key);
    if (!key.empty())
        m_keys.emplace(next, &item);
}

} // namespace forms
