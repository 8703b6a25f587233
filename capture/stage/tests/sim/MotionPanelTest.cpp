// The motion panel against the simulated 6K controller through the registered motor server.
#include "capture/stage/MotionPanel.h"

#include "../StageTestSupport.h"
#include "capture/globals/GlobalDeclares.h"
#include "capture/stage/StageMotors.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {

using namespace capture::stage;

class MotionPanelTest : public stagetest::StageSimTest {
protected:
    com::ComPtr<IIPMotorController> motors() { return GGlobals::GetMotors(); }
    LONG system(int axis) {
        LONG ms = -1;
        auto m = motors();
        switch (axis) {
        case AxisX:
            m->get_MotorXMS(&ms);
            break;
        case AxisY:
            m->get_MotorYMS(&ms);
            break;
        case AxisZ:
            m->get_MotorZMS(&ms);
            break;
        default:
            m->get_MotorRMS(&ms);
        }
        return ms;
    }
    // Types the targets into the boxes and presses Goto.
    void go(MotionPanel& panel, const std::string& x, const std::string& r = {}) {
        panel.SetBoxText(AxisX, x);
        panel.SetBoxText(AxisR, r);
        panel.cmdGotoPos_Click();
    }
    bool idle(MotionPanel& panel) {
        return eventually([&] { return !panel.flgInMotion(); });
    }
    // What the window was told to show each time the panel changed, with the boxes shown by then.
    struct Shown {
        std::size_t boxes;
        bool inMotion;
        bool xMoving;
        uint32_t motors;
        bool general;
    };
    ui::Subscription recordLooks(MotionPanel& panel, std::vector<Shown>& shown) {
        return panel.Changed.subscribe([&] {
            shown.push_back({boxes().size(), panel.flgInMotion(), panel.moving(AxisX),
                             panel.cmdEnableMotors().backColor, panel.generalEnabled()});
        });
    }
    // Whether the window showed the panel idle, with the Motors button in that colour, before the
    // box with the given number came up.
    static bool idleBeforeBox(const std::vector<Shown>& shown, std::size_t box, uint32_t motors) {
        return std::any_of(shown.begin(), shown.end(), [&](const Shown& s) {
            return s.boxes < box && !s.inMotion && s.motors == motors && s.general;
        });
    }
};

TEST_F(MotionPanelTest, OpeningSetsUpTheInstalledAxesAndSwitchesTheDrivesOn) {
    stagetest::setStage(true, true, false, true);
    m_sim.control("history clear");
    MotionPanel panel;
    ASSERT_TRUE(panel.Form_Load()) << ::testing::PrintToString(boxes());
    EXPECT_EQ(MotionPanel::loaded(), &panel);
    EXPECT_TRUE(stage().flgMotorsOn);
    EXPECT_TRUE(stage().flgXYZInstalled);
    EXPECT_EQ(stage().strTiltMode, "TLT1");
    EXPECT_EQ(stage().dRStepsPerRev, 36000) << "the controller's R resolution";
    EXPECT_EQ(panel.cmdEnableMotors().tag, "On");
    EXPECT_EQ(panel.cmdEnableMotors().backColor, ColorGreen);
    EXPECT_TRUE(panel.Timer2Enabled());
    EXPECT_TRUE(panel.generalEnabled());
    EXPECT_NE(history().find("DRIVE1"), std::string::npos);
    // Millimetres and degrees, in the lists and on the controller; slews 5 and 90.
    EXPECT_EQ(panel.strXYZUnit(), "MM");
    EXPECT_EQ(panel.strRUnit(), "DEG");
    EXPECT_EQ(panel.cboXYZUnits(), 0);
    EXPECT_EQ(panel.cboRUnits(), 0);
    EXPECT_EQ(system(AxisX), MMS_MM);
    EXPECT_EQ(system(AxisY), MMS_MM);
    EXPECT_EQ(system(AxisR), MMS_DEG);
    double slew = 0;
    motors()->get_MotorYSlew(&slew);
    EXPECT_EQ(slew, 5.0);
    motors()->get_MotorRSlew(&slew);
    EXPECT_EQ(slew, 90.0);
    // Installed axes show their positions; Z, not installed, has an empty disabled box.
    EXPECT_EQ(panel.lblPos(AxisX).text, "X:0");
    EXPECT_EQ(panel.lblPos(AxisR).text, "R:0");
    EXPECT_EQ(panel.lblPos(AxisZ).text, "");
    EXPECT_EQ(panel.lblPos(AxisZ).backColor, ColorInactiveTitleBar);
    EXPECT_FALSE(panel.txtPos(AxisZ).enabled);
    EXPECT_EQ(panel.txtPos(AxisZ).text, "");
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
}

