// Opening a project database and the most-recent list of the File menu.
#include "OmniraFixture.h"
#include "platform/dao/TableDef.h"
#include "platform/ui/ToolBar.h"

#include <QTreeWidget>
#include <fstream>
#include <iterator>

namespace {

using namespace omniratest;

// The captions and texts of the File menu's most-recent tools after the menu opens.
struct Slots {
    std::vector<std::string> captions;
    std::vector<std::string> texts;
};

Slots openFileMenu(frmOmnira& main) {
    ui::Tool& file = main.ActiveBar1().Tools("mnuFile");
    main.ActiveBar1_BandOpen(file);
    Slots entries;
    for (const char* name : {"mnuMR1", "mnuMR2", "mnuMR3", "mnuMR4"}) {
        const ui::Tool& tool = main.ActiveBar1().Tools(name);
        EXPECT_EQ(tool.Tag(), OmniraBarNames::mostRecentMarker) << name;
        entries.captions.push_back(tool.Caption());
        entries.texts.push_back(tool.Text());
    }
    return entries;
}

// The texts of the project tree's top nodes.
std::vector<std::string> treeRoots(frmOmnira& main) {
    std::vector<std::string> roots;
    const auto* tree = main.controls().site("Gproject1").widget()->findChild<QTreeWidget*>();
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        roots.push_back(tree->topLevelItem(i)->text(0).toStdString());
    return roots;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(OmniraTest, OpeningAProjectPointsTheControlsAtIt) {
    const std::string project = sample();
    frmOmnira& main = started(project);
    EXPECT_EQ(main.CurrentProject(), project);
    EXPECT_EQ(com::getProperty(main.host(), "CurrentProject").toString(), project);
    EXPECT_EQ(com::getProperty(main.DocCtl1(), "DefaultDataDir").toString(), project);
    EXPECT_EQ(com::getProperty(main.Gproject1(), "SetCurrentView").toString(), "project");
    EXPECT_EQ(mostRecent(), std::vector<std::string>{project});

    // Cancelled dialogs and empty paths change nothing, without a box.
    for (const char* nothing : {"*.mdb", "*.MDB", ""})
        EXPECT_FALSE(main.OpenProject(nothing)) << nothing;
    EXPECT_EQ(main.CurrentProject(), project);
    EXPECT_TRUE(m_boxes->questions().empty());
}

// The most-recent list is the user's own: it lives in the user's program database, made from
// the program folder's, which the program leaves as it was installed.
TEST_F(OmniraTest, TheMostRecentListIsTheUsersOwn) {
    const fs::path installed = programFolder() / "programdb.mdb";
    const auto installedTime = fs::last_write_time(installed);
    const std::string project = sample();
    started(project);
    m_window.reset();
    EXPECT_EQ(mostRecent(), std::vector<std::string>{project});
    EXPECT_EQ(fs::last_write_time(installed), installedTime);
    EXPECT_TRUE(mostRecent(installed).empty());
}

TEST_F(OmniraTest, TheMostRecentMenuShowsTheFourNewestProjects) {
    frmOmnira& main = started();
    Slots none = openFileMenu(main);
    EXPECT_EQ(none.captions, std::vector<std::string>(4, "")) << "an empty list";

    const std::string first = sample("P1.mdb");
    std::vector<std::string> paths{first};
    for (const char* name : {"P2.mdb", "P3.mdb", "P4.mdb", "P5.mdb"}) {
        paths.push_back((m_dir / name).string());
        fs::copy_file(first, paths.back());
    }
    ASSERT_TRUE(main.OpenProject(paths[0]));
    ASSERT_TRUE(main.OpenProject(paths[1]));
    Slots two = openFileMenu(main);
    EXPECT_EQ(two.captions, (std::vector<std::string>{paths[1], paths[0], "", ""}));
    EXPECT_EQ(two.texts,
              (std::vector<std::string>{"Database=" + paths[1], "Database=" + paths[0], "", ""}));

    // The same path in other letters is the same entry: no row is added.
    const std::string upper = (m_dir / "P1.MDB").string();
    fs::copy_file(first, upper);
    ASSERT_TRUE(main.OpenProject(upper));
    EXPECT_EQ(mostRecent().size(), 2u);

    for (std::size_t i = 2; i < paths.size(); ++i)
        ASSERT_TRUE(main.OpenProject(paths[i]));
    // The trim removes the entries older than the newest but four; the menu shows four of them.
    EXPECT_EQ(mostRecent(),
              (std::vector<std::string>{paths[4], paths[3], paths[2], paths[1], paths[0]}));
    Slots full = openFileMenu(main);
    EXPECT_EQ(full.captions, (std::vector<std::string>{paths[4], paths[3], paths[2], paths[1]}));
    EXPECT_TRUE(m_boxes->questions().empty());
}

// Files that are no project database are refused with one message saying so, or naming the
// table that is missing; the file, the most-recent list and the open project stay as they were.
TEST_F(OmniraTest, AFileThatIsNoProjectIsRefusedOnceAndLeftAsItWas) {
    const std::string project = sample();
    frmOmnira& main = started(project);
    const std::vector<std::string> roots = treeRoots(main);
    ASSERT_FALSE(roots.empty());
    const auto at = [&](const char* name) { return (m_dir / name).string(); };
    std::ofstream(at("empty.mdb"));
    std::ofstream(at("notes.mdb")) << "some notes, and no database at all";
    dao::DBEngine::instance().CreateDatabase(at("bare.mdb"))->Close();
    fs::copy_file(project, at("partial.mdb"));
    {
        const auto partial = dao::DBEngine::instance().OpenDatabase(at("partial.mdb"));
        partial->TableDefs().Delete("RawPeakList");
        partial->Close();
    }
    struct Case {
        const char* name;
        std::string error;
    };
    const Case cases[] = {
        {"empty.mdb", "The file '" + at("empty.mdb") + "' is not a project database."},
        {"notes.mdb", "The file '" + at("notes.mdb") + "' is not a project database."},
        {"bare.mdb", "The file '" + at("bare.mdb") +
                         "' is not a project database: it has no table 'RawtblDoc'."},
        {"partial.mdb", "The file '" + at("partial.mdb") +
                            "' is not a project database: it has no table 'RawPeakList'."},
    };
    for (const Case& c : cases) {
        const std::string before = fileBytes(at(c.name));
        const std::size_t asked = m_boxes->questions().size();
        m_boxes->push(ui::Answer::Ok);
        EXPECT_FALSE(main.OpenProject(at(c.name))) << c.name;
        const auto questions = m_boxes->questions();
        ASSERT_EQ(questions.size(), asked + 1) << c.name << ": one message";
        EXPECT_EQ(questions.back().text, "Failure to load the project. The error was: " + c.error);
        EXPECT_EQ(fileBytes(at(c.name)), before) << c.name;
        EXPECT_EQ(main.CurrentProject(), project) << c.name;
        EXPECT_EQ(com::getProperty(main.DocCtl1(), "DefaultDataDir").toString(), project);
        EXPECT_EQ(treeRoots(main), roots) << c.name;
        EXPECT_EQ(mostRecent(), std::vector<std::string>{project}) << c.name;
    }
    for (const char* name : {"empty.mdb", "notes.mdb"})
        EXPECT_FALSE(fs::exists(at(name) + "-wal")) << name;
}

// An opening that fails once the tree holds the new project (here: the most-recent list cannot be
// trimmed) is reported once; the controls get the previous project back and the list is as it
// was.
TEST_F(OmniraTest, AnOpeningThatFailsLateGivesThePreviousProjectBack) {
    const std::string first = sample();
    const std::string second = demo();
    frmOmnira& main = started(first);
    const std::vector<std::string> roots = treeRoots(main);
    main.ProgramDatabase()->QueryDefs().Delete("qryMostRecentClean");
    const std::size_t asked = m_boxes->questions().size();
    m_boxes->push(ui::Answer::Ok);
    EXPECT_FALSE(main.OpenProject(second));
    const auto questions = m_boxes->questions();
    ASSERT_EQ(questions.size(), asked + 1);
    EXPECT_EQ(questions.back().text,
              "Failure to load the project. The error was: Item not found in this collection.");
    EXPECT_EQ(main.CurrentProject(), first);
    EXPECT_EQ(com::getProperty(main.DocCtl1(), "DefaultDataDir").toString(), first);
    EXPECT_EQ(treeRoots(main), roots);
    EXPECT_EQ(mostRecent(), std::vector<std::string>{first});
}

} // namespace
