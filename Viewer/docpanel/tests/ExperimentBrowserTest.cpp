// The experiment browser: the tree filled from a listing query (projects with and without
// experiments, names that differ in case or trailing blanks, a project that comes back), the
// access message, picking nodes, the database box and its buttons, and the dialog over it.
#include "Viewer/docpanel/ExperimentBrowser.h"

#include "platform/dao/Dao.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"
#include "serialize/schema/TemplateDatabase.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Feeds small project listings to the experiment browser and checks the nodes it builds, the
// messages it raises and the selection it hands back. Each test works on its own copy of the
// template database; rows() fills that copy and defines the listing query, and has to run before
// the form reads the file. A fill starts from FillList, from setDatabasePath or from leaving the
// database box, and callbacks count the fills and hides. The last test drives the form inside its
// dialog through Qt signals.
struct Row {
    const char* project;
    const char* experiment; // "Null" for none
    const char* comment;    // "Null" for none
};

class ExperimentBrowserTest : public formstest::WithApplication, public ::testing::Test {
protected:
    // Remembers the working directory before any fill, because filling the tree moves the process
    // into the database's directory.
    ExperimentBrowserTest() : m_cwd(fs::current_path()) {
        fs::copy_file(testsupport::binDir() / serialize::schema::TemplateDatabase::fileName,
                      m_dir / "Project.mdb");
        m_form.Prefix = "Test";
        // The callbacks hold this, which is valid for as long as m_form exists because the form is
        // a member of the same fixture.
        m_form.onTreeChanged = [this] { ++m_fills; };
        m_form.hide = [this] { ++m_hides; };
    }
    ~ExperimentBrowserTest() override {
        // Runs before the members are destroyed, so the process has left the temporary directory
        // by the time m_dir goes, and the next test starts where this one did.
        fs::current_path(m_cwd);
        formstest::deleteDeferred();
    }

    std::string path() const { return (m_dir / "Project.mdb").string(); }

    // The rows in the order given, through a listing query named with the prefix "Test".
    void rows(std::initializer_list<Row> rows) {
        // Local to the helper, so its hold on the database is released before the form opens the
        // same file.
        auto db = dao::DBEngine::instance().OpenDatabase(path());
        for (const Row& r : rows) {
            // The word Null goes into the SQL bare and becomes a database Null; other text is put
            // in single quotes, so it must not contain an apostrophe. {"A", "Null", "bare"} gives
            // VALUES ('A', Null, 'bare').
            auto quoted = [](const char* text) {
                return std::string(text) == "Null" ? std::string(text)
                                                   : "'" + std::string(text) + "'";
            };
            db->Execute("INSERT INTO RawDataSets ([Project Name], [Experiment Name], [Experiment "
                        "Comment]) VALUES (" +
                        quoted(r.project) + ", " + quoted(r.experiment) + ", " + quoted(r.comment) +
                        ")");
        }
        // Sorting by ID keeps the rows in the order they were inserted. Sorting by project would
        // bring equal projects together, and a project could no longer come back later in the
        // listing.
        db->CreateQueryDef("qryListTestProjects",
                           "SELECT [Project Name] AS [project name], [Experiment Name] AS "
                           "[experiment name], [Experiment Comment], ID AS firstofID FROM "
                           "RawDataSets ORDER BY ID");
    }

    // Each node as key:text:tag, children indented.
    std::vector<std::string> tree() const {
        // A negative parent marks a project node; its experiments are indented by two blanks. A
        // Null tag is written as "Null" to keep it apart from an empty comment.
        std::vector<std::string> shown;
        for (const auto& node : m_form.nodes())
            shown.push_back(std::string(node.parent < 0 ? "" : "  ") + node.key + ":" + node.text +
                            ":" + (node.tag.isNull() ? "Null" : node.tag.toString()));
        return shown;
    }
    // Points into the form's own list, so look the node up again after a fill. An unknown key
    // gives nullptr, which NodeClick takes as no node at all.
    const ExperimentBrowser::Node* node(const std::string& key) const {
        for (const auto& n : m_form.nodes())
            if (n.key == key)
                return &n;
        return nullptr;
    }
    // Compared letter for letter with the form's message, including the two blanks before "The
    // error".
    std::string accessMessage(const std::string& db, const std::string& error) const {
        return "An error occured while trying to access project database: " + db +
               ".  The error was '" + error + "'.";
    }

