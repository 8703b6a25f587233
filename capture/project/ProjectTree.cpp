#include "capture/project/ProjectTree.h"

#include "capture/project/ProjectDatabase.h"
#include "capture/project/ProjectSql.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MousePointer.h"
#include "platform/vb/Error.h"

namespace capture::project {

namespace {

const char* const inUse = "This project name is already in use.  Please choose another.";
const char* const recipeInUse = "This recipe name is already in use.  Please choose another.";
const char* const emptyName = "A name can not be empty.  Please choose another.";

std::string errorText(const std::exception& e) {
    if (const auto* v = dynamic_cast<const vb::Error*>(&e); v && !v->description().empty())
        return v->description();
    return e.what();
}

std::optional<std::string> optionalText(const com::Variant& value) {
    if (value.isNull() || value.vt == VT_EMPTY)
        return std::nullopt;
    return schema::TextOf(value);
}

// Resets a flag when the scope ends.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
    ~FlagScope() { m_flag = false; }

private:
    bool& m_flag;
};

// Adds a copy of the current row of source to target, every field but the key taken over and
// the fields of set given their values; the new row's key.
int32_t copyRow(dao::Recordset& source, dao::Recordset& target, const char* keyField,
                const std::string& setField, const com::Variant& setValue) {
    target.AddNew();
    auto from = source.Fields();
    auto to = target.Fields();
    for (int32_t i = 0; i < from.Count(); ++i) {
        const std::string name = from(i)->Name();
        if (com::equalsNoCase(name, keyField))
            continue;
        to(name)->SetValue(com::equalsNoCase(name, setField) ? setValue : from(i)->Value());
    }
    const int32_t id = to(keyField)->Value().toLong();
    target.Update();
    return id;
}

} // namespace

ProjectTree::ProjectTree(ProjectWindowHost& host, ProjectDatabase& project)
    : m_host(host), m_project(project) {}

void ProjectTree::ChooseView(TreeKind view) {
    if (m_view == view)
        return;
    m_view = view;
    FillList();
}

void ProjectTree::FillList() {
    if (m_project.CurrentProject().empty() || !m_project.ProjectDb())
        return;
    const ui::WaitCursor busy;
    m_nodes.clear();
    m_rows.clear();
    m_selected.reset();
    m_dragSource.reset();
    m_dropHighlight.reset();
    try {
        readRows();
        addNodes();
    } catch (const std::exception& e) {
        MessageBox("An error occured while trying to access project database: " +
                       m_project.CurrentProject() + ".  The error was '" + errorText(e) + "'.",
                   "", MB_OK);
    }
    changed();
}

void ProjectTree::readRows() {
    const bool recipes = m_view == TreeKind::Recipe;
    auto rs =
        schema::OpenQuery(*m_project.ProjectDb(), recipes ? "qryprojects" : "qrytblSavedExperiment",
                          {}, dao::dbOpenSnapshot);
    const char* group = recipes ? "project name" : "cproject name";
    const char* item = recipes ? "experiment name" : "cexperiment name";
    for (; !rs->Eof(); rs->MoveNext()) {
        auto f = rs->Fields();
        m_rows.push_back({schema::TextOf(f(group)->Value()), optionalText(f(item)->Value()),
                          f("ID")->Value().toLong()});
    }
}

void ProjectTree::addNodes() {
    std::optional<std::size_t> group;
    std::optional<std::string> lastItem;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const TreeRow& row = m_rows[i];
        const std::string itemKey = "E" + std::to_string(row.id);
        if (!group || !com::equalsNoCase(row.group, m_nodes[*group].text)) {
            const auto existing = Find("P" + row.group);
            group = existing ? *existing : addNode("P" + row.group, row.group, std::nullopt, i);
            lastItem = row.item;
            if (row.item)
                addNode(itemKey, *row.item, group, i);
            continue;
        }
        if (!row.item)
            continue;
        if (m_view == TreeKind::Recipe) {
            addNode(itemKey, *row.item, group, i);
        } else if (!lastItem || !com::equalsNoCase(*row.item, *lastItem)) {
            addNode(itemKey, *row.item, group, i);
            lastItem = row.item;
        }
    }
}

std::size_t ProjectTree::addNode(std::string key, std::string text,
                                 std::optional<std::size_t> parent, std::size_t tag) {
    TreeNode node;
    node.image = parent ? 2 : 1;
    node.key = std::move(key);
    node.text = std::move(text);
    node.parent = parent;
    node.tag = tag;
    m_nodes.push_back(std::move(node));
    return m_nodes.size() - 1;
}

void ProjectTree::SetTreeProject(const std::string& src, const std::string& cat,
                                 const std::string& exp) {
    ChooseView(com::equalsNoCase(src, "false") ? TreeKind::Recipe : TreeKind::Experiment);
    const FlagScope selecting(m_selectingTreeNode);
    FillList();
    std::optional<std::size_t> sought;
    for (std::size_t i = 0; i < m_nodes.size() && !sought; ++i) {
        const TreeNode& node = m_nodes[i];
        if (!node.isGroup() && node.parent && com::equalsNoCase(node.text, exp) &&
            com::equalsNoCase(m_nodes[*node.parent].text, cat))
            sought = i;
    }
    if (!sought) {
        FillList();
        return;
    }
    m_nodes[*m_nodes[*sought].parent].expanded = true;
    m_selected = sought;
    changed();
}

