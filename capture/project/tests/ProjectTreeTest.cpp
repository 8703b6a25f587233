// The project and recipe tree: its nodes in both views, the hand-over of a click, renaming,
// deleting and copying by drag and drop.
#include "capture/project/tests/ProjectFixture.h"

namespace {

using capture::project::ProjectDatabase;
using capture::project::ProjectTree;
using capture::project::TreeKind;
using capture::project::TreeNode;

class ProjectTreeTest : public projecttest::ProjectFixture {
protected:
    ProjectTreeTest() {
        const std::string path = makeProjectFile("Project.mdb");
        {
            auto db = open(path);
            m_a1 = addRecipe(*db, "Alpha", "Survey", "alpha survey", 2);
            m_a2 = addRecipe(*db, "Alpha", "Depth", "alpha depth", 1);
            m_b1 = addRecipe(*db, "Beta", "Survey", "beta survey", 3);
            m_b2 = addRecipe(*db, "Beta", "It's \"quoted\"", "quoted", 1);
            addRecipe(*db, "Empty", std::nullopt);
            db->Close();
        }
        EXPECT_TRUE(m_project.LoadProject(path));
        m_tree.FillList();
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const TreeNode& node : m_tree.Nodes())
            result.push_back((node.parent ? "  " : "") + node.text);
        return result;
    }
    std::size_t node(const std::string& key) const {
        const auto found = m_tree.Find(key);
        EXPECT_TRUE(found) << key;
        return found.value_or(0);
    }
    dao::Database& db() const { return *m_project.ProjectDb(); }
    std::string nameOf(int32_t id) {
        auto rs = db().OpenRecordset("SELECT [project name], [experiment name] FROM tblExperiment "
                                     "WHERE ID = " +
                                         std::to_string(id),
                                     dao::dbOpenSnapshot);
        return rs->Eof() ? "<gone>"
                         : rs->Fields()(0)->Value().toString() + "/" +
                               rs->Fields()(1)->Value().toString();
    }

    ProjectDatabase m_project{m_host, m_programDb, m_program};
    ProjectTree m_tree{m_host, m_project};
    int32_t m_a1 = 0, m_a2 = 0, m_b1 = 0, m_b2 = 0;
};

TEST_F(ProjectTreeTest, RecipesShowByCategoryAndAClickHandsTheRecipeToTheStateEngine) {
    EXPECT_EQ(texts(), (std::vector<std::string>{"Alpha", "  Depth", "  Survey", "Beta",
                                                 "  It's \"quoted\"", "  Survey", "Empty"}));
    const TreeNode& survey = m_tree.Nodes()[node("E" + std::to_string(m_b1))];
    EXPECT_EQ(survey.image, 2);
    EXPECT_EQ(m_tree.Rows()[survey.tag].id, m_b1);
    EXPECT_EQ(m_tree.Nodes()[*survey.parent].key, "PBeta");
    EXPECT_EQ(m_tree.Nodes()[*survey.parent].image, 1);

    m_tree.NodeClick(node("E" + std::to_string(m_b1)));
    m_tree.NodeClick(node("PAlpha")); // a category with recipes: nothing
    m_tree.NodeClick(node("PEmpty")); // one without: its Null recipe
    const std::string path = m_project.CurrentProject();
    EXPECT_EQ(m_host.calls,
              (std::vector<std::string>{"LoadNewScript " + path + "|Beta|Survey|False",
                                        "LoadNewScript " + path + "|Empty|<Null>|False"}));
    EXPECT_EQ(m_tree.SelectedGroupName(), "Empty");
}

TEST_F(ProjectTreeTest, SavedExperimentsShowOncePerRunOfTheirName) {
    db().Execute("INSERT INTO tblSavedExperiment ([cproject name], [cexperiment name]) VALUES "
                 "('Steel', 'Run 1'), ('Steel', 'run 1'), ('Steel', Null), ('Steel', 'Run 2'), "
                 "('Zinc', Null)");
    m_tree.ChooseView(TreeKind::Experiment);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Steel", "  Run 1", "  Run 2", "Zinc"}));
    m_tree.NodeClick(node("PZinc"));
    EXPECT_EQ(m_host.calls.back(),
              "LoadNewScript " + m_project.CurrentProject() + "|Zinc|<Null>|True");
}

