/*
 * Turns the control panel's fields into one text, keeps it as a registry value and puts it back.
 * StateText and LoadECPState must go through the controls in the same order, because the lines
 * carry captions but nothing that names the control. On the way back a LineCursor cuts the text
 * line by line, and stopRestore leaves by exception at the first line that does not fit.
 */
#include "capture/panel/ESCStateStore.h"

#include "capture/globals/GlobalDeclares.h"
#include "capture/globals/GlobalModule.h"
#include "capture/panel/PanelNumbers.h"
#include "capture/panel/VezoControlPanel.h"

#include <stdexcept>

namespace ESCStateStore {

namespace {

using capture::panel::Control;
using capture::panel::frmVezoControlPnl;

constexpr const char* LineEnd = "\r\n";

[[noreturn]] void stopRestore(const std::string& why) {
    throw std::runtime_error("The stored state of the control panel ends: " + why);
}

// Where the text's lines are: a line from `start`, its first comma and its CR (npos: none).
struct LineCursor {
    // A reference, so the text must outlive the cursor. For "Spot, 100" and its line end, start is
    // 0, comma 4 and end 9; the value begins at 6 and the next line at 11.
    const std::string& text;
    std::size_t start = 0;
    std::size_t comma = std::string::npos;
    std::size_t end = std::string::npos;

    explicit LineCursor(const std::string& t) : text(t) {
        comma = text.find(',');
        end = text.find('\r');
    }
    std::string caption() const {
        if (comma == std::string::npos || comma < start)
            stopRestore("a line without a comma");
        return text.substr(start, comma - start);
    }
    std::string value() const {
        // Call caption() first, as it rejects a missing comma; here npos + 2 would wrap round to
        // 1. An empty value passes, since end then equals comma + 2.
        if (end == std::string::npos || end < comma + 2)
            stopRestore("a line without its end");
        return text.substr(comma + 2, end - comma - 2);
    }
    void next() {
        // Steps over CR and LF. It relies on value() having found the end of the line before.
        start = end + 2;
        comma = start <= text.size() ? text.find(',', start) : std::string::npos;
        end = comma == std::string::npos ? std::string::npos : text.find('\r', comma);
    }
};

void selectEntry(Control& list, const std::string& text) {
    // SelectText reports a missing entry by its result, so the restore ends with its own error and
    // not with the 383 that SetText raises for a list.
    if (!list.SelectText(text))
        stopRestore("\"" + text + "\" is no entry of " + list.Name());
}

// The text is already in the field when it is checked, so a text that is no number stays visible
// there after the error.
double storedNumber(const Control& field) {
    if (!capture::panel::isNumber(field.Text()))
        stopRestore("\"" + field.Text() + "\" of " + field.Name() + " is no number");
    return capture::panel::numberOf(field.Text());
}

} // namespace

// The last line gets no line end, and its check state is a single digit because Control keeps the
// value within 0 to 2. LoadECPState depends on both.
std::string StateText() {
    frmVezoControlPnl& p = capture::panel::ControlPanel();
    const auto line = [](const Control& caption, const std::string& value) {
        return caption.Caption() + ", " + value;
    };
    return line(p.cmdStrEnRef, p.txtCBE.Text()) + LineEnd + line(p.lblSpot, p.cboSpot.Text()) +
           LineEnd + line(p.lblRes, p.cboRes.Text()) + LineEnd + line(p.cmdTime, p.txtTime.Text()) +
           LineEnd + line(p.lblWW, p.txtWW.Text()) + LineEnd + line(p.lblStep, p.txtEvstp.Text()) +
           LineEnd + line(p.lblAcqt, p.cboAcqt.Text()) + LineEnd +
           line(p.chkScan, std::to_string(p.chkScan.Value())) + ", " + p.txtScans.Text();
}

void SaveECPState(const std::string& valueName) {
    if (!GlobalModule::IsFormLoaded(frmVezoControlPnl::Name))
        return;
    const std::string text = StateText();
    // Parent and name together give StateKey, the key the next line writes to.
    GlobalDeclares::EnsureRegKey(ParentKey, "ECPdefault");
    GlobalDeclares::SetRegSetting(StateKey, valueName, text);
}

void SetECPDefaultFlag(bool useDefault) {
    GlobalDeclares::SetRegSetting(StateKey, "Default", useDefault ? "True" : "False");
}

void LoadECPState(const std::string& valueName) {
    const std::string text = GlobalDeclares::GetRegSetting(StateKey, valueName, "");
    frmVezoControlPnl& p = capture::panel::ControlPanel();
    LineCursor line(text);
    // Lines 1 to 7: caption first, then the value, each applied as soon as it is read.
    p.cmdStrEnRef.SetCaption(line.caption());
    p.txtCBE.SetText(line.value());
    line.next();
    p.lblSpot.SetCaption(line.caption());
    // Choosing another entry raises Click, so handlers attached to the list run in the middle of
    // the restore, with the later fields still holding their old contents.
    selectEntry(p.cboSpot, line.value());
    line.next();
    p.lblRes.SetCaption(line.caption());
    selectEntry(p.cboRes, line.value());
    line.next();
    p.cmdTime.SetCaption(line.caption());
    p.txtTime.SetText(line.value());
    line.next();
    p.lblWW.SetCaption(line.caption());
    p.txtWW.SetText(line.value());
    // SetText changes just the text box; the number kept beside it has to be set separately.
    p.dScnWW = storedNumber(p.txtWW);
    line.next();
    p.lblStep.SetCaption(line.caption());
    p.txtEvstp.SetText(line.value());
    p.dEvstp = storedNumber(p.txtEvstp);
    line.next();
    p.lblAcqt.SetCaption(line.caption());
    selectEntry(p.cboAcqt, line.value());
    line.next();
    // Line 8 has no end: the check state is one digit, the scans the rest of the text.
    p.chkScan.SetCaption(line.caption());
    // In "Scan, 1, 5" the comma is at 4, the state at 6 and the scans at 9, which is state + 3.
    const std::size_t state = line.comma + 2;
    if (state >= text.size() || text[state] < '0' || text[state] > '2')
        stopRestore("the scan check state is no digit");
    p.chkScan.SetValue(text[state] - '0'); // a change runs the panel's switch of field sets
    // A text that ends right after the state gives empty scans and no error.
    p.txtScans.SetText(state + 3 <= text.size() ? text.substr(state + 3) : std::string());
    // Comes after the caption of cmdTime has been restored, since that caption selects the mode.
    p.TmModeSet(p.cmdTime.Caption());
}

} // namespace ESCStateStore
