// The hand-over to the analysis program: the window is the analysis program's own (found by its
// processes, real child processes here), never another program's window of the same title; the
// program is started with its arguments as a list, a project path with blanks, quotes and shell
// characters arriving as one argument.
#include "capture/commands/AnalysisHandOver.h"

#include "platform/testsupport/TestSupport.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using namespace capture::commands;

class FakeWindows : public WindowSystem {
public:
    std::vector<TopWindow> windows;
    std::vector<uint64_t> activated;
    bool refuse = false;
    std::vector<TopWindow> TopLevelWindows() override { return windows; }
    bool Activate(uint64_t id) override {
        activated.push_back(id);
        return !refuse;
    }
};

// A child process of its own program file, ended (SIGKILL) and reaped by the destructor.
class Child {
public:
    explicit Child(const fs::path& program) : m_pid(StartDetached(program, {"600"})) {}
    ~Child() {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid;
};

class AnalysisHandOverTest : public ::testing::Test {
protected:
    AnalysisHandOverTest() {
        fs::create_directories(m_folder);
        fs::create_directories(m_other);
    }
    // A program file that sleeps, under that name.
    fs::path sleeper(const fs::path& path) {
        fs::copy_file("/bin/sleep", path);
        return path;
    }
    // A program that writes its arguments, one a line, beside itself.
    void recorder() {
        const fs::path program = m_folder / AnalysisProgramName;
        std::ofstream(program)
            << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.args\"\n";
        fs::permissions(program, fs::perms::owner_all);
    }
    std::string recorded() const {
        std::ifstream in((m_folder / AnalysisProgramName).string() + ".args");
        return {std::istreambuf_iterator<char>(in), {}};
    }

    testsupport::TempDir m_dir;
    fs::path m_folder = m_dir / "program";
    fs::path m_other = m_dir / "other";
};

TEST_F(AnalysisHandOverTest, TheWindowIsTheAnalysisProgramsOwnExactTitleFirst) {
    const std::vector<pid_t> ours{41, 42};
    const std::vector<TopWindow> windows{{1, 7, "Data Analysis"},
                                         {2, 42, "Data Analysis - Lab.mdb"},
                                         {3, 41, "Data Analysis"},
                                         {4, 0, "Data Analysis"}};
    EXPECT_EQ(FindAnalysisWindow(windows, ours), 3u);
    EXPECT_EQ(FindAnalysisWindow({windows[0], windows[1]}, ours), 2u);
    EXPECT_EQ(FindAnalysisWindow({windows[0], windows[3]}, ours), std::nullopt)
        << "another program's window of that title, or one that names no process";
    EXPECT_EQ(FindAnalysisWindow({{5, 41, "Data"}}, ours), std::nullopt);
    EXPECT_EQ(FindAnalysisWindow(windows, {}), std::nullopt);
}

TEST_F(AnalysisHandOverTest, TheProcessesAreThoseOfTheProgramFile) {
    const Child analysis(sleeper(m_folder / AnalysisProgramName));
    const Child decoy(sleeper(m_other / AnalysisProgramName));
    const std::vector<pid_t> found = ProcessesOf(m_folder / AnalysisProgramName);
    EXPECT_EQ(found, std::vector<pid_t>{analysis.pid()});
    EXPECT_TRUE(ProcessesOf(m_folder / "missing").empty());

    // The running program's window comes forward; a decoy's window of the title is passed by.
    auto windows = std::make_shared<FakeWindows>();
    windows->windows = {{10, decoy.pid(), "Data Analysis"}, {11, analysis.pid(), "Data Analysis"}};
    AnalysisHandOver handOver(m_folder, windows);
    EXPECT_TRUE(handOver.Run("/data/Lab.mdb"));
    EXPECT_EQ(windows->activated, std::vector<uint64_t>{11});
    EXPECT_EQ(handOver.started(), 0) << "nothing was started";
}

TEST_F(AnalysisHandOverTest, WithoutItsWindowTheProgramStartsWithTheProjectAsOneArgument) {
    recorder();
    const Child decoy(sleeper(m_other / AnalysisProgramName));
    auto windows = std::make_shared<FakeWindows>();
    windows->windows = {{10, decoy.pid(), "Data Analysis"}};
    AnalysisHandOver handOver(m_folder, windows);
    const std::string project = "/data/Lab's [1] 100% \"x\"; rm -rf $HOME.mdb";
    EXPECT_FALSE(handOver.Run(project));
    EXPECT_TRUE(windows->activated.empty());
    ASSERT_GT(handOver.started(), 0);
    ASSERT_EQ(::waitpid(handOver.started(), nullptr, 0), handOver.started());
    EXPECT_EQ(recorded(), "[" + project + "]\n");

    // No project open: no argument at all.
    AnalysisHandOver again(m_folder, nullptr);
    again.Run("");
    ASSERT_EQ(::waitpid(again.started(), nullptr, 0), again.started());
    EXPECT_EQ(recorded(), "");
}

TEST_F(AnalysisHandOverTest, AProgramThatCannotStartIsNotReported) {
    AnalysisHandOver handOver(m_folder, std::make_shared<FakeWindows>());
    EXPECT_FALSE(handOver.Run("/data/Lab.mdb"));
    EXPECT_EQ(handOver.started(), 0);
    EXPECT_THROW(StartDetached(m_folder / "missing", {}), std::system_error);
}

} // namespace
