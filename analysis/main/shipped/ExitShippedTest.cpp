// The program's end after its main window closed with the element list loaded, as it is shipped:
// a child process opens the window on the demonstration analysis, enters the area mode (its
// element list shown), closes the window with File > Exit and ends while the application object
// still stands, so the servers' process-wide state goes at the process's exit. It must end with
// code 0, without a sanitizer's report.
#include "analysis/main/shipped/ShippedAnalysis.h"
#include "platform/forms/Forms.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace shippedtest {
namespace {

constexpr const char* ExitChildVariable = "MIRLANALYSIS_EXIT_CHILD";

// The child's part: skipped unless the parent below started it.
TEST_F(ShippedAnalysis, ExitChildClosesWithTheElementListLoaded) {
    if (!std::getenv(ExitChildVariable))
        GTEST_SKIP() << "the exit test's child process";
    frmOmnira& main = withDemoAnalysis();
    clickViewTool(main, "mnuArea");
    ASSERT_NE(forms::Forms::find("frmElementList"), nullptr) << "no element list";
    main.ActiveBar1_ToolClick("exit");
    ASSERT_FALSE(main.loaded());
    m_window.reset();
    formstest::deleteDeferred();
}

// Runs the child above to its end, its output into the file; its exit code, or -1 when it did
// not exit normally. Its environment and arguments are made before the fork: the child's
// temporary folders go inside the output's folder, with this test's.
int runExitChild(const fs::path& output) {
    const std::string program = testsupport::testExecutable().string();
    const std::string filter =
        "--gtest_filter=ShippedAnalysis.ExitChildClosesWithTheElementListLoaded";
    std::vector<std::string> settings{std::string(ExitChildVariable) + "=1",
                                      "TMPDIR=" + output.parent_path().string()};
    for (char** variable = environ; *variable; ++variable)
        if (!std::string_view(*variable).starts_with("TMPDIR="))
            settings.emplace_back(*variable);
    std::vector<char*> environment;
    for (std::string& setting : settings)
        environment.push_back(setting.data());
    environment.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDOUT_FILENO);
        ::dup2(file, STDERR_FILENO);
        char* const arguments[] = {const_cast<char*>(program.c_str()),
                                   const_cast<char*>(filter.c_str()), nullptr};
        ::execve(program.c_str(), arguments, environment.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ShippedAnalysis, TheProgramEndsCleanlyAfterClosingWithTheElementListLoaded) {
    if (std::getenv(ExitChildVariable))
        GTEST_SKIP() << "the parent's part";
    const fs::path output = m_shipped.scratch() / "exit-child.txt";
    const int code = runExitChild(output);
    std::ostringstream text;
    text << std::ifstream(output).rdbuf();
    EXPECT_EQ(code, 0) << text.str();
    EXPECT_EQ(text.str().find("Sanitizer"), std::string::npos) << text.str();
}

} // namespace
} // namespace shippedtest
