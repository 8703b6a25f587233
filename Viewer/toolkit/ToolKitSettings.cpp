#include "Viewer/toolkit/ToolKit.h"

// clang-format off
#include "platform/com/Error.h"
// clang-format on
#include "Viewer/ViewLateBound.h"
#include "Viewer/graph/OmniraGlobals.h"
#include "Viewer/toolkit/pdSpecSettings.h"
#include "platform/vb/Error.h"
#include "serialize/serializer/EarlyBound.h"
#include "serialize/store/PropertyAccess.h"

#include <vector>

namespace viewer {

namespace {

// The document's datasets in collection order.
std::vector<com::ComPtr<ISpectrumDataset>> datasetsOf(IEDoc* doc) {
    if (!doc)
        throw vb::Error(vb::errObjectNotSet);
    std::vector<com::ComPtr<ISpectrumDataset>> datasets;
    for (const auto& item : viewctl::itemsOf(doc, "Datasets")) {
        datasets.push_back(item.query<ISpectrumDataset>());
        if (!datasets.back())
            throw vb::Error(vb::errTypeMismatch);
    }
    return datasets;
}

using serialize::earlybound::propertiesOf;

bool saveSettings(ISpectrumDataset* dataset) {
    const SpecSettingsPtr settings = NewSpecSettings();
    settings->bindToSpectrum(dataset);
    return OmniraGlobals::SetProperty(propertiesOf(dataset).get(),
                                      com::Variant(pdSpecSettings::PropertyKey),
                                      com::Variant(static_cast<IDispatch*>(settings.get())));
}

// False when the dataset holds no saved settings.
bool restoreSettings(ISpectrumDataset* dataset) {
    const com::ComPtr<IPropertyList> list = propertiesOf(dataset);
    const com::Variant key(pdSpecSettings::PropertyKey);
    com::Variant saved;
    if (!PropertyAccess::TryGetProperty(list.get(), key, saved))
        return false;
    com::ComPtr<_pdSpecSettings> settings;
    if (saved.vt != VT_DISPATCH || !saved.pdispVal ||
        FAILED(saved.pdispVal->QueryInterface(_pdSpecSettings::uuid, settings.putVoid())) ||
        !settings)
        throw vb::Error(vb::errTypeMismatch);
    IDispatch* argument = dataset;
    com::check(settings->RestoreToSpectrum(&argument));
    com::check(list->Remove(key));
    return true;
}

} // namespace

bool ToolKit::saveRestoreSettings(IEDoc* doc, bool save) {
    bool result = true;
    for (const auto& dataset : datasetsOf(doc))
        result = (save ? saveSettings(dataset.get()) : restoreSettings(dataset.get())) && result;
    return result;
}

} // namespace viewer
