// MirlCapture's window started by an unprivileged user on a program folder that user cannot
// write, as an installation leaves it: the workgroup file, the installed program database and the
// template are only read, so the start-up opens its project, a new project database is made from
// the template, and nothing appears in the program folder. The test runs its own executable as
// the user "nobody" (a child process, ended by the test); the child's part makes its surroundings
// itself, as that user.
#include "capture/main/tests/MainWindowFixture.h"
#include "common/UserDataFolder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace mainwindowtest {
namespace {

constexpr const char* ChildVariable = "MIRLCAPTURE_READONLY_CHILD";
constexpr uid_t Nobody = 65534;

// The files of a folder, names only, sorted.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ReadOnlyProgramFolderChild : public MainWindowTest {};

// The child's part, as the unprivileged user.
TEST_F(ReadOnlyProgramFolderChild, StartsOpensAndMakesANewProjectDatabase) {
    if (!std::getenv(ChildVariable))
        GTEST_SKIP() << "the read-only program folder test's child process";
    ASSERT_NE(::geteuid(), 0u) << "the child runs unprivileged";
    const fs::path folder = m_shipped.programFolder();
    for (const auto& entry : fs::directory_iterator(folder))
        fs::permissions(entry.path(),
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    const std::vector<std::string> installed = filesIn(folder);
    ASSERT_NE(::access(folder.c_str(), W_OK), 0) << "the program folder cannot be written";

    EXPECT_TRUE(capture::main::MoldedMain::CheckProgramDatabase(folder));
    ASSERT_TRUE(load());
    EXPECT_EQ(model().CurrentProject(), m_projectPath.string());
    EXPECT_TRUE(fs::exists(common::UserDataFolder() / "programdb.mdb"))
        << "the user's own program database";
    chooseRecipe(RegionRecipe);
    EXPECT_EQ(model().MainWindowState(), "ScriptEditing");

    const fs::path fresh = m_shipped.scratch() / "Fresh.mdb";
    m_boxes->pushFile(fresh.string());
    model().toolCommand("mnuNewDB");
    QApplication::processEvents();
    EXPECT_EQ(model().CurrentProject(), fresh.string()) << "made from the read-only template";
    m_window.reset();
    EXPECT_EQ(filesIn(folder), installed) << "nothing was left in the program folder";
    fs::permissions(folder, fs::perms::owner_all);
}

TEST(ReadOnlyProgramFolder, MirlCaptureStartsAsAnUnprivilegedUserOnAFolderItCannotWrite) {
    if (std::getenv(ChildVariable))
        GTEST_SKIP() << "the child process";
    if (::geteuid() != 0)
        GTEST_SKIP() << "making an unprivileged user's process needs the right to";
    testsupport::TempDir home;
    const fs::path output = home.path() / "child.txt";
    ::chown(home.path().c_str(), Nobody, Nobody);
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            std::_Exit(125);
        ::setenv(ChildVariable, "1", 1);
        ::setenv("HOME", home.path().c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("VELTRO_REGISTRY");
        const std::string self = testsupport::testExecutable().string();
        const std::string filter = "--gtest_filter=ReadOnlyProgramFolderChild.*";
        ::execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        std::_Exit(126);
    }
    ASSERT_GT(child, 0);
    // Ended by the test whatever happens: a child that does not end in five minutes is killed.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        ::usleep(100000);
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    std::ifstream in(output);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

} // namespace
} // namespace mainwindowtest
