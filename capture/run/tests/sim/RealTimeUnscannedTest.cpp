// Unscanned regions on the simulated instrument in real time (the spectrometer simulator at time
// scale 1): the controller makes a region's last reads in between two ticks of the poll, and every
// read of every region is stored all the same, with its count. The counts stored, read back from
// the project database, are the accumulation's own at the end of its reads.
#include "capture/run/tests/ExecutorFixture.h"
#include "capture/testsupport/SimulatedInstrument.h"
#include "capture/testsupport/SimulatorSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace runtest;
namespace fs = std::filesystem;

class RealTimeUnscannedTest : public ExecutorTest {
protected:
    RealTimeUnscannedTest() {
        testsupport::registerServers({"libVeltroUsbController.so", "libVeltroMotorControlLib.so"});
        m_simulators.pointConfiguration(m_runtime.path());
        // The real controller, made by ProgID from the registered module.
        capture::SetControllerCreator({});
        m_host.instrument = nullptr;
        m_host.afterPass = [] { std::this_thread::sleep_for(std::chrono::microseconds(300)); };
    }
    ~RealTimeUnscannedTest() override {
        m_executor.AbortScan();
        capture::ReleaseControllers();
        CoFreeUnusedLibraries();
    }

    // An unscanned region of the given seconds at the given dwell (ms).
    static Line unscanned(const std::string& seconds, const std::string& dwell) {
        return {"UnScanned",
                "Snap",
                {{"CBE", "86"},
                 {"Det Width", "1"},
                 {"Spot Size", "800"},
                 {"Time", seconds},
                 {"Res#", "2"},
                 {"Ev/Chnl", "1"},
                 {"Tm/Step", dwell},
                 {"Scan Time", ""}}};
    }

    // The spectrum of the accumulation that ended last, in delivered order (highest binding
    // energy first), from "spectrum.txt" that it writes into the user's private data folder
    // ($XDG_DATA_HOME/veltro): one line per cell, the cells outside the spectrum marked as pads.
    static std::vector<int32_t> dumpedSpectrum() {
        const char* data = std::getenv("XDG_DATA_HOME");
        std::ifstream file(fs::path(data ? data : "") / "veltro" / "spectrum.txt");
        std::vector<int32_t> counts;
        std::string line;
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            int32_t cell = 0;
            long count = 0;
            std::string pad;
            if (fields >> cell >> count && !(fields >> pad))
                counts.push_back(int32_t(count));
        }
        std::reverse(counts.begin(), counts.end());
        return counts;
    }

    capturetest::RuntimeFolder m_runtime;
    capturetest::SimulatedInstrument m_simulators{m_runtime.path(), {"--time-scale", "1"}};
    // The process clock at real time too, as the spectrometer simulator's (at the 6K simulator's
    // pace the server's read time-outs would pass before a read's real dwell).
    thread::ScopedClock m_realTime{nullptr};
};

TEST_F(RealTimeUnscannedTest, EveryReadOfAnUnscannedRegionIsStoredWithItsCount) {
    // The controller's own spectrum at the end of each region's reads: the dump its accumulation
    // writes when its thread ends, read as each region ends.
    std::vector<std::vector<int32_t>> accumulated;
    bool scanning = false;
    m_host.afterPass = [&] {
        const bool now = capture::runState().ScanningFlag;
        if (scanning && !now)
            accumulated.push_back(dumpedSpectrum());
        scanning = now;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    };
    // 20, 30, 20 and 40 reads.
    recipe("Reads",
           {{"iosystem", "", {{"Aperture", "Both"}, {"X-Ray", "Operate"}, {"Interlock", ""}}},
            unscanned("1", "50"),
            unscanned("3", "100"),
            unscanned("1", "50"),
            unscanned("1", "25"),
            {"iosystem", "", {{"Aperture", "None"}, {"X-Ray", "STANDBY"}, {"Interlock", ""}}}});
    run("Reads");

    const std::vector<int32_t> reads{20, 30, 20, 40};
    const auto stored = storedSpectra();
    ASSERT_EQ(stored.size(), reads.size());
    ASSERT_EQ(accumulated.size(), reads.size());
    for (std::size_t r = 0; r < reads.size(); ++r) {
        EXPECT_EQ(stored[r].scans, reads[r]) << "region " << r;
        ASSERT_FALSE(accumulated[r].empty()) << "region " << r;
        EXPECT_EQ(stored[r].counts, accumulated[r]) << "region " << r << " holds every read";
    }
    EXPECT_EQ(rows(*m_project, "SELECT comment FROM RawDataSets ORDER BY ID"),
              std::vector<std::string>(reads.size(), Description))
        << "no region is marked failed";
    EXPECT_FALSE(capture::runState().ScanningFlag);
    EXPECT_FALSE(m_executor.spectrometer);
    EXPECT_EQ(m_host.panelWindows.interfaceFailures, 0);
}

} // namespace