TEST_F(MotionPanelTest, GotoMovesTheTypedAxesAndReturnsToIdleWhenTheyComplete) {
    MotionPanel panel;
    ASSERT_TRUE(panel.Form_Load());
    go(panel, "2", "90");
    EXPECT_TRUE(panel.flgInMotion());
    EXPECT_EQ(panel.cmdEnableMotors().backColor, ColorYellow);
    EXPECT_FALSE(panel.generalEnabled());
    EXPECT_TRUE(waitShown());
    EXPECT_EQ(capture::frmWaitRes().Owner(), "") << "the panel's own moves: the main window's";
    EXPECT_EQ(capture::frmWaitRes().Label(), SteppingLabel);
    EXPECT_EQ(capture::frmWaitRes().Height(), 3400);
    EXPECT_TRUE(GlobalModule::IsFormLoaded("FRMMOTION")) << "the panel's model is loaded";
    ASSERT_TRUE(idle(panel));
    EXPECT_TRUE(boxes().empty()) << "OK is not shown";
    EXPECT_EQ(simAxis(1).commanded, mmSteps(2));
    EXPECT_EQ(simAxis(4).commanded, 9000) << "90 degrees of 36000 steps";
    EXPECT_EQ(panel.lblPos(AxisX).text, "X:2");
    EXPECT_EQ(panel.lblPos(AxisR).text, "R:90");
    EXPECT_EQ(stage().dPosX, 2);
    EXPECT_EQ(panel.cmdEnableMotors().backColor, ColorGreen);
    EXPECT_TRUE(panel.generalEnabled());
    EXPECT_FALSE(waitShown());
    EXPECT_EQ(panel.txtPos(AxisX).text, "") << "the box is emptied";

    // A target equal to the shown position after rounding to the unit moves nothing.
    go(panel, "2.004");
    EXPECT_FALSE(panel.flgInMotion());
    EXPECT_TRUE(panel.generalEnabled());
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back(), "NO");

    // While a sequence runs, a second request is refused and changes nothing.
    std::string x = "4", y, z, r;
    EXPECT_EQ(panel.GotoPosition(x, y, z, r, false, 0), "OK");
    std::string x2 = "6";
    EXPECT_EQ(panel.GotoPosition(x2, y, z, r, true, 3), NotCompletedAnswer);
    ASSERT_TRUE(idle(panel));
    EXPECT_EQ(simAxis(1).commanded, mmSteps(4));

    // All boxes empty: Get reads the positions and moves nothing.
    panel.cmdGotoPos_Click();
    EXPECT_FALSE(panel.flgInMotion());
    EXPECT_EQ(panel.lblPos(AxisX).text, "X:4");
}

