// The process-wide pieces the capture program's windows share: the registry access component,
// the timers and their driver, the loaded-window marks and the wait window.
#include "capture/globals/GlobalModule.h"
#include "capture/globals/PollTimer.h"
#include "capture/globals/RegistryAccess.h"
#include "capture/globals/WaitWindow.h"
#include "platform/registry/ERegistryException.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/vb/Error.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using capture::PollTimer;
using capture::RegKey;

constexpr const char* Configuration = "SOFTWARE\\Norvane\\Veltro\\Configuration";

class RegistryComponentTest : public ::testing::Test {
protected:
    RegistryComponentTest() {
        reg::Key key;
        key.create(HKEY_LOCAL_MACHINE, Configuration);
    }
    testsupport::ScopedRegistry m_registry;
};

TEST_F(RegistryComponentTest, MissingValuesReadEmptyAndWrittenValuesReadBack) {
    RegKey key(HKEY_LOCAL_MACHINE, Configuration);
    EXPECT_EQ(key.Text("Sig"), "");
    EXPECT_FALSE(key.Value("Sig").Exists());
    EXPECT_THROW(key.Number("Sig"), vb::Error) << "an empty text is no number";

    key.WriteValue(com::Variant(int16_t(1)), "Sig");
    key.WriteValue(com::Variant("C:\\sig.txt"), "Signaturefilepath");
    key.WriteValue(com::Variant(LONG(-3)), "Offset");
    // Names ignore case, as the server reads SignatureFilePath.
    RegKey again(HKEY_LOCAL_MACHINE, "software\\norvane\\veltro\\configuration");
    EXPECT_EQ(again.Text("SIG"), "1");
    EXPECT_EQ(again.Number("Sig"), 1);
    EXPECT_EQ(again.Text("SignatureFilePath"), "C:\\sig.txt");
    EXPECT_EQ(again.Number("Offset"), -3);

    DWORD type = REG_NONE;
    reg::Key raw;
    ASSERT_EQ(raw.open(HKEY_LOCAL_MACHINE, Configuration), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryValueEx(raw.get(), "Sig", &type, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD) << "whole numbers are stored as numbers";
}

TEST_F(RegistryComponentTest, AValueObjectWritesBackUnderItsName) {
    RegKey key(HKEY_LOCAL_MACHINE, Configuration);
    capture::RegValue value = key.Value("HLin");
    value.Write(com::Variant("0"));
    EXPECT_EQ(value.Text(), "0");
    EXPECT_EQ(key.Text("HLin"), "0");
    key.Value("HLin").Write(com::Variant(LONG(1)));
    EXPECT_EQ(key.Number("HLin"), 1);
}

TEST_F(RegistryComponentTest, SubKeysAreCreatedOnceAndFoundWithoutRegardToCase) {
    RegKey key(HKEY_LOCAL_MACHINE, Configuration);
    EXPECT_FALSE(key.HasSubKey("XRays"));
    key.CreateSubKey("XRays");
    RegKey(HKEY_LOCAL_MACHINE, std::string(Configuration) + "\\XRays")
        .WriteValue(com::Variant("Al"), "SourceType");
    key.CreateSubKey("XRAYS"); // an existing key is left as it is
    EXPECT_TRUE(key.HasSubKey("xrays"));
    EXPECT_EQ(RegKey(HKEY_LOCAL_MACHINE, std::string(Configuration) + "\\Xrays").Text("SourceType"),
              "Al");
}

TEST_F(RegistryComponentTest, AMissingKeyOrAnUnopenedOneRaises) {
    EXPECT_THROW(RegKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Norvane\\Nothing"), ERegistryException);
    const RegKey none;
    EXPECT_FALSE(none.IsOpen());
    EXPECT_THROW(none.Text("Sig"), ERegistryException);
}

// A driver that records what it is told.
class RecordingDriver : public capture::TimerDriver {
public:
    void started(PollTimer& timer) override {
        log.push_back("start " + timer.Name() + " " + std::to_string(timer.Interval()));
    }
    void stopped(PollTimer& timer) override { log.push_back("stop " + timer.Name()); }
    std::vector<std::string> log;
};

TEST(PollTimerTest, TheDriverRunsExactlyTheEnabledTimersWithAnInterval) {
    RecordingDriver driver;
    capture::TimerDriver* previous = capture::SetTimerDriver(&driver);
    {
        PollTimer timer1("Timer1", 250);
        int ticks = 0;
        const ui::Subscription tick = timer1.Tick.subscribe([&] { ++ticks; });
        timer1.fire();
        EXPECT_EQ(ticks, 0) << "a disabled timer does not tick";
        timer1.SetEnabled(true);
        timer1.SetEnabled(true);
        timer1.fire();
        EXPECT_EQ(ticks, 1);
        timer1.SetInterval(500);
        timer1.SetInterval(0);
        timer1.fire();
        EXPECT_EQ(ticks, 1) << "an interval of 0 stops the ticks";
        timer1.SetInterval(200);
        EXPECT_EQ(capture::RunningTimers(), std::vector<PollTimer*>{&timer1});
        EXPECT_EQ(driver.log,
                  (std::vector<std::string>{"start Timer1 250", "stop Timer1", "start Timer1 500",
                                            "stop Timer1", "start Timer1 200"}));
        driver.log.clear();
    }
    EXPECT_EQ(driver.log, std::vector<std::string>{"stop Timer1"}) << "a timer that goes stops";
    EXPECT_TRUE(capture::RunningTimers().empty());
    capture::SetTimerDriver(previous);
}

TEST(PollTimerTest, ATickThatStopsAnotherTimerKeepsThatOneFromFiring) {
    PollTimer first("first", 200, true), second("second", 200, true);
    std::vector<std::string> fired;
    const ui::Subscription a = first.Tick.subscribe([&] {
        fired.push_back("first");
        second.SetEnabled(false);
    });
    const ui::Subscription b = second.Tick.subscribe([&] { fired.push_back("second"); });
    EXPECT_EQ(capture::fireEnabledTimers(), 1);
    EXPECT_EQ(fired, std::vector<std::string>{"first"});
}

TEST(GlobalModuleTest, WindowsAreFoundByTheirMarksOrTheProgramsLookup) {
    EXPECT_FALSE(GlobalModule::IsFormLoaded("frmVezoControlPnl"));
    {
        capture::FormLoadedMark mark("frmVezoControlPnl");
        mark.loaded();
        mark.loaded();
        EXPECT_TRUE(GlobalModule::IsFormLoaded("FRMVEZOCONTROLPNL"));
        mark.unloaded();
        EXPECT_FALSE(GlobalModule::IsFormLoaded("frmVezoControlPnl"));
        mark.loaded();
    }
    EXPECT_FALSE(GlobalModule::IsFormLoaded("frmVezoControlPnl")) << "a mark that goes clears";

    const capture::FormLookup previous =
        capture::SetFormLookup([](std::string_view name) { return name == "BigDisplay"; });
    EXPECT_TRUE(GlobalModule::IsFormLoaded("BigDisplay"));
    EXPECT_FALSE(GlobalModule::IsFormLoaded("frmMotion"));
    capture::SetFormLookup(previous);
}

TEST(WaitWindowTest, UnloadingPutsTheDesignValuesBack) {
    capture::WaitWindow& wait = capture::frmWaitRes();
    int changes = 0;
    const ui::Subscription changed = wait.Changed.subscribe([&] { ++changes; });
    wait.SetLabel("Steping to next positions");
    wait.Move(10000, 5350, 5200, 3400);
    wait.Show();
    EXPECT_TRUE(GlobalModule::IsFormLoaded("frmwaitres"));
    EXPECT_TRUE(wait.Visible());
    EXPECT_EQ(wait.Label(), "Steping to next positions");
    EXPECT_EQ(wait.Height(), 3400);
    wait.Unload();
    EXPECT_FALSE(GlobalModule::IsFormLoaded("frmWaitRes"));
    EXPECT_FALSE(wait.Visible());
    EXPECT_EQ(wait.Label(), capture::WaitWindow::DefaultLabel);
    EXPECT_EQ(wait.Left(), capture::WaitWindow::DefaultPlace);
    EXPECT_GE(changes, 5);
    wait.Unload(); // unloading an unloaded window does nothing
}

} // namespace
