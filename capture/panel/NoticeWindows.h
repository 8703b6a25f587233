// The small windows around the control panel, as models: BigDisplay, the large readout read from
// across the laboratory (its text box stat1 written by the panel and the acquisition polls);
// frmConfSpot, the one-time choice of the X-ray spot controller type; frmUSBFailure, the notice
// that the spectrometer electronics cannot be reached. Their windows show them (PanelWindows).
#pragma once

#include "capture/globals/GlobalModule.h"
#include "platform/ui/Event.h"

#include <array>
#include <cstdint>
#include <string>

namespace capture::panel {

// The two spot controller models' designations, shared with the configuration editor's list.
inline constexpr std::array<const char*, 5> SpotControllerCaptions{
    "Other - Use for nonmono",
    "SC-100 spot controller - Spot source",
    "SC-100 spot controller - Line or spot source",
    "SC-200 spot controller - Spot source",
    "SC-200 spot controller - Line or spot source",
};

class BigDisplay {
public:
    static constexpr const char* Name = "BigDisplay";
    static constexpr const char* Caption = "Status Display";
    static constexpr const char* DesignText = "Text1";
    static constexpr int KeyEscape = 27;
    static constexpr int KeyF2 = 113;

    // Loads (with the design text) and shows the window; a loaded one only comes forward.
    void Show();
    bool Loaded() const { return m_mark.isLoaded(); }
    // Unloads it, clearing the main window's mnuBigDisp mark.
    void Unload();

    const std::string& stat1() const { return m_text; }
    void SetStat1(const std::string& text);

    // A key the window sees before its controls: Escape or F2 unloads it.
    void KeyPress(int keyAscii);

    ui::Event<> Changed;

private:
    FormLoadedMark m_mark{Name};
    std::string m_text = DesignText;
};

// The process's readout window.
BigDisplay& bigDisplay();
// Writes the text into the readout when it is loaded (the writers' test by name).
void ShowOnBigDisplay(const std::string& text);

class frmConfSpot {
public:
    static constexpr const char* Name = "frmConfSpot";
    static constexpr const char* Caption = "Configure Type of Spot Control";
    static constexpr const char* Label =
        "The spot size lables are established  by the selection of one of the options below.  "
        "Make the selection and then CLOSE the form.  Future changes can be made using the VEZO "
        "setup  form.";

    frmConfSpot();
    // An option button clicked: glb_SpotType becomes its index (0 to 4).
    void Option1_Click(int16_t index);
    // "Close": hides the window, which ends its modal display.
    void cmbClose_Click();
    bool Visible() const { return m_visible; }
    void Shown() { m_visible = true; }
    void Unload();

    ui::Event<> Changed;

private:
    FormLoadedMark m_mark{Name};
    bool m_visible = false;
};

class frmUSBFailure {
public:
    static constexpr const char* Name = "frmUSBFailure";
    static constexpr const char* Caption = "VEZO Control Failure - WARNING!";
    // The notice's texts, top to bottom; the runs of spaces lay them out in the labels.
    static const std::array<std::string, 9>& Texts();

    frmUSBFailure();
    // "OK" unloads the window.
    void Command1_Click() { Unload(); }
    bool Loaded() const { return m_mark.isLoaded(); }
    void Unload();

    ui::Event<> Changed;

private:
    FormLoadedMark m_mark{Name};
};

} // namespace capture::panel
