#include "DataRed/XRaySatelliteGroupImpl.h"

#include "DataRed/MemberHelpers.h"
#include "DataRed/XRaySatelliteImpl.h"
#include "DataRed/numeric/BuiltinSatellites.h"
#include "common/Exception.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

#include <string>

namespace mirl {

void TXRaySatelliteGroupImpl::Initialize(std::unique_ptr<TSatelliteGroup> group) {
    if (m_Group)
        throw Exception("TXRaySatelliteGroupImpl: attempt to initialize an already initialized "
                        "object");
    if (!group)
        throw Exception("TXRaySatelliteGroupImpl: no satellite group to initialize from");
    m_Group = std::move(group);
    m_handle.set = m_Group.get();
}

TSatelliteGroup& TXRaySatelliteGroupImpl::group() const {
    if (!m_Group)
        throw Exception("Use of satellite group before it is initialized");
    return *m_Group;
}

HRESULT TXRaySatelliteGroupImpl::itemOf(const VARIANT& Index, IXraySatellite** pVal,
                                        bool adjusted) const {
    const TSatelliteGroup& set = group();
    const VARIANT& index = com::disp::deref(Index);
    const TSatellite* satellite = nullptr;
    if (index.vt == VT_BSTR) {
        satellite = &set.FindSatellite(com::toUtf8(index.bstrVal));
    } else {
        com::Variant position;
        if (const HRESULT hr = VariantChangeType(&position, &index, 0, VT_I4); FAILED(hr))
            return hr;
        if (position.lVal > set.Count() || set.Count() == 0)
            return E_INVALIDARG;
        satellite = &set.Item(position.lVal <= 1 ? 0 : int(position.lVal) - 1);
    }
    *pVal = createXRaySatellite(adjusted ? set.AdjustedSatellite(*satellite) : *satellite).detach();
    return S_OK;
}

HRESULT TXRaySatelliteGroupImpl::get_Count(LONG* pVal) {
    return guarded([&] { return getValue(pVal, LONG(group().Count())); });
}

HRESULT TXRaySatelliteGroupImpl::get_Item(VARIANT Index, IXraySatellite** pVal) {
    return guarded([&] {
        group();
        if (!pVal || *pVal)
            return E_INVALIDARG;
        return itemOf(Index, pVal, false);
    });
}

HRESULT TXRaySatelliteGroupImpl::get_AdjustedItem(VARIANT Index, IXraySatellite** pVal) {
    return guarded([&] {
        group();
        if (!pVal)
            return E_POINTER;
        if (*pVal)
            return E_INVALIDARG;
        return itemOf(Index, pVal, true);
    });
}

HRESULT TXRaySatelliteGroupImpl::get_Source(BSTR* pVal) {
    return guarded([&] { return getText(pVal, com::Bstr(group().source())); });
}

HRESULT TXRaySatelliteGroupImpl::get_SourceEnergy(double* pVal) {
    return guarded([&] { return getValue(pVal, group().sourceEnergy()); });
}

HRESULT TXRaySatelliteGroupImpl::get_filterMode(EnumSatelliteFilterMode* pVal) {
    return guarded([&] { return getValue(pVal, group().filterMode()); });
}

HRESULT TXRaySatelliteGroupImpl::put_filterMode(EnumSatelliteFilterMode newVal) {
    return guarded([&] {
        group().setFilterMode(newVal);
        return S_OK;
    });
}

HRESULT TXRaySatelliteGroupImpl::get_FilterCoefm(double* pVal) {
    return guarded([&] { return getValue(pVal, group().coefM()); });
}

HRESULT TXRaySatelliteGroupImpl::put_FilterCoefm(double newVal) {
    return guarded([&] {
        group().setCoefM(newVal);
        return S_OK;
    });
}

HRESULT TXRaySatelliteGroupImpl::get_FilterCoefb(double* pVal) {
    return guarded([&] { return getValue(pVal, group().coefB()); });
}

HRESULT TXRaySatelliteGroupImpl::put_FilterCoefb(double newVal) {
    return guarded([&] {
        group().setCoefB(newVal);
        return S_OK;
    });
}

HRESULT TXRaySatelliteGroupImpl::Serialize(BSTR* Value) {
    return guarded([&] { return getText(Value, com::Bstr(group().SerializeGroup())); });
}

HRESULT TXRaySatelliteGroupImpl::AddSatellite(BSTR Name, double Separation, double IntensityPct) {
    return guarded([&] {
        group().AddSatellite(com::toUtf8(Name), Separation, IntensityPct);
        return S_OK;
    });
}

HRESULT TXRaySatelliteGroupImpl::get__NewEnum(IUnknown** pVal) {
    if (pVal)
        *pVal = nullptr;
    return guarded([&] {
        group();
        return E_NOTIMPL;
    });
}

TSatelliteGroup* satelliteSetOf(IUnknown* group) {
    void* set = nullptr;
    if (!group || FAILED(group->QueryInterface(IID_NULL, &set)) || !set)
        return nullptr;
    return static_cast<TSatelliteSetHandle*>(static_cast<IUnknown*>(set))->set;
}

com::ComPtr<IXRaySatelliteGroup>
createSatelliteGroupObject(std::unique_ptr<TSatelliteGroup> group) {
    auto object = com::ComObject<TXRaySatelliteGroupImpl>::create();
    object->Initialize(std::move(group));
    return com::ComPtr<IXRaySatelliteGroup>(object.get());
}

com::ComPtr<IXRaySatelliteGroup> createBuiltinSatelliteGroup(EnumXraySources source) {
    auto group = BuiltinSatelliteGroup(BuiltinSatelliteIndex(source));
    if (!group)
        return nullptr;
    return createSatelliteGroupObject(std::move(group));
}

com::ComPtr<IXRaySatelliteGroup> createSatelliteGroup(std::string_view source, double energy,
                                                      EnumSatelliteFilterMode filterMode,
                                                      double coefM, double coefB) {
    return createSatelliteGroupObject(
        std::make_unique<TSatelliteGroup>(std::string(source), energy, filterMode, coefM, coefB));
}

com::ComPtr<IXRaySatelliteGroup> createSatelliteGroupFromString(std::string_view text) {
    auto group = std::make_unique<TSatelliteGroup>();
    group->ParseGroup(text);
    return createSatelliteGroupObject(std::move(group));
}

} // namespace mirl
