// MirlProfile as it is shipped: its servers registered from their modules in the program folder
// and loaded by CoCreateInstance; the program itself run as a child process for its registration
// switches; the demonstration project's depth profile opened in the window, fitted, propagated
// and saved.
// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "platform/testsupport/Shipped.h"

#include "Scofield/ScofileSearchForm.h"
#include "analysis/demo/DemoDatabase.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/ChildProcess.h"
#include "platform/ui/ScriptedMessageService.h"
#include "profile/Cmdlineproc.h"
#include "profile/ServerCalls.h"
#include "profile/forms/Main.h"
#include "profile/forms/SpectrumTool.h"
#include "profile/interfaces/MirlProfile.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs the program to its end, with its registry at `registry` when one is given; its exit code
// (-1 when it did not exit normally).
int runProgram(const fs::path& program, const std::vector<std::string>& arguments,
               const fs::path& registry = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!registry.empty())
            ::setenv("VELTRO_REGISTRY", registry.c_str(), 1);
        testsupport::execChild(program, arguments);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the program with its output going to the file; its exit code, or -1 when it did not end
// by itself within a minute (it is then killed) or did not exit normally.
int runWithDeadline(const fs::path& program, const std::vector<std::string>& arguments,
                    const fs::path& output) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDOUT_FILENO);
        testsupport::execChild(program, arguments);
    }
    int status = 0;
    for (int tick = 0; tick < 6000; ++tick) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

std::string fileText(const fs::path& file) {
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

bool typeLibraryRegistered() {
    reg::Key key;
    return key.open(HKEY_CLASSES_ROOT, "TypeLib\\" + com::toString(LIBID_MirlProfile) + "\\1.0") ==
           ERROR_SUCCESS;
}

class ShippedProfileTest : public formstest::WithApplication, public ::testing::Test {
protected:
    // The cross-section server's module installs the window of its "Locate Scofield Table"
    // dialog when it loads; here no window is shown and the viewer keeps the built-in table.
    ShippedProfileTest() : m_searchHost(scofield::scofileSearchFormHost()) {
        scofield::setScofileSearchFormHost(nullptr);
    }
    ~ShippedProfileTest() override {
        scofield::setScofileSearchFormHost(m_searchHost);
        formstest::deleteDeferred();
    }

    std::shared_ptr<scofield::TScofileSearchFormHost> m_searchHost;
    testsupport::ShippedProgram m_shipped{{"VezoTemplate.mdb", "Ridovuva.mdw"}};
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_service{m_boxes};
};

TEST_F(ShippedProfileTest, RegistrationSwitchesEndAtOnceWithoutAWindow) {
    const fs::path program = testsupport::binDir() / "MirlProfile";
    EXPECT_FALSE(typeLibraryRegistered());
    for (const char* regServer : {"/regserver", "-REGSERVER"}) {
        EXPECT_EQ(runProgram(program, {regServer}), 0) << regServer;
        EXPECT_TRUE(typeLibraryRegistered()) << regServer;
        EXPECT_EQ(runProgram(program, {"/unregserver"}), 0);
        EXPECT_FALSE(typeLibraryRegistered());
    }
    // A registration that cannot be written is not reported as done: a registry whose folder is
    // a file cannot be opened.
    const fs::path file = m_shipped.scratch() / "not a folder";
    std::ofstream(file) << "x";
    EXPECT_EQ(runProgram(program, {"/regserver"}, file / "registry.db"), 1);
    EXPECT_FALSE(typeLibraryRegistered());
}

// The parser's help and version switches write their text to standard output and end the
// program with exit code 0, without a window.
TEST_F(ShippedProfileTest, HelpAndVersionWriteTheirTextAndEnd) {
    const fs::path program = testsupport::binDir() / "MirlProfile";
    const fs::path output = m_shipped.scratch() / "output.txt";
    struct Case {
        const char* argument;
        const char* text;
    };
    for (const Case& c : {Case{"--help", "path to mdb file to open"}, Case{"-h", "--IdNumber"},
                          Case{"--version", "none"}}) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(runWithDeadline(program, {c.argument}, output), 0);
        EXPECT_NE(fileText(output).find(c.text), std::string::npos) << fileText(output);
    }
}

TEST_F(ShippedProfileTest, TheDemonstrationsDepthProfileOpensAndItsFitsAreSaved) {
    const fs::path database = m_shipped.scratch() / analysis::demo::DatabaseName;
    analysis::demo::WriteDemoDatabase(database, testsupport::binDir() / "VezoTemplate.mdb");
    profile::TMainForm window({"MirlProfile", "-f=" + database.string(), "-r=1", "-n=3"},
                              &profile::TOpenSpec::Read);
    window.show();
    ASSERT_TRUE(window.matrix.IsBound());
    EXPECT_EQ(window.matrix.ElemNames(), (std::vector<std::string>{"Si 2p", "O 1s", "C 1s"}));
    // The spectra are the reduction server's, of its layers' one copy in the process.
    const auto spectrum = window.matrix.GetSpectrum("O 1s", 1);
    EXPECT_EQ(
        testsupport::classFileOf(spectrum.get()).filename().string().rfind("libmirlreduce", 0), 0u);
    // An area of oxygen on the first cycle as its template, propagated and saved.
    window.matrix.SetActiveSpectrum("O 1s", 1);
    com::ComPtr<IPeak> peak;
    com::check(spectrum->AddAreaPeak(110, 10, 10, 1, BckLinear, VARIANT_FALSE, peak.put()));
    EXPECT_TRUE(window.matrix.PropagateFit("O 1s").empty());
    for (LONG cycle = 1; cycle <= 5; ++cycle)
        EXPECT_EQ(profile::countOf(
                      profile::groupsOf(window.matrix.GetSpectrum("O 1s", cycle).get()).get()),
                  1);
    window.modified = true;
    m_boxes->pushInput(std::string("Oxygen areas"));
    window.FileSave();
    EXPECT_FALSE(window.modified);
    EXPECT_TRUE(m_boxes->unscripted().empty());
}

} // namespace