void ProjectTree::ClearProjectView() {
    m_nodes.clear();
    m_rows.clear();
    m_selected.reset();
    m_dragSource.reset();
    m_dropHighlight.reset();
    m_host.ClearRecipeFields();
    m_host.SetCaption(CaptionBase);
    changed();
}

void ProjectTree::Select(std::optional<std::size_t> node) {
    m_selected = node && *node < m_nodes.size() ? node : std::nullopt;
}

std::optional<std::size_t> ProjectTree::Find(const std::string& key) const {
    for (std::size_t i = 0; i < m_nodes.size(); ++i)
        if (com::equalsNoCase(m_nodes[i].key, key))
            return i;
    return std::nullopt;
}

std::optional<std::string> ProjectTree::SelectedGroupName() const {
    if (!m_selected)
        return std::nullopt;
    const TreeNode& node = m_nodes[*m_selected];
    return node.parent ? m_nodes[*node.parent].text : node.text;
}

void ProjectTree::SetExpanded(std::size_t node, bool expanded) {
    if (node < m_nodes.size())
        m_nodes[node].expanded = expanded;
}

void ProjectTree::ExpandAll() {
    for (TreeNode& node : m_nodes)
        node.expanded = true;
    changed();
}

void ProjectTree::NodeClick(std::size_t node) {
    if (m_selectingTreeNode || node >= m_nodes.size())
        return;
    m_selected = node;
    const bool hasChildren = std::any_of(m_nodes.begin(), m_nodes.end(),
                                         [&](const TreeNode& n) { return n.parent == node; });
    if (hasChildren)
        return;
    // The state engine may rebuild the tree: nothing of the node is used after the call.
    const TreeRow row = m_rows.at(m_nodes[node].tag);
    const ui::WaitCursor busy;
    m_host.LoadNewScript(m_project.CurrentProject(), com::Variant(row.group),
                         row.item ? com::Variant(*row.item) : com::Variant::null(),
                         m_view == TreeKind::Experiment);
}

bool ProjectTree::CanEditLabel(std::size_t node) const {
    return m_view == TreeKind::Recipe && node < m_nodes.size() && m_project.ProjectDb();
}

bool ProjectTree::AfterLabelEdit(std::size_t node, const std::optional<std::string>& newText) {
    if (!newText || !CanEditLabel(node))
        return false;
    if (newText->empty()) {
        MessageBox(emptyName, "", MB_OK);
        return false;
    }
    const bool stands =
        m_nodes[node].isGroup() ? renameGroup(node, *newText) : renameRecipe(node, *newText);
    if (stands)
        changed();
    return stands;
}

bool ProjectTree::renameGroup(std::size_t node, const std::string& newText) {
    dao::Database& db = *m_project.ProjectDb();
    const std::string oldName = m_rows.at(m_nodes[node].tag).group;
    auto existing = Open(db,
                         "PARAMETERS nparm Text ( 255 ); SELECT Count(*) AS n FROM tblExperiment "
                         "WHERE tblExperiment.[project name] = [nparm];",
                         {{"nparm", com::Variant(newText)}});
    if (existing->Fields()(0)->Value().toLong() > 0) {
        MessageBox(inUse, "", MB_OK);
        return false;
    }
    dao::inTransaction(db, [&] {
        Execute(db,
                "PARAMETERS nparm Text ( 255 ), oparm Text ( 255 ); UPDATE tblExperiment SET "
                "tblExperiment.[project name] = [nparm] WHERE tblExperiment.[project name] = "
                "[oparm];",
                {{"nparm", com::Variant(newText)}, {"oparm", com::Variant(oldName)}});
    });
    for (TreeRow& row : m_rows)
        if (com::equalsNoCase(row.group, oldName))
            row.group = newText;
    m_nodes[node].text = newText;
    m_nodes[node].key = "P" + newText;
    m_host.CategoryRenamed(m_project.CurrentProject(), oldName, newText);
    return true;
}

bool ProjectTree::renameRecipe(std::size_t node, const std::string& newText) {
    dao::Database& db = *m_project.ProjectDb();
    TreeRow& row = m_rows.at(m_nodes[node].tag);
    const std::string oldName = row.item.value_or(std::string());
    auto existing = Open(db,
                         "PARAMETERS cparm Text ( 255 ), nparm Text ( 255 ), iparm Long; SELECT "
                         "Count(*) AS n FROM tblExperiment WHERE tblExperiment.[project name] = "
                         "[cparm] AND tblExperiment.[experiment name] = [nparm] AND "
                         "tblExperiment.ID <> [iparm];",
                         {{"cparm", com::Variant(row.group)},
                          {"nparm", com::Variant(newText)},
                          {"iparm", com::Variant(LONG(row.id))}});
    if (existing->Fields()(0)->Value().toLong() > 0) {
        MessageBox(recipeInUse, "", MB_OK);
        return false;
    }
    const int32_t changedRows = dao::inTransaction(db, [&] {
        return Execute(db,
                       "PARAMETERS nparm Text ( 255 ), iparm Long; UPDATE tblExperiment SET "
                       "tblExperiment.[experiment name] = [nparm] WHERE tblExperiment.ID = "
                       "[iparm];",
                       {{"nparm", com::Variant(newText)}, {"iparm", com::Variant(LONG(row.id))}});
    });
    if (changedRows != 1) { // the recipe has gone since the rebuild
        FillList();
        return false;
    }
    row.item = newText;
    m_nodes[node].text = newText;
    m_host.RecipeRenamed(m_project.CurrentProject(), row.group, oldName, newText);
    return true;
}

