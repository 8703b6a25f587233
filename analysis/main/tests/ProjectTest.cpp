// Opening a project database and the most-recent list of the File menu.
#include "OmniraFixture.h"
#include "platform/ui/ToolBar.h"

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

TEST_F(OmniraTest, TheMostRecentListKeepsTheFourNewestProjects) {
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
    EXPECT_EQ(mostRecent(), (std::vector<std::string>{paths[4], paths[3], paths[2], paths[1]}));
    Slots full = openFileMenu(main);
    EXPECT_EQ(full.captions, (std::vector<std::string>{paths[4], paths[3], paths[2], paths[1]}));
    EXPECT_TRUE(m_boxes->questions().empty());
}

} // namespace
