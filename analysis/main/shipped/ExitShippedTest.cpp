// The program's end after its main window closed with the element list loaded, as it is shipped:
// a child process opens the window on the demonstration analysis, enters the area mode (its
// element list shown), closes the window with File > Exit and ends while the application object
// still stands, so the servers' process-wide state goes at the process's exit. It must end with
// code 0, without a sanitizer's report.
#include "analysis/main/shipped/ShippedAnalysis.h"
#include "platform/forms/Forms.h"
#include "platform/testsupport/ChildProcess.h"

#include <cstdlib>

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

TEST_F(ShippedAnalysis, TheProgramEndsCleanlyAfterClosingWithTheElementListLoaded) {
    if (std::getenv(ExitChildVariable))
        GTEST_SKIP() << "the parent's part";
    ::setenv(ExitChildVariable, "1", 1);
    const testsupport::ChildEnd ended = testsupport::runToEnd(
        testsupport::testExecutable().string(),
        {"--gtest_filter=ShippedAnalysis.ExitChildClosesWithTheElementListLoaded"},
        m_shipped.scratch() / "exit-child.txt");
    ::unsetenv(ExitChildVariable);
    EXPECT_EQ(ended.code, 0) << ended.output;
    EXPECT_NE(
        ended.output.find("[       OK ] ShippedAnalysis.ExitChildClosesWithTheElementListLoaded"),
        std::string::npos)
        << ended.output;
    EXPECT_EQ(ended.output.find("Sanitizer"), std::string::npos) << ended.output;
}

} // namespace
} // namespace shippedtest
