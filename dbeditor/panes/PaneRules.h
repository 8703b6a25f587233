// What the five edit panes share: the texts of their boxes as filled or typed, the dirty flag
// with the update button that follows it, the answer to Visible and to being hidden by the
// container, and the date rules of the raw data and analysis panes. A pane never writes to the
// database: it raises its events, which the edit control carries out.
#pragma once

#include "dbeditor/panes/PaneView.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/Types.h"
#include "platform/com/Variant.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace panes {

class PaneRules {
public:
    PaneRules(const PaneRules&) = delete;
    PaneRules& operator=(const PaneRules&) = delete;
    virtual ~PaneRules() = default;

    bool dirty() const { return m_dirty; }
    // The text of a box as filled or typed; empty for a box never filled.
    std::string text(std::string_view box) const;
    // The change notification of a box the user typed in.
    void typed(std::string_view box, const std::string& text);
    // Visible of the pane's interface: a dirty pane raises OnDirtyClose before it is hidden.
    void setVisible(bool visible);
    // The container hid the pane: a dirty pane raises OnDirtyClose, where the pane reacts.
    void hiddenByContainer();

protected:
    PaneRules(PaneView& view, std::string_view updateButton, bool reactsToHide);

    PaneView& view() const { return m_view; }
    // Fills a box from code. Filling raises no change notification here: Initialize clears the
    // flag after filling, so the outcome is the same.
    void fill(std::string_view box, const std::string& text);
    // Fills a box with its whole text selected, enabled or not.
    void fillSelected(std::string_view box, const std::string& text, bool enabled = true);
    // The flag and the update button together (SetDirty).
    void setDirty(bool dirty);
    // The flag alone.
    void setFlag(bool dirty) { m_dirty = dirty; }
    // Initialize's first step: unsaved input is asked about while the old values are in place.
    void askAboutUnsavedInput() {
        if (m_dirty)
            raiseDirtyClose();
    }
    // An update button: its request when dirty, then the flag clear.
    template <typename Raise> void updateWhenDirty(Raise&& raise) {
        if (!m_dirty)
            return;
        raise();
        setDirty(false);
    }
    // A date box lost the focus: a text that is no date gets the message "Invalid Date", its
    // whole text selected and the focus back. Returns whether the text was kept.
    bool checkDateBox(std::string_view box);

    // A box changed by typing; sets the flag and enables the update button unless overridden.
    virtual void boxChanged(std::string_view box, const std::string& text);
    virtual void raiseDirtyClose() = 0;

private:
    PaneView& m_view;
    std::string m_updateButton;
    bool m_reactsToHide;
    bool m_dirty = false;
    std::map<std::string, std::string, std::less<>> m_texts;
};

// A text property of an index or summary object, read early-bound; its failure is thrown.
template <typename Object, typename Getter> std::string textOf(Object& object, Getter getter) {
    com::Bstr value;
    com::check((object.*getter)(&value));
    return value.str();
}

// The date rules of the raw data and analysis panes, after the run time's general date format
// and its text-to-date conversion.
namespace dates {

// A loaded date in the general date format; empty when it carries none (Empty, Null, no date).
std::string loadedText(const VARIANT& date);
// A loaded date as a date; the zero date when it carries none.
DATE loadedDate(const VARIANT& date);
// The text of a box converted to a date; the zero date when it does not convert (also empty).
DATE valueOf(const std::string& text);
// Whether the box may keep its text when it loses the focus: empty, or a date.
bool acceptable(const std::string& text);

} // namespace dates

} // namespace panes
