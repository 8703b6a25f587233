// The configuration editor frmRegistry ("Capture Settings") as its code sees it: the detector
// corrections and signature path, the X-ray source with its satellite filter and spot
// controller, and the spectrometer's supply and lens, on three tabs. Nothing is written until
// Update, which checks the fraction texts and the signature path first and then writes every
// setting; Cancel writes nothing. The window (forms/RegistryEditorForm.h) shows the controls.
#pragma once

#include "capture/globals/GlobalModule.h"
#include "capture/panel/PanelControls.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace capture::panel {

class frmRegistry {
public:
    static constexpr const char* Name = "frmRegistry";
    static constexpr const char* Caption = "Capture Settings";
    static constexpr const char* DriverKey =
        "System\\CurrentControlSet\\Services\\Ridezo\\Ridezo0\\Parameters";
    static constexpr const char* MonochromatorRefused =
        "Monochromator can only be selected for Aluminum source";
    static constexpr const char* NoSatellites =
        "There are no Satellite values established for this element";
    static constexpr const char* FoilRefused =
        "Foil filter not available.  Must have satellite constants.";
    static constexpr const char* RestartNeeded =
        "The Reference Energy or Spectrometer Supply Configuration was changed.  The Registry must "
        "be updated.  Please close and restart this Capture program.  The Capture program must be "
        "re-opened using the Windows Start Menu.";
    static constexpr std::array<const char*, 3> Tabs{"Detector", "X-Rays", "Spectrometer"};

    frmRegistry();

    // The load event; a failing step is skipped.
    void Form_Load();
    bool Loaded() const { return m_mark.isLoaded(); }

    // A tab clicked (0 Detector, 1 X-Rays, 2 Spectrometer): its frame shown, the others hidden.
    void TabStrip1_Click(int32_t tab);
    int32_t SelectedTab() const { return m_tab; }
    // The frame of a tab is visible.
    bool FrameVisible(int32_t tab) const { return m_frames.at(std::size_t(tab)); }

    void cmdUpdate_Click();
    void cmdCancel_Click();

    Control spathtxt{ControlKind::TextBox, "spathtxt"};
    // Check1(0) "Dither", Check1(1) "Signiture Correction ON", Check1(2) "Horizontal Linerization"
    std::array<Control, 3> Check1{
        Control{ControlKind::CheckBox, "Check1_0", "Dither"},
        Control{ControlKind::CheckBox, "Check1_1", "Signiture Correction ON"},
        Control{ControlKind::CheckBox, "Check1_2", "Horizontal Linerization"}};
    Control cmbSourceElem{ControlKind::ComboBox, "cmbSourceElem"};
    Control txtRefEng{ControlKind::TextBox, "txtRefEng"};
    Control cmbFilter{ControlKind::ComboBox, "cmbFilter"};
    Control txtFractNear{ControlKind::TextBox, "txtFractNear"};
    Control txtFractFar{ControlKind::TextBox, "txtFractFar"};
    Control lblSatName{ControlKind::Label, "lblSatName"};
    Control lblSatOffset{ControlKind::Label, "lblSatOffset"};
    Control lblSatAmp{ControlKind::Label, "lblSatAmp"};
    Control cmbSpotCont{ControlKind::ComboBox, "cmbSpotCont"};
    Control cmbSpecPw{ControlKind::ComboBox, "cmbSpecPw"};
    Control cmbLens{ControlKind::ComboBox, "cmbLens"};

    std::vector<Control*> Controls();

    ui::Event<> Changed;

private:
    void sourceChanged();
    void filterChanged();
    void resetSatellites();
    void showFractions(bool computed);
    bool listSatellites(const std::string& source, bool& namesEmpty, bool showAlways);
    bool checkedForUpdate(double& nearFraction, double& farFraction);
    void close();

    FormLoadedMark m_mark{Name};
    std::vector<ui::Subscription> m_wiring;
    std::array<bool, 3> m_frames{false, false, false};
    int32_t m_tab = -1;
    std::string m_refEnergyAtLoad;
    int16_t m_supplyTypeAtLoad = 0, m_supplyRangeAtLoad = 0;
    double m_nearFraction = 1, m_farFraction = 1;
    bool m_hasConstants = false;
};

} // namespace capture::panel
