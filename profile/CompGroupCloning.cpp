#include "profile/CompGroupCloning.h"

#include "common/Exception.h"
#include "platform/com/Activation.h"
#include "profile/ServerCalls.h"

namespace profile {

namespace {

// Writes to a new copy whose result codes are not tested.
void ignoreWrite(HRESULT hr) {
    if (FAILED(hr))
        static_cast<void>(com::takeErrorInfo());
}

// Copies one property of a kind from a source to a destination of the same interface.
template <typename I, typename T>
void copyValue(I* from, I* to, HRESULT (I::*get)(T*), HRESULT (I::*put)(T)) {
    ignoreWrite((to->*put)(read(from, get)));
}

template <typename I>
void copyText(I* from, I* to, HRESULT (I::*get)(BSTR*), HRESULT (I::*put)(BSTR)) {
    ignoreWrite((to->*put)(com::Bstr(readText(from, get)).get()));
}

void checkSameCount(ICompositionGroup* a, ICompositionGroup* b, LONG& count) {
    count = countOf(peaksOf(a).get());
    if (count != countOf(peaksOf(b).get()))
        throw Exception("CopyPeakParams:: src and destination peak sets have different number of "
                        "peaks");
}

double currentValue(IPeak* peak, EnumPkParamTypes param) {
    switch (param) {
    case PkHt:
        return read(peak, &IPeak::get_Height);
    case PkBe:
        return read(peak, &IPeak::get_Be);
    case PkFwhm:
        return read(peak, &IPeak::get_Fwhm);
    case PkGaussPct:
        return read(peak, &IPeak::get_GaussPct);
    case PkAsymmPct:
        return read(peak, &IPeak::get_AsymmPct);
    default:
        return read(peak, &IPeak::get_Area);
    }
}

com::ComPtr<IPropertyList> propertiesOf(IPeak* peak) {
    return readObject(peak, &IPeak::get_Properties);
}

} // namespace

com::ComPtr<ICompositionGroup> CloneGroup(ICompositionGroup* source, IPeakToIPeak& map) {
    auto copy = com::createInstance<ICompositionGroup>(CLSID_CompositionGroup);
    ICompositionGroup* g = copy.get();
    copyValue(source, g, &ICompositionGroup::get_ID, &ICompositionGroup::put_ID);
    copyValue(source, g, &ICompositionGroup::get_Area, &ICompositionGroup::put_Area);
    copyValue(source, g, &ICompositionGroup::get_BackgroundDataType,
              &ICompositionGroup::put_BackgroundDataType);
    copyValue(source, g, &ICompositionGroup::get_BackgroundType,
              &ICompositionGroup::put_BackgroundType);
    copyValue(source, g, &ICompositionGroup::get_CompositeDataType,
              &ICompositionGroup::put_CompositeDataType);
    copyValue(source, g, &ICompositionGroup::get_HighBEIndex, &ICompositionGroup::put_HighBEIndex);
    copyValue(source, g, &ICompositionGroup::get_LowBEIndex, &ICompositionGroup::put_LowBEIndex);
    copyValue(source, g, &ICompositionGroup::get_MidBEIndex, &ICompositionGroup::put_MidBEIndex);
    copyValue(source, g, &ICompositionGroup::get_MultFlag, &ICompositionGroup::put_MultFlag);
    copyValue(source, g, &ICompositionGroup::get_Visible, &ICompositionGroup::put_Visible);
    copyValue(source, g, &ICompositionGroup::get_Maximum, &ICompositionGroup::put_Maximum);
    copyValue(source, g, &ICompositionGroup::get_MaxOffset, &ICompositionGroup::put_MaxOffset);
    copyValue(source, g, &ICompositionGroup::get_NumEndPtsAveraged,
              &ICompositionGroup::put_NumEndPtsAveraged);
    CopyProperties(readObject(source, &ICompositionGroup::get_Properties).get(),
                   readObject(g, &ICompositionGroup::get_Properties).get());
    const auto sourcePeaks = peaksOf(source);
    const auto copyPeaks = peaksOf(g);
    const LONG n = countOf(sourcePeaks.get());
    for (LONG i = 1; i <= n; ++i) {
        const auto peak = peakAt(sourcePeaks.get(), i);
        const auto peakCopy = ClonePeak(peak.get());
        ignoreWrite(copyPeaks->Add(peakCopy.get()));
        map.emplace(peak, peakCopy);
    }
    return copy;
}

com::ComPtr<IPeak> ClonePeak(IPeak* source) {
    auto copy = com::createInstance<IPeak>(CLSID_Peak);
    IPeak* p = copy.get();
    copyValue(source, p, &IPeak::get_Area, &IPeak::put_Area);
    copyValue(source, p, &IPeak::get_AsymmPct, &IPeak::put_AsymmPct);
    copyValue(source, p, &IPeak::get_Be, &IPeak::put_Be);
    copyText(source, p, &IPeak::get_ChemicalID, &IPeak::put_ChemicalID);
    copyText(source, p, &IPeak::get_DisplayName, &IPeak::put_DisplayName);
    copyValue(source, p, &IPeak::get_EnvDataType, &IPeak::put_EnvDataType);
    copyValue(source, p, &IPeak::get_Fwhm, &IPeak::put_Fwhm);
    copyValue(source, p, &IPeak::get_GaussPct, &IPeak::put_GaussPct);
    copyValue(source, p, &IPeak::get_Height, &IPeak::put_Height);
    copyValue(source, p, &IPeak::get_ID, &IPeak::put_ID);
    copyValue(source, p, &IPeak::get_IsFitted, &IPeak::put_IsFitted);
    copyValue(source, p, &IPeak::get_SensitivityFactor, &IPeak::put_SensitivityFactor);
    copyValue(source, p, &IPeak::get_SrcEnergy, &IPeak::put_SrcEnergy);
    copyValue(source, p, &IPeak::get_SensFactorExp, &IPeak::put_SensFactorExp);
    copyValue(source, p, &IPeak::get_IsIncluded, &IPeak::put_IsIncluded);
    CopyProperties(propertiesOf(source).get(), propertiesOf(p).get());
    return copy;
}

void CloneConstraints(const IPeakToIPeak& srcToClone, HeldParams held) {
    for (const auto& [source, copy] : srcToClone) {
        const auto own = constraintsOf(copy.get());
        for (LONG j = countOf(own.get()); j >= 1; --j)
            ignoreWrite(own->Remove(constraintAt(own.get(), j).get()));
        const auto sourceConstraints = constraintsOf(source.get());
        const LONG n = countOf(sourceConstraints.get());
        for (LONG j = 1; j <= n; ++j) {
            const auto k = constraintAt(sourceConstraints.get(), j);
            const auto made = com::createInstance<IPeakFitConstraint>(CLSID_PeakFitConstraint);
            IPeakFitConstraint* c = made.get();
            ignoreWrite(c->put_MasterPeak(nullptr));
            copyValue(k.get(), c, &IPeakFitConstraint::get_ConstValue,
                      &IPeakFitConstraint::put_ConstValue);
            copyValue(k.get(), c, &IPeakFitConstraint::get_ID, &IPeakFitConstraint::put_ID);
            copyValue(k.get(), c, &IPeakFitConstraint::get_IsFixed,
                      &IPeakFitConstraint::put_IsFixed);
            copyValue(k.get(), c, &IPeakFitConstraint::get_MasterPeakParam,
                      &IPeakFitConstraint::put_MasterPeakParam);
            copyValue(k.get(), c, &IPeakFitConstraint::get_PkParam,
                      &IPeakFitConstraint::put_PkParam);
            copyValue(k.get(), c, &IPeakFitConstraint::get_RelationType,
                      &IPeakFitConstraint::put_RelationType);
            const auto master = readObject(k.get(), &IPeakFitConstraint::get_MasterPeak);
            if (master) {
                const auto found = srcToClone.find(master);
                PROFILE_ASSERT(found != srcToClone.end(), "pMaster != srcToClone.end()");
                // A master outside the group is dropped: a copy is never tied to a peak outside it.
                if (found == srcToClone.end())
                    continue;
                ignoreWrite(c->put_MasterPeak(found->second.get()));
            }
            ignoreWrite(own->Add(c));
        }
    }
    for (const auto& [source, copy] : srcToClone)
        for (int p = PkHt; p <= PkAsymmPct; ++p)
            if (held.contains(static_cast<EnumPkParamTypes>(p)))
                FixPeakParam(copy.get(), static_cast<EnumPkParamTypes>(p));
}

void FixPeakParam(IPeak* peak, EnumPkParamTypes param) {
    const auto constraints = constraintsOf(peak);
    const LONG n = countOf(constraints.get());
    int found = 0;
    for (LONG j = 1; j <= n; ++j) {
        const auto c = constraintAt(constraints.get(), j);
        if (read(c.get(), &IPeakFitConstraint::get_PkParam) == param) {
            ignoreWrite(c->put_IsFixed(VARIANT_TRUE));
            ++found;
        }
    }
    PROFILE_ASSERT(found < 2, "nfound<2");
    if (found > 0)
        return;
    const auto made = com::createInstance<IPeakFitConstraint>(CLSID_PeakFitConstraint);
    ignoreWrite(made->put_IsFixed(VARIANT_TRUE));
    ignoreWrite(made->put_PkParam(param));
    ignoreWrite(made->put_MasterPeakParam(param));
    ignoreWrite(made->put_ConstValue(currentValue(peak, param)));
    ignoreWrite(made->put_RelationType(PkPrmDifference));
    ignoreWrite(constraints->Add(made.get()));
}

void CopyPeakParams(ICompositionGroup* source, ICompositionGroup* destination) {
    LONG n = 0;
    checkSameCount(source, destination, n);
    const auto a = peaksOf(source);
    const auto b = peaksOf(destination);
    for (LONG i = 1; i <= n; ++i) {
        const auto from = peakAt(a.get(), i);
        const auto to = peakAt(b.get(), i);
        copyValue(from.get(), to.get(), &IPeak::get_Area, &IPeak::put_Area);
        copyValue(from.get(), to.get(), &IPeak::get_AsymmPct, &IPeak::put_AsymmPct);
        copyValue(from.get(), to.get(), &IPeak::get_Be, &IPeak::put_Be);
        copyValue(from.get(), to.get(), &IPeak::get_Fwhm, &IPeak::put_Fwhm);
        copyValue(from.get(), to.get(), &IPeak::get_GaussPct, &IPeak::put_GaussPct);
        copyValue(from.get(), to.get(), &IPeak::get_Height, &IPeak::put_Height);
    }
}

void CopyGroupPeakInfo(ICompositionGroup* source, ICompositionGroup* destination) {
    LONG n = 0;
    checkSameCount(source, destination, n);
    const auto a = peaksOf(source);
    const auto b = peaksOf(destination);
    for (LONG i = 1; i <= n; ++i)
        CopyPeakInfo(peakAt(a.get(), i).get(), peakAt(b.get(), i).get());
}

void CopyPeakInfo(IPeak* source, IPeak* destination) {
    copyText(source, destination, &IPeak::get_DisplayName, &IPeak::put_DisplayName);
    copyText(source, destination, &IPeak::get_ChemicalID, &IPeak::put_ChemicalID);
    copyValue(source, destination, &IPeak::get_SensitivityFactor, &IPeak::put_SensitivityFactor);
    copyValue(source, destination, &IPeak::get_SrcEnergy, &IPeak::put_SrcEnergy);
    copyValue(source, destination, &IPeak::get_SensFactorExp, &IPeak::put_SensFactorExp);
    CopyProperties(propertiesOf(source).get(), propertiesOf(destination).get());
    const auto from = readObject(source, &IPeak::get_Parent);
    const auto to = readObject(destination, &IPeak::get_Parent);
    if (from && to)
        CopyProperties(readObject(from.get(), &ICompositionGroup::get_Properties).get(),
                       readObject(to.get(), &ICompositionGroup::get_Properties).get());
}

void CopyProperties(IPropertyList* source, IPropertyList* destination) {
    if (!source || !destination)
        return;
    const LONG n = countOf(source);
    for (LONG k = 1; k <= n; ++k) {
        com::Variant name;
        if (FAILED(source->get_Item(com::Variant(k), &name)) || name.vt != VT_BSTR) {
            static_cast<void>(com::takeErrorInfo());
            continue;
        }
        com::Variant value;
        if (FAILED(source->get_Item(name, &value))) {
            static_cast<void>(com::takeErrorInfo());
            continue;
        }
        if (FAILED(destination->Add(name.bstrVal, value))) {
            static_cast<void>(com::takeErrorInfo());
            ignoreWrite(destination->put_Item(name, value));
        }
    }
}

} // namespace profile
