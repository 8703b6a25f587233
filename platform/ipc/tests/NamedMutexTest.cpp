/*
 * Tests NamedMutex against ipc_child for what passes between processes and against threads for
 * what stays in this one. Killing the child stands for a crash: the system must then drop both its
 * existence and its ownership lock. Handles of one name in this process share one state, so the
 * thread tests open their own handle and still compete with `mine`. Block and loop scopes matter
 * here, because they decide when the last handle closes.
 */
#include "platform/ipc/NamedMutex.h"

#include "platform/ipc/IpcFolder.h"
#include "platform/ipc/tests/ChildProcess.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace {

using ipc::NamedMutex;
using ipctest::ChildProcess;

// Made before the test body, so before the child process and the handles of the test.
class NamedMutexTest : public ::testing::Test {
protected:
    ipctest::ScopedIpcFolder folder;
};

// The names of the motion side and the spectrometer server, and names no file may carry as such.
const char* const mutexNames[] = {"MutexCompUtil",
                                  "vtmc6Kmonitor",
                                  "TSpectrometerControllerMutex",
                                  "{1F85FB16-2FC2-4FDB-AF88-46F6BDE67FBE}",
                                  "Norvane\\Slash/Dots..",
                                  ".."};

TEST_F(NamedMutexTest, ExistenceIsSeenAcrossProcessesAndEndsWithAKilledHolder) {
    ChildProcess child;
    for (const char* name : mutexNames)
        ASSERT_EQ(child.call(std::string("mutex ") + name), "existed 0") << name;
    for (const char* name : mutexNames) {
        // Closed at the end of each pass, so after the loop the child alone holds the names.
        const NamedMutex mine(name);
        EXPECT_TRUE(mine.alreadyExisted()) << name;
    }
    child.kill(); // the system drops what the holder held
    for (const char* name : mutexNames) {
        const NamedMutex mine(name);
        EXPECT_FALSE(mine.alreadyExisted()) << name;
        // Answered from the table of open objects, without opening the files a second time.
        const NamedMutex second(name); // a second handle in the same process
        EXPECT_TRUE(second.alreadyExisted()) << name;
    }
    // The handles of the loop are closed, and with the last of them went the existence lock.
    const NamedMutex again("MutexCompUtil"); // and gone with the last handle of this process
    EXPECT_FALSE(again.alreadyExisted());
}

TEST_F(NamedMutexTest, AnOwnerExcludesOtherProcessesUntilItUnlocksOrIsKilled) {
    NamedMutex mine("MutexCompUtil");
    ChildProcess child;
    ASSERT_EQ(child.call("mutex MutexCompUtil"), "existed 1");
    ASSERT_EQ(child.call("lock MutexCompUtil"), "locked");
    // No thread here owns the mutex, so the refusal comes from the child's lock on the ownership
    // file.
    EXPECT_FALSE(mine.try_lock());
    ASSERT_EQ(child.call("unlock MutexCompUtil"), "unlocked");
    ASSERT_TRUE(mine.try_lock());
    EXPECT_EQ(child.call("trylock MutexCompUtil"), "0");
    // call() would hang here, since the child cannot answer before the unlock() below.
    child.post("lock MutexCompUtil"); // waits for this process
    mine.unlock();
    EXPECT_EQ(child.answer(), "locked");
    child.kill(); // killed while it owns the mutex
    // Returns because the killed child's ownership lock is gone; otherwise the test would hang.
    mine.lock();
    mine.unlock();
}

TEST_F(NamedMutexTest, AHandleMadeInAnotherFolderIsAnotherMutex) {
    const NamedMutex first("MutexCompUtil");
    {
        // While `other` lives, the same name leads to a different folder and so to a different
        // mutex.
        const ipctest::ScopedIpcFolder other;
        const NamedMutex elsewhere("MutexCompUtil");
        EXPECT_FALSE(elsewhere.alreadyExisted());
    }
    const NamedMutex second("MutexCompUtil");
    EXPECT_TRUE(second.alreadyExisted());
}

TEST_F(NamedMutexTest, AThreadMayTakeItAgainWhileOtherThreadsWait) {
    NamedMutex mine("MutexCompUtil");
    mine.lock();
    // The second hold of this thread: try_lock() counts up just as lock() does.
    EXPECT_TRUE(mine.try_lock());
    // Runs in a new thread because ownership goes by thread id: on the calling thread try_lock()
    // would succeed as a further hold. The join() comes before `taken` is read, so a plain bool
    // will do.
    const auto otherThreadTakes = [&] {
        bool taken = false;
        std::thread([&] {
            NamedMutex other("MutexCompUtil");
            taken = other.try_lock();
            if (taken)
                other.unlock();
        }).join();
        return taken;
    };
    EXPECT_FALSE(otherThreadTakes());
    mine.unlock();
    EXPECT_FALSE(otherThreadTakes()); // held twice, released once
    mine.unlock();
    EXPECT_TRUE(otherThreadTakes());
    try {
        // The holds are used up, 2 to 1 to 0, so this third release must throw.
        mine.unlock();
        FAIL() << "released a mutex it does not hold";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EPERM);
    }
    std::atomic<bool> waiterHad = false;
    mine.lock();
    std::thread waiter([&] {
        NamedMutex other("MutexCompUtil");
        other.lock(); // until the owner thread lets go
        waiterHad = true;
        other.unlock();
    });
    // May run before the waiter reaches lock(). It gets the mutex in both cases, so the test needs
    // no sleep.
    mine.unlock();
    waiter.join();
    EXPECT_TRUE(waiterHad);
}

TEST_F(NamedMutexTest, AFolderOthersMayEnterOrALinkInPlaceOfAFileIsRefused) {
    const std::filesystem::path dir = folder.path();
    ::chmod(dir.c_str(), 0755);
    // 0755 lets others read and enter but not write, and that is enough to be refused.
    EXPECT_THROW(NamedMutex("MutexCompUtil"), std::system_error);
    ::chmod(dir.c_str(), 0700);
    // The link takes the very name openShared() would open. The mode is back to 0700 by now, so
    // the refusal is due to the link and not to the folder.
    std::filesystem::create_symlink("/tmp", dir / ipc::objectFileName("mutex", "vtmc6Kmonitor"));
    EXPECT_THROW(NamedMutex("vtmc6Kmonitor"), std::system_error);
    // Another name in the same folder still works: the link spoils one object, not the folder.
    const NamedMutex fine("MutexCompUtil");
    EXPECT_FALSE(fine.alreadyExisted());
}

} // namespace
