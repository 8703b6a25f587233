#include "joystick/forms/TJoystick.h"

#include "../../MotorControlIP/tests/StageFixture.h"
#include "platform/joystick/Joystick.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QAction>
#include <QApplication>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <sstream>

namespace {

using namespace joystick;

QApplication& app() {
    static int argc = 1;
    static char name[] = "TJoystickTest";
    static char* argv[] = {name, nullptr};
    static auto* application = new QApplication(argc, argv); // lives until the process ends
    return *application;
}

class TJoystickTest : public stagetest::StageFixture {
protected:
    TJoystickTest() {
        app();
        m_ui = std::make_shared<ui::ScriptedMessageService>();
        m_service.emplace(m_ui);
    }
    long velocityOf(int n) {
        std::istringstream in(m_sim.control("axis " + std::to_string(n)));
        std::string word;
        long value = 0;
        while (in >> word)
            if (word == "velocity" && in >> value)
                return value;
        return 0;
    }
    bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); }

    std::shared_ptr<ui::ScriptedMessageService> m_ui;
    std::optional<ui::ScopedService> m_service;
};

TEST_F(TJoystickTest, TheJoystickDrivesTheStageOnlyWhileEnabledAndStopsItWhenDisabled) {
    joy::VirtualJoystick stick("CH PRODUCTS Fighterstick", 4, 6);
    TJoystick window;
    EXPECT_EQ(window.windowTitle(), "CH PRODUCTS Fighterstick");
    ASSERT_TRUE(window.Timer1()->isActive())
        << (m_ui->questions().empty() ? "" : m_ui->questions()[0].text);
    ASSERT_TRUE(waitFor([&] { return window.ToggleAction()->text() == "Enable Joystick"; }));
    EXPECT_EQ(window.TrayImage(), 2) << "it starts disabled";
    stick.setAxis(0, 32767);
    QTest::qWait(100);
    EXPECT_EQ(velocityOf(1), 0) << "disabled: nothing moves";
    window.CmdToggleJoystickEnabledExecute();
    ASSERT_TRUE(waitFor([&] { return velocityOf(1) == 68250; })) << "2.73 rev/s, slow mode";
    EXPECT_EQ(window.TrayImage(), 0);
    window.CmdMapFastExecute();
    EXPECT_EQ(window.RotationMapper().MapMode(), 1) << "both mappers carry the mode";
    ASSERT_TRUE(waitFor([&] { return velocityOf(1) == 137500; }));
    window.CmdToggleJoystickEnabledExecute(); // disabled while the axis runs
    EXPECT_EQ(velocityOf(1), 0);
    window.CloseWithoutAsking();
}

TEST_F(TJoystickTest, ALostJoystickStopsTheStageAndIsFoundAgain) {
    auto stick = std::make_unique<joy::VirtualJoystick>("CH PRODUCTS Fighterstick", 4, 6);
    TJoystick window;
    window.CmdToggleJoystickEnabledExecute();
    stick->setAxis(1, -32768);
    ASSERT_TRUE(waitFor([&] { return velocityOf(2) != 0; }));
    stick->detach(); // the cable is pulled
    ASSERT_TRUE(waitFor([&] { return window.Failed(); }));
    EXPECT_EQ(window.StatusBar1()->currentMessage(),
              "Unable to communicate with joystick, check connection!");
    EXPECT_EQ(window.TrayImage(), 3);
    EXPECT_EQ(velocityOf(2), 0) << "a lost joystick leaves nothing running";
    stick = std::make_unique<joy::VirtualJoystick>("CH PRODUCTS Fighterstick", 4, 6);
    ASSERT_TRUE(waitFor([&] { return !window.Failed(); }));
    EXPECT_EQ(window.windowTitle(), "CH PRODUCTS Fighterstick");
    window.CloseWithoutAsking();
}

TEST_F(TJoystickTest, AThreeAxisJoystickDrivesMotorThreeWithTheTranslationMapper) {
    joy::VirtualJoystick stick("CH PRODUCTS Three", 3, 4);
    TJoystick window;
    EXPECT_EQ(window.AxisCount(), 3);
    window.RotationMapper().SetVMaxSlow(1.0); // would give 25000 counts/s at full deflection
    window.CmdToggleJoystickEnabledExecute();
    QTest::qWait(100);
    EXPECT_EQ(velocityOf(3), 0) << "a centred third axis leaves motor 3 at rest";
    stick.setAxis(2, 32767);
    ASSERT_TRUE(waitFor([&] { return velocityOf(3) != 0; }));
    // Reversed by the direction table (0,1,1,1), at the translation mapper's 2.73 rev/s.
    EXPECT_NE(m_sim.control("axis 3").find("velocity -68250"), std::string::npos)
        << m_sim.control("axis 3");
    window.CloseWithoutAsking();
}

TEST_F(TJoystickTest, WithoutAJoystickTheProgramStaysWithoutItsLoop) {
    TJoystick window;
    EXPECT_FALSE(window.Timer1()->isActive());
    ASSERT_EQ(m_ui->questions().size(), 1u);
    EXPECT_EQ(m_ui->questions()[0].text, "TCHJoystick constructor: CH Joystick not found");
    window.CmdToggleJoystickEnabledExecute();
    EXPECT_EQ(m_ui->questions().back().text,
              "Application not initialized properly. Please check hardware and restart.");
    window.CloseWithoutAsking();
}

} // namespace
