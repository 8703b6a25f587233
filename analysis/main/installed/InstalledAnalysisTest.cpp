// MirlAnalysis as an installation runs it: the build's own program, started by an unprivileged
// user from a program folder that user cannot write, on the demonstration project its set-up
// writes as ./run does (the servers registered with regsvr, make_demo_project), driven through its
// windows: the depth profile loaded from the project tree and its viewer switched to another view,
// then an analysis loaded, exported twice (the instrument asked for at the first export only),
// changed by Auto Find and saved on the way out. Nothing appears or changes in the installation,
// and no program tries to change anything there; the analyst's files are in the analyst's own
// folders, and nothing is left beside the databases the program used once it has ended. Pictures
// of the window are kept in $VELTRO_GRAB_DIR when it is set.
#include "analysis/demo/DemoDatabase.h"
#include "common/UserDataFolder.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/testsupport/DrivenProgram.h"
#include "platform/testsupport/PrivateDisplay.h"
#include "platform/testsupport/ReadOnlyInstallation.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The analyses of a project database, "id name", in the order of their keys.
std::vector<std::string> analyses(const fs::path& database) {
    const auto db = dao::DBEngine::instance().OpenDatabase(database.string());
    const auto rows = db->OpenRecordset("SELECT DocID, DocName FROM tblDoc ORDER BY DocID");
    std::vector<std::string> found;
    for (; !rows->Eof(); rows->MoveNext())
        found.push_back(rows->Fields()("DocID")->Value().toString() + " " +
                        rows->Fields()("DocName")->Value().toString());
    rows->Close();
    db->Close();
    return found;
}

std::string fileText(const fs::path& file) {
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

// The files beside a database that begin with its name: its journal, or the log and index of
// write-ahead logging.
std::vector<std::string> besideDatabase(const fs::path& database) {
    std::vector<std::string> found;
    const std::string name = database.filename().string();
    for (const auto& entry : fs::directory_iterator(database.parent_path())) {
        const std::string other = entry.path().filename().string();
        if (other != name && other.starts_with(name))
            found.push_back(other);
    }
    return found;
}

// A double click on the item of the project tree, once the tree shows it.
void openItem(testsupport::DrivenProgram& program, const std::string& text) {
    program.waitFor({"items"}, text);
    program.call({"item", text, "twice"});
}

TEST(InstalledAnalysis, TheAnalystsRoadRunsFromAProgramFolderTheUserCannotWrite) {
    testsupport::ReadOnlyInstallation installation;
    const std::vector<std::string> installed = installation.listing();
    installation.registerServers();
    const fs::path project = installation.userDataFolder() / analysis::demo::DatabaseName;
    const auto made =
        installation.run(installation.programFolder() / "make_demo_project", {project.string()});
    ASSERT_EQ(made.code, 0) << made.output;
    const auto& experiments = analysis::demo::Experiments();
    const auto& fitted = experiments.front();
    const auto& depth = experiments.back();
    ASSERT_EQ(depth.groupId, analysis::demo::DepthProfileSet);
    const std::vector<std::string> before = analyses(project);

    {
        testsupport::DrivenProgram program(installation, "MirlAnalysis", {project.string()});
        EXPECT_EQ(program.modal(), "none");
        // The depth profile, and its viewer switched to the first, current and last cycles.
        openItem(program, "Project:" + depth.project);
        openItem(program, "Experiment: " + depth.experiment);
        openItem(program, "Raw DP");
        program.waitFor({"text", "ExpNameTxt"}, depth.experiment);
        program.call({"trigger", "mnuShowDepthViewer"});
        program.waitFor({"windows"}, "frmDepthView");
        program.call({"trigger", "mnuFCL"});
        program.keepPicture("InstalledAnalysisDepthViewer");

        // The fitted analysis, changed and saved on the way out.
        openItem(program, fitted.analysis);
        program.waitFor({"text", "AnalysisNameTxt"}, fitted.analysis);
        // Exported twice: the institution and model typed at the first export are kept, and the
        // second export does not ask for them.
        for (int exports = 1; exports <= 2; ++exports) {
            SCOPED_TRACE(exports);
            // The main window's export, not the view's picture export ("mnuExport" as well).
            program.call({"trigger", "Export..."});
            if (exports == 1) {
                program.waitForModal("Instrument Information");
                program.call({"type", "txtInstitution", "Surface Lab"});
                program.call({"type", "txtModel", "VEZO 2"});
                program.call({"click", "Next"});
            }
            EXPECT_NE(program.waitForModal("Review Source Information").find("frmSourceInfo"),
                      std::string::npos);
            program.call({"click", "Fakedata"});
            program.waitForModal("Out put successful.");
            program.call({"click", "OK"});
        }
        program.call({"trigger", "mnuAutoFind"});
        program.keepPicture("InstalledAnalysis");
        program.call({"trigger", "exit"});
        program.waitForModal("The current analysis has been changed.");
        program.call({"click", "Yes"});
        program.waitForModal("Replace existing analysis " + fitted.analysis + "?");
        program.call({"click", "OK"});
        EXPECT_EQ(program.waitForEnd(), 0) << program.output();
    }
    // The program has closed every database it used: nothing is left beside them.
    EXPECT_EQ(besideDatabase(project), std::vector<std::string>{});
    EXPECT_EQ(besideDatabase(installation.userDataFolder() / "programdb.mdb"),
              std::vector<std::string>{});

    // Saved anew: the analysis under its name with a key of its own, the other kept.
    const std::vector<std::string> after = analyses(project);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.front(), before.back());
    EXPECT_NE(after.back(), before.front());
    EXPECT_TRUE(after.back().ends_with(" " + fitted.analysis));
    // The viewer's settings are the user's.
    const fs::path settings = installation.home() / ".config/veltro/Omnira.ini";
    EXPECT_NE(fileText(settings).find("\"View\",1"), std::string::npos) << settings;

    EXPECT_EQ(installation.listing(), installed) << "the installation is as it was installed";
    EXPECT_EQ(installation.changesAttempted(), std::vector<std::string>{})
        << "no program tried to change the installation";
}

