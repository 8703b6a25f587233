#include "joystick/forms/TJoystick.h"

#include "../../MotorControlIP/tests/StageFixture.h"
#include "joystick/SingleInstance.h"
#include "joystick/forms/TSetupDlgForm.h"
#include "platform/joystick/Joystick.h"
#include "platform/testsupport/ChildProcess.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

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
    // Limit switches far out: a stage the joystick drives never reaches one during a case.
    TJoystickTest() : StageFixture({"--travel", "100000000"}) {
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
    std::string registry(const char* name) {
        std::string text;
        vmc::ReadRegistryString(name, text, HKEY_LOCAL_MACHINE, vmc::JoystickKey);
        return text;
    }
    // Acts on the modal window of that name from its own event loop, once it shows.
    static void onModal(const char* name, std::function<void(QWidget*)> act) {
        auto* timer = new QTimer(qApp);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, name = QString(name), act] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal->objectName() != name)
                return;
            timer->stop();
            timer->deleteLater();
            act(modal);
        });
        timer->start();
    }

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

TEST_F(TJoystickTest, TheSetupDialogChangesNothingUntilOK) {
    joy::VirtualJoystick stick("CH PRODUCTS Fighterstick", 4, 6);
    TJoystick window;
    ASSERT_TRUE(window.Driver());
    const std::array<double, 4> before = window.Driver()->GetAccelerations();
    const std::string slow = registry("MaxMotorVelSlowMode0");
    onModal("TSetupDlgForm", [](QWidget* modal) {
        auto* dialog = static_cast<TSetupDlgForm*>(modal);
        dialog->Edit("EditSlowParam")->setText("3.5");
        QTest::keyClick(dialog->Edit("EditSlowParam"), Qt::Key_Return);
        EXPECT_EQ(dialog->TranslationCopy().Data().VMaxSlow, 3.5) << "Enter applies it at once";
        EXPECT_TRUE(dialog->isVisible());
        dialog->Edit("EditXAcc")->setText("500");
        dialog->findChild<QPushButton*>("CancelBtn")->click();
    });
    window.CmdSetupDlgExecute();
    EXPECT_EQ(window.TranslationMapper().Data().VMaxSlow, 2.73) << "Cancel changes nothing";
    EXPECT_EQ(window.Driver()->GetAccelerations(), before);
    EXPECT_EQ(registry("MaxMotorVelSlowMode0"), slow);

    onModal("TSetupDlgForm", [](QWidget* modal) {
        auto* dialog = static_cast<TSetupDlgForm*>(modal);
        dialog->Edit("EditSlowParam")->setText("3.5");
        QTest::keyClick(dialog->Edit("EditSlowParam"), Qt::Key_Return);
        dialog->Edit("EditLogRotation")->setText("0");
        QTest::keyClick(dialog->Edit("EditLogRotation"), Qt::Key_Return); // refused
        EXPECT_EQ(dialog->RotationCopy().Data().VMaxLog, 5.5);
        dialog->Edit("EditLogRotation")->setText("5.5"); // as the user puts it right
        dialog->Slider(true)->setValue(50);
        dialog->Edit("EditXAcc")->setText("500");
        dialog->Edit("EditYAcc")->setText("fast");
        dialog->Edit("EditZAcc")->setText("700");
        dialog->findChild<QPushButton*>("OKBtn")->click();
    });
    window.CmdSetupDlgExecute();
    EXPECT_EQ(window.TranslationMapper().Data().VMaxSlow, 3.5);
    EXPECT_EQ(window.RotationMapper().Data().VMaxLog, 5.5);
    EXPECT_NEAR(window.RotationMapper().Data().Lamda, 0.001, 1e-12) << "slider at 50";
    EXPECT_EQ(window.Driver()->GetAccelerations(),
              (std::array<double, 4>{500, before[1], before[2], before[3]}))
        << "the values after the bad one keep theirs";
    const auto questions = m_ui->questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text, "TVelModeMapper::set_VMaxLog(): velocity <= 0");
    EXPECT_EQ(questions[1].text, "Invalid Number in Motor Accelerations");
    EXPECT_EQ(registry("MotorAccelerations"), "500,1000,1000,1000");
    EXPECT_EQ(registry("MaxMotorVelSlowMode0"), "3.5");
    EXPECT_EQ(registry("Lamda3"), "0.001");
    window.CloseWithoutAsking();
}