TEST_F(ProjectTreeTest, SetTreeProjectSelectsTheRecipeWithoutLoadingItAndMissingOnesSelectNothing) {
    db().Execute("INSERT INTO tblSavedExperiment ([cproject name], [cexperiment name]) VALUES "
                 "('Steel', 'Run 1')");
    m_tree.SetTreeProject("True", "steel", "RUN 1");
    EXPECT_EQ(m_tree.View(), TreeKind::Experiment);
    ASSERT_TRUE(m_tree.Selected());
    EXPECT_EQ(m_tree.Nodes()[*m_tree.Selected()].text, "Run 1");
    EXPECT_TRUE(m_tree.Nodes()[*m_tree.Nodes()[*m_tree.Selected()].parent].expanded);
    m_tree.SetTreeProject("FALSE", "Beta", "Nothing");
    EXPECT_EQ(m_tree.View(), TreeKind::Recipe);
    EXPECT_FALSE(m_tree.Selected());
    EXPECT_TRUE(m_host.calls.empty());
}

TEST_F(ProjectTreeTest, RenamingARecipeNodeRenamesThatRecipe) {
    // The recipe being edited is another one: only the renamed node's recipe changes.
    const std::size_t quoted = node("E" + std::to_string(m_b2));
    m_tree.Select(node("E" + std::to_string(m_a1)));
    EXPECT_TRUE(m_tree.AfterLabelEdit(quoted, std::string("O'Neil \"new\"")));
    EXPECT_EQ(nameOf(m_b2), "Beta/O'Neil \"new\"");
    EXPECT_EQ(nameOf(m_a1), "Alpha/Survey");
    EXPECT_EQ(nameOf(m_b1), "Beta/Survey");
    EXPECT_EQ(m_tree.Nodes()[quoted].text, "O'Neil \"new\"");
    EXPECT_EQ(m_host.calls.back(), "RecipeRenamed Beta|It's \"quoted\"|O'Neil \"new\"");

    // Refused: abandoned, empty, or the name of another recipe of the category.
    const std::size_t survey = node("E" + std::to_string(m_b1));
    EXPECT_FALSE(m_tree.AfterLabelEdit(survey, std::nullopt));
    EXPECT_FALSE(m_tree.AfterLabelEdit(survey, std::string()));
    EXPECT_FALSE(m_tree.AfterLabelEdit(survey, std::string("o'neil \"NEW\"")));
    EXPECT_EQ(nameOf(m_b1), "Beta/Survey");
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "A name can not be empty.  Please choose another.",
                           "This recipe name is already in use.  Please choose another."}));
}

TEST_F(ProjectTreeTest, RenamingACategoryRenamesItsRecipesUnlessTheNameIsInUse) {
    const std::size_t beta = node("PBeta");
    for (const char* taken : {"alpha", "BETA"})
        EXPECT_FALSE(m_tree.AfterLabelEdit(beta, std::string(taken))) << taken;
    EXPECT_EQ(boxes(), std::vector<std::string>(
                           2, "This project name is already in use.  Please choose another."));
    EXPECT_TRUE(m_tree.AfterLabelEdit(beta, std::string("Gamma's")));
    EXPECT_EQ(nameOf(m_b1), "Gamma's/Survey");
    EXPECT_EQ(nameOf(m_b2), "Gamma's/It's \"quoted\"");
    EXPECT_EQ(nameOf(m_a1), "Alpha/Survey");
    EXPECT_EQ(m_tree.Nodes()[beta].text, "Gamma's");

    m_tree.ChooseView(TreeKind::Experiment); // no in-place edits there
    EXPECT_FALSE(m_tree.CanEditLabel(0));
}

