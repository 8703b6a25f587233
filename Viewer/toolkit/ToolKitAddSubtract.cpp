#include "Viewer/toolkit/ToolKit.h"

// clang-format off
#include "platform/com/Property.h"
#include "platform/com/Error.h"
// clang-format on
#include "platform/registry/RegistryComponent.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Error.h"

#include <algorithm>
#include <cctype>

namespace viewer {

namespace {

constexpr const char* ConfigurationKey = "SOFTWARE\\Norvane\\Veltro\\Configuration";
constexpr const char* ResampleValue = "Resample";

std::string upperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

LONG scansOf(ISpectrumDataset* dataset) {
    LONG scans = 0;
    com::check(dataset->get_NScans(&scans));
    return scans;
}

bool scanned(ISpectrumDataset* dataset) {
    VARIANT_BOOL flag = VARIANT_FALSE;
    com::check(dataset->get_IsScanned(&flag));
    return flag != VARIANT_FALSE;
}

// The markers leave the chart for the rest of the mode.
void retire(AlignMarker& marker) {
    marker.Visible = false;
    marker.spec = nullptr;
    marker.AlreadyInit = false;
}

// The registry's choice: "1" when the value is missing, which is then written.
std::string resampleChoice() {
    reg::RegistryObject registry;
    registry.OpenKey(HKEY_LOCAL_MACHINE, ConfigurationKey);
    std::string choice = registry.ReadValue(ResampleValue);
    if (choice.empty()) {
        choice = "1";
        registry.WriteValue(choice, ResampleValue);
    }
    return choice;
}

} // namespace

bool ToolKit::AddSubtractSpectra(const std::string& code) {
    if (!currentSpectrum()) {
        MessageBox("No current spectrum available.", "Message", MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // The pair is checked before the form is read: reading it changes nothing.
    if (!PrimarySpec || !SecondarySpec)
        return false;
    const Placement placement = readPlacement(code); // the pair's regions among it
    const LONG primaryScans = scansOf(PrimarySpec.get());
    const LONG secondaryScans = scansOf(SecondarySpec.get());

    for (const auto& marker : {PriMarker, SecMarker, YMarker})
        if (marker)
            retire(*marker);

    const bool adding = upperCase(code) == "AS";
    com::ComPtr<ISpectrumDataset> result;
    if (adding)
        com::check(PrimarySpec->Add(SecondarySpec.get(), result.put()));
    else
        com::check(PrimarySpec->Subtract(SecondarySpec.get(), result.put()));

    const std::string name = resultName(placement);
    if (adding)
        com::check(result->put_NScans(primaryScans + secondaryScans));
    return placeResult(result.get(), PrimarySpec.get(), placement, name);
}

com::ComPtr<ISpectrumDataset> ToolKit::ResampleSecondary(ISpectrumDataset* primary,
                                                         ISpectrumDataset* secondary) {
    return Trapped("ResampleSecondary", com::ComPtr<ISpectrumDataset>(), [&] {
        com::ComPtr<ISpectrumDataset> none;
        if (!primary || !secondary)
            return none;
        if (scanned(primary) != scanned(secondary)) {
            MessageBox("Both spectra must be scanned or unscanned", "", MB_OK);
            return none;
        }
        const std::string choice = resampleChoice();
        if (choice == "0")
            return com::ComPtr<ISpectrumDataset>(secondary);
        if (choice != "1")
            return none;

        com::ComPtr<ISpectrumDataset> resampled;
        com::check(secondary->ResampleSpectrum(com::read(primary, &ISpectrumDataset::get_LowBe),
                                               com::read(primary, &ISpectrumDataset::get_DBe),
                                               VARIANT_TRUE, resampled.put()));
        if (!SimiliarSpecs(primary, resampled.get())) {
            MessageBox("Primary and secondary spectra must be similiar", "Resampling error",
                       MB_OK | MB_ICONEXCLAMATION);
            return none;
        }
        purge(secondary);
        enterDocument(resampled.get());
        return resampled;
    });
}

bool ToolKit::SimiliarSpecs(ISpectrumDataset* a, ISpectrumDataset* b) {
    return Trapped("SimiliarSpecs", false, [&] {
        const auto same = [&](auto get) { return com::read(a, get) == com::read(b, get); };
        return scanned(a) == scanned(b) && same(&ISpectrumDataset::get_FGeV) &&
               same(&ISpectrumDataset::get_SpotSize) && same(&ISpectrumDataset::get_DwellMs) &&
               same(&ISpectrumDataset::get_Resolution);
    });
}

} // namespace viewer
