// exit() with the controllers still held, as when the toolkit ends the program under an open
// window: a child process of this test holds a controller whose server destroys it at its own end,
// whoever still holds it, and calls exit(). The child must end with the code it gave exit() (a
// sanitizer's report ends it otherwise), the controller released before its server ended.
#include "capture/globals/GGlobals.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Object.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* ChildVariable = "MIRLCAPTURE_EXIT_CHILD";
constexpr int ExitCode = 3;

com::ModuleLock serverLock;

class Velocity : public com::ObjectRoot, public com::DispatchImpl<IMotorVelocityController> {
public:
    using Interfaces = com::InterfaceList<IMotorVelocityController>;
    static com::ModuleLock& moduleLock() { return serverLock; }

    HRESULT get_AxisStatus(LONG, IMotorAxisStatus** pVal) override {
        return *pVal = nullptr, E_NOTIMPL;
    }
    HRESULT get_ControllerEnabled(VARIANT_BOOL* pVal) override {
        return *pVal = VARIANT_FALSE, S_OK;
    }
    HRESULT put_ControllerEnabled(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_Velocity(LONG, double* pVal) override { return *pVal = 0, S_OK; }
    HRESULT put_Velocity(LONG, double) override { return S_OK; }
    HRESULT get_Acceleration(double* pVal) override { return *pVal = 0, S_OK; }
    HRESULT put_Acceleration(double) override { return S_OK; }
};

// The server of the one object: made on the first creation, so it ends before the controllers'
// own static; its end reports whether every reference was released and destroys the object.
class Server {
public:
    Server() {
        m_object = new com::SingletonObject<Velocity>;
        if (FAILED(m_object->construct()))
            std::abort();
    }
    ~Server() {
        std::puts(serverLock.count() == 0 ? "released before the server ended"
                                          : "still held at the server's end");
        std::fflush(stdout);
        delete m_object;
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    com::ComPtr<IUnknown> object() const { return com::identity(m_object); }

private:
    com::SingletonObject<Velocity>* m_object = nullptr;
};

// The child: the velocity controller taken from the server above, then exit() with it held.
TEST(ControllersExitChild, ExitsWithTheControllerHeld) {
    if (!std::getenv(ChildVariable))
        GTEST_SKIP() << "the exit test's child process";
    capture::SetControllerCreator([](const std::string&) {
        static Server server;
        return server.object();
    });
    ASSERT_TRUE(GGlobals::GetVelocityController());
    std::exit(ExitCode);
}

struct Ended {
    int status = -1;
    std::string output;
};

// Runs the child case in a process of its own, its output in a file.
Ended runChild() {
    const std::filesystem::path output =
        std::filesystem::temp_directory_path() / ("controllers-exit-" + std::to_string(::getpid()));
    const std::string program = std::filesystem::canonical("/proc/self/exe").string();
    ::setenv(ChildVariable, "1", 1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDOUT_FILENO);
        ::dup2(file, STDERR_FILENO);
        ::execl(program.c_str(), program.c_str(), "--gtest_filter=ControllersExitChild.*",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::unsetenv(ChildVariable);
    Ended ended;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        ended.status = WEXITSTATUS(status);
    std::ostringstream text;
    text << std::ifstream(output).rdbuf();
    ended.output = text.str();
    std::filesystem::remove(output);
    return ended;
}

TEST(ControllersAtExit, AnExitWithTheControllersHeldReleasesThemBeforeTheirServersEnd) {
    const Ended ended = runChild();
    EXPECT_EQ(ended.status, ExitCode) << ended.output;
    EXPECT_NE(ended.output.find("released before the server ended"), std::string::npos)
        << ended.output;
}

} // namespace
