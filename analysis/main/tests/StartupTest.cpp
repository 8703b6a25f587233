// The main window's start-up: its refusals, a start without a project or on a missing one, the
// values handed to the hosted controls, the first activation and the status boxes.
#include "OmniraFixture.h"
#include "platform/registry/Registry.h"

#include <QPlainTextEdit>
#include <fstream>

namespace {

using namespace omniratest;

TEST_F(OmniraTest, StartUpRefusesWithoutConfigurationOrProgramFiles) {
    struct Case {
        const char* removed; // a file of the program folder, or the configuration key
        const char* message;
    };
    const Case cases[] = {
        {"Detector", "The system has not been properly set up.  Please use the MirlStartup.exe to "
                     "launch this program.  This program will exit."},
        {"programdb.mdb", "Could not open the administrative database.  Application aborting."},
    };
    for (const Case& c : cases) {
        const bool noDatabase = std::string(c.removed) != "Detector";
        if (!noDatabase) {
            EXPECT_EQ(
                RegDeleteKey(HKEY_LOCAL_MACHINE, std::string(ConfigurationKey) + "\\Detector"),
                ERROR_SUCCESS);
        } else {
            // Neither the program folder's database nor a copy of the user's own: a file where
            // the user's data folder should be leaves none to be made.
            fs::remove(programFolder() / c.removed);
            fs::remove_all(m_registry.dataHome() / "veltro");
            fs::create_directories(m_registry.dataHome());
            std::ofstream(m_registry.dataHome() / "veltro") << "not a folder";
        }
        const std::size_t before = m_boxes->questions().size();
        m_boxes->push(ui::Answer::Ok);
        // Refused before the window is shown and before its hosted controls are made: one box.
        EXPECT_FALSE(frmOmnira::Open({programFolder(), {}})) << c.removed;
        ASSERT_EQ(m_boxes->questions().size(), before + 1) << c.removed;
        EXPECT_EQ(m_boxes->questions().back().text, c.message);
        // the next case starts from a complete installation again but for its own removal
        reg::Key detector;
        EXPECT_EQ(detector.create(HKEY_LOCAL_MACHINE, std::string(ConfigurationKey) + "\\Detector"),
                  ERROR_SUCCESS);
    }
}

// Without its hosted controls the window cannot live: the start-up under the shown window ends
// the program, and says why in a box first (not on standard error only).
TEST_F(OmniraTest, HostedControlsThatCannotBeCreatedAreToldInABox) {
    const auto bin = testsupport::binDir();
    ASSERT_EQ(
        std::system(
            ((bin / "regsvr").string() + " -u -s " + (bin / "libMirlViewer.so").string()).c_str()),
        0);
    m_boxes->push(ui::Answer::Ok);
    const auto main = frmOmnira::Open({programFolder(), {}});
    ASSERT_TRUE(main) << "nothing up to the showing needs the controls";
    EXPECT_TRUE(m_boxes->questions().empty());
    EXPECT_FALSE(main->LoadShown());
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text.rfind(
                  "An error occured trying to open the Data Analysis App.  The error was '", 0),
              0u)
        << m_boxes->questions()[0].text;
}

TEST_F(OmniraTest, AnEmptyCommandLineStartsWithoutAProject) {
    frmOmnira& main = started();
    EXPECT_EQ(main.objectName(), "frmOmnira");
    EXPECT_EQ(main.windowTitle(), "Data Analysis");
    EXPECT_EQ(main.CurrentProject(), "");
    EXPECT_EQ(com::getProperty(main.DocCtl1(), "DefaultDataDir").toString(), "");
    EXPECT_EQ(com::getProperty(main.host(), "CurrentProject").toString(), "");
    EXPECT_EQ(main.TreeViewName(), "project");
    EXPECT_FALSE(main.ScofieldRows().empty()) << "the scofield table is read once";
    EXPECT_EQ(main.PanelText(1), "Idle");

    const std::vector<std::string> initial{
        "", "", "", "Number Prints in Q\t\n", "Template Name\n", "Analyst Name\n"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(main.StatusText(i), initial[static_cast<std::size_t>(i)]) << i;
    EXPECT_FALSE(main.SStatxt(5).isEnabled());
    com::callMethod(main.host(), "ClearLineStats");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(main.StatusText(i), "") << "the Analyst Name box too: " << i;

    // The first activation hands the view to the panel and the table (which the view bound to
    // itself already as it loaded); a second changes nothing.
    com::putProperty(main.DocCtl1(), "miOmnira", com::Variant(static_cast<IDispatch*>(nullptr)));
    main.Form_Activate();
    EXPECT_EQ(objectOf(com::getProperty(main.DocCtl1(), "miOmnira")).get(), main.ViewCtl1());
    EXPECT_EQ(objectOf(com::getProperty(main.Comptbl1(), "cdoc")).get(), main.ViewCtl1());
    com::putProperty(main.DocCtl1(), "miOmnira", com::Variant(static_cast<IDispatch*>(nullptr)));
    main.Form_Activate();
    EXPECT_FALSE(objectOf(com::getProperty(main.DocCtl1(), "miOmnira")));
    EXPECT_EQ(objectOf(com::callMethod(main.host(), "getpgraph")).get(), main.ViewCtl1());
    EXPECT_TRUE(m_boxes->questions().empty());
}

TEST_F(OmniraTest, AMissingProjectIsReportedAndStartUpGoesOn) {
    const std::string missing = (m_dir / "Missing.mdb").string();
    m_boxes->push(ui::Answer::Ok);
    frmOmnira& main = started(missing);
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text, "File not found: " + missing);
    EXPECT_EQ(m_boxes->questions()[0].caption, "Project not found");
    EXPECT_EQ(m_boxes->questions()[0].icon, ui::Icon::Exclamation);
    EXPECT_EQ(main.CurrentProject(), "");
    EXPECT_TRUE(mostRecent().empty());
    EXPECT_FALSE(main.ScofieldRows().empty()) << "start-up went on";
}

} // namespace
