#include "Viewer/toolkit/pdSpecSettings.h"

// clang-format off
#include "platform/com/Error.h"
// clang-format on
#include "Viewer/graph/OmniraGlobals.h"
#include "platform/vb/Error.h"
#include "serialize/serializer/EarlyBound.h"
#include "serialize/store/PropertyAccess.h"

namespace viewer {

namespace {

constexpr const char* ColorKey = "Color";

using serialize::earlybound::propertiesOf;

// The argument as a dataset: null for none, "Type mismatch" (13) for any other object.
com::ComPtr<ISpectrumDataset> datasetArgument(IDispatch** sp) {
    com::ComPtr<ISpectrumDataset> dataset;
    if (sp && *sp &&
        (FAILED((*sp)->QueryInterface(ISpectrumDataset::uuid, dataset.putVoid())) || !dataset))
        throw vb::Error(vb::errTypeMismatch);
    return dataset;
}

} // namespace

void pdSpecSettings::bindToSpectrum(ISpectrumDataset* sp) {
    if (!sp)
        return;
    m_Color = PropertyAccess::GetPropertyOr(propertiesOf(sp).get(), com::Variant(ColorKey),
                                            com::Variant(LONG(m_Color)))
                  .toLong();
    VARIANT_BOOL visible = VARIANT_FALSE;
    VARIANT_BOOL temporary = VARIANT_FALSE;
    com::check(sp->get_Visible(&visible));
    com::check(sp->get_IsTemp(&temporary));
    m_Visible = visible != VARIANT_FALSE;
    m_Persistent = temporary == VARIANT_FALSE;
    com::check(sp->get_XShift(&m_XShift));
    com::check(sp->get_YOffset(&m_YOffset));
    com::check(sp->get_YScale(&m_YScale));
}

void pdSpecSettings::restoreToSpectrum(ISpectrumDataset* sp) const {
    if (!sp)
        return;
    OmniraGlobals::SetProperty(propertiesOf(sp).get(), com::Variant(ColorKey),
                               com::Variant(LONG(m_Color)));
    com::check(sp->put_Visible(toVariantBool(m_Visible)));
    com::check(sp->put_IsTemp(toVariantBool(!m_Persistent)));
    com::check(sp->put_XShift(m_XShift));
    com::check(sp->put_YOffset(m_YOffset));
    com::check(sp->put_YScale(m_YScale));
}

HRESULT pdSpecSettings::BindToSpectrum(IDispatch** sp) {
    return guarded([&] {
        bindToSpectrum(datasetArgument(sp).get());
        return S_OK;
    });
}

HRESULT pdSpecSettings::RestoreToSpectrum(IDispatch** sp) {
    return guarded([&] {
        restoreToSpectrum(datasetArgument(sp).get());
        return S_OK;
    });
}

SpecSettingsPtr NewSpecSettings() {
    return com::ComObject<pdSpecSettings>::create();
}

} // namespace viewer
