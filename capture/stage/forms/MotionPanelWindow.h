// The motion control panel's window frmMotion ("MOTION Controles"): the position labels and
// boxes, the unit lists, the home, rotation, enable and joystick buttons and the two 500 ms
// timers of the panel's rules (MotionPanel.h), which it shows and to which it forwards every
// click, pick, keystroke and tick. Opening the window opens the panel on the controller; a failed
// opening closes the window again.
#pragma once

#include "capture/stage/MotionPanel.h"
#include "platform/forms/Form.h"

#include <QWidget>
#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace capture::stageforms {

class MotionPanelWindow : public forms::Form<QWidget> {
public:
    explicit MotionPanelWindow(QWidget* parent = nullptr);
    ~MotionPanelWindow() override;

    capture::stage::MotionPanel& panel() { return *m_panel; }
    // Opens the panel (Form_Load); false when it failed and the window has closed.
    bool open();

protected:
    bool QueryUnload(forms::UnloadMode mode) override;

private:
    void build();
    void refresh();
    QPushButton* button(const char* name, const char* text, const char* tip,
                        void (capture::stage::MotionPanel::*click)());

    std::unique_ptr<capture::stage::MotionPanel> m_panel;
    ui::Subscription m_changed;
    bool m_showing = false;

    std::array<QLabel*, capture::stage::AxisCount> m_labels{};
    std::array<QLineEdit*, capture::stage::AxisCount> m_boxes{};
    QComboBox* m_xyzUnits = nullptr;
    QComboBox* m_rUnits = nullptr;
    QLabel* m_joystickMode = nullptr;
    QPushButton* m_motors = nullptr;
    QPushButton* m_joystick = nullptr;
    QPushButton* m_joystickFn = nullptr;
    QPushButton* m_angleSetUp = nullptr;
    std::vector<QWidget*> m_general; // the twelve motion controls
    QTimer* m_timer1 = nullptr;
    QTimer* m_timer2 = nullptr;
};

} // namespace capture::stageforms
