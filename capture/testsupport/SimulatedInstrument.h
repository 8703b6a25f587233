// The simulated instrument of the capture tests that run recipes: veltro-sim-spectrometer on a
// socket in the test's runtime folder and veltro-sim-6k on a free loopback port, both child
// processes ended (and waited for) when the object goes, also when a test fails, and the process
// clock at the 6K simulator's pace meanwhile; the configuration pointed at them, and the position
// table whose positions the stage visits.
#pragma once

#include "VeltroCyUsbController/testsupport/ServerConfiguration.h"
#include "VeltroCyUsbController/testsupport/SimulatedElectronics.h"
#include "capture/schema/CaptureLayout.h"
#include "capture/testsupport/SimulatorSupport.h"
#include "platform/com/Variant.h"
#include "platform/dao/Dao.h"
#include "platform/thread/Clock.h"
#include "sim/sixk/testsupport/ScaledClock.h"
#include "sim/sixk/testsupport/SimProcess.h"
#include "sim/spectrometer/SimulatorProcess.h"

#include <array>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace capturetest {

class SimulatedInstrument {
public:
    // Starts both simulators, the spectrometer's socket in runtimeFolder, the spectrometer with
    // the arguments given ("--time-scale", "1" for real time, say).
    explicit SimulatedInstrument(const std::filesystem::path& runtimeFolder,
                                 std::vector<std::string> spectrometerArguments = {})
        : spectrometer(runtimeFolder, std::move(spectrometerArguments)) {}

    // The configuration of the registry in force pointed at both simulators (see below).
    void pointConfiguration(const std::filesystem::path& signatureFolder) const {
        pointSpectrometer(signatureFolder);
        pointStage();
    }
    // The USB device named by the spectrometer simulator, and the spectrometer server's
    // configuration block written whole with a flat signature in signatureFolder. The server must
    // be registered.
    void pointSpectrometer(const std::filesystem::path& signatureFolder) const {
        veltro::testing::setUsbDevice(spectrometer.deviceAddress());
        veltro::testing::writeServerConfiguration(signatureFolder);
    }
    // The 6K controller at the 6K simulator's loopback port.
    void pointStage() const { pointStageController(stage); }

    // The 6K simulator's encoder position of an axis (1 to 4); its commanded one while the
    // encoder reads 0.
    long axisPosition(int n) {
        std::istringstream in(stage.control("axis " + std::to_string(n)));
        std::string word;
        long commanded = 0, encoder = 0;
        while (in >> word) {
            if (word == "commanded")
                in >> commanded;
            else if (word == "encoder")
                in >> encoder;
        }
        return encoder ? encoder : commanded;
    }

    simspec::SimulatorProcess spectrometer;
    sim6k::SimProcess stage;
    thread::ScopedClock clock{std::make_shared<sim6k::ScaledClock>(stage.timeScale())};
};

// A position of the table the stage visits, in motor steps.
struct StagePosition {
    int sort;
    const char* label;
    long x, y, z;
};
inline constexpr std::array<StagePosition, 3> Positions{{{1, "Cu foil", 6000, 2000, 1000},
                                                         {2, "Au foil", 12000, 4000, 3000},
                                                         {3, "Si wafer", 18000, 9000, 500}}};

// The position table "Stage3" of a project database whose template the caller added: its
// coordinates in raw motor steps, and a row for each of Positions, running the recipe "Lab:Spot".
inline void writePositionTable(dao::Database& db) {
    db.Execute("UPDATE tblTemplate SET Xms = 'RAW', Yms = 'RAW', Zms = 'RAW', Rms = 'RAW' "
               "WHERE templateName = 'Stage3'");
    auto rs = db.OpenRecordset(capture::schema::PositionTable, dao::dbOpenTable);
    for (const StagePosition& p : Positions) {
        rs->AddNew();
        auto f = rs->Fields();
        f("tableName")->SetValue(com::Variant("Stage3"));
        f("position")->SetValue(com::Variant(p.label));
        f("Recipe")->SetValue(com::Variant("Lab:Spot"));
        f("Sort")->SetValue(com::Variant(LONG(p.sort)));
        f("X")->SetValue(com::Variant(double(p.x)));
        f("Y")->SetValue(com::Variant(double(p.y)));
        f("Z")->SetValue(com::Variant(double(p.z)));
        f("R")->SetValue(com::Variant(0.0)); // as the position table editor writes it
        rs->Update();
    }
    rs->Close();
}

} // namespace capturetest