TEST_F(MotionPanelTest, AFailedMoveNeverLeavesThePanelInItsMovingState) {
    MotionPanel panel;
    ASSERT_TRUE(panel.Form_Load());
    go(panel, "two");
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back(), MotionErrorAnswer);
    EXPECT_FALSE(panel.flgInMotion());
    EXPECT_TRUE(panel.generalEnabled());
    EXPECT_FALSE(waitShown());
    EXPECT_EQ(panel.cmdEnableMotors().backColor, ColorGreen);

    // A move refused part-way: what was started already is stopped.
    m_sim.control("refuse !GOX1XX");
    panel.SetBoxText(AxisX, "50");
    panel.SetBoxText(AxisY, "3");
    panel.cmdGotoPos_Click();
    EXPECT_EQ(boxes().back(), MotionErrorAnswer);
    EXPECT_FALSE(panel.flgInMotion());
    ASSERT_TRUE(eventually([&] { return !simAxis(1).moving(); }));
    EXPECT_LT(simAxis(1).commanded, mmSteps(50)) << "X was stopped short of its target";
    EXPECT_EQ(simAxis(2).commanded, 0) << history();

    // A drive that stalls during the move: the motor server reports an error, not the move's
    // end; the sequence ends all the same.
    m_sim.control("refuse clear");
    clearBoxes();
    go(panel, "-40");
    ASSERT_TRUE(eventually([&] { return simAxis(1).moving(); }));
    std::vector<Shown> shown;
    const ui::Subscription looks = recordLooks(panel, shown);
    m_sim.control("stall 1");
    EXPECT_TRUE(eventually([&] { return !panel.flgInMotion(); })) << history();
    EXPECT_EQ(boxes(), (std::vector<std::string>{"The X motor reported an error.  Its move has "
                                                 "ended."}));
    // Y goes on to the 3 left in its box; X's move ended, and the window showed it before the box.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const Shown& s) {
        return s.boxes == 0 && !s.xMoving;
    })) << "the box says the move ended over a panel that shows it";
    EXPECT_TRUE(panel.generalEnabled());
    EXPECT_FALSE(waitShown());
    m_sim.control("clear 1");

    // The next request works at once.
    clearBoxes();
    go(panel, "1");
    EXPECT_TRUE(panel.flgInMotion());
    ASSERT_TRUE(idle(panel));
    EXPECT_EQ(simAxis(1).commanded, mmSteps(1));
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
}

TEST_F(MotionPanelTest, PanicStopsTheStageAndSwitchesTheDrivesOff) {
    MotionPanel panel;
    ASSERT_TRUE(panel.Form_Load());
    go(panel, "100");
    ASSERT_TRUE(eventually([&] { return simAxis(1).moving(); }));
    panel.cmdMotionPanic_Click();
    EXPECT_FALSE(stage().flgMotorsOn);
    EXPECT_EQ(panel.cmdEnableMotors().tag, "Off");
    EXPECT_EQ(panel.cmdEnableMotors().backColor, ColorRed);
    EXPECT_FALSE(panel.flgInMotion());
    EXPECT_TRUE(panel.generalEnabled());
    EXPECT_FALSE(waitShown());
    EXPECT_FALSE(panel.Timer2Enabled());
    EXPECT_FALSE(panel.holdsController());
    ASSERT_TRUE(eventually([&] { return !simAxis(1).moving(); }));
    EXPECT_LT(simAxis(1).commanded, mmSteps(100));
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(simAxis(n).driveShutDown()) << "axis " << n << " is off as the panel shows";

    // Drives off: moves, home and the joystick are refused.
    std::string x = "1", y, z, r;
    EXPECT_EQ(panel.GotoPosition(x, y, z, r, false, 0), ShutDownAnswer);
    panel.cmdGotoHomeXYZ_Click();
    panel.cmdGotoHomeR_Click();
    panel.cmdEnableJoystick_Click();
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Motors are SHUT DOWN", "Motors are SHUT DOWN  ",
                                                 "Please turn motors on before trying to enable "
                                                 "or disable joystick."}));

    // The next Motors press obtains the controller again and switches the drives on.
    panel.cmdEnableMotors_Click();
    EXPECT_TRUE(stage().flgMotorsOn);
    EXPECT_EQ(panel.cmdEnableMotors().tag, "On");
    EXPECT_TRUE(panel.holdsController());
    EXPECT_FALSE(simAxis(1).driveShutDown());
    go(panel, "1");
    ASSERT_TRUE(idle(panel));
    EXPECT_EQ(panel.lblPos(AxisX).text, "X:1");
}

