/*
 * Keeps the texts and the unsaved-input flag of a pane and turns typing, loading and hiding into
 * calls on the view. Typing runs from typed to boxChanged, which a pane may override; loading runs
 * through fill, which leaves the flag alone. The flag decides whether hiding first raises the
 * dirty close. The dates functions turn a failed conversion into an empty text, a zero date or
 * false.
 */
#include "dbeditor/panes/PaneRules.h"

#include "platform/com/Variant.h"
#include "platform/ui/MessageService.h"
#include "platform/vb/Conversions.h"

#include <exception>

namespace panes {

PaneRules::PaneRules(PaneView& view, std::string_view updateButton, bool reactsToHide)
    : m_view(view), m_updateButton(updateButton), m_reactsToHide(reactsToHide) {}

std::string PaneRules::text(std::string_view box) const {
    const auto found = m_texts.find(box);
    return found == m_texts.end() ? std::string() : found->second;
}

void PaneRules::typed(std::string_view box, const std::string& text) {
    // Stored before boxChanged runs, so an override that calls text() already sees the new text.
    m_texts.insert_or_assign(std::string(box), text);
    boxChanged(box, text);
}

void PaneRules::setVisible(bool visible) {
    // Asks whatever m_reactsToHide says, and leaves the flag set: hiding a dirty pane twice asks
    // twice.
    if (!visible)
        askAboutUnsavedInput();
    m_view.showFrame(visible);
}

void PaneRules::hiddenByContainer() {
    if (m_reactsToHide)
        askAboutUnsavedInput();
}

void PaneRules::fill(std::string_view box, const std::string& text) {
    m_texts.insert_or_assign(std::string(box), text);
    m_view.setText(box, text);
}

void PaneRules::fillSelected(std::string_view box, const std::string& text, bool enabled) {
    fill(box, text);
    m_view.selectAll(box);
    m_view.setEnabled(box, enabled);
}

void PaneRules::setDirty(bool dirty) {
    m_dirty = dirty;
    m_view.setEnabled(m_updateButton, dirty);
}

void PaneRules::boxChanged(std::string_view, const std::string&) {
    setDirty(true);
}

bool PaneRules::checkDateBox(std::string_view box) {
    if (dates::acceptable(text(box)))
        return true;
    ui::Question question;
    question.text = "Invalid Date";
    question.icon = ui::Icon::Stop;
    // Selection and focus follow once ask has returned, so they are the last thing done to the
    // box.
    ui::service()->ask(question);
    m_view.selectAll(box);
    m_view.setFocus(box);
    return false;
}

namespace dates {

namespace {

bool carriesDate(const VARIANT& date) {
    return !vb::IsEmpty(date) && !vb::IsNull(date);
}

} // namespace

std::string loadedText(const VARIANT& date) {
    if (!carriesDate(date))
        return {};
    try {
        // The detour over CDate brings a date that arrives as text into the same format as a real
        // date value.
        return vb::CStr(com::Variant(vb::CDate(date)));
    } catch (const std::exception&) {
        return {}; // a value that is no date counts as none
    }
}

DATE loadedDate(const VARIANT& date) {
    if (!carriesDate(date))
        return 0;
    try {
        return vb::CDate(date);
    } catch (const std::exception&) {
        return 0;
    }
}

DATE valueOf(const std::string& text) {
    // Zero stands for an empty text and for one that fails to convert; acceptable tells the two
    // apart.
    return text.empty() ? DATE(0) : loadedDate(com::Variant(text));
}

bool acceptable(const std::string& text) {
    if (text.empty())
        return true;
    try {
        vb::CDate(com::Variant(text));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace dates

} // namespace panes