TEST_F(TJoystickTest, TheSetupDialogsSlidersSpanTheCurvatures) {
    EXPECT_DOUBLE_EQ(TSetupDlgForm::CurvatureOf(0), 0.00001);
    EXPECT_NEAR(TSetupDlgForm::CurvatureOf(50), 0.001, 1e-15);
    EXPECT_NEAR(TSetupDlgForm::CurvatureOf(25), 0.000505, 1e-15);
    EXPECT_EQ(TSetupDlgForm::PositionOf(0.0003), 14) << "the default curvature";
    EXPECT_EQ(TSetupDlgForm::PositionOf(0.00001), 0);
    TSetupDlgForm dialog;
    TVelModeMapperBase translation, rotation;
    dialog.ShowValues(translation, rotation, {1000, 1000, 1000, 694.4444444444445});
    EXPECT_EQ(dialog.Edit("EditRAcc")->text(), "694.444444444444");
    EXPECT_EQ(dialog.Edit("EditSlowParam")->text(), "2.73");
    EXPECT_EQ(dialog.Slider(false)->value(), 14);
    // Showing the position set the copy's curvature to that position's.
    EXPECT_DOUBLE_EQ(dialog.TranslationCopy().Data().Lamda, TSetupDlgForm::CurvatureOf(14));
    dialog.Slider(false)->setValue(0);
    EXPECT_DOUBLE_EQ(dialog.TranslationCopy().Data().Lamda, 0.00001);
}

TEST_F(TJoystickTest, ClosingAsksAndHideKeepsTheProgramInTheTray) {
    joy::VirtualJoystick stick("CH PRODUCTS Fighterstick", 4, 6);
    TJoystick window;
    window.show();
    onModal("TCloseQueryDlg", [](QWidget* modal) {
        EXPECT_EQ(modal->windowTitle(), "Close Confirmation Dialog");
        for (QPushButton* button : modal->findChildren<QPushButton*>())
            if (button->text() == "Hide")
                button->click();
    });
    window.CmdQuitExecute();
    if (QSystemTrayIcon::isSystemTrayAvailable())
        EXPECT_FALSE(window.isVisible()) << "hidden: tray only";
    else
        EXPECT_TRUE(window.isMinimized()) << "no tray: minimised, within reach";
    EXPECT_TRUE(window.Timer1()->isActive()) << "the loop runs on";
    onModal("TCloseQueryDlg", [](QWidget* modal) {
        for (QPushButton* button : modal->findChildren<QPushButton*>())
            if (button->text() == "Close")
                button->click();
    });
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(m_ui->questions().empty());
}

TEST_F(TJoystickTest, ASecondInstanceIsToldAndEnds) {
    testsupport::ChildProcess holder(IPC_CHILD);
    EXPECT_EQ(holder.call(std::string("mutex ") + SingleInstanceMutexName), "existed 0");
    EXPECT_FALSE(ClaimSingleInstance("/opt/veltro/bin/MirlJoystick"));
    ASSERT_EQ(m_ui->questions().size(), 1u);
    EXPECT_EQ(m_ui->questions()[0].text, "Error: MirlJoystick already running");
    holder.kill(); // SIGKILL: the instance dies with its process
    const auto instance = ClaimSingleInstance("MirlJoystick");
    EXPECT_TRUE(instance);
    EXPECT_EQ(m_ui->questions().size(), 1u);
}

TEST_F(TJoystickTest, AStopThatTimesOutIsReported) {
    joy::VirtualJoystick stick("CH PRODUCTS Fighterstick", 4, 6);
    TJoystick window;
    window.CmdToggleJoystickEnabledExecute();
    stick.setAxis(0, 32767);
    ASSERT_TRUE(waitFor([&] { return velocityOf(1) == 68250; })) << "2.73 rev/s, slow mode";
    m_sim.control("runaway 1"); // the drive no longer obeys the kill
    window.CmdToggleJoystickEnabledExecute();
    EXPECT_EQ(window.StatusBar1()->currentMessage(), "Timed out waiting for motor 1 to stop");
    EXPECT_EQ(window.Driver()->GetJoystickState(), 2);
    m_sim.control("clear 1");
    window.CloseWithoutAsking();
}

