// The widgets of an edit pane, built from its table of places (twips, as designed) and named as
// designed; they show what the pane's rules set (PaneView) and pass the user's typing, clicks,
// the loss of a date box's focus and the pane's hiding by its container on to them. Each
// handler runs as a Qt event handler: what it throws is reported as an untrapped error.
#pragma once

#include "dbeditor/panes/PaneView.h"
#include "platform/forms/Geometry.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace panes {

enum class Widget {
    Frame,          // a borderless frame
    CaptionedFrame, // a frame with its caption
    Label,          // a word-wrapped label
    Summary,        // the summary label: single border, word wrap
    Box,            // an edit box
    Button,
    CheckBox,
    Notice, // a locked, centred, borderless multi-line text on the button face
};

struct ControlPlace {
    std::string_view name;
    Widget kind;
    std::string_view parent; // empty: the pane itself
    forms::TwipsRect bounds;
    std::string_view text = {};
    bool visible = true;
};

class PaneWidgets final : public PaneView {
public:
    // The pane's size as designed, which the control takes before any host sizes it.
    static constexpr forms::TwipsRect paneBounds{0, 0, 6300, 6640};

    // Builds the children of pane, parents before their children as the table lists them.
    PaneWidgets(QWidget& pane, std::span<const ControlPlace> places);

    void whenTyped(const std::function<void(std::string_view box, const std::string& text)>& typed);
    void whenClicked(std::string_view button, const std::function<void()>& clicked);
    void whenToggled(std::string_view checkBox, const std::function<void(bool)>& toggled);
    // A box lost the focus to another control of the window; the handler runs once the focus
    // has settled.
    void whenLeft(std::string_view box, const std::function<void()>& left);
    // The container hid the pane (its own visibility, not that of a window around it).
    void whenHidden(const std::function<void()>& hidden);

    // The resize rule: the control named "frame" at 0, 0 over the pane's inner area.
    void fitFrame();
    // A control by name; null for a name the pane does not have or a control that has gone.
    QWidget* control(std::string_view name) const;

    // PaneView
    void setText(std::string_view control, const std::string& text) override;
    void selectAll(std::string_view box) override;
    void setEnabled(std::string_view control, bool enabled) override;
    void setFocus(std::string_view box) override;
    void showFrame(bool visible) override;

private:
    QWidget* make(const ControlPlace& place, QWidget& parent) const;

    QPointer<QWidget> m_pane;
    std::map<std::string, QPointer<QWidget>, std::less<>> m_controls;
};

} // namespace panes
