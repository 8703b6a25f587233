#include "Actor.h"
#include "MotorControlIP/MotorContention.h"
#include "MotorControlIP/MotorJoystick.h"
#include "StageFixture.h"
#include "platform/ui/ScriptedMessageService.h"

#include <clocale>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace vmc;

TEST(MotorContentionTest, TheFlagsDecideWhoDrives) {
    stagetest::RuntimeFolder runtime;
    TPositionModeContention position;
    TJoystickMotorContention joystick;
    EXPECT_TRUE(joystick.MayDrive()) << "a fresh machine lets the joystick drive";
    EXPECT_FALSE(position.SetPositionControl(true));
    EXPECT_FALSE(position.SetPositionControl(true));
    EXPECT_FALSE(joystick.MayDrive()) << "the server holds the axes";
    EXPECT_TRUE(position.SetPositionControl(false));
    EXPECT_FALSE(position.SetPositionControl(false));
    EXPECT_TRUE(joystick.MayDrive());
    joystick.SetJoystickEnable(false);
    EXPECT_FALSE(joystick.MayDrive());
    EXPECT_TRUE(position.MayDrive());
    EXPECT_TRUE(position.PositionHasControl());
}

class ContentionTest : public stagetest::StageFixture {};

TEST_F(ContentionTest, TheJoystickProgramAndTheMotorServerNeverDriveOneAxisAtOnce) {
    Actor joystick({"joystick"}, m_sim.timeScale());
    ASSERT_EQ(joystick.line(), "ready");
    Actor server({"server", "4"}, m_sim.timeScale());
    ASSERT_EQ(server.line(), "first") << "the server took the axis from a driving joystick";
    std::string axis = m_sim.control("axis 1");
    joystick.kill(); // SIGKILL while it may be driving again
    server.say("go");
    EXPECT_EQ(server.line(), "done");
    EXPECT_EQ(server.wait(), 0);
    EXPECT_EQ(m_sim.control("conflicts"), "0");
    axis = m_sim.control("axis 1");
    EXPECT_NE(axis.find("velocity 0 "), std::string::npos) << axis;
}

class JoystickDriverTest : public stagetest::StageFixture {
protected:
    JoystickDriverTest() {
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
    std::shared_ptr<ui::ScriptedMessageService> m_ui;
    std::optional<ui::ScopedService> m_service;
};

TEST_F(JoystickDriverTest, VelocitiesBecomeCommandsOnlyWhenTheyChangeSomething) {
    TMotorJoystick driver;
    driver.SetJoystickEnabled(true);
    m_sim.control("history clear");
    driver.SetMotorVelocity(0, 1.0);
    EXPECT_EQ(history(), "!1MC1:!1MA1:!1V1.000000:!1A1000.000000:!1D1:!1GO\n");
    thread::sleep(500);
    m_sim.control("history clear");
    driver.SetMotorVelocity(0, 1.0);
    EXPECT_EQ(history(), "") << "the same velocity sends nothing";
    driver.SetMotorVelocity(0, -1.0);
    EXPECT_EQ(history(), "!1K\n!1MC1:!1MA1:!1V1.000000:!1A1000.000000:!1D-1:!1GO\n");
    thread::sleep(500);
    m_sim.control("history clear");
    driver.SetMotorVelocity(0, 0);
    EXPECT_EQ(history(), "!1K\n!1MC1:!1MA1:!1V0.000000:!1A1000.000000:!1D-1:!1GO\n");
    EXPECT_EQ(velocityOf(1), 0);
    // Disabled: nothing is sent, whatever the velocity.
    driver.SetJoystickEnabled(false);
    m_sim.control("history clear");
    driver.SetMotorVelocity(1, 2.0);
    EXPECT_EQ(history(), "");
    EXPECT_EQ(driver.GetJoystickState(), 2);
}

TEST_F(JoystickDriverTest, ControlWithdrawnOrGoneKillsWhatTheDriverSetMoving) {
    {
        TMotorJoystick driver;
        driver.SetJoystickEnabled(true);
        driver.SetMotorVelocity(0, 1.0);
        driver.SetMotorVelocity(1, -1.0);
        thread::sleep(300);
        EXPECT_NE(velocityOf(1), 0);
        driver.SetJoystickEnabled(false); // disabled while running
        EXPECT_EQ(velocityOf(1), 0);
        EXPECT_EQ(velocityOf(2), 0);
        driver.SetJoystickEnabled(true);
        driver.SetMotorVelocity(2, 1.0);
        thread::sleep(300);
        TPositionModeContention server;
        server.SetPositionControl(true); // the motor server takes the axes
        driver.SetMotorVelocity(2, 1.0);
        EXPECT_EQ(velocityOf(3), 0) << "withdrawn: its own motion is killed";
        server.SetPositionControl(false);
        driver.SetMotorVelocity(3, 0.5);
        thread::sleep(300);
    }
    EXPECT_EQ(velocityOf(4), 0) << "at its end";
}

TEST_F(JoystickDriverTest, ResolutionsComeFromTheControllerAndAccelerationsFromTheRegistry) {
    std::string reply;
    NetPtr net;
    {
        HRESULT hr;
        bool reset = false;
        net = Get6KConnection(hr, reset);
    }
    Send6KCommand(net, "test", "!DRES4000,4000,4000,4000", reply);
    WriteRegistryString("MotorAccelerations", "500,0,7,8", HKEY_LOCAL_MACHINE, JoystickKey);
    TMotorJoystick driver;
    EXPECT_EQ(driver.Resolutions()[0], 4000);
    EXPECT_EQ(driver.GetAccelerations(), (std::array<double, 4>{500, 1000, 1000, 1000}));
    ASSERT_EQ(m_ui->questions().size(), 1u);
    EXPECT_EQ(m_ui->questions()[0].text, "TMotorJoystick: error retrieving acceleration from "
                                         "registry: acceleration must be positive");
    WriteRegistryString("MotorAccelerations", "1,2,x,4", HKEY_LOCAL_MACHINE, JoystickKey);
    driver.ReadAccelerations();
    EXPECT_EQ(m_ui->questions().back().text, "TMotorJoystick: error retrieving acceleration from "
                                             "registry: failed to parse 4 acceleration values");
    EXPECT_EQ(driver.GetAccelerations()[0], 500);
    // Under a decimal-comma locale the values keep their "." both ways.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    driver.SetAccelerations({2.5, 1000, 1000, 0.25});
    driver.WriteAccelerations();
    std::string text;
    ReadRegistryString("MotorAccelerations", text, HKEY_LOCAL_MACHINE, JoystickKey);
    EXPECT_EQ(text, "2.5,1000,1000,0.25");
    driver.ReadAccelerations();
    EXPECT_EQ(driver.GetAccelerations()[3], 0.25);
    driver.SetJoystickEnabled(true);
    m_sim.control("history clear");
    driver.SetMotorVelocity(0, 1.5);
    EXPECT_EQ(history(), "!1MC1:!1MA1:!1V1.500000:!1A2.500000:!1D1:!1GO\n");
    std::setlocale(LC_ALL, "C");
}

} // namespace
