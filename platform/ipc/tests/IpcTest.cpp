/*
 * Tests mutexes, events and mailslots with processes forked from the test itself. A Child runs a
 * lambda, reports through a pipe that it is done and then sleeps until SIGKILL, so the parent can
 * look at an object while its holder lives and again after the holder has died. The lambdas keep
 * their objects in static variables, because a local one would be destroyed when the lambda
 * returns, before the parent looks. The fixture points XDG_RUNTIME_DIR at a directory of its own
 * before the test body runs.
 */
#include "platform/ipc/Mailslot.h"
#include "platform/ipc/NamedEvent.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/testsupport/TestSupport.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// A child process that runs `body`, then says "ready" and waits to be killed.
class Child {
public:
    // Returns once the body has finished in the child, so the parent needs no sleep before its
    // checks.
    explicit Child(const std::function<void()>& body) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        m_pid = fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            body();
            (void)!write(fds[1], "r", 1);
            // The child must not return from here, or it would go on running the parent's tests.
            for (;;)
                pause();
        }
        ::close(fds[1]);
        char c = 0;
        // Blocks until the byte arrives. The parent's write end is closed by now, so a child that
        // dies early gives end of file and 0 instead of a hang.
        EXPECT_EQ(read(fds[0], &c, 1), 1) << "the child did not get ready";
        ::close(fds[0]);
    }
    ~Child() { kill(); }
    void kill() {
        // kill() with -1 would signal every process the user may signal. The test also makes a
        // second call, from the destructor, harmless.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            // Waits for the end as well as reaping it, so the checks that follow do not race with
            // the dying process.
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
};

// The process id is the caller's: the tests build the name before they fork, so parent and child
// use the same one.
std::string unique(const char* base) {
    return std::string(base) + "-" + std::to_string(getpid());
}

class IpcTest : public ::testing::Test {
protected:
    // m_dir is built before this body runs, so its path is ready; forked children inherit the
    // variable.
    IpcTest() { setenv("XDG_RUNTIME_DIR", m_dir.path().c_str(), 1); }
    testsupport::TempDir m_dir;
};

TEST_F(IpcTest, AMutexExistsWhileALivingProcessHoldsItAndGoesWithAKilledOne) {
    const std::string name = unique("{1F85FB16}");
    {
        ipc::NamedMutex first(name);
        EXPECT_FALSE(first.alreadyExisted());
        ipc::NamedMutex second(name);
        EXPECT_TRUE(second.alreadyExisted());
    }
    Child holder([&] { static ipc::NamedMutex held(name); });
    // The temporary is gone at the end of the statement, which leaves the child as the one holder
    // before the kill.
    EXPECT_TRUE(ipc::NamedMutex(name).alreadyExisted());
    holder.kill();
    EXPECT_FALSE(ipc::NamedMutex(name).alreadyExisted()) << "no stale object after SIGKILL";
}

TEST_F(IpcTest, TheLockIsExclusiveAcrossProcessesAndThreadsAndReentrantOnItsThread) {
    const std::string name = unique("MutexCompUtil");
    ipc::NamedMutex mutex(name);
    {
        Child owner([&] {
            static ipc::NamedMutex held(name);
            held.lock();
        });
        EXPECT_FALSE(mutex.try_lock());
        owner.kill(); // dies holding it
    }
    mutex.lock();
    mutex.lock(); // re-entrant
    std::atomic<bool> taken{false};
    std::thread other([&] {
        ipc::NamedMutex again(name);
        again.lock();
        taken = true;
        again.unlock();
    });
    // Gives the other thread time to reach lock(). If it is slower than that, the check below
    // still passes, so a busy machine cannot fail the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken) << "another thread waits";
    // Goes from two holds to one, so the other thread stays blocked until the second unlock().
    mutex.unlock();
    EXPECT_FALSE(taken);
    mutex.unlock();
    other.join();
    EXPECT_TRUE(taken);
}

