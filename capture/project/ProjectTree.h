// The project and recipe tree of the main window (TreeView1 with its view options RecipeView),
// without a toolkit: two levels of nodes made from a snapshot of the open project database's
// rows, the recipes by category (Recipe view) or the saved experiments by project (Experiment
// view). A node's tag is its row's position in the snapshot of the rebuild that made it. The
// tree hands a clicked recipe to the state engine ("LoadNewScript"), renames categories and
// recipes in place, deletes them with the Delete key after a question and copies a dragged recipe
// into the category it is dropped on, each change in one transaction. The Qt view
// (forms/ProjectTreeWidget.h) shows the nodes and reports the user's acts here; Changed tells it
// to show the nodes again.
#pragma once

#include "capture/project/ProjectHost.h"
#include "platform/com/Variant.h"
#include "platform/ui/Event.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace capture::project {

class ProjectDatabase;

inline constexpr int32_t KeyDelete = 46;

enum class TreeKind { Recipe = 0, Experiment = 1 };

struct TreeNode {
    std::string key;                   // "P" + group name, or "E" + the row's ID
    std::string text;                  // group name, or recipe / experiment name
    int32_t image = 1;                 // 1 a P node, 2 an E node (normal and selected)
    std::optional<std::size_t> parent; // index of the P node of an E node
    std::size_t tag = 0;               // the row's position in the rebuild's snapshot
    bool expanded = false;
    bool isGroup() const { return !key.empty() && (key[0] == 'P' || key[0] == 'p'); }
};

// One row of the tree's snapshot: the group ("project name" / "cproject name"), the item
// ("experiment name" / "cexperiment name", Null possible) and the row's "ID".
struct TreeRow {
    std::string group;
    std::optional<std::string> item;
    int32_t id = 0;
};

class ProjectTree {
public:
    ProjectTree(ProjectWindowHost& host, ProjectDatabase& project);
    ProjectTree(const ProjectTree&) = delete;
    ProjectTree& operator=(const ProjectTree&) = delete;

    // RecipeView: the view shown; choosing another rebuilds the tree (the option's click).
    TreeKind View() const { return m_view; }
    void ChooseView(TreeKind view);

    // MoldedMain.FillList: rebuilds the tree in the current view; nothing while no project
    // database is open. A failure shows "An error occured while trying to access project
    // database: ..." and keeps the nodes added so far.
    void FillList();
    // MoldedMain.SetTreeProject: the view from src ("false" without case: Recipe, else
    // Experiment), a rebuild, and the E node exp under the P node cat selected (loads nothing).
    void SetTreeProject(const std::string& src, const std::string& cat, const std::string& exp);
    // MoldedMain.ClearProjectView: empties the tree, the recipe fields and the caption.
    void ClearProjectView();

    const std::vector<TreeNode>& Nodes() const { return m_nodes; }
    const std::vector<TreeRow>& Rows() const { return m_rows; }
    std::optional<std::size_t> Selected() const { return m_selected; }
    // Selects a node from code (no click); none clears the selection.
    void Select(std::optional<std::size_t> node);
    // Index of the node of that key (without case); none when missing.
    std::optional<std::size_t> Find(const std::string& key) const;
    // The group name of the selected node (its parent's for an E node); none when nothing is
    // selected.
    std::optional<std::string> SelectedGroupName() const;
    void SetExpanded(std::size_t node, bool expanded);
    void ExpandAll();

    // --- the user's acts, as the view reports them
    // A node was clicked (it is selected first).
    void NodeClick(std::size_t node);
    // The end of a label edit of the selected node; none when abandoned. True when the new text
    // stands, false when the edit is cancelled (the node keeps its text).
    bool AfterLabelEdit(std::size_t node, const std::optional<std::string>& newText);
    // Whether a node's label may be edited (Recipe view only).
    bool CanEditLabel(std::size_t node) const;
    // A key went down over the tree: Delete (46) deletes the selected node after the question.
    void KeyDown(int32_t keyCode);
    // A mouse button went down over a node (none: over no node; the first node is taken).
    void MouseDown(std::optional<std::size_t> node);
    // A drag is over a node (none: over no node).
    void DragOver(std::optional<std::size_t> node);
    std::optional<std::size_t> DropHighlight() const { return m_dropHighlight; }
    std::optional<std::size_t> DragSource() const { return m_dragSource; }
    // The drag was dropped: the recipe of the drag source is copied, with its lines, into the
    // category of the highlighted node. True when a copy was made.
    bool DragDrop();

    // Fired after the nodes, their texts, the selection or the drop highlight changed.
    ui::Event<> Changed;

private:
    void readRows();
    void addNodes();
    std::size_t addNode(std::string key, std::string text, std::optional<std::size_t> parent,
                        std::size_t tag);
    bool renameGroup(std::size_t node, const std::string& newText);
    bool renameRecipe(std::size_t node, const std::string& newText);
    void deleteSelected();
    void changed() { Changed.fire(); }

    ProjectWindowHost& m_host;
    ProjectDatabase& m_project;
    TreeKind m_view = TreeKind::Recipe;
    std::vector<TreeRow> m_rows;
    std::vector<TreeNode> m_nodes;
    std::optional<std::size_t> m_selected;
    std::optional<std::size_t> m_dragSource;
    std::optional<std::size_t> m_dropHighlight;
    bool m_selectingTreeNode = false; // SelectingTreeNode
};

} // namespace capture::project