// The display's connection lost under the open window: the toolkit ends the program with exit(1)
// while the window and its databases stand. The program ends with that code and without a
// sanitizer's report, and nothing is left beside the databases it had open.
TEST(InstalledAnalysis, ALostDisplayEndsTheProgramWithNothingLeftBesideItsDatabases) {
    testsupport::PrivateDisplay display;
    if (display.name().empty())
        GTEST_SKIP() << "no Xvfb to start";
    testsupport::ReadOnlyInstallation installation;
    installation.registerServers();
    const fs::path project = installation.userDataFolder() / analysis::demo::DatabaseName;
    const auto made =
        installation.run(installation.programFolder() / "make_demo_project", {project.string()});
    ASSERT_EQ(made.code, 0) << made.output;
    const auto& fitted = analysis::demo::Experiments().front();

    // The program's environment names the display.
    const auto previous = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto shownOn = previous("DISPLAY");
    const auto platform = previous("QT_QPA_PLATFORM");
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    {
        testsupport::DrivenProgram program(installation, "MirlAnalysis", {project.string()});
        openItem(program, fitted.analysis);
        program.waitFor({"text", "AnalysisNameTxt"}, fitted.analysis);
        program.call({"trigger", "mnuArea"});
        program.waitFor({"windows"}, "frmElementList");
        display.end();
        EXPECT_EQ(program.waitForEnd(), 1) << program.output();
        EXPECT_EQ(program.output().find("Sanitizer"), std::string::npos) << program.output();
    }
    for (const auto& [name, value] : {std::pair{"DISPLAY", shownOn}, {"QT_QPA_PLATFORM", platform}})
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    EXPECT_EQ(besideDatabase(project), std::vector<std::string>{});
    EXPECT_EQ(besideDatabase(installation.userDataFolder() / "programdb.mdb"),
              std::vector<std::string>{});
}

} // namespace