    testsupport::TempDir m_dir;
    fs::path m_cwd;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    // Declared after m_boxes and before m_form, so the scripted service is in place when the form
    // is built and is still there when the form is destroyed.
    ui::ScopedService m_scoped{m_boxes};
    ExperimentBrowser m_form;
    int m_fills = 0;
    int m_hides = 0;
};

TEST_F(ExperimentBrowserTest, RowsOfOneProjectFallUnderOneNode) {
    // The first row has no experiment and yields only the project node. "a  " matches A despite
    // case and trailing blanks, so E3 joins the same node. Experiment keys follow the row and not
    // the name: B's experiment E1 is in the fourth row and gets the key E4.
    rows({{"A", "Null", "bare"}, {"A", "E2", "two"}, {"a  ", "E3", "Null"}, {"B", "E1", "one"}});
    m_form.dbname = path();
    m_form.FillList();
    EXPECT_EQ(tree(), (std::vector<std::string>{"PA:A:bare", "  E2:E2:two", "  E3:E3:Null",
                                                "PB:B:one", "  E4:E1:one"}));
    EXPECT_TRUE(m_boxes->questions().empty());
    // Both sides are made canonical so that a link in the temporary path does not make equal
    // directories look different.
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(m_dir.path()));
}

TEST_F(ExperimentBrowserTest, AProjectThatComesBackStopsTheFillingWithTheAccessMessage) {
    // A row is grouped only with the project just before it. The third row follows B, so a second
    // node with the key PA is tried and refused; the four nodes added before it stay, and E3 is
    // not added.
    rows({{"A", "E1", "x"}, {"B", "E2", "y"}, {"A", "E3", "z"}});
    m_form.dbname = path();
    m_form.FillList();
    EXPECT_EQ(tree(), (std::vector<std::string>{"PA:A:x", "  E1:E1:x", "PB:B:y", "  E2:E2:y"}));
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text,
              accessMessage(path(), "Key is not unique in collection"));
    EXPECT_EQ(m_boxes->questions()[0].buttons, ui::Buttons::Ok);
}

TEST_F(ExperimentBrowserTest, AnEmptyBoxClearsTheTreeWithoutADatabase) {
    rows({{"A", "E1", "x"}});
    m_form.dbname = path();
    m_form.FillList();
    // The first fill gives the tree something to lose. An empty path clears it without a message,
    // unlike a path that cannot be opened.
    m_form.dbname.clear();
    m_form.FillList();
    EXPECT_TRUE(m_form.nodes().empty());
    EXPECT_TRUE(m_boxes->questions().empty());
}

TEST_F(ExperimentBrowserTest, PickingAProjectAfterAnExperimentChangesTheProjectOnly) {
    rows({{"A", "E1", "Null"}, {"B", "E2", "second"}});
    m_form.dbname = path();
    m_form.FillList();
    m_form.TreeView1_NodeClick(node("E2"));
    EXPECT_EQ(m_form.proj + "/" + m_form.exp + "/" + m_form.desc, "B/E2/second");
    m_form.TreeView1_NodeClick(node("PA"));
    // Only the project part changes; the experiment and its comment are left over from the click
    // on E2. Clicking an experiment sets all three parts, and a Null comment becomes an empty
    // text, as E1 shows next.
    EXPECT_EQ(m_form.proj + "/" + m_form.exp + "/" + m_form.desc, "A/E2/second");
    m_form.TreeView1_NodeClick(node("E1"));
    EXPECT_EQ(m_form.proj + "/" + m_form.exp + "/" + m_form.desc, "A/E1/");
    m_form.TreeView1_NodeClick(nullptr);
    EXPECT_EQ(m_form.proj, "A");
}