TEST_F(ProjectTreeTest, DeleteAsksAndTakesTheRecipeWithItsLinesOrTheWholeCategory) {
    const auto lines = [&] { return count(db(), "SELECT Count(*) FROM tblExpList"); };
    ASSERT_EQ(lines(), 7);
    m_tree.Select(node("E" + std::to_string(m_a1)));
    m_boxes->push(ui::Answer::No);
    m_tree.KeyDown(capture::project::KeyDelete);
    EXPECT_EQ(nameOf(m_a1), "Alpha/Survey");

    m_tree.Select(node("E" + std::to_string(m_a1)));
    m_tree.KeyDown(65); // another key: nothing
    m_boxes->push(ui::Answer::Yes);
    m_tree.KeyDown(capture::project::KeyDelete);
    EXPECT_EQ(nameOf(m_a1), "<gone>");
    EXPECT_EQ(lines(), 5);

    m_tree.Select(node("PBeta"));
    m_boxes->push(ui::Answer::Yes);
    m_tree.KeyDown(capture::project::KeyDelete);
    EXPECT_EQ(nameOf(m_b1), "<gone>");
    EXPECT_EQ(nameOf(m_b2), "<gone>");
    EXPECT_EQ(nameOf(m_a2), "Alpha/Depth");
    EXPECT_EQ(lines(), 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Alpha", "  Depth", "Empty"}));
    EXPECT_EQ(boxes(),
              (std::vector<std::string>{"Are you sure you want to delete this recipe? ",
                                        "Are you sure you want to delete this recipe? ",
                                        "Are you sure you want to delete the entire category? "}));

    clearBoxes();
    db().Execute("INSERT INTO tblSavedExperiment ([cproject name], [cexperiment name]) VALUES "
                 "('Steel', 'Run 1')");
    m_tree.ChooseView(TreeKind::Experiment);
    for (const char* key : {"PSteel", "E1"}) {
        m_tree.Select(node(key));
        m_tree.KeyDown(capture::project::KeyDelete);
    }
    EXPECT_EQ(count(db(), "SELECT Count(*) FROM tblSavedExperiment"), 1);
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "Saved Projects can not be deleted from this tree view.  Use Database "
                           "editor in the Analysis Program.",
                           "Saved Experiments can not be deleted from this tree view.  Use the "
                           "Database Editor in the Analysis Program."}));
}

TEST_F(ProjectTreeTest, ADropCopiesTheRecipeDroppedIntoTheCategoryOfTheTarget) {
    // Beta's "Survey" shares its name with Alpha's: the one dragged is copied, lines and all.
    m_tree.MouseDown(node("E" + std::to_string(m_b1)));
    m_tree.DragOver(node("E" + std::to_string(m_a2))); // a recipe: its category
    ASSERT_TRUE(m_tree.DragDrop());
    auto copy = db().OpenRecordset("SELECT ID, [experiment desc] FROM tblExperiment WHERE "
                                   "[project name] = 'Alpha' AND [experiment name] = 'Survey' AND "
                                   "ID <> " +
                                       std::to_string(m_a1),
                                   dao::dbOpenSnapshot);
    ASSERT_FALSE(copy->Eof());
    EXPECT_EQ(copy->Fields()(1)->Value().toString(), "beta survey");
    const std::string copyId = copy->Fields()(0)->Value().toString();
    EXPECT_EQ(count(db(), "SELECT Count(*) FROM tblExpList WHERE experimentlink = " + copyId), 3);
    EXPECT_EQ(count(db(), "SELECT Count(*) FROM tblExpList WHERE experimentlink = " + copyId +
                              " AND FuncName = 'beta survey line 3'"),
              1);
    EXPECT_EQ(count(db(), "SELECT Count(*) FROM tblExpList WHERE experimentlink = " +
                              std::to_string(m_b1)),
              3);
    EXPECT_TRUE(m_tree.Find("E" + copyId));

    // A name with quotes, dropped on a category; a drop on nothing copies nothing.
    m_tree.MouseDown(node("E" + std::to_string(m_b2)));
    m_tree.DragOver(node("PEmpty"));
    ASSERT_TRUE(m_tree.DragDrop());
    EXPECT_EQ(count(db(), "SELECT Count(*) FROM tblExperiment WHERE [project name] = 'Empty' AND "
                          "[experiment name] = 'It''s \"quoted\"'"),
              1);
    const int32_t recipes = count(db(), "SELECT Count(*) FROM tblExperiment");
    m_tree.MouseDown(node("E" + std::to_string(m_b2)));
    m_tree.DragOver(std::nullopt);
    EXPECT_FALSE(m_tree.DragDrop());
    EXPECT_EQ(count(db(), "SELECT Count(*) FROM tblExperiment"), recipes);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ProjectTreeTest, WithoutAProjectARebuildKeepsTheTreeAndClearingEmptiesIt) {
    m_project.Close();
    const auto before = texts();
    m_tree.FillList();
    EXPECT_EQ(texts(), before);
    m_tree.ClearProjectView();
    EXPECT_TRUE(m_tree.Nodes().empty());
    EXPECT_EQ(m_host.caption, "Vezo Capture");
    EXPECT_EQ(m_host.calls, std::vector<std::string>{"ClearRecipeFields"});
    EXPECT_TRUE(boxes().empty());
}

} // namespace
