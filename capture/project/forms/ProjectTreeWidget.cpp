#include "capture/project/forms/ProjectTreeWidget.h"

#include "platform/forms/ErrorReport.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace capture::project {

namespace {

constexpr int nodeRole = Qt::UserRole + 1;
constexpr int keyRole = Qt::UserRole + 2;
constexpr int tagRole = Qt::UserRole + 3;

} // namespace

// The tree itself: reports presses, keys, drags and drops to the model and never moves an item
// on its own.
class ProjectTreeView : public QTreeWidget {
public:
    ProjectTreeView(ProjectTree& tree, QWidget* parent) : QTreeWidget(parent), m_tree(tree) {
        setObjectName("TreeView1");
        setHeaderHidden(true);
        setColumnCount(1);
        setRootIsDecorated(true);
        setUniformRowHeights(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
        setDragEnabled(true);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDropIndicatorShown(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::CopyAction);
    }

    bool editing() const { return state() == QAbstractItemView::EditingState; }

    std::optional<std::size_t> nodeAt(const QPoint& point) const { return nodeOf(itemAt(point)); }
    static std::optional<std::size_t> nodeOf(const QTreeWidgetItem* item) {
        if (!item)
            return std::nullopt;
        return std::size_t(item->data(0, nodeRole).toULongLong());
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        const auto node = nodeAt(event->position().toPoint());
        forms::runHandler([&] { m_tree.MouseDown(node); });
        QTreeWidget::mousePressEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
            forms::runHandler([&] {
                m_tree.Select(nodeOf(currentItem()));
                m_tree.KeyDown(KeyDelete);
            });
            event->accept();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->source() != this) {
            event->ignore();
            return;
        }
        QTreeWidget::dragEnterEvent(event);
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        QTreeWidget::dragMoveEvent(event);
        const auto node = nodeAt(event->position().toPoint());
        m_tree.DragOver(node);
        if (node && event->source() == this) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }
    void dropEvent(QDropEvent* event) override {
        // The copy is the model's; the items stay where they are.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        setState(QAbstractItemView::NoState);
        viewport()->update();
        dropAt(event->position().toPoint());
    }

public:
    void dropAt(const QPoint& point) {
        const auto node = nodeAt(point);
        forms::runHandler([&] {
            m_tree.DragOver(node);
            m_tree.DragDrop();
        });
    }

private:
    ProjectTree& m_tree;
};

ProjectTreeWidget::ProjectTreeWidget(ProjectTree& tree, QWidget* parent)
    : QWidget(parent), m_tree(tree), m_recipe(new QRadioButton("Recipe", this)),
      m_experiment(new QRadioButton("Experiment", this)), m_view(new ProjectTreeView(tree, this)) {
    m_recipe->setObjectName("RecipeView0");
    m_experiment->setObjectName("RecipeView1");
    auto* options = new QHBoxLayout;
    options->addWidget(m_recipe);
    options->addWidget(m_experiment);
    options->setContentsMargins(6, 4, 6, 2);
    options->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(options);
    layout->addWidget(m_view, 1);

    (tree.View() == TreeKind::Recipe ? m_recipe : m_experiment)->setChecked(true);
    const auto choose = [this](TreeKind kind) {
        return [this, kind](bool checked) {
            if (checked && !m_showing)
                forms::runHandler([&] { m_tree.ChooseView(kind); });
        };
    };
    connect(m_recipe, &QRadioButton::toggled, this, choose(TreeKind::Recipe));
    connect(m_experiment, &QRadioButton::toggled, this, choose(TreeKind::Experiment));

    connect(m_view, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        if (const auto node = nodeOf(item))
            forms::runHandler([&] { m_tree.NodeClick(*node); });
    });
    connect(m_view, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                if (!m_showing)
                    m_tree.Select(nodeOf(current));
            });
    connect(m_view, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (const auto node = nodeOf(item); node && !m_showing)
            m_tree.SetExpanded(*node, true);
    });
    connect(m_view, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (const auto node = nodeOf(item); node && !m_showing)
            m_tree.SetExpanded(*node, false);
    });
    connect(m_view, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        const auto node = nodeOf(item);
        if (m_showing || !node || *node >= m_tree.Nodes().size())
            return;
        const std::string text = item->text(0).toStdString();
        if (text == m_tree.Nodes()[*node].text)
            return;
        bool stands = false;
        forms::runHandler([&] { stands = m_tree.AfterLabelEdit(*node, text); });
        if (!stands) {
            m_showing = true;
            item->setText(0, QString::fromStdString(m_tree.Nodes()[*node].text));
            m_showing = false;
        }
    });
    m_changed = tree.Changed.subscribe([this] { scheduleShow(); });
    showNodes();
}

