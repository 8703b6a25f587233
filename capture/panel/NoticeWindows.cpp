/*
 * Holds the state behind three small windows without drawing anything: each model keeps its loaded
 * mark and fires Changed when its window has to follow. The readout is one object for the whole
 * process, loaded and unloaded repeatedly, while the other two count as loaded from their
 * construction.
 */
#include "capture/panel/NoticeWindows.h"

#include "capture/globals/MainWindowHost.h"
#include "capture/globals/RunState.h"

namespace capture::panel {

// Loading resets the text, so whatever an earlier showing left is gone. On a loaded window the
// text stays and Changed alone is fired.
void BigDisplay::Show() {
    if (!Loaded()) {
        m_text = DesignText;
        m_mark.loaded();
    }
    Changed.fire();
}

void BigDisplay::Unload() {
    if (!Loaded())
        return;
    // The mark is cleared before Changed is fired, so a listener that asks Loaded() already gets
    // false.
    m_mark.unloaded();
    mainWindow().SetToolChecked("mnuBigDisp", false);
    Changed.fire();
}

void BigDisplay::SetStat1(const std::string& text) {
    m_text = text;
    Changed.fire();
}

void BigDisplay::KeyPress(int keyAscii) {
    if (keyAscii == KeyEscape || keyAscii == KeyF2)
        Unload();
}

BigDisplay& bigDisplay() {
    static BigDisplay window;
    return window;
}

void ShowOnBigDisplay(const std::string& text) {
    // Asking by name first avoids creating the readout just to write into it.
    if (GlobalModule::IsFormLoaded(BigDisplay::Name))
        bigDisplay().SetStat1(text);
}

frmConfSpot::frmConfSpot() {
    m_mark.loaded();
}

void frmConfSpot::Option1_Click(int16_t index) {
    // Takes effect with the click and not on closing, so closing without a choice keeps the
    // earlier type.
    glb_SpotType() = index;
}

void frmConfSpot::cmbClose_Click() {
    // Only hides: the form still counts as loaded until Unload.
    m_visible = false;
    Changed.fire();
}

void frmConfSpot::Unload() {
    m_visible = false;
    m_mark.unloaded();
    Changed.fire();
}

const std::array<std::string, 9>& frmUSBFailure::Texts() {
    static const std::array<std::string, 9> texts{
        "  SYSTEM INTERFACE ERROR",
        "   The Spectrometer Controller reports it is unable to communicate      with the VEZO "
        "hardware.",
        "  For both the GPIO and USB interface check the cables.  Be sure     the Detector is "
        "turned on.  For the USB check the Windows              Device Manager.  "
        "\"NRV VEZO USB Adaptor\" should be listed            unter the Universal Serial Bus "
        "controllers.  A USB 2.0 Root Hub       must also be listed.",
        "   If your instrument uses a USB interface, take the following precautions:",
        "         1.Turn off the DCU-10 detector control unit or the PSU-20 lens supply unit.",
        "         2.Close Capture Application",
        "         3.Unplug the USB cable and count to 15 then plug the cable back in.",
        "         4.Open the Windows Device Manager",
        "         6.Check to see if the \"Spectrometer\" is under the USB heading.",
    };
    return texts;
}

frmUSBFailure::frmUSBFailure() {
    m_mark.loaded();
}

void frmUSBFailure::Unload() {
    // A second call ends here, so Changed is fired once for each unloading.
    if (!Loaded())
        return;
    m_mark.unloaded();
    Changed.fire();
}

} // namespace capture::panel
