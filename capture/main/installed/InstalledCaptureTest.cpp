// MirlCapture as an installation runs it: the build's own program, started by an unprivileged
// user from a program folder that user cannot write, on the instrument that ./run capture sets
// up (veltro-sim-spectrometer and veltro-sim-6k at real time, the user's configuration pointed at
// them by configure_simulated_instrument, the demonstration capture project written by
// make_demo_capture_project), driven through its windows as the operator drives it. Nothing
// appears or changes in the installation and no program tries to change anything there.
// Pictures of the window are kept in $VELTRO_GRAB_DIR when it is set.
#include "capture/demo/DemoCaptureProject.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/testsupport/DrivenProgram.h"
#include "platform/testsupport/ReadOnlyInstallation.h"
#include "sim/sixk/testsupport/SimProcess.h"
#include "sim/spectrometer/SimulatorProcess.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class InstalledCapture : public ::testing::Test {
protected:
    InstalledCapture() {
        installation.registerServers();
        setUp("configure_simulated_instrument", {"--spectrometer", spectrometer.deviceAddress(),
                                                 "--stage-port", std::to_string(stage.port())});
        setUp("make_demo_capture_project", {project.string()});
    }

    void setUp(const char* program, const std::vector<std::string>& arguments) {
        const auto end = installation.run(installation.programFolder() / program, arguments);
        ASSERT_EQ(end.code, 0) << program << ": " << end.output;
    }

    // MirlCapture on the demonstration project, its window up and no box asking.
    std::unique_ptr<testsupport::DrivenProgram> startCapture() {
        auto program = std::make_unique<testsupport::DrivenProgram>(installation, "MirlCapture",
                                                                    std::vector{project.string()});
        program->waitFor({"windows"}, "Vezo Capture (" + project.string() + ")");
        EXPECT_EQ(program->modal(), "none");
        return program;
    }

    // Ends the program as the operator does and checks that it ended by itself.
    static void exit(testsupport::DrivenProgram& program) {
        program.call({"close"});
        EXPECT_EQ(program.waitForEnd(), 0) << program.output();
    }

    void expectTheInstallationAsItWas() {
        EXPECT_EQ(installation.listing(), installed) << "the installation is as it was installed";
        EXPECT_EQ(installation.changesAttempted(), std::vector<std::string>{})
            << "no program tried to change the installation";
    }

    testsupport::ReadOnlyInstallation installation;
    const std::vector<std::string> installed = installation.listing();
    // The spectrometer's simulator as ./run capture starts it: the user's, on a socket in the
    // user's runtime folder.
    simspec::SimulatorProcess spectrometer{
        installation.home() / "runtime",
        {"--time-scale", "1"},
        [this](const std::vector<std::string>& words, int input, int output) {
            return installation.start(words.front(), {words.begin() + 1, words.end()}, {},
                                      {{input, 0}, {output, 1}},
                                      installation.shared() / "spectrometer.log");
        }};
    sim6k::SimProcess stage{{}, 1};
    const fs::path project = installation.userDataFolder() / capture::demo::DatabaseName;
};

// The control panel takes an unscanned snapshot on the spectrometer with the X-rays on.
TEST_F(InstalledCapture, TheControlPanelAcquiresFromAProgramFolderTheUserCannotWrite) {
    {
        const auto program = startCapture();
        program->call({"item", capture::demo::RecipeName});
        program->call({"trigger", "VEZO Control Pnl"});
        program->waitFor({"windows"}, "frmVezoControlPnl");
        program->call({"click", "X-ray Gun Operate"});
        program->call({"type", "txtTime", "2"});
        const uint64_t before = spectrometer.reads();
        program->call({"click", "START *"});
        // Two seconds at 100 ms a read, and the panel ready for the next.
        EXPECT_TRUE(program->waitUntil([&] { return spectrometer.reads() >= before + 20; }, 60s));
        program->waitFor({"buttons"}, "/START *");
        EXPECT_TRUE(program->waitUntil(
            [&] {
                const std::string shown = program->call({"buttons"});
                return shown.find("/START * (disabled)") == std::string::npos;
            },
            60s));
        program->keepPicture("InstalledCaptureControlPanel");
        EXPECT_EQ(program->modal(), "none");
        program->call({"click", "Exit"});
        program->waitUntil(
            [&] {
                return program->call({"windows"}).find("frmVezoControlPnl") == std::string::npos;
            },
            30s);
        exit(*program);
    }
    expectTheInstallationAsItWas();
}

// A recipe's region run from the Run button with the X-rays on: its spectrum read back from the
// project database, the gold line where the simulated foil has it.
TEST_F(InstalledCapture, ARecipesRegionIsAcquiredAndSavedFromAProgramFolderTheUserCannotWrite) {
    // Every region streams its counts through the recovery file Vezo.save, the user's own.
    {
        const auto program = startCapture();
        program->call({"trigger", "VEZO Control Pnl"});
        program->waitFor({"windows"}, "frmVezoControlPnl");
        program->call({"click", "X-ray Gun Operate"});
        program->call({"click", "Exit"});
        program->call({"item", capture::demo::PositionRecipeName});
        program->waitFor({"text", "ExperimentName"}, capture::demo::PositionRecipeName);
        program->call({"type", "ProjNameTxt", "Demo"});
        program->call({"type", "ExpNameTxt", "Run 1"});
        program->call({"click", "Run"});
        program->waitFor({"buttons"}, "/Abort");
        EXPECT_TRUE(program->waitUntil(
            [&] { return program->call({"buttons"}).find("/Abort") == std::string::npos; }, 300s));
        program->keepPicture("InstalledCaptureRun");
        EXPECT_EQ(program->modal(), "none");
        exit(*program);
    }
    const auto db = dao::DBEngine::instance().OpenDatabase(project.string());
    const auto rows =
        db->OpenRecordset("SELECT Lbe, [EvStep/dbe], Npts, NumScans, Data FROM RawDataSets WHERE "
                          "[Experiment Name] = 'Run 1'",
                          dao::dbOpenSnapshot);
    ASSERT_FALSE(rows->Eof());
    const auto& region = capture::demo::PositionRegion();
    const LONG points = rows->Fields()("Npts")->Value().toLong();
    EXPECT_EQ(points, LONG(region.width / region.step + 1.5));
    EXPECT_GE(rows->Fields()("NumScans")->Value().toLong(), region.scans);
    // The counts as the engine hands a packed array over: the bytes of 32-bit numbers.
    const com::Variant data = rows->Fields()("Data")->Value();
    ASSERT_EQ(data.vt, VT_BSTR);
    std::vector<int32_t> counts(static_cast<std::size_t>(points));
    ASSERT_GE(SysStringByteLen(data.bstrVal), counts.size() * 4);
    std::memcpy(counts.data(), data.bstrVal, counts.size() * 4);
    const auto most = std::max_element(counts.begin(), counts.end());
    const double peak =
        rows->Fields()("Lbe")->Value().toDouble() +
        double(most - counts.begin()) * rows->Fields()("EvStep/dbe")->Value().toDouble();
    EXPECT_NEAR(peak, region.linePeak, 0.5);
    rows->Close();
    db->Close();
    expectTheInstallationAsItWas();
}

} // namespace
