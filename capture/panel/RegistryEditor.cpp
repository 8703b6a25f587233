#include "capture/panel/RegistryEditor.h"

#include "capture/globals/GlobalDeclares.h"
#include "capture/globals/RegistryAccess.h"
#include "capture/globals/RunState.h"
#include "capture/panel/NoticeWindows.h"
#include "capture/panel/PanelNumbers.h"
#include "capture/panel/PanelSpectrometer.h"
#include "capture/panel/SignatureFile.h"
#include "capture/panel/XrayConf.h"
#include "platform/com/CallFault.h"
#include "platform/ui/MessageBox.h"

#include <functional>

namespace capture::panel {

namespace {

constexpr int32_t FilterMonochromator = 0;
constexpr int32_t FilterNone = 1;
constexpr int32_t FilterFoil = 2;

// The number of a registry value as a 16-bit switch or position; none when it cannot be read.
std::optional<int16_t> storedSmall(const RegKey& key, const char* name) {
    try {
        const std::string text = key.Text(name);
        if (text.empty())
            return std::nullopt;
        return vb::CInt(com::Variant(key.Number(name)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string fractionText(double fraction) {
    return vb::CStr(roundDecimals(fraction, 2));
}

} // namespace

frmRegistry::frmRegistry() {
    for (const char* source : {"Ag", "Al", "Mg", "Mo", "Si", "Ti", "Zr", "HeI", "HeII", "ISS"})
        cmbSourceElem.AddItem(source);
    for (const char* filter : {"Monochromator", "None", "Foil"})
        cmbFilter.AddItem(filter);
    for (const char* spot : SpotControllerCaptions)
        cmbSpotCont.AddItem(spot);
    for (const char* supply : {"PS-1 supply (8701)", "PS-2 supply, 0 to 300 V",
                               "PS-2 supply, 0 to 1600 V", "PS-2 supply, 0 to 3200 V"})
        cmbSpecPw.AddItem(supply);
    for (const char* lens :
         {"Lens type A (standard)", "Lens type B (large area)", "Lens type C (small spot)"})
        cmbLens.AddItem(lens);
    txtRefEng.SetLocked(true);
    txtRefEng.SetBackColor(RGB(192, 255, 255));
    for (Control* fraction : {&txtFractNear, &txtFractFar})
        fraction->SetText("1.0");
    for (Control* control : Controls())
        control->keepDesign();
    m_wiring.push_back(cmbSourceElem.Click.subscribe([this] { sourceChanged(); }));
    m_wiring.push_back(cmbFilter.Click.subscribe([this] { filterChanged(); }));
}

std::vector<Control*> frmRegistry::Controls() {
    return {&spathtxt,     &Check1[0], &Check1[1],    &Check1[2],   &cmbSourceElem,
            &txtRefEng,    &cmbFilter, &txtFractNear, &txtFractFar, &lblSatName,
            &lblSatOffset, &lblSatAmp, &cmbSpotCont,  &cmbSpecPw,   &cmbLens};
}

// --- Load ----------------------------------------------------------------------------------

void frmRegistry::Form_Load() {
    for (Control* control : Controls())
        control->reset();
    m_mark.loaded();
    // 1. and 2. The detector tab.
    spathtxt.SetText(SignatureFile::DefaultPath().string());
    com::passOverFailure([&] {
        const RegKey configuration = OpenMachineKey(GlobalDeclares::ConfigurationKey);
        if (const std::string path = configuration.Text("Signaturefilepath"); !path.empty())
            spathtxt.SetText(path);
        const std::array<const char*, 3> switches{"Dither", "Sig", "HLin"};
        for (std::size_t i = 0; i < switches.size(); ++i)
            if (const auto on = storedSmall(configuration, switches[i]))
                Check1[i].SetValue(*on != 0 ? 1 : 0);
    });
    // 3. The X-ray table, made with its defaults when it has no source.
    std::string source;
    com::passOverFailure([&] {
        GlobalDeclares::EnsureRegKey(GlobalDeclares::ConfigurationKey, "XRays");
        source = OpenMachineKey(XrayConf::XRaysKey).Text("SourceType");
        if (source.empty()) {
            XrayConf::InitSourceTable();
            source = OpenMachineKey(XrayConf::XRaysKey).Text("SourceType");
        }
    });
    // 4. and 5. The X-Rays tab, and its source (exact case), which runs the source change.
    TabStrip1_Click(1);
    cmbSourceElem.SelectText(source);
    // 6. to 8.
    std::optional<int16_t> spotType;
    com::passOverFailure(
        [&] { spotType = storedSmall(OpenMachineKey(XrayConf::XRaysKey), "SpotType"); });
    if (spotType)
        glb_SpotType() = *spotType;
    m_refEnergyAtLoad = txtRefEng.Text();
    if (spotType && *spotType >= 0 && *spotType < cmbSpotCont.ListCount())
        cmbSpotCont.SetListIndex(*spotType);
    // 9. and 10. The driver's key.
    int16_t lens = 0;
    m_supplyTypeAtLoad = m_supplyRangeAtLoad = 0;
    com::passOverFailure([&] {
        const RegKey driver = OpenMachineKey(DriverKey);
        lens = storedSmall(driver, "LensType").value_or(0);
        m_supplyRangeAtLoad = storedSmall(driver, "SupplyRange").value_or(0);
        m_supplyTypeAtLoad = storedSmall(driver, "SupplyType").value_or(0);
    });
    if (lens >= 0 && lens < cmbLens.ListCount())
        cmbLens.SetListIndex(lens);
    cmbSpecPw.SetListIndex(XrayConf::SupplyIndex(m_supplyTypeAtLoad, m_supplyRangeAtLoad));
    Changed.fire();
}

void frmRegistry::TabStrip1_Click(int32_t tab) {
    m_frames = {false, false, false};
    if (tab >= 0 && tab < int32_t(Tabs.size()))
        m_frames[std::size_t(tab)] = true;
    m_tab = tab;
    Changed.fire();
}

// --- the source and its filter --------------------------------------------------------------

void frmRegistry::resetSatellites() {
    for (Control* fraction : {&txtFractNear, &txtFractFar})
        fraction->SetBackColor(vbGrayText);
    for (Control* list : {&lblSatName, &lblSatOffset, &lblSatAmp}) {
        list->SetCaption("");
        list->SetBackColor(vbButtonFace);
    }
}

void frmRegistry::showFractions(bool computed) {
    txtFractNear.SetText(computed ? fractionText(m_nearFraction) : "1.0");
    txtFractFar.SetText(computed ? fractionText(m_farFraction) : "1.0");
}

bool frmRegistry::listSatellites(const std::string& source, bool& namesEmpty, bool showAlways) {
    std::string names, offsets, amplitudes;
    bool listed = false;
    try {
        listed = XrayConf::ListSatellites(source, names, offsets, amplitudes);
    } catch (const std::exception& e) {
        MsgBox("The satellites of " + source + " cannot be read: " + e.what());
    }
    namesEmpty = names.empty();
    if (!listed && !showAlways)
        return false;
    lblSatName.SetCaption(names);
    lblSatOffset.SetCaption(offsets);
    lblSatAmp.SetCaption(amplitudes);
    return listed;
}

void frmRegistry::sourceChanged() {
    std::string source = cmbSourceElem.Text();
    double energy = 0;
    int16_t filter = 1;
    const auto lookUp = [&] {
        try {
            return XrayConf::GetSourceFilter(source, energy, filter, m_nearFraction, m_farFraction);
        } catch (const std::exception& e) {
            MsgBox("The satellite text of " + source + " cannot be read: " + e.what());
            return false;
        }
    };
    m_hasConstants = lookUp();
    if (!m_hasConstants) {
        // The source handed back (the stored one for a source without text) and a second look.
        cmbSourceElem.SelectText(source);
        m_hasConstants = lookUp();
    }
    txtRefEng.SetText(vb::CStr(energy));
    resetSatellites();
    showFractions(m_hasConstants);
    if (filter >= 0 && filter < cmbFilter.ListCount())
        cmbFilter.SetListIndex(filter);
    if (cmbFilter.ListIndex() == FilterFoil)
        for (Control* fraction : {&txtFractNear, &txtFractFar})
            fraction->SetBackColor(vbWindowBackground);
    bool namesEmpty = true;
    if (cmbFilter.ListIndex() != FilterMonochromator)
        listSatellites(cmbSourceElem.Text(), namesEmpty, false);
    Changed.fire();
}

void frmRegistry::filterChanged() {
    const std::string source = cmbSourceElem.Text();
    resetSatellites();
    const int32_t filter = cmbFilter.ListIndex();
    if (filter == FilterMonochromator) {
        if (source != "Al") {
            MsgBox(MonochromatorRefused);
            cmbFilter.SetListIndex(FilterNone);
        }
        Changed.fire();
        return;
    }
    bool namesEmpty = true;
    const bool listed = listSatellites(source, namesEmpty, true);
    if (namesEmpty) {
        cmbFilter.SetListIndex(FilterNone);
        MsgBox(NoSatellites);
        Changed.fire();
        return;
    }
    if (filter == FilterFoil) {
        if (!m_hasConstants) {
            MsgBox(FoilRefused);
            cmbFilter.SetListIndex(FilterNone);
        } else {
            for (Control* fraction : {&txtFractNear, &txtFractFar})
                fraction->SetBackColor(vbWindowBackground);
            showFractions(listed);
        }
    }
    Changed.fire();
}

// --- Update and Cancel -----------------------------------------------------------------------

bool frmRegistry::checkedForUpdate(double& nearFraction, double& farFraction) {
    for (const auto& [box, what] :
         {std::pair{&txtFractNear, "near"}, std::pair{&txtFractFar, "far"}}) {
        if (!isNumber(box->Text())) {
            MsgBox(std::string("The ") + what + " filter transmission \"" + box->Text() +
                   "\" is not a number.  Nothing was updated.");
            return false;
        }
    }
    nearFraction = numberOf(txtFractNear.Text());
    farFraction = numberOf(txtFractFar.Text());
    if (const std::string why = SignatureFile::PathRefusal(spathtxt.Text()); !why.empty()) {
        MsgBox("The signature file path \"" + spathtxt.Text() + "\" cannot be used: " + why +
               ".  Nothing was updated.");
        return false;
    }
    return true;
}

void frmRegistry::cmdUpdate_Click() {
    double nearFraction = 1, farFraction = 1;
    if (!checkedForUpdate(nearFraction, farFraction))
        return;
    const std::string source = cmbSourceElem.Text();
    const int16_t filter = int16_t(cmbFilter.ListIndex());
    // Every value worked out before the first write, so that a refusal writes nothing.
    std::string satellites;
    const bool hasText = [&] {
        try {
            return !OpenMachineKey(XrayConf::XRaysKey).Text(source).empty();
        } catch (const std::exception&) {
            return false;
        }
    }();
    if (hasText) {
        try {
            satellites = XrayConf::SetSourceFilter(source, filter, nearFraction, farFraction);
        } catch (const std::exception& e) {
            MsgBox("The satellite text of " + source + " cannot be made: " + e.what() +
                   "  Nothing was updated.");
            return;
        }
    }
    int16_t supplyType = m_supplyTypeAtLoad, supplyRange = m_supplyRangeAtLoad;
    XrayConf::SupplyFromIndex(int16_t(cmbSpecPw.ListIndex()), supplyType, supplyRange);
    // Every value written, or none: a write that fails puts back what the earlier ones replaced.
    RegistryChange change;
    try {
        const std::string configuration = GlobalDeclares::ConfigurationKey;
        change.Write(configuration, "Signaturefilepath", com::Variant(spathtxt.Text()));
        change.Write(configuration, "Dither", com::Variant(LONG(Check1[0].Value() == 1)));
        change.Write(configuration, "HLin", com::Variant(LONG(Check1[2].Value() == 1)));
        change.Write(configuration, "Sig", com::Variant(LONG(Check1[1].Value() == 1)));
        change.Write(configuration, "ReferenceEnergy", com::Variant(txtRefEng.Text()));
        change.EnsureKey(configuration, "Xrays");
        const std::string xrays = "SOFTWARE\\Norvane\\Veltro\\Configuration\\Xrays";
        change.Write(xrays, "SourceType", com::Variant(source));
        if (cmbSpotCont.ListIndex() >= 0) // without a choice the stored type stays
            change.Write(xrays, "SpotType", com::Variant(LONG(cmbSpotCont.ListIndex())));
        if (hasText)
            change.Write(xrays, source, com::Variant(satellites));
        change.Write(xrays, "XRays", com::Variant(LONG(XrayConf::XraySourceCode(source, filter))));
        change.EnsureKey("System\\CurrentControlSet\\Services\\Ridezo\\Ridezo0", "Parameters");
        change.Write(DriverKey, "SupplyType", com::Variant(LONG(supplyType)));
        change.Write(DriverKey, "SupplyRange", com::Variant(LONG(supplyRange)));
        if (cmbLens.ListIndex() >= 0)
            change.Write(DriverKey, "LensType", com::Variant(LONG(cmbLens.ListIndex())));
    } catch (const std::exception& e) {
        change.Undo();
        MsgBox(std::string("The capture settings could not be written: ") + e.what() +
               "  Nothing was updated.");
        return;
    }
    if (txtRefEng.Text() != m_refEnergyAtLoad || supplyType != m_supplyTypeAtLoad ||
        supplyRange != m_supplyRangeAtLoad)
        MsgBox(RestartNeeded);
    close();
}

void frmRegistry::cmdCancel_Click() {
    close();
}

void frmRegistry::close() {
    m_mark.unloaded();
    Changed.fire();
}

} // namespace capture::panel
