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
#include <sys/wait.h>
#include <unistd.h>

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
// not exit normally.
int runExitChild(const fs::path& output) {
    const std::string program = testsupport::testExecutable().string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDOUT_FILENO);
        ::dup2(file, STDERR_FILENO);
        ::setenv(ExitChildVariable, "1", 1);
        // The child's temporary folders go with this test's.
        ::setenv("TMPDIR", output.parent_path().c_str(), 1);
        ::execl(program.c_str(), program.c_str(),
                "--gtest_filter=ShippedAnalysis.ExitChildClosesWithTheElementListLoaded",
                static_cast<char*>(nullptr));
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
