// The panels' widgets over their control models (PanelControls.h): each binding makes its widget
// follow the model (caption or text, visible, enabled, locked, tab stop, colours, tool tip,
// selection, list, value, position, focus) and hands the user's acts to it: clicks, a check box
// or list changed by the user, the focus leaving, the slider's moves, presses and releases.
// Updates from the model never come back to it as user acts.
#pragma once

#include "capture/panel/PanelControls.h"

#include <QObject>
#include <memory>
#include <vector>

class QWidget;

namespace capture::panelforms {

class ControlBinding : public QObject {
public:
    // Binds the widget (a QLabel, QLineEdit, QPushButton, QCheckBox, QRadioButton, QComboBox or
    // QSlider, as the control's kind) to the control for the widget's lifetime.
    ControlBinding(capture::panel::Control& control, QWidget& widget);

    capture::panel::Control& control() { return m_control; }
    QWidget& widget() { return m_widget; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void forwardUserActs();

    capture::panel::Control& m_control;
    QWidget& m_widget;
    bool m_following = false;
    std::vector<ui::Subscription> m_subscriptions;
};

// A binding owned by its widget; the widget is returned for layouts.
template <typename W> W* bound(capture::panel::Control& control, W* widget) {
    new ControlBinding(control, *widget); // owned by the widget (its Qt parent)
    return widget;
}

} // namespace capture::panelforms
