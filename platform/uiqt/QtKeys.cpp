/*
 * Translates Qt key events into key codes and shift masks and offers them to a tool bar before the
 * window handles them. An event filter on the window catches presses and releases, keyCodeFromQt
 * and shiftFromQt convert them, and the bar's preview methods receive the result. The bar's answer
 * to a press decides whether the event goes on to the window.
 */
#include "platform/uiqt/QtKeys.h"

#include "platform/ui/KeyCodes.h"
#include "platform/ui/ToolBar.h"

#include <QKeyEvent>
#include <QWidget>
#include <array>
#include <utility>

namespace ui {

namespace {

// Two pairs share a code: Enter on the keypad counts as Return, and Backtab, which Qt reports for
// Shift+Tab, counts as Tab, with the Shift arriving through the modifiers.
constexpr std::array<std::pair<int, int16_t>, 20> namedKeys{{
    {Qt::Key_Backspace, KeyBack}, {Qt::Key_Tab, KeyTab},           {Qt::Key_Return, KeyReturn},
    {Qt::Key_Enter, KeyReturn},   {Qt::Key_Shift, KeyShift},       {Qt::Key_Control, KeyControl},
    {Qt::Key_Alt, KeyMenu},       {Qt::Key_Escape, KeyEscape},     {Qt::Key_Space, KeySpace},
    {Qt::Key_PageUp, KeyPageUp},  {Qt::Key_PageDown, KeyPageDown}, {Qt::Key_End, KeyEnd},
    {Qt::Key_Home, KeyHome},      {Qt::Key_Left, KeyLeft},         {Qt::Key_Up, KeyUp},
    {Qt::Key_Right, KeyRight},    {Qt::Key_Down, KeyDown},         {Qt::Key_Insert, KeyInsert},
    {Qt::Key_Delete, KeyDelete},  {Qt::Key_Backtab, KeyTab},
}};

} // namespace

int16_t keyCodeFromQt(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<int16_t>(key); // Qt's codes of these are their characters'
    // Both sides number the function keys in sequence, so the offset carries over: Key_F3 gives
    // KeyF1 + 2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F16)
        return static_cast<int16_t>(KeyF1 + (key - Qt::Key_F1));
    for (const auto& [qt, code] : namedKeys) {
        if (qt == key)
            return code;
    }
    return 0;
}

int16_t shiftFromQt(Qt::KeyboardModifiers modifiers) {
    int16_t shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= ShiftMask;
    if (modifiers & Qt::ControlModifier)
        shift |= CtrlMask;
    if (modifiers & Qt::AltModifier)
        shift |= AltMask;
    return shift;
}

KeyPreview::KeyPreview(QWidget& window, ToolBar& bar) : bar_(bar) {
    window.installEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::KeyPress;
    if (!press && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const int16_t code = keyCodeFromQt(key->key());
    const int16_t shift = shiftFromQt(key->modifiers());
    // A release is reported to the bar but never withheld from the window.
    if (!press) {
        bar_.PreviewKeyUp(code, shift);
        return false;
    }
    // True ends the event here, so the window does not see a press the bar consumed.
    return bar_.PreviewKeyDown(code, shift);
}

} // namespace ui
