// The stage configuration in the registry as the program reads it at start-up, and the motor
// configuration dialog that chooses it.
#include "StageTestSupport.h"
#include "capture/globals/GlobalDeclares.h"

namespace {

using namespace capture::stage;

class StageConfigurationTest : public capturetest::CaptureFixture {
protected:
    StageConfigurationTest() { stagetest::setStage(false, false, false, false, "None"); }
    ~StageConfigurationTest() override { stage() = {}; }

    // Writes the given values under the configuration key; a null value is left missing.
    static void store(const char* interfaceType, const std::array<const char*, AxisCount>& axes) {
        reg::Key key;
        ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, GlobalDeclares::ConfigurationKey), ERROR_SUCCESS);
        if (interfaceType)
            reg::setString(key.get(), InterfaceTypeValue, interfaceType);
        for (int axis = 0; axis < AxisCount; ++axis)
            if (axes[std::size_t(axis)])
                reg::setString(key.get(), AxisValues[std::size_t(axis)], axes[std::size_t(axis)]);
    }
    static std::string stored(const char* name) {
        return GlobalDeclares::GetRegSetting(GlobalDeclares::ConfigurationKey, name, "?");
    }
};

TEST_F(StageConfigurationTest, TheStartUpReadTakesTheStoredStageAndSaysWhenTheDialogIsDue) {
    struct Case {
        const char* interfaceType; // null: missing
        std::array<const char*, AxisCount> axes;
        bool recognised;
        bool motorsOn;
        std::array<bool, AxisCount> installed;
    };
    const Case cases[] = {
        {"6K4", {"1", "0", "1", "1"}, true, true, {true, false, true, true}},
        {"HPIB", {"1", "1", "1", "0"}, true, true, {true, true, true, false}},
        {"None", {"1", "1", "0", "0"}, true, false, {true, true, false, false}},
        // Only "1" marks an axis installed.
        {"6K4", {"yes", "2", "", nullptr}, true, true, {false, false, false, false}},
        // Letter case: the dialog is due, yet the drives count as on unless it is "None".
        {"6k4", {"1", "1", "1", "1"}, false, true, {true, true, true, true}},
        {"none", {"0", "0", "0", "0"}, false, false, {false, false, false, false}},
        // The marker of a first start, an empty value and a missing one: none is "None".
        {"Not Set", {"0", "0", "0", "0"}, false, true, {false, false, false, false}},
        {"", {"1", nullptr, nullptr, nullptr}, false, true, {true, false, false, false}},
        {nullptr, {nullptr, nullptr, nullptr, nullptr}, false, true, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        const std::string name = c.interfaceType ? c.interfaceType : "(missing)";
        SCOPED_TRACE(name);
        testsupport::ScopedRegistry registry; // fresh values for each case
        store(c.interfaceType, c.axes);
        // What an earlier read or the dialog left must not survive the read.
        stagetest::setStage(true, true, true, true, "HPIB");
        stage().flgMotorsOn = !c.motorsOn;
        EXPECT_EQ(ReadStageConfiguration(), c.recognised);
        EXPECT_EQ(stage().strInterfaceType, c.interfaceType ? c.interfaceType : "");
        EXPECT_EQ(stage().flgMotorsOn, c.motorsOn);
        for (int axis = 0; axis < AxisCount; ++axis)
            EXPECT_EQ(installed(stage(), axis), c.installed[std::size_t(axis)])
                << AxisNames[std::size_t(axis)];
    }
}

TEST_F(StageConfigurationTest, AWrittenConfigurationReadsBackAsItWas) {
    stagetest::setStage(false, true, false, true, "6K4");
    WriteStageConfiguration();
    EXPECT_EQ(stored("InterfaceType"), "6K4");
    EXPECT_EQ(stored("AxisX"), "0");
    EXPECT_EQ(stored("AxisY"), "1");
    EXPECT_EQ(stored("AxisZ"), "0");
    EXPECT_EQ(stored("AxisR"), "1");
    stagetest::setStage(true, false, true, false, "None");
    EXPECT_TRUE(ReadStageConfiguration());
    EXPECT_EQ(stage().strInterfaceType, "6K4");
    EXPECT_TRUE(stage().flgMotorsOn);
    EXPECT_FALSE(stage().flgXInstalled);
    EXPECT_TRUE(stage().flgYInstalled);
    EXPECT_FALSE(stage().flgZInstalled);
    EXPECT_TRUE(stage().flgRInstalled);
}

TEST_F(StageConfigurationTest, TheDialogOpensOnTheInterfaceInForceAndTicksAxesOnlyFromThePanel) {
    struct Case {
        const char* interfaceType;
        bool none, hpib, sixk;
    };
    const Case cases[] = {{"6K4", false, false, true},  {"6k4", false, false, true},
                          {"hpib", false, true, false}, {"None", true, false, false},
                          {"", true, false, false},     {"Not Set", true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interfaceType);
        stagetest::setStage(true, false, true, true, c.interfaceType);
        for (const bool fromPanel : {true, false}) {
            SetUpMotorsForm form;
            form.Form_Load(fromPanel);
            EXPECT_EQ(form.optNone, c.none);
            EXPECT_EQ(form.optHPIB, c.hpib);
            EXPECT_EQ(form.opt6K4, c.sixk);
            EXPECT_EQ(form.chkX, fromPanel);
            EXPECT_FALSE(form.chkY);
            EXPECT_EQ(form.chkZ, fromPanel);
            EXPECT_EQ(form.chkR, fromPanel);
        }
    }
}

TEST_F(StageConfigurationTest, StoreTakesTheChoiceExactlyAndTheCloseBoxChangesNothing) {
    // A stored "6k4" is stored back as "6K4", and any combination of axes is accepted.
    stagetest::setStage(true, true, true, true, "6k4");
    SetUpMotorsForm form;
    form.Form_Load(false);
    form.shown();
    form.chkR = true;
    form.cmbEnter_Click();
    EXPECT_FALSE(form.visible());
    EXPECT_EQ(stage().strInterfaceType, "6K4");
    EXPECT_FALSE(stage().flgXInstalled);
    EXPECT_FALSE(stage().flgYInstalled);
    EXPECT_FALSE(stage().flgZInstalled);
    EXPECT_TRUE(stage().flgRInstalled);

    SetUpMotorsForm none;
    none.Form_Load(true);
    EXPECT_TRUE(none.chkR) << "from the panel: the axis installed now";
    none.opt6K4 = false;
    none.optNone = true;
    none.chkX = none.chkY = true;
    none.chkR = false;
    none.cmbEnter_Click();
    EXPECT_EQ(stage().strInterfaceType, "None");
    EXPECT_TRUE(stage().flgXInstalled);
    EXPECT_TRUE(stage().flgYInstalled);
    EXPECT_FALSE(stage().flgRInstalled);

    // The close box: whatever was changed in the dialog is not taken.
    SetUpMotorsForm closed;
    closed.Form_Load(true);
    closed.shown();
    closed.optNone = false;
    closed.optHPIB = true;
    closed.chkZ = closed.chkR = true;
    closed.closeBox();
    EXPECT_FALSE(closed.visible());
    EXPECT_EQ(stage().strInterfaceType, "None");
    EXPECT_FALSE(stage().flgZInstalled);
    EXPECT_FALSE(stage().flgRInstalled);
}

} // namespace
