/*
 * Keeps each control's properties in one structure and tells listeners about changes. Setters
 * store first and fire afterwards, so a handler reads the new state, and most stay silent when
 * nothing changes. Check values and list selections also raise Click after Changed, which lets the
 * widget catch up before the panel's code reacts.
 */
#include "capture/panel/PanelControls.h"

#include "platform/vb/Error.h"

#include <algorithm>

namespace capture::panel {

Control::Control(ControlKind kind, std::string name, std::string caption)
    : m_kind(kind), m_name(std::move(name)) {
    m_p.caption = std::move(caption);
    if (kind == ControlKind::Label || kind == ControlKind::Frame)
        m_p.backColor = vbButtonFace;
    // Must come last, or reset() would lose the caption and the button-face colour set above.
    keepDesign();
}

std::string Control::Text() const {
    if (m_kind == ControlKind::ComboBox)
        return m_p.listIndex >= 0 && m_p.listIndex < ListCount()
                   ? m_p.list[std::size_t(m_p.listIndex)]
                   : std::string();
    return m_p.text;
}

void Control::SetText(const std::string& text) {
    if (m_kind == ControlKind::ComboBox) {
        // A drop-down list takes only the text of one of its entries (error 383 otherwise).
        if (!SelectText(text))
            throw vb::Error(383, "'Text' property is read-only");
        return;
    }
    // MaxLength limits what the user types (the window's concern), not what code writes.
    if (text == m_p.text)
        return;
    m_p.text = text;
    // With the caret at 8 and a new text of 5 characters, the caret moves to 5.
    m_p.selStart = std::min<int32_t>(m_p.selStart, int32_t(m_p.text.size()));
    m_p.selLength = 0;
    Changed.fire();
}

void Control::Select(int32_t start, int32_t length) {
    const int32_t size = int32_t(Text().size());
    const int32_t first = std::clamp(start, 0, size);
    // For a text of 4 characters, Select(2, 10) gives start 2 and length 2.
    const int32_t count = std::clamp(length, 0, size - first);
    if (first == m_p.selStart && count == m_p.selLength)
        return;
    m_p.selStart = first;
    m_p.selLength = count;
    Changed.fire();
}

void Control::SetValue(int32_t value) {
    if (value == m_p.value)
        return;
    if (value < 0 || value > 2)
        throw vb::Error(380, "Invalid property value");
    m_p.value = value;
    Changed.fire();
    Click.fire();
}

void Control::Clear() {
    m_p.list.clear();
    // The selection is dropped without a Click, unlike SetListIndex(-1).
    m_p.listIndex = -1;
    Changed.fire();
}

void Control::AddItem(const std::string& item) {
    m_p.list.push_back(item);
    Changed.fire();
}

void Control::SetListIndex(int32_t index) {
    if (index < -1 || index >= ListCount())
        throw vb::Error(380, "Invalid property value");
    if (index == m_p.listIndex)
        return;
    m_p.listIndex = index;
    Changed.fire();
    Click.fire();
}

bool Control::SelectText(const std::string& text) {
    // The comparison is exact, case included, and the first of equal entries wins. Finding the
    // entry already selected returns true but raises no event.
    const auto it = std::find(m_p.list.begin(), m_p.list.end(), text);
    if (it == m_p.list.end())
        return false;
    SetListIndex(int32_t(it - m_p.list.begin()));
    return true;
}

void Control::SetRange(int32_t min, int32_t max) {
    m_p.min = min;
    m_p.max = max;
    // Needs min not above max. A position outside the new range is moved to its nearer end without
    // OnChange.
    m_p.position = std::clamp(m_p.position, min, max);
    Changed.fire();
}

void Control::operatorMoved(int32_t position) {
    const int32_t at = std::clamp(position, m_p.min, m_p.max);
    // Compared after clamping: at 100 in a range up to 100, a move to 130 raises nothing.
    if (at == m_p.position)
        return;
    m_p.position = at;
    Changed.fire();
    OnChange.fire();
}

void Control::reset() {
    // The events are not among the properties, so attached handlers survive, and no Click is
    // raised even if the value changes.
    m_p = m_design;
    Changed.fire();
}

} // namespace capture::panel
