#include "MotorControlIP/CompumotorUtil.h"

#include "Actor.h"
#include "StageFixture.h"
#include "platform/ipc/NamedMutex.h"

#include <atomic>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace vmc;
using stagetest::RefusedPort;
using stagetest::StageFixture;

class CommandLayerTest : public StageFixture {
protected:
    NetPtr connect() {
        HRESULT hr = E_FAIL;
        bool reset = false;
        std::vector<std::string> log;
        NetPtr net = Get6KConnection(hr, reset, "", nullptr, &log);
        EXPECT_EQ(hr, S_OK);
        EXPECT_TRUE(log.empty()) << log.front();
        return net;
    }
};

TEST_F(CommandLayerTest, ExchangesEndAtThePromptAndAnswerAfterTheStar) {
    NetPtr net = connect();
    std::string reply;
    EXPECT_FALSE(Send6KCommand(net, "test", "NTADDR", reply));
    EXPECT_EQ(reply, "NTADDR127,0,0,1");
    EXPECT_EQ(QueryIpAddress(net), "127.0.0.1");
    EXPECT_TRUE(Send6KCommand(net, "test", "FROB\n", reply));
    EXPECT_EQ(reply, "INVALID COMMAND");
    m_sim.control("history clear");
    EXPECT_FALSE(Send6KCommand(net, "test", "!1MC0:", reply)); // ":" ends it, no line feed added
    EXPECT_FALSE(Send6KCommand(net, "test", "TAS", reply));
    EXPECT_EQ(history(), "!1MC0:\nTAS\n");
    EXPECT_EQ(reply.substr(0, 3), "TAS");
}

TEST_F(CommandLayerTest, TwentyReadsWithoutAPromptAreACommunicationsTimeout) {
    NetPtr net = connect();
    m_sim.control("late 100000"); // later than twenty reads of the shortest real wait
    std::string reply;
    try {
        Send6KCommand(net, "TMotor::StartMove", "TVER\n", reply);
        FAIL();
    } catch (const ComSrvException& e) {
        EXPECT_STREQ(e.what(), "TMotor::StartMove cmd(TVER\n) err 0 (Communications timeout)");
        EXPECT_EQ(e.Code(), 0);
    }
}

TEST_F(CommandLayerTest, TheFirstProcessInitialisesAndALaterOneDoesNot) {
    connect();
    const std::string first = history();
    EXPECT_EQ(first, "ERRLVL4\n!K\n!@AXSDEF0\n!@DRFEN1\n!DRES25000,25000,25000,36000\n"
                     "!LH3,3,3,0\n!@DRIVE1\n!SCALE0\n!COMEXC1\n");
    m_sim.control("history clear");
    const pid_t pid = fork();
    if (pid == 0) {
        CloseConnectionState(); // the child's own connection, with the parent's marker held
        HRESULT hr = E_FAIL;
        bool reset = false;
        const bool ok = Get6KConnection(hr, reset) && hr == S_OK;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(history(), "") << "a second process sends neither ERRLVL4 nor the init strings";
}

TEST_F(CommandLayerTest, AFailedConnectIsNoConnectionAndTheFirstSuccessInitialises) {
    const RefusedPort refused;
    WriteRegistryString("Port", std::to_string(refused.port())); // nothing listens there
    HRESULT hr = S_OK;
    bool reset = false;
    std::vector<std::string> log;
    EXPECT_FALSE(Get6KConnection(hr, reset, "", nullptr, &log));
    EXPECT_EQ(hr, E_FAIL);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Com6srv failed to connect to (127.0.0.1): Unable to create or connect "
                      "Ethernet command socket");
    WriteRegistryString("Port", std::to_string(m_sim.port()));
    NetPtr net = Get6KConnection(hr, reset);
    ASSERT_TRUE(net) << "the next call tries again";
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(history().substr(0, 11), "ERRLVL4\n!K\n") << "initialised on the first success";
    EXPECT_EQ(Get6KConnection(hr, reset), net);
    reset = true;
    m_sim.control("history clear");
    NetPtr fresh = Get6KConnection(hr, reset);
    EXPECT_NE(fresh, net);
    EXPECT_FALSE(reset);
    EXPECT_EQ(history(), "") << "a reconnection sends nothing";
}

TEST_F(CommandLayerTest, FourFailuresInARowEndTheAttempts) {
    WriteRegistryString("IpAddress", "");
    std::vector<std::string> log;
    HRESULT hr = S_OK;
    bool reset = false;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(Get6KConnection(hr, reset, "", nullptr, &log));
    // Without an address the default one is used: refused here before a packet leaves.
    EXPECT_EQ(log[0], "Unable to read ip address from registry");
    EXPECT_EQ(log[1], "Com6srv failed to connect to (192.168.10.31): Connection attempt failed");
    EXPECT_EQ(log.back(), "Limit of connection attempts exceeds.");
    EXPECT_EQ(log.size(), 9u);
}

TEST_F(CommandLayerTest, InitStringsComeFromTheFileWithoutItsComments) {
    const auto file = m_runtime.dir() / "init.txt";
    std::ofstream(file) << "; a comment line\n!K   ; kill everything\n   \n";
    WriteRegistryString("PathToInitStrings", file.string());
    connect();
    EXPECT_EQ(history(), "ERRLVL4\n!K\n\n");
}

TEST_F(CommandLayerTest, AShortFastStatusRecordIsRefused) {
    NetPtr net = connect();
    // Without the stream, the record read is the one that answers the request.
    net->SetFastStatusEnabled(false);
    FastStatusStruct status;
    FetchFastStatus(net, status, true);
    m_sim.control("short-status");
    try {
        FetchFastStatus(net, status, true);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(
            e.what(),
            "GetFastStatus returned 100 bytes, fewer than the 280 of a fast-status record");
    }
}

TEST_F(CommandLayerTest, TheCommandLockSerialisesProcessesAndDiesWithItsHolder) {
    NetPtr net = connect();
    Actor holder({"lock"}, m_sim.timeScale());
    ASSERT_EQ(holder.line(), "locked");
    std::atomic<bool> done{false};
    std::thread exchange([&] {
        std::string reply;
        Send6KCommand(net, "test", "TVER", reply);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done) << "the other process holds the lock";
    holder.kill(); // dies holding it
    exchange.join();
    EXPECT_TRUE(done);
}

TEST(AxisConditionTest, StatusBitsGiveTheFirstConditionThatHolds) {
    struct Case {
        uint32_t word;
        int condition;
    };
    const Case cases[] = {
        {0, 1},       {1, 7},       {1 | 1 << 14, 4},       {1 << 15, 4},
        {1 << 13, 6}, {1 << 11, 3}, {1 << 12 | 1 << 11, 5}, {1 << 11 | 1 << 13, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(AxisConditionOf(c.word), c.condition) << std::hex << c.word;
    std::string pattern;
    AppendAxisPattern(pattern, 2, '1', '0');
    AppendAxisPattern(pattern, 0, '1', 'X');
    EXPECT_EQ(pattern, "00101XXX");
}

} // namespace
