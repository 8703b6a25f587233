// Recovery across processes: a client killed with SIGKILL in the middle of a scanned run leaves
// its recovery file, and a new process finds it, inspects the run and resumes it to a complete
// spectrum; a second process is refused the controller; a declined or damaged recovery file.
#include "ServerFixture.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace servertest;

std::string clientProgram() {
    return SPECTROMETER_CLIENT;
}

class RecoveryTest : public ServerFixture {};

TEST_F(RecoveryTest, ARunOfAKilledClientIsResumedToTheEndByANewProcess) {
    {
        testsupport::ChildProcess client(clientProgram());
        ASSERT_EQ(client.call("create"), "created 0x00000000");
        ASSERT_EQ(client.call("scan 3 120 80 12 1 10"), "begun 0x00000000");
        // The second scan's upward half is done: its start is in the file.
        client.answerStartingWith("halfscan 3");
        client.kill();
    }
    ASSERT_TRUE(std::filesystem::exists(recoveryFile()));

    const auto c = controller(); // the killed process's hold on the controller went with it
    Recorder events;
    events.advise(c.get());
    std::vector<int32_t> saved, resumed;
    events.handlers["OnRecoveryFileFound"] = [&](com::EventArgs& args) {
        saved = spectrumOf(c.get());
        LONG scans = 0, target = 0;
        c->get_ScanCount(&scans);
        c->get_NumScans(&target);
        EXPECT_EQ(scans, 1);
        EXPECT_EQ(target, 3);
        args.setResult(com::Variant(true));
    };
    events.handlers["OnSpectrumComplete"] = [&](com::EventArgs&) { resumed = spectrumOf(c.get()); };
    ASSERT_EQ(c->CheckForRecoverableDataAccumulation(), S_OK) << lastError();
    ASSERT_EQ(events.count("OnRecoveryFileFound"), 1u);
    ASSERT_EQ(c->ResumeRecoverableAccumulation(), S_OK) << lastError();
    EnumAcquisitionMode mode{};
    c->get_AcquisitionMode(&mode);
    EXPECT_EQ(mode, AcqModeScanned);
    ASSERT_TRUE(pumpUntil([&] { return events.count("OnReturnToIdle") == 1; }));
    EXPECT_EQ(events.count("OnHalfScanComplete"), 0u);
    LONG scans = 0;
    c->get_ScanCount(&scans);
    EXPECT_EQ(scans, 3);
    ASSERT_EQ(resumed.size(), std::size_t(Points));
    EXPECT_NEAR(double(totalOf(resumed)) / double(totalOf(saved)), 3.0, 0.09)
        << "the saved scan and two more, at the saved dwell";
    EXPECT_NEAR(peakBetween(resumed, LowBE, Step, 82, 86), Au4f72, Step);
    EXPECT_NEAR(peakBetween(resumed, LowBE, Step, 86, 90), Au4f52, Step);
    EXPECT_FALSE(std::filesystem::exists(recoveryFile()));
}

TEST_F(RecoveryTest, ASecondProcessIsRefusedTheControllerUntilItsServerUnloads) {
    auto c = controller();
    testsupport::ChildProcess client(clientProgram());
    EXPECT_EQ(client.call("create"), "created 0x80070005");
    c = nullptr;
    CoFreeUnusedLibraries(); // this process lets go of the controller
    EXPECT_EQ(client.call("create"), "created 0x80070005") << "refused until its server unloads";
    EXPECT_EQ(client.call("release"), "released");
    EXPECT_EQ(client.call("create"), "created 0x00000000");
    client.call("release");
}

TEST_F(RecoveryTest, TheLastAnswerDecidesAndADamagedFileIsRefusedWithItsReason) {
    const auto c = controller();
    Recorder keeps("keeps:"), declines("declines:");
    keeps.handlers["OnRecoveryFileFound"] = [](com::EventArgs& args) {
        args.setResult(com::Variant(true));
    };
    declines.handlers["OnRecoveryFileFound"] = [](com::EventArgs& args) {
        args.setResult(com::Variant(false));
    };
    keeps.advise(c.get());
    declines.advise(c.get());
    setDwell(c.get(), 20);
    m_electronics.sim().command("fault sample-pipe-error@" +
                                std::to_string(m_electronics.sim().reads() + 30));
    ASSERT_EQ(c->BeginScannedAccumulation(2, 2, Points, LowBE, 12, 1), S_OK) << lastError();
    ASSERT_TRUE(pumpUntil([&] { return declines.count("OnScanDetectorFailure") == 1; }));
    m_electronics.sim().command("clear");
    ASSERT_TRUE(std::filesystem::exists(recoveryFile()));
    ASSERT_EQ(c->CheckForRecoverableDataAccumulation(), S_OK) << lastError();
    EXPECT_EQ(keeps.count("OnRecoveryFileFound"), 1u);
    EXPECT_EQ(declines.count("OnRecoveryFileFound"), 1u);
    EXPECT_FALSE(std::filesystem::exists(recoveryFile())) << "the last sink declined";

    // A file that names its class but is cut short: refused with its reason, and kept.
    std::ofstream(recoveryFile(), std::ios::binary)
        .write("\x04\x51\x54\x4D\x42\x06\x09MergeScan\x02\x03", 18);
    EXPECT_EQ(c->CheckForRecoverableDataAccumulation(), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "Error in CheckForRecoverableDataAccumulation():Recovery file damaged: "
                           "it ends at byte 18 inside a value");
    EXPECT_EQ(c->ResumeRecoverableAccumulation(), DISP_E_EXCEPTION);
    EXPECT_EQ(lastError(), "Recovery file damaged: it ends at byte 18 inside a value");
    EXPECT_TRUE(std::filesystem::exists(recoveryFile()));
    com::ComPtr<IDetector> detector;
    ASSERT_EQ(c->GetDetector(detector.put()), S_OK) << "idle and usable";
    LONG id = 0;
    EXPECT_EQ(detector->ReadData(&id), S_OK) << lastError();
    ASSERT_TRUE(pumpUntil([&] { return keeps.count("OnReadComplete") == 1; }));
}

} // namespace