TEST_F(MotionPanelTest, PanicSwitchesTheDrivesOffWhenADriveIgnoresItsStop) {
    MotionPanel panel;
    ASSERT_TRUE(panel.Form_Load());
    go(panel, "100");
    ASSERT_TRUE(eventually([&] { return simAxis(1).moving(); }));
    m_sim.control("runaway 1"); // the drive no longer obeys S or K
    panel.cmdMotionPanic_Click();
    EXPECT_FALSE(stage().flgMotorsOn);
    EXPECT_EQ(panel.cmdEnableMotors().backColor, ColorRed);
    EXPECT_FALSE(panel.flgInMotion());
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back(), "Timed out waiting for motor to stop") << "the operator is told";
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(simAxis(n).driveShutDown()) << "axis " << n << " is off as the panel shows";
    EXPECT_FALSE(simAxis(1).moving()) << "switching its drive off halted the runaway axis";
}

TEST_F(MotionPanelTest, ALinkLostDuringAGotoEndsTheMovingLookAndReopeningConnectsAgain) {
    auto panel = std::make_unique<MotionPanel>();
    ASSERT_TRUE(panel->Form_Load());
    go(*panel, "100");
    ASSERT_TRUE(panel->flgInMotion());
    ASSERT_TRUE(eventually([&] { return simAxis(1).moving(); }));
    std::vector<Shown> shown;
    std::optional<ui::Subscription> looks = recordLooks(*panel, shown);
    ASSERT_EQ(m_sim.control("drop"), "ok");
    ASSERT_TRUE(eventually([&] { return !panel->flgInMotion(); }))
        << "the panel does not wait for a move nobody watches";
    EXPECT_TRUE(idleBeforeBox(shown, 1, ColorRed)) << "the moving look ends before the box";
    looks.reset();
    EXPECT_EQ(panel->cmdEnableMotors().backColor, ColorRed);
    EXPECT_EQ(panel->cmdEnableMotors().tag, "Off");
    EXPECT_FALSE(stage().flgMotorsOn);
    EXPECT_FALSE(waitShown());
    EXPECT_TRUE(panel->generalEnabled());
    EXPECT_FALSE(panel->Timer2Enabled());
    const std::string lost = "Application has lost connection with 6K4 controller.  Use 6K4 "
                             "setup to establish connection";
    EXPECT_EQ(boxes(), std::vector<std::string>{lost});
    panel->Timer2_Timer();
    EXPECT_EQ(boxes().size(), 1u) << "told once";
    EXPECT_TRUE(simAxis(1).moving()) << "the stage ran on: the link that could stop it was gone";

    // Closing and opening the panel again connects again and stops what the old link left moving.
    EXPECT_FALSE(panel->QueryUnload());
    panel.reset();
    MotionPanel again;
    ASSERT_TRUE(again.Form_Load()) << ::testing::PrintToString(boxes());
    EXPECT_EQ(boxes().size(), 1u) << ::testing::PrintToString(boxes());
    EXPECT_FALSE(simAxis(1).moving());
    EXPECT_TRUE(stage().flgMotorsOn);
    EXPECT_EQ(again.cmdEnableMotors().backColor, ColorGreen);
    go(again, "1");
    ASSERT_TRUE(idle(again));
    EXPECT_EQ(again.lblPos(AxisX).text, "X:1");
    EXPECT_EQ(simAxis(1).commanded, mmSteps(1));
}

TEST_F(MotionPanelTest, MotorsStaysRedWhenSwitchingTheDrivesOnFails) {
    MotionPanel panel;
    ASSERT_TRUE(panel.Form_Load());
    panel.cmdEnableMotors_Click();
    ASSERT_FALSE(stage().flgMotorsOn);
    ASSERT_TRUE(simAxis(1).driveShutDown());
    m_sim.control("refuse !@DRIVE1");
    panel.cmdEnableMotors_Click();
    ASSERT_FALSE(boxes().empty());
    EXPECT_NE(boxes().back().find("REFUSED"), std::string::npos) << boxes().back();
    EXPECT_FALSE(stage().flgMotorsOn);
    EXPECT_EQ(panel.cmdEnableMotors().backColor, ColorRed);
    EXPECT_EQ(panel.cmdEnableMotors().tag, "Off");
    EXPECT_FALSE(panel.Timer2Enabled());
    EXPECT_TRUE(simAxis(1).driveShutDown()) << "as the button shows";
    m_sim.control("refuse clear");
    panel.cmdEnableMotors_Click();
    EXPECT_TRUE(stage().flgMotorsOn);
    EXPECT_EQ(panel.cmdEnableMotors().backColor, ColorGreen);
    EXPECT_FALSE(simAxis(1).driveShutDown());
}

