#include "platform/program/ProgramCommandLine.h"
#include "platform/ui/MessageService.h"
#include "platform/uiqt/QtMessageService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <tclap/CmdLine.h>
#include <utility>
#include <vector>

namespace {

// A command line as main gets it: argv[0] the program, then the words.
class CommandLine {
public:
    explicit CommandLine(std::vector<std::string> words) : m_words(std::move(words)) {
        for (std::string& word : m_words)
            m_argv.push_back(word.data());
        m_argv.push_back(nullptr);
        argc = int(m_words.size());
    }
    char** argv() { return m_argv.data(); }

    int argc = 0;

private:
    std::vector<std::string> m_words;
    std::vector<char*> m_argv;
};

TEST(ProgramStart, ProjectArgumentJoinsItsWords) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"prog"}, ""},
        {{"prog", "a.mdb"}, "a.mdb"},
        {{"prog", "My", "Project.mdb"}, "My Project.mdb"},
        {{"prog", "/data/x y/p.mdb"}, "/data/x y/p.mdb"},
    };
    for (const auto& [words, project] : cases) {
        CommandLine line(words);
        EXPECT_EQ(program::projectArgument(line.argc, line.argv(), "about"), project) << project;
    }
}

TEST(ProgramStart, BadCommandLineEndsBeforeTheApplication) {
    CommandLine line({"prog", "--size", "x"});
    bool ran = false;
    testing::internal::CaptureStderr();
    const int code = program::runWindowed(
        line.argc, line.argv(), "Prog", [] { throw TCLAP::ArgException("expected WxH", "size"); },
        [&] {
            ran = true;
            return 0;
        });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Prog: expected WxH (Argument: size); see --help\n");
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(ran);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

TEST(ProgramStart, ProjectProgramRunsUnderItsApplicationAndReportsWhatEndsIt) {
    CommandLine line({"prog", "My", "Project.mdb"});
    testing::internal::CaptureStderr();
    const int code = program::runProjectProgram(
        line.argc, line.argv(), "Prog", "about",
        [](const std::filesystem::path& folder, const std::string& project) -> int {
            EXPECT_EQ(folder, std::filesystem::read_symlink("/proc/self/exe").parent_path());
            EXPECT_EQ(project, "My Project.mdb");
            EXPECT_NE(dynamic_cast<forms::Application*>(QCoreApplication::instance()), nullptr);
            EXPECT_EQ(QCoreApplication::applicationName(), "Prog");
            EXPECT_NE(dynamic_cast<ui::QtMessageService*>(ui::service().get()), nullptr);
            throw std::runtime_error("no program database");
        });
    const std::string error = testing::internal::GetCapturedStderr(); // after Qt's own warnings
    EXPECT_TRUE(error.ends_with("\nProg: no program database\n") ||
                error == "Prog: no program database\n")
        << error;
    EXPECT_EQ(code, 1);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};

// The part of a start-up that runs under the shown window: once, from the event loop, with the
// window exposed and drawn; not at all when the window goes first.
TEST(ProgramStart, TheRestOfAStartRunsOnceUnderTheDrawnWindow) {
    CommandLine line({"prog"});
    const int code = program::runWindowedApplication(line.argc, line.argv(), "Prog", [] {
        {
            QMainWindow window;
            PaintCounter painted;
            window.installEventFilter(&painted);
            int runs = 0;
            bool exposed = false;
            int paintsBefore = 0;
            program::showOnWholeScreenThen(window, [&] {
                ++runs;
                exposed = window.windowHandle()->isExposed();
                paintsBefore = painted.paints;
            });
            EXPECT_TRUE(window.isMaximized() || window.isVisible());
            EXPECT_EQ(runs, 0) << "not inside the showing";
            QElapsedTimer waited;
            waited.start();
            while (runs == 0 && waited.elapsed() < 5000)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_EQ(runs, 1);
            EXPECT_TRUE(exposed);
            EXPECT_GE(paintsBefore, 1) << "the window was drawn before the rest ran";
            // Neither a later exposure nor the two seconds' end runs it again.
            window.hide();
            window.show();
            QTimer::singleShot(2200, [] { QCoreApplication::quit(); });
            QApplication::exec();
            EXPECT_EQ(runs, 1);
        }
        bool ran = false;
        {
            QMainWindow gone;
            program::showOnWholeScreenThen(gone, [&] { ran = true; });
        }
        QTimer::singleShot(2200, [] { QCoreApplication::quit(); });
        QApplication::exec();
        EXPECT_FALSE(ran) << "a window that went before it was drawn takes its rest along";
        return 0;
    });
    EXPECT_EQ(code, 0);
}

} // namespace
