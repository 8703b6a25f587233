// The Qt face of the project and recipe tree: the two view options "Recipe" and "Experiment"
// (RecipeView) above a tree (TreeView1) that shows a ProjectTree's nodes with their images, and
// reports the user's acts to it: a click, the end of an in-place rename (F2 or a second click),
// the Delete key, and a recipe dragged with the mouse onto a category or a recipe of it. The
// main window places the widget in its upper left pane.
#pragma once

#include "capture/project/ProjectTree.h"

#include <QWidget>
#include <optional>
#include <vector>

class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace capture::project {

class ProjectTreeView;

class ProjectTreeWidget : public QWidget {
public:
    explicit ProjectTreeWidget(ProjectTree& tree, QWidget* parent = nullptr);
    ~ProjectTreeWidget() override;

    ProjectTree& tree() const { return m_tree; }
    QTreeWidget& treeWidget() const;
    QRadioButton& recipeOption() const { return *m_recipe; }
    QRadioButton& experimentOption() const { return *m_experiment; }
    // The item of a node, and the node of an item.
    QTreeWidgetItem* itemOf(std::size_t node) const;
    std::optional<std::size_t> nodeOf(const QTreeWidgetItem* item) const;

    // What a drop at a point of the tree's viewport does (the drop event's work).
    void dropAt(const QPoint& point);

    // Shows the tree's nodes again; the tree's Changed does this once the event loop runs.
    void showNodes();

private:
    // The tree may change while Qt is inside one of the view's handlers (an edit being committed,
    // a click): the items are shown anew once that has returned and no edit is under way.
    void scheduleShow();

    ProjectTree& m_tree;
    QRadioButton* m_recipe;
    QRadioButton* m_experiment;
    ProjectTreeView* m_view;
    std::vector<QTreeWidgetItem*> m_items; // by node index
    ui::Subscription m_changed;
    bool m_showing = false;
    bool m_pending = false;
};

} // namespace capture::project