TEST_F(MotionPanelTest, AUnitChangeReachesTheControllerAndARefusedOneShowsTheUnitInForce) {
    MotionPanel panel;
    ASSERT_TRUE(panel.Form_Load());
    go(panel, "25.4");
    ASSERT_TRUE(idle(panel));
    panel.cboXYZUnits_Pick(1); // inch
    for (const int axis : {AxisX, AxisY, AxisZ})
        EXPECT_EQ(system(axis), MMS_IN) << axis;
    EXPECT_EQ(panel.strXYZUnit(), "IN");
    EXPECT_EQ(panel.nXYZDecimals(), 3);
    EXPECT_EQ(panel.lblPos(AxisX).text, "X:1");

    // With the drives off the unit cannot reach the controller: the list goes back to inch.
    panel.cmdEnableMotors_Click();
    panel.cboXYZUnits_Pick(2); // raw
    EXPECT_EQ(boxes().back(),
              "Motor Enable must be on to down load Measurement System to Controller");
    EXPECT_EQ(panel.cboXYZUnits(), 1) << "the list shows the unit in force";
    EXPECT_EQ(panel.strXYZUnit(), "IN");
    EXPECT_EQ(system(AxisX), MMS_IN);
    panel.cboRUnits_Pick(1);
    EXPECT_EQ(panel.cboRUnits(), 0);
    EXPECT_EQ(panel.strRUnit(), "DEG");
    EXPECT_EQ(system(AxisR), MMS_DEG);

    // Switching on returns the panel to millimetres and degrees.
    panel.cmdEnableMotors_Click();
    EXPECT_EQ(panel.strXYZUnit(), "MM");
    EXPECT_EQ(system(AxisX), MMS_MM);
    EXPECT_EQ(panel.cboXYZUnits(), 0);

    // R while it rotates: the rotation stops and the list goes back.
    clearBoxes();
    panel.cmdRCont_Click();
    ASSERT_TRUE(eventually([&] { return simAxis(4).velocity != 0; }));
    panel.cboRUnits_Pick(2);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Try changing scale after motion stops"}));
    EXPECT_EQ(panel.cboRUnits(), 0);
    EXPECT_EQ(panel.strRUnit(), "DEG");
    ASSERT_TRUE(eventually([&] { return !simAxis(4).moving(); }));

    // Tilt units: R in raw steps on the controller, shown as the tilt angle.
    ASSERT_TRUE(idle(panel));
    panel.cboRUnits_Pick(2);
    EXPECT_TRUE(panel.flgRTilt());
    EXPECT_EQ(system(AxisR), MMS_RAW);
    const std::string label = panel.lblPos(AxisR).text;
    EXPECT_EQ(label.substr(0, 2), "R:");
    EXPECT_EQ(panel.TiltToMotor("55", "TLT1"), "0");
    EXPECT_EQ(panel.TiltToMotor("45", "TLT1"), "-3000");
    EXPECT_EQ(panel.MotorToTilt(-3000, "TLT1"), 45);
}

TEST_F(MotionPanelTest, TiltUnitsNeedAnInterfaceWithATiltStage) {
    stagetest::setStage(true, false, false, true, "None");
    MotionPanel panel;
    ASSERT_TRUE(panel.Form_Load());
    panel.cboRUnits_Pick(2);
    EXPECT_EQ(boxes().back(), "Tilt units need the stage interface HPIB or 6K4.");
    EXPECT_EQ(panel.cboRUnits(), 0) << "the list shows the unit in force";
    EXPECT_FALSE(panel.flgRTilt());
    EXPECT_EQ(system(AxisR), MMS_DEG);
    // The recipe run colours the Motors button while it moves the stage.
    panel.SetMotorsColor(ColorYellow);
    EXPECT_EQ(panel.cmdEnableMotors().backColor, ColorYellow);
}