TEST_F(TJoystickTest, ALostLinkShowsTheFailedLookAndReconnectingKillsWhatTheJoystickDrove) {
    joy::VirtualJoystick stick("CH PRODUCTS Fighterstick", 4, 6);
    TJoystick window;
    window.CmdToggleJoystickEnabledExecute();
    stick.setAxis(0, 32767);
    ASSERT_TRUE(waitFor([&] { return velocityOf(1) == 68250; })) << "2.73 rev/s, slow mode";
    m_sim.control("refuse !1K"); // the first reconnection cannot stop the axis yet
    ASSERT_EQ(m_sim.control("drop"), "ok");
    ASSERT_TRUE(waitFor([&] { return window.Failed(); })) << "the lost link is seen";
    EXPECT_EQ(window.StatusBar1()->currentMessage(),
              "Unable to communicate with the 6K controller, check connection!");
    EXPECT_EQ(window.TrayImage(), 3) << "not \"in control\"";
    EXPECT_FALSE(window.ToggleAction()->isEnabled());
    stick.setAxis(0, 0); // released while nothing reaches the stage
    QTest::qWait(100);
    EXPECT_TRUE(window.Failed()) << "a reconnection that could not kill the axis is no way back";
    EXPECT_NE(velocityOf(1), 0) << "the axis runs on: nothing could stop it yet";
    m_sim.control("history clear");
    m_sim.control("refuse clear");
    ASSERT_TRUE(waitFor([&] { return !window.Failed(); })) << "connected again";
    EXPECT_EQ(velocityOf(1), 0) << "the axis it drove was killed over the new link";
    EXPECT_NE(m_sim.control("history").find("!1K"), std::string::npos);
    EXPECT_TRUE(window.ToggleAction()->isEnabled());
    stick.setAxis(0, 32767);
    ASSERT_TRUE(waitFor([&] { return velocityOf(1) == 68250; })) << "it drives again";
    window.CloseWithoutAsking();
}

TEST_F(TJoystickTest, ReconnectingOutlastsTheLimitOfFailedConnectionAttempts) {
    joy::VirtualJoystick stick("CH PRODUCTS Fighterstick", 4, 6);
    TJoystick window;
    window.CmdToggleJoystickEnabledExecute();
    stick.setAxis(0, 32767);
    ASSERT_TRUE(waitFor([&] { return velocityOf(1) == 68250; })) << "2.73 rev/s, slow mode";
    // The controller goes away for longer than four attempts: a port on loopback that is bound
    // but not listening refuses every connection.
    struct Socket {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ~Socket() { ::close(fd); }
    };
    auto refusing = std::make_unique<Socket>();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(refusing->fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(refusing->fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    vmc::WriteRegistryString("Port", std::to_string(ntohs(address.sin_port)));
    ASSERT_EQ(m_sim.control("drop"), "ok");
    ASSERT_TRUE(waitFor([&] { return window.Failed(); }));
    ASSERT_TRUE(waitFor([&] { return vmc::ConnectionAttemptsExhausted(); }))
        << "four attempts in a row failed";
    stick.setAxis(0, 0);
    QTest::qWait(50);
    EXPECT_TRUE(window.Failed());
    refusing.reset();
    vmc::WriteRegistryString("Port", std::to_string(m_sim.port())); // the controller is back
    m_sim.control("history clear");
    ASSERT_TRUE(waitFor([&] { return !window.Failed(); })) << "found again after the limit";
    EXPECT_EQ(velocityOf(1), 0) << "the axis it drove was killed over the new link";
    EXPECT_NE(m_sim.control("history").find("!1K"), std::string::npos);
    stick.setAxis(0, 32767);
    ASSERT_TRUE(waitFor([&] { return velocityOf(1) == 68250; })) << "it drives again";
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
