// MirlJoystick's window: the joystick's axes and buttons, the mapping mode, the tray icon with its
// menu, and the control loop on a 10 ms timer that forwards button presses, maps the joystick's
// deflections to axis velocities (at most every 125 ms) and falls into a failed state, with
// reconnection, when the joystick goes.
#pragma once

#include "MotorControlIP/MotorJoystick.h"
#include "joystick/CHJoystick.h"
#include "joystick/VelModeMapper.h"

#include <QWidget>
#include <array>
#include <exception>
#include <memory>

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QRadioButton;
class QStatusBar;
class QSystemTrayIcon;
class QTimer;

namespace joystick {

class TShape;

class TJoystick : public QWidget {
public:
    explicit TJoystick(QWidget* parent = nullptr);
    ~TJoystick() override;

    void InitJoystick();
    void Timer1Timer();
    void ReconnectTimer();
    void ShowJoystickStatus(bool ok, const std::string& text);
    void JoystickButtonChanged(int button, bool down);
    void MapperChanged(TVelModeMapper& mapper);
    void CmdMapSlowExecute() { setMode(0); }
    void CmdMapFastExecute() { setMode(1); }
    void CmdMapLogExecute() { setMode(2); }
    void RadioButton1Click();
    void CmdToggleJoystickEnabledExecute();
    void CmdSetupDlgExecute();
    void CmdQuitExecute();
    // Windows asks before logging off: the next close does not ask.
    void CloseWithoutAsking() { FCloseWithoutAsking = true; }

    // For tests and the tray.
    vmc::TMotorJoystick* Driver() const { return m_driver.get(); }
    TVelModeMapper& TranslationMapper() { return *m_translation; }
    TVelModeMapper& RotationMapper() { return *m_rotation; }
    TCHJoystick* Device() const { return m_device.get(); }
    QStatusBar* StatusBar1() const { return m_statusBar; }
    QTimer* Timer1() const { return m_timer; }
    bool Failed() const { return m_failed; }
    int TrayImage() const { return m_trayImage; }
    QAction* ToggleAction() const { return m_toggle; }
    int AxisCount() const { return m_axisCount; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void setMode(uint8_t mode);
    void setTrayImage(int index);
    void notInitialised();
    // A failure of the motor driver: over a lost link the failed state, else the status bar.
    void driverFailed(const std::exception& e);
    // Kills what the joystick set moving before the program ends; a stop that fails is traced and,
    // when told, shown.
    void stopTheStage(bool tell);

    // Destroyed in the order of the Part: mappers, then the motor driver, then the device.
    std::unique_ptr<TCHJoystick> m_device;
    std::unique_ptr<vmc::TMotorJoystick> m_driver;
    std::unique_ptr<TVelModeMapper> m_translation;
    std::unique_ptr<TVelModeMapper> m_rotation;
    int m_axisCount = 0;
    int m_buttonCount = 0;
    bool FCloseWithoutAsking = false;
    bool m_failed = false;
    bool m_linkLost = false; // failed because the link to the controller went
    int m_trayImage = 2;
    uint32_t m_lastTick = 0;
    uint32_t m_lastSend = 0;
    uint32_t m_lastStatus = 0;

    std::array<QProgressBar*, 4> m_bars{};
    std::array<TShape*, 4> m_shapes{};
    std::array<QLabel*, 4> m_axisLabels{};
    std::array<QLabel*, 4> m_buttonLabels{};
    std::array<QLabel*, 4> m_velocityLabels{};
    TShape* m_indicator = nullptr;
    QCheckBox* m_showVelocities = nullptr;
    std::array<QRadioButton*, 3> m_modes{};
    QStatusBar* m_statusBar = nullptr;
    QTimer* m_timer = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_menu = nullptr;
    std::array<QAction*, 3> m_modeActions{};
    QAction* m_toggle = nullptr;
};

} // namespace joystick