TEST_F(MotionPanelTest, ALimitHitStopsTheAxisAndTheNoticeClearsWithTheSwitch) {
    m_sim.control("limits 1 -5000 5000");
    MotionPanel panel;
    ASSERT_TRUE(panel.Form_Load());
    go(panel, "3");
    ASSERT_TRUE(eventually([&] { return m_windows.limitShown; }));
    EXPECT_EQ(m_windows.limitText,
              "The 'X' motor has reached a limit.  Please us the Joystick to clear the limit "
              "condition.The dialoge will automatically clear when the limit is cleared.");
    EXPECT_FALSE(m_windows.limitButton) << "the panel's notice has no Remove Message button";
    EXPECT_TRUE(panel.Timer1Enabled());
    EXPECT_EQ(panel.cmdEnableMotors().backColor, ColorGreen);
    EXPECT_FALSE(waitShown());
    panel.Timer1_Timer();
    EXPECT_TRUE(m_windows.limitShown) << "the switch is still hit";
    m_sim.control("limits 1 none none");
    ASSERT_TRUE(eventually([&] {
        panel.Timer1_Timer();
        return !m_windows.limitShown;
    }));
    EXPECT_FALSE(panel.Timer1Enabled());
    EXPECT_FALSE(panel.flgInMotion()) << "the poll's readout ended the sequence";
    EXPECT_TRUE(panel.generalEnabled());
}

TEST_F(MotionPanelTest, HomeIsDefinedAndReachedAndRotationStopsWhenThePanelCloses) {
    MotionPanel panel;
    ASSERT_TRUE(panel.Form_Load());
    go(panel, "2");
    ASSERT_TRUE(idle(panel));
    panel.cmdSetHomeXYZ_Click();
    EXPECT_EQ(panel.lblPos(AxisX).text, "X:0") << "the present position is the new zero";
    panel.cmdGotoHomeXYZ_Click();
    EXPECT_FALSE(panel.flgInMotion()) << "every axis is at home already";
    EXPECT_FALSE(waitShown());
    go(panel, "-1");
    ASSERT_TRUE(idle(panel));
    panel.cmdGotoHomeXYZ_Click();
    EXPECT_TRUE(panel.flgInMotion());
    ASSERT_TRUE(idle(panel));
    EXPECT_EQ(panel.lblPos(AxisX).text, "X:0");

    // Stop does nothing without a continuous rotation; with one it ends the sequence.
    panel.cmdRStop_Click();
    panel.cmdRCont_Click();
    EXPECT_TRUE(panel.flgInMotion());
    EXPECT_FALSE(waitShown()) << "no wait window for a rotation";
    ASSERT_TRUE(eventually([&] { return simAxis(4).velocity != 0; }));
    panel.cmdRStop_Click();
    EXPECT_FALSE(panel.flgInMotion());
    ASSERT_TRUE(eventually([&] { return !simAxis(4).moving(); }));

    // Closing the panel stops the rotation it started and leaves the drives on.
    panel.cmdRCont_Click();
    ASSERT_TRUE(eventually([&] { return simAxis(4).velocity != 0; }));
    EXPECT_FALSE(panel.QueryUnload());
    EXPECT_FALSE(m_main.toolsChecked.at("mnuMotionPnl"));
    EXPECT_FALSE(GlobalModule::IsFormLoaded("frmMotion"));
    EXPECT_EQ(MotionPanel::loaded(), nullptr);
    ASSERT_TRUE(eventually([&] { return !simAxis(4).moving(); }));
    EXPECT_FALSE(simAxis(4).driveShutDown());
    EXPECT_TRUE(stage().flgMotorsOn);
}

