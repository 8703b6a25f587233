// The controls of the capture program's panels as their code sees them: labels, text boxes,
// buttons, check and option buttons, drop-down lists and the slider, each with the properties
// the code reads and writes (caption, text, value, list, enabled, visible, locked, tab stop,
// colours, tool tip, selection, focus). A window's widgets follow these models (Changed) and
// hand the user's acts to them: a click (Click), a changed check box value or list selection
// (which raise Click, as the controls do when code sets them too), the focus leaving (LostFocus)
// and the slider's moves. Tests drive them directly. No GUI toolkit.
#pragma once

#include "platform/ui/Event.h"

#include <cstdint>
#include <string>
#include <vector>

namespace capture::panel {

// OLE_COLOR values: 0x00BBGGRR, or a system colour 0x800000nn.
using OleColor = uint32_t;
inline constexpr OleColor vbWindowBackground = 0x80000005;
inline constexpr OleColor vbWindowText = 0x80000008;
inline constexpr OleColor vbInactiveBorder = 0x8000000B;
inline constexpr OleColor vbButtonFace = 0x8000000F;
inline constexpr OleColor vbGrayText = 0x80000011;
inline constexpr OleColor vbButtonText = 0x80000012;
inline constexpr OleColor RGB(int red, int green, int blue) {
    return OleColor(red) | OleColor(green) << 8 | OleColor(blue) << 16;
}
inline constexpr OleColor LightCyan = RGB(192, 255, 255);
inline constexpr OleColor LightYellow = RGB(255, 255, 128);

enum class ControlKind { Label, TextBox, Button, CheckBox, OptionButton, ComboBox, Slider, Frame };

class Control {
public:
    Control(ControlKind kind, std::string name, std::string caption = {});

    ControlKind Kind() const { return m_kind; }
    const std::string& Name() const { return m_name; }

    const std::string& Caption() const { return m_p.caption; }
    void SetCaption(const std::string& caption) { set(m_p.caption, caption); }
    // A text box's text; a list's the text of its selected entry (a drop-down list has no other).
    std::string Text() const;
    void SetText(const std::string& text);
    const std::string& ToolTipText() const { return m_p.toolTip; }
    void SetToolTipText(const std::string& text) { set(m_p.toolTip, text); }

    bool Visible() const { return m_p.visible; }
    void SetVisible(bool visible) { set(m_p.visible, visible); }
    bool Enabled() const { return m_p.enabled; }
    void SetEnabled(bool enabled) { set(m_p.enabled, enabled); }
    bool Locked() const { return m_p.locked; }
    void SetLocked(bool locked) { set(m_p.locked, locked); }
    bool TabStop() const { return m_p.tabStop; }
    void SetTabStop(bool tabStop) { set(m_p.tabStop, tabStop); }
    OleColor BackColor() const { return m_p.backColor; }
    void SetBackColor(OleColor color) { set(m_p.backColor, color); }
    OleColor ForeColor() const { return m_p.foreColor; }
    void SetForeColor(OleColor color) { set(m_p.foreColor, color); }
    int32_t MaxLength() const { return m_p.maxLength; }
    void SetMaxLength(int32_t length) { set(m_p.maxLength, length); }
    int32_t SelStart() const { return m_p.selStart; }
    int32_t SelLength() const { return m_p.selLength; }
    void Select(int32_t start, int32_t length);

    // A check box's value (0 cleared, 1 checked) or an option button's (1 selected). A change
    // raises Click.
    int32_t Value() const { return m_p.value; }
    void SetValue(int32_t value);

    // A list's entries and selection (-1 none). A change of the selection raises Click.
    const std::vector<std::string>& List() const { return m_p.list; }
    int32_t ListCount() const { return int32_t(m_p.list.size()); }
    void Clear();
    void AddItem(const std::string& item);
    int32_t ListIndex() const { return m_p.listIndex; }
    void SetListIndex(int32_t index);
    // Selects the entry whose text is the given one; false (and nothing changes) when none is.
    bool SelectText(const std::string& text);

    // A slider's position and range; set by code the position raises nothing, moved by the
    // operator it raises OnChange (operatorMoved).
    int32_t Position() const { return m_p.position; }
    void SetPosition(int32_t position) { set(m_p.position, position); }
    int32_t Min() const { return m_p.min; }
    int32_t Max() const { return m_p.max; }
    void SetRange(int32_t min, int32_t max);

    // The user's acts.
    void click() { Click.fire(); }
    void lostFocus() { LostFocus.fire(); }
    void operatorMoved(int32_t position);
    void mouseDown() { MouseDown.fire(); }
    void mouseUp() { MouseUp.fire(); }

    // Code asks for the input focus; the window gives it (FocusRequested).
    void SetFocus() { FocusRequested.fire(); }

    // Records the present state as the design state of the control.
    void keepDesign() { m_design = m_p; }
    // Back to the design state (a window's controls are made anew each time it loads).
    void reset();

    ui::Event<> Click;
    ui::Event<> LostFocus;
    ui::Event<> OnChange;
    ui::Event<> MouseDown;
    ui::Event<> MouseUp;
    ui::Event<> FocusRequested;
    ui::Event<> Changed;

private:
    template <typename T> void set(T& member, const T& value) {
        if (member == value)
            return;
        member = value;
        Changed.fire();
    }

    struct Properties {
        std::string caption, text, toolTip;
        bool visible = true, enabled = true, locked = false, tabStop = true;
        OleColor backColor = vbWindowBackground, foreColor = vbButtonText;
        int32_t maxLength = 0;
        int32_t selStart = 0, selLength = 0;
        int32_t value = 0;
        std::vector<std::string> list;
        int32_t listIndex = -1;
        int32_t position = 0, min = -100, max = 100;
    };

    ControlKind m_kind;
    std::string m_name;
    Properties m_p;
    Properties m_design;
};

} // namespace capture::panel
