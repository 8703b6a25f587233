#include "MotorControlIP/CaptureRestoreState.h"
#include "MotorControlIP/IpMotorControl.h"
#include "StageFixture.h"
#include "platform/trace/Trace.h"

#include <fstream>

namespace {

using namespace vmc;

class ProgramRunTest : public stagetest::StageFixture {
protected:
    ProgramRunTest() {
        std::filesystem::create_directories(folder());
        WriteRegistryString("ProgramFolder", folder().string());
    }
    ~ProgramRunTest() override {
        while (TIpMotorControl::instance())
            TIpMotorControl::release();
    }
    std::filesystem::path folder() const { return m_runtime.dir() / "programs"; }
    std::string program(const std::string& name, const std::string& text) {
        const auto path = folder() / name;
        std::ofstream(path) << text;
        return path.string();
    }
    std::string failure(const std::function<void()>& run) {
        try {
            run();
        } catch (const Exception& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(ProgramRunTest, AProgramRunsOnTheControllerAndItsSetUpIsRestored) {
    TIpMotorControl& e = *TIpMotorControl::acquire("", nullptr);
    const std::string path = program("move.prg", "1MC0:1MA1:1V1:1A100:1D2500\nGO1XXX\nT0.5\n");
    m_sim.control("history clear");
    e.Run6KProgram(path, true);
    const std::string h = history();
    const auto at = [&](const char* text) { return h.find(text); };
    ASSERT_NE(at("DEL TempPr\nDEF TempPr\n1MC0:1MA1:1V1:1A100:1D2500\nGO1XXX\nT0.5\nEND\n"),
              std::string::npos)
        << h;
    EXPECT_LT(at("DEF TempPr"), at("Run TempPr"));
    EXPECT_LT(at("Run TempPr"), at("!SCALE0\n!LH3,3,3,0\n!DRES25000,25000,25000,36000\n"));
    EXPECT_NE(at("!A1000,1000,1000,694.444\n!V2.5,2.5,2.5,0.5"), std::string::npos);
    EXPECT_FALSE(e.GetSystemStatusBit(2)) << "the program has ended";
    EXPECT_NE(m_sim.control("axis 1").find("encoder 2500 "), std::string::npos);
}

TEST_F(ProgramRunTest, WhatIsPassedThroughToTheControllerIsTraced) {
    TIpMotorControl& e = *TIpMotorControl::acquire("", nullptr);
    trace::ScopedCapture trace;
    bool isError = true;
    EXPECT_EQ(e.PassThroughCommand("TVER", isError).substr(0, 4), "TVER");
    EXPECT_FALSE(isError);
    e.Run6KProgram(program("empty.prg", "T0.1\n"), false);
    std::string all;
    for (const auto& line : trace.lines())
        all += line;
    EXPECT_NE(all.find("PassThroughClientCommand: TVER"), std::string::npos) << all;
    EXPECT_NE(all.find("Run6KProgram: " + (folder() / "empty.prg").string()), std::string::npos)
        << all;
    EXPECT_NE(all.find("Run6KProgram sends: T0.1\r\n"), std::string::npos) << all;
}

TEST_F(ProgramRunTest, AShortModeReplyFailsTheCaptureAndNothingIsSent) {
    TIpMotorControl& e = *TIpMotorControl::acquire("", nullptr);
    std::array<int, 4> modes{};
    try {
        // One axis's mode where the modes of four belong.
        TQueryController(e.Connection(), "MC%1d%1d%1d%1d", "!2MC\n").ExecuteInts(modes);
        ADD_FAILURE() << "three modes were taken for four";
    } catch (const Exception& ex) {
        EXPECT_EQ(std::string(ex.what()),
                  "Capture Motor State -- invalid status string received in response to command "
                  "'!2MC\n': 2MC0");
    }
    m_sim.control("refuse !MA");
    m_sim.control("history clear");
    const std::string text = failure([&] { e.Run6KProgram(program("p.prg", "!@DRIVE0\n"), true); });
    EXPECT_EQ(text, "Run6KProgram method threw exception: Capture Motor State -- command !MA\n "
                    "failed: REFUSED");
    EXPECT_EQ(history().find("DRIVE0"), std::string::npos) << "a failed capture sends no program";
}

TEST_F(ProgramRunTest, OnlyProgramsOfTheProgramFolderAreSent) {
    TIpMotorControl& e = *TIpMotorControl::acquire("", nullptr);
    const auto outside = m_runtime.dir() / "elsewhere.prg";
    std::ofstream(outside) << "!@DRIVE0\n";
    std::filesystem::create_symlink(outside, folder() / "link.prg");
    m_sim.control("history clear");
    for (const std::string& path : {outside.string(), (folder() / "link.prg").string(),
                                    (folder() / "../elsewhere.prg").string()}) {
        const std::string text = failure([&] { e.Run6KProgram(path, false); });
        EXPECT_EQ(text.substr(0, 56),
                  "Run6KProgram method threw exception: The 6K program " + path.substr(0, 4))
            << text;
        EXPECT_NE(text.find("is not in the program folder"), std::string::npos) << text;
    }
    EXPECT_EQ(history().find("DRIVE0"), std::string::npos) << history();
}

TEST_F(ProgramRunTest, AFailedRestoreIsReportedAndTheJoystickStateStillComesBack) {
    TIpMotorControl& e = *TIpMotorControl::acquire("", nullptr);
    e.EnableJoystick(true);
    m_sim.control("refuse !SCALE0");
    const std::string text = failure([&] { e.Run6KProgram(program("empty.prg", ""), true); });
    EXPECT_TRUE(text.starts_with("Run6KProgram method threw exception: Error restoring state of "
                                 "IPMotors. Command !SCALE0\r\n"))
        << text;
    EXPECT_FALSE(e.Contention().PositionHasControl()) << "the joystick is enabled again";
}

TEST_F(ProgramRunTest, AProgramThatDoesNotEndIsStoppedAfterItsTimeOut) {
    WriteRegistryString("ProgramTimeout", "2");
    TIpMotorControl& e = *TIpMotorControl::acquire("", nullptr);
    const std::string text = failure(
        [&] { e.Run6KProgram(program("long.prg", "1MC1:1V1:1A10:1D1\n1GO\nT3600\n"), true); });
    EXPECT_EQ(text, "Run6KProgram method threw exception: The 6K program did not end within 2 s "
                    "and was stopped");
    EXPECT_FALSE(e.GetSystemStatusBit(2));
    EXPECT_NE(m_sim.control("axis 1").find("velocity 0 "), std::string::npos);
}

} // namespace
