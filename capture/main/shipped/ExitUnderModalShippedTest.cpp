// exit() called while a modal box is open over the main window, as the toolkit does when the
// display's connection is lost: a child process runs the window against the simulators (its
// spectrometer and stage controllers made at start-up), sets the stage's X axis on a long move,
// opens a message box and, from inside the box's loop, calls exit(). It must end with the code it
// gave exit(), without a sanitizer's report, the stage stopped.
#include "capture/main/shipped/ShippedCapture.h"
#include "platform/testsupport/ChildProcess.h"

#include <QMessageBox>

namespace shippedcapture {
namespace {

constexpr const char* ExitProgramVariable = "MIRLCAPTURE_EXIT_CHILD_PROGRAM";
constexpr const char* ExitProjectVariable = "MIRLCAPTURE_EXIT_CHILD_PROJECT";
constexpr int ExitCode = 5;

TEST(ExitUnderModalChild, ExitsFromTheLoopOfAModalBox) {
    const char* folder = std::getenv(ExitProgramVariable);
    const char* project = std::getenv(ExitProjectVariable);
    if (!folder || !project)
        GTEST_SKIP() << "the exit test's child process";
    inChildWindow(folder, project, [](TestWindow& window) {
        ASSERT_TRUE(VezoPanel::GetSpectrometer());
        const auto motors = GGlobals::GetMotors();
        ASSERT_TRUE(motors);
        LONG estimate = 0;
        ASSERT_EQ(motors->MoveX(1e7, &estimate), S_OK);
        QMessageBox box(QMessageBox::Information, "MirlCapture", "About", QMessageBox::Ok, &window);
        QTimer::singleShot(0, &box, [] { std::exit(ExitCode); });
        box.exec();
        ADD_FAILURE() << "the box returned";
    });
}

TEST_F(ShippedCapture, AnExitUnderAModalBoxEndsWithItsCode) {
    ::setenv(ExitProgramVariable, m_shipped.programFolder().c_str(), 1);
    ::setenv(ExitProjectVariable, m_projectPath.c_str(), 1);
    const testsupport::ChildEnd ended = testsupport::runToEnd(
        testsupport::testExecutable().string(), {"--gtest_filter=ExitUnderModalChild.*"},
        m_shipped.programFolder() / "exit-child.txt");
    ::unsetenv(ExitProgramVariable);
    ::unsetenv(ExitProjectVariable);
    EXPECT_EQ(ended.code, ExitCode) << ended.output;
    const std::string history = m_stage.control("history");
    const auto move = history.find("GO");
    ASSERT_NE(move, std::string::npos) << history;
    EXPECT_NE(history.find("!@S", move), std::string::npos)
        << "the move is stopped on the way out:\n"
        << history;
}

} // namespace
} // namespace shippedcapture