ProjectTreeWidget::~ProjectTreeWidget() = default;

QTreeWidget& ProjectTreeWidget::treeWidget() const {
    return *m_view;
}

QTreeWidgetItem* ProjectTreeWidget::itemOf(std::size_t node) const {
    return node < m_items.size() ? m_items[node] : nullptr;
}

void ProjectTreeWidget::scheduleShow() {
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_pending)
                return;
            if (m_view->editing()) { // after the edit under way
                m_pending = false;
                scheduleShow();
                return;
            }
            showNodes();
        },
        Qt::QueuedConnection);
}

void ProjectTreeWidget::dropAt(const QPoint& point) {
    m_view->dropAt(point);
}

std::optional<std::size_t> ProjectTreeWidget::nodeOf(const QTreeWidgetItem* item) const {
    return ProjectTreeView::nodeOf(item);
}

void ProjectTreeWidget::showNodes() {
    m_pending = false;
    m_showing = true;
    (m_tree.View() == TreeKind::Recipe ? m_recipe : m_experiment)->setChecked(true);
    const auto& nodes = m_tree.Nodes();
    // The same nodes with new texts keep their items, so that an edit under way stays with its
    // item; any other change makes the items anew.
    bool same = m_items.size() == nodes.size();
    for (std::size_t i = 0; same && i < nodes.size(); ++i) {
        QTreeWidgetItem* parent = m_items[i]->parent();
        same = (nodes[i].parent ? parent == m_items[*nodes[i].parent] : parent == nullptr) &&
               (m_items[i]->data(0, keyRole).toString().toStdString() == nodes[i].key ||
                m_items[i]->data(0, tagRole).toULongLong() == nodes[i].tag);
    }
    if (!same) {
        m_view->clear();
        m_items.clear();
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            QTreeWidgetItem* parent = nodes[i].parent ? m_items.at(*nodes[i].parent) : nullptr;
            m_items.push_back(parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_view));
        }
    }
    const QIcon groupIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon itemIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const TreeNode& node = nodes[i];
        QTreeWidgetItem* item = m_items[i];
        item->setText(0, QString::fromStdString(node.text));
        item->setIcon(0, node.image == 1 ? groupIcon : itemIcon);
        item->setData(0, nodeRole, QVariant::fromValue<qulonglong>(i));
        item->setData(0, keyRole, QString::fromStdString(node.key));
        item->setData(0, tagRole, QVariant::fromValue<qulonglong>(node.tag));
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
                              Qt::ItemIsDropEnabled;
        if (m_tree.CanEditLabel(i))
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
    }
    if (!same)
        for (std::size_t i = 0; i < nodes.size(); ++i)
            m_items[i]->setExpanded(nodes[i].expanded);
    if (const auto selected = m_tree.Selected(); selected && *selected < m_items.size()) {
        if (m_view->currentItem() != m_items[*selected])
            m_view->setCurrentItem(m_items[*selected]);
        m_view->scrollToItem(m_items[*selected]);
    } else if (!same) {
        m_view->setCurrentItem(nullptr);
    }
    m_showing = false;
}

} // namespace capture::project