TEST_F(IpcTest, AnEventKeepsItsStateWhileHeldAndStartsAfreshAfterItsLastHolder) {
    const std::string name = unique("ZuvizOdoCM0Pos");
    {
        Child holder([&] {
            static ipc::NamedEvent event(name, false);
            event.set();
        });
        // The child has set the event, so the initial state given here must be ignored.
        ipc::NamedEvent seen(name, false);
        EXPECT_TRUE(seen.alreadyExisted());
        EXPECT_TRUE(seen.isSet()) << "opened while held: the current state";
        seen.reset();
        EXPECT_FALSE(seen.isSet());
        const uint32_t before = seen.generation();
        seen.set();
        seen.pulse();
        EXPECT_FALSE(seen.isSet());
        // set() and pulse() together move the generation by one: from 4 it would go to 5, not 6.
        EXPECT_EQ(seen.generation(), before + 1);
    }
    // Locals go in reverse order, so `seen` is closed and then ~Child kills the holder before this
    // line. Nobody holds the event now and the initial state counts.
    ipc::NamedEvent fresh(name, true);
    EXPECT_FALSE(fresh.alreadyExisted());
    EXPECT_TRUE(fresh.isSet()) << "the initial state of a new first holder";
}

TEST_F(IpcTest, MailslotsCarryWholeRecordsToTheirOneReader) {
    const std::string name = unique("Norvane\\JyVelMapper0");
    EXPECT_THROW(ipc::MailslotWriter{name}, std::system_error) << "no reader yet";
    {
        ipc::MailslotReader reader(name, 12);
        try {
            ipc::MailslotReader second(name, 12);
            ADD_FAILURE() << "a second reader";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), EADDRINUSE);
        }
        int error = 0;
        EXPECT_EQ(reader.nextSize(error), 0);
        ipc::MailslotWriter writer(name);
        EXPECT_EQ(writer.send("abcdefghijkl", 12), 0);
        EXPECT_EQ(writer.send("xyz", 3), 0);
        // nextSize() only looks: the same 12 bytes are still there for read(). Records are not
        // merged, so the 3 bytes come separately, and 0 means the slot is empty.
        EXPECT_EQ(reader.nextSize(error), 12);
        char buffer[16] = {};
        EXPECT_EQ(reader.read(buffer, sizeof buffer, error), 12);
        EXPECT_EQ(std::string(buffer, 12), "abcdefghijkl");
        EXPECT_EQ(reader.nextSize(error), 3);
        EXPECT_EQ(reader.read(buffer, sizeof buffer, error), 3);
        EXPECT_EQ(reader.read(buffer, sizeof buffer, error), 0);
    }
    Child reader([&] { static ipc::MailslotReader held(name, 12); });
    EXPECT_NO_THROW(ipc::MailslotWriter{name});
    reader.kill();
    EXPECT_NO_THROW(ipc::MailslotReader(name, 12)) << "the name is free again";
}

TEST_F(IpcTest, AnotherUsersMessagesAreDroppedUnread) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to send as another user";
    const std::string name = unique("MtrBtnJyPress");
    ipc::MailslotReader reader(name, 12);
    // The name without the zero byte that marks an abstract socket address; the child adds that by
    // copying to sun_path + 1.
    const std::string path = ipc::mailslotAbstractName(name);
    const pid_t pid = fork();
    if (pid == 0) {
        // Another user writes to this user's reader by its address.
        if (setuid(65534) != 0)
            _exit(2);
        const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, path.data(), path.size());
        // An abstract name has no terminator, so the length must be exact: the offset of sun_path,
        // the leading zero byte and the name.
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        const bool sent =
            sendto(fd, "abcdefghijkl", 12, 0, reinterpret_cast<sockaddr*>(&address), length) == 12;
        // _exit() skips the exit handlers inherited from the parent. 2 stands for a failed
        // setuid(), 3 for a failed send.
        _exit(sent ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The send must have succeeded, or the empty slot below would prove nothing about the reader.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    int error = 0;
    EXPECT_EQ(reader.nextSize(error), 0);
}

} // namespace
