// exit() with the controllers still held, as when the toolkit ends the program under an open
// window: a child process of this test holds a controller whose server destroys it at its own end,
// whoever still holds it, and calls exit(). The child must end with the code it gave exit() (a
// sanitizer's report ends it otherwise), the controller released before its server ended.
#include "capture/globals/GGlobals.h"
#include "capture/testsupport/FakeVelocityController.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Object.h"
#include "platform/testsupport/ChildProcess.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* ChildVariable = "MIRLCAPTURE_EXIT_CHILD";
constexpr int ExitCode = 3;

com::ModuleLock serverLock;

using Velocity = capturetest::FakeVelocityController<serverLock>;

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

// Runs the child case in a process of its own, its output in a file.
testsupport::ChildEnd runChild() {
    const std::filesystem::path output =
        std::filesystem::temp_directory_path() / ("controllers-exit-" + std::to_string(::getpid()));
    ::setenv(ChildVariable, "1", 1);
    testsupport::ChildEnd ended =
        testsupport::runToEnd(std::filesystem::canonical("/proc/self/exe").string(),
                              {"--gtest_filter=ControllersExitChild.*"}, output);
    ::unsetenv(ChildVariable);
    return ended;
}

TEST(ControllersAtExit, AnExitWithTheControllersHeldReleasesThemBeforeTheirServersEnd) {
    const testsupport::ChildEnd ended = runChild();
    EXPECT_EQ(ended.code, ExitCode) << ended.output;
    EXPECT_NE(ended.output.find("released before the server ended"), std::string::npos)
        << ended.output;
}

} // namespace
