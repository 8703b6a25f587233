// Qt's keys and modifiers as the windows' key handlers receive them: the key codes and shift
// state of platform/ui/KeyCodes.h. KeyPreview offers a window's key presses and releases to its
// tool bar first, as the windows' key preview does.
#pragma once

#include <QObject>
#include <Qt>
#include <cstdint>

class QWidget;

namespace ui {

class ToolBar;

// The key code of a Qt key (Qt::Key_...): letters and digits as their upper-case characters,
// function, cursor and editing keys as their virtual-key codes; 0 for a key without one.
int16_t keyCodeFromQt(int key);
// 1 Shift, 2 Ctrl, 4 Alt, added.
int16_t shiftFromQt(Qt::KeyboardModifiers modifiers);

// Offers every key press and release that reaches the window (its own, and its children's that
// they leave unhandled) to the bar before the window sees it; a press the bar consumes as an
// accelerator goes no further. The window's code keeps it, made after the bar so that it goes
// first; it stops previewing when it or the window goes.
class KeyPreview : public QObject {
public:
    KeyPreview(QWidget& window, ToolBar& bar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ToolBar& bar_;
};

} // namespace ui