void ProjectTree::KeyDown(int32_t keyCode) {
    if (keyCode != KeyDelete || !m_selected || !m_project.ProjectDb())
        return;
    const TreeNode& node = m_nodes[*m_selected];
    if (m_view == TreeKind::Experiment) {
        MessageBox(node.isGroup() ? "Saved Projects can not be deleted from this tree view.  Use "
                                    "Database editor in the Analysis Program."
                                  : "Saved Experiments can not be deleted from this tree view.  "
                                    "Use the Database Editor in the Analysis Program.",
                   "", MB_OK);
        return;
    }
    const char* question = node.isGroup() ? "Are you sure you want to delete the entire category? "
                                          : "Are you sure you want to delete this recipe? ";
    if (MessageBox(question, "", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    deleteSelected();
    FillList();
}

void ProjectTree::deleteSelected() {
    dao::Database& db = *m_project.ProjectDb();
    const TreeNode node = m_nodes[*m_selected];
    const TreeRow row = m_rows.at(node.tag);
    try {
        dao::inTransaction(db, [&] {
            // A recipe goes with its lines.
            if (node.isGroup()) {
                const schema::QueryParameters category = {{"pparm", com::Variant(row.group)}};
                Execute(db,
                        "PARAMETERS pparm Text ( 255 ); DELETE FROM tblExpList WHERE "
                        "tblExpList.experimentlink IN (SELECT tblExperiment.ID FROM "
                        "tblExperiment WHERE tblExperiment.[project name] = [pparm]);",
                        category);
                Execute(db,
                        "PARAMETERS pparm Text ( 255 ); DELETE FROM tblExperiment WHERE "
                        "tblExperiment.[project name] = [pparm];",
                        category);
            } else {
                const schema::QueryParameters recipe = {{"eparm", com::Variant(LONG(row.id))}};
                schema::RunQuery(db, "qryDelExpListByExperiment", recipe);
                schema::RunQuery(db, "qryDelExperimentById", recipe);
            }
        });
    } catch (const std::exception& e) {
        MessageBox("The recipe could not be deleted.  The error was '" + errorText(e) + "'.", "",
                   MB_OK);
    }
}

void ProjectTree::MouseDown(std::optional<std::size_t> node) {
    if (node && *node < m_nodes.size())
        m_dragSource = node;
    else
        m_dragSource = m_nodes.empty() ? std::nullopt : std::optional<std::size_t>(0);
}

void ProjectTree::DragOver(std::optional<std::size_t> node) {
    m_dropHighlight = node && *node < m_nodes.size() ? node : std::nullopt;
}

bool ProjectTree::DragDrop() {
    const auto highlight = std::exchange(m_dropHighlight, std::nullopt);
    if (!highlight || !m_dragSource || m_view != TreeKind::Recipe || !m_project.ProjectDb())
        return false;
    std::size_t target = *highlight;
    if (!m_nodes[target].isGroup() && m_nodes[target].parent)
        target = *m_nodes[target].parent;
    const TreeRow source = m_rows.at(m_nodes[*m_dragSource].tag);
    if (!source.item) // a category without recipes
        return false;
    const std::string category = m_rows.at(m_nodes[target].tag).group;
    dao::Database& db = *m_project.ProjectDb();
    dao::inTransaction(db, [&] {
        auto recipe =
            schema::OpenQuery(db, "qryexperimentbyid", {{"eparm", com::Variant(LONG(source.id))}},
                              dao::dbOpenSnapshot);
        if (recipe->Eof())
            throw vb::Error(3021, "The recipe " + *source.item + " is no longer there.");
        auto headers = schema::OpenQuery(db, "qrytblExperiment");
        const int32_t copy =
            copyRow(*recipe, *headers, "ID", "project name", com::Variant(category));
        auto lines =
            schema::OpenQuery(db, "qryExplistByExperiment",
                              {{"eparm", com::Variant(LONG(source.id))}}, dao::dbOpenSnapshot);
        auto targetLines = schema::OpenQuery(db, "qrytblExpList");
        for (; !lines->Eof(); lines->MoveNext())
            copyRow(*lines, *targetLines, "ID", "experimentlink", com::Variant(LONG(copy)));
    });
    FillList();
    ExpandAll();
    return true;
}

} // namespace capture::project