TEST_F(ExperimentBrowserTest, TheBoxFillsTheTreeOnlyWhenItsTextChanged) {
    rows({{"A", "E1", "x"}});
    m_form.setDatabasePath(path());
    EXPECT_EQ(m_fills, 1);
    m_form.Form_Activate();
    m_form.dbname_LostFocus();
    m_form.setDatabasePath(path());
    EXPECT_EQ(m_fills, 1);
    // Entering and leaving the box bracket an edit, so the handlers are called around the change.
    // The text goes from the path to empty, which makes the second fill; setting the empty path
    // again adds none.
    m_form.dbname_GotFocus();
    m_form.dbname = "";
    m_form.dbname_LostFocus();
    EXPECT_EQ(m_fills, 2);
    EXPECT_TRUE(m_form.nodes().empty());
    m_form.setDatabasePath("");
    EXPECT_EQ(m_fills, 2);
}

TEST_F(ExperimentBrowserTest, BrowsingPutsTheChoiceInTheBoxAlsoAfterACancel) {
    rows({{"A", "E1", "x"}});
    // An empty choice stands for Cancel. The box then holds the pattern "*.mdb", which the form
    // tries to open as a database, hence the one message.
    m_boxes->pushFile(std::nullopt);
    m_form.DbBrowse_Click();
    EXPECT_EQ(m_form.dbname, "*.mdb");
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    // Built with an empty error, the text ends in two quotes and a period. Cutting the last two
    // characters leaves everything up to the opening quote, so the database engine's own wording
    // is not compared.
    const std::string expected = accessMessage("*.mdb", "");
    EXPECT_EQ(m_boxes->questions()[0].text.substr(0, expected.size() - 2),
              expected.substr(0, expected.size() - 2));
    m_boxes->pushFile(path());
    m_form.DbBrowse_Click();
    EXPECT_EQ(m_form.dbname, path());
    EXPECT_EQ(tree(), (std::vector<std::string>{"PA:A:x", "  E1:E1:x"}));
}

TEST_F(ExperimentBrowserTest, PasteAndCancelHideTheFormAndSetTheFlag) {
    m_form.PasteBtn_Click();
    EXPECT_EQ(m_form.exitflag, 1);
    m_form.Cancelbtn_Click();
    EXPECT_EQ(m_form.exitflag, 2);
    // One hide for each button; exitflag alone tells the two apart, 1 for paste and 2 for cancel.
    EXPECT_EQ(m_hides, 2);
}

TEST_F(ExperimentBrowserTest, TheTemplatesRawListingFillsTheTree) {
    // Uses the listing query that the template already holds for the prefix "Raw", so rows() and
    // its own query are not needed here.
    auto db = dao::DBEngine::instance().OpenDatabase(path());
    db->Execute("INSERT INTO RawDataSets ([Project Name], [Experiment Name], [Experiment Comment], "
                "obsolete) VALUES ('Steel', 'Run 1', 'etched', False)");
    // Lets go of the database before the form opens the file and reads the new row.
    db.reset();
    m_form.Prefix = "Raw";
    m_form.setDatabasePath(path());
    EXPECT_EQ(tree(), (std::vector<std::string>{"PSteel:Steel:etched", "  E1:Run 1:etched"}));
}

TEST_F(ExperimentBrowserTest, TheDialogShowsTheTreeAndHandsBackThePick) {
    rows({{"A", "E1", "x"}});
    ExperimentBrowserDialog dialog;
    dialog.form().Prefix = "Test";
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Browse for experiment.");
    dialog.form().setDatabasePath(path());
    EXPECT_EQ(dialog.dbnameBox().text().toStdString(), path());
    ASSERT_EQ(dialog.tree().topLevelItemCount(), 1);
    QTreeWidgetItem* project = dialog.tree().topLevelItem(0);
    ASSERT_EQ(project->childCount(), 1);
    EXPECT_EQ(project->child(0)->text(0).toStdString(), "E1");
    // Emits the signal a mouse click on the item would send, so the dialog's connection to the
    // form is tested as well.
    emit dialog.tree().itemClicked(project->child(0), 0);
    // Shown first, because a dialog that was never visible would pass the check after the click
    // without having been hidden.
    dialog.show();
    dialog.findChild<QPushButton*>("PasteBtn")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.form().exitflag, 1);
    EXPECT_EQ(dialog.form().proj + "/" + dialog.form().exp + "/" + dialog.form().desc, "A/E1/x");
}

} // namespace