TEST_F(MotionPanelTest, JoystickButtonOneReadsTheInstalledAxesAndZeroesTheOthers) {
    stagetest::setStage(true, true, false, true);
    MotionPanel panel;
    ASSERT_TRUE(panel.Form_Load());
    go(panel, "2");
    ASSERT_TRUE(idle(panel));
    stage().dPosZ = 7;
    panel.OnJoystickButtonClicked("R", 1);
    EXPECT_EQ(stage().dPosX, 2);
    EXPECT_EQ(stage().dPosZ, 0);
    for (int axis = 0; axis < AxisCount; ++axis)
        EXPECT_FALSE(panel.moving(axis)) << axis;
    go(panel, "1");
    ASSERT_TRUE(idle(panel)) << "no Z move is left pending";
    panel.OnJoystickButtonClicked("R", 2);
    EXPECT_EQ(boxes().back(), MotorsOffNotice);

    // In home mode the extra buttons define home.
    panel.cmdJoystickFn_Click();
    EXPECT_EQ(panel.cmdJoystickFn().tag, "True");
    EXPECT_EQ(panel.lblJoystkMode().text, "  Joystk home enabled");
    panel.OnExtraButtonPress(2, 0);
    EXPECT_EQ(panel.lblPos(AxisX).text, "X:0");
    panel.cmdJoystickFn_Click();
    EXPECT_EQ(panel.cmdJoystickFn().tag, "False");
    EXPECT_EQ(panel.lblJoystkMode().text, "  Joystk home disabled");
}

TEST_F(MotionPanelTest, AFailedOpeningReinitialisesTheIndexersAndUnloadsThePanel) {
    reg::Key key;
    key.create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Norvane\\Veltro\\Configuration\\6kController");
    reg::setString(key.get(), "Port", "1");
    MotionPanel panel;
    EXPECT_FALSE(panel.Form_Load());
    EXPECT_TRUE(panel.unloaded());
    EXPECT_EQ(MotionPanel::loaded(), nullptr);
    EXPECT_FALSE(panel.holdsController());
    const std::vector<std::string> shown = boxes();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Application has lost connection with 6K4 controller.  Use 6K4 setup to "
                        "establish connection");
    EXPECT_NE(std::find(shown.begin(), shown.end(),
                        "One of the indexers has failed to communicate.  All indexers have been "
                        "reintialized.  Please try to open the Motion Control Panel again."),
              shown.end());
    EXPECT_EQ(shown.back(),
              "Axis X in not working.  Use Configure Motors button to uninstall Axis.");
}

TEST_F(MotionPanelTest, ConfigureMotorsShowsTheChoiceInForceAndStoresTheNewOne) {
    stagetest::setStage(true, false, false, true);
    MotionPanel panel;
    ASSERT_TRUE(panel.Form_Load());
    bool asked = false;
    m_windows.answerSetUp = [&](SetUpMotorsForm& form) {
        asked = true;
        EXPECT_TRUE(form.opt6K4);
        EXPECT_FALSE(form.optNone);
        EXPECT_TRUE(form.chkX);
        EXPECT_FALSE(form.chkY);
        EXPECT_TRUE(form.chkR);
        form.opt6K4 = false;
        form.optHPIB = true;
        form.chkY = true;
        form.cmbEnter_Click();
    };
    panel.cmdConf_Click();
    ASSERT_TRUE(asked);
    EXPECT_EQ(stage().strInterfaceType, "HPIB");
    EXPECT_TRUE(stage().flgYInstalled);
    const std::string key = GlobalDeclares::ConfigurationKey;
    EXPECT_EQ(GlobalDeclares::GetRegSetting(key, "InterfaceType", "?"), "HPIB");
    EXPECT_EQ(GlobalDeclares::GetRegSetting(key, "AxisX", "?"), "1");
    EXPECT_EQ(GlobalDeclares::GetRegSetting(key, "AxisY", "?"), "1");
    EXPECT_EQ(GlobalDeclares::GetRegSetting(key, "AxisZ", "?"), "0");
    EXPECT_EQ(GlobalDeclares::GetRegSetting(key, "AxisR", "?"), "1");
    // The close box changes nothing, and the values are written all the same.
    m_windows.answerSetUp = [](SetUpMotorsForm& form) { form.closeBox(); };
    reg::Key k;
    k.create(HKEY_LOCAL_MACHINE, key);
    reg::setString(k.get(), "AxisZ", "1");
    panel.cmdConf_Click();
    EXPECT_EQ(GlobalDeclares::GetRegSetting(key, "AxisZ", "?"), "0");
}

} // namespace
