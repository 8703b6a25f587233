// The satellite set of one X-ray source as clients see it. The reduction engine creates and
// initialises these objects; a group a client creates itself stays empty and refuses every member.
// The satellite subtraction reads the set through satelliteSetOf.
#pragma once

#include "DataRed/ServerObject.h"
#include "DataRed/interfaces/MirlReduce.h"
#include "DataRed/numeric/SatelliteGroup.h"
#include "platform/com/ComPtr.h"

#include <memory>
#include <string_view>

namespace mirl {

// What a group object answers for IID_NULL: an IUnknown that counts no references (it is part of
// the group object) and names the group's satellite set.
class TSatelliteSetHandle final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override {
        if (ppv)
            *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    TSatelliteGroup* set = nullptr;
};

class TXRaySatelliteGroupImpl
    : public TServerObject<IXRaySatelliteGroup, COCLASS_XRaySatelliteGroup>,
      public com::DispatchImpl<IXRaySatelliteGroup> {
public:
    // Answers IID_NULL with the satellite set, adding no reference; nothing before initialisation.
    struct AnswersSatelliteSet {
        template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {
            if (riid != IID_NULL || !self->satelliteSet())
                return false;
            *ppv = static_cast<IUnknown*>(&self->m_handle);
            return true;
        }
    };
    using Interfaces = com::InterfaceList<IXRaySatelliteGroup, AnswersSatelliteSet>;

    // Takes over the set; throws Exception when the object is already initialised.
    void Initialize(std::unique_ptr<TSatelliteGroup> group);
    TSatelliteGroup* satelliteSet() const { return m_Group.get(); }

    HRESULT get_Count(LONG* pVal) override;
    HRESULT get_Item(VARIANT Index, IXraySatellite** pVal) override;
    HRESULT get_AdjustedItem(VARIANT Index, IXraySatellite** pVal) override;
    HRESULT get_Source(BSTR* pVal) override;
    HRESULT get_SourceEnergy(double* pVal) override;
    HRESULT get_filterMode(EnumSatelliteFilterMode* pVal) override;
    HRESULT put_filterMode(EnumSatelliteFilterMode newVal) override;
    HRESULT get_FilterCoefm(double* pVal) override;
    HRESULT put_FilterCoefm(double newVal) override;
    HRESULT get_FilterCoefb(double* pVal) override;
    HRESULT put_FilterCoefb(double newVal) override;
    HRESULT Serialize(BSTR* Value) override;
    HRESULT AddSatellite(BSTR Name, double Separation, double IntensityPct) override;
    HRESULT get__NewEnum(IUnknown** pVal) override;

private:
    // The set; throws Exception "Use of satellite group before it is initialized" when empty.
    TSatelliteGroup& group() const;
    // Item and AdjustedItem: a new satellite object by name or by 1-based position.
    HRESULT itemOf(const VARIANT& Index, IXraySatellite** pVal, bool adjusted) const;

    std::unique_ptr<TSatelliteGroup> m_Group; // empty until initialised
    TSatelliteSetHandle m_handle;             // names m_Group once initialised
};

// The satellite set behind a group object of this server (its answer to IID_NULL, no reference
// added); null for an empty group and for objects that do not answer IID_NULL.
TSatelliteGroup* satelliteSetOf(IUnknown* group);

// ---- Creators for the reduction engine's members ----
// Each returns a new initialised group object and throws Exception or com::Error when it cannot
// be made; the engine reports that at its member boundary.

// A group object initialised with `group`.
com::ComPtr<IXRaySatelliteGroup> createSatelliteGroupObject(std::unique_ptr<TSatelliteGroup> group);
// The group of the source's row in the built-in table; null for a value outside EnumXraySources.
com::ComPtr<IXRaySatelliteGroup> createBuiltinSatelliteGroup(EnumXraySources source);
// A group with the given source, energy, filter and no satellites.
com::ComPtr<IXRaySatelliteGroup> createSatelliteGroup(std::string_view source, double energy,
                                                      EnumSatelliteFilterMode filterMode,
                                                      double coefM, double coefB);
// A group parsed from its text form; throws the parser's Exception for a text that does not parse.
com::ComPtr<IXRaySatelliteGroup> createSatelliteGroupFromString(std::string_view text);

} // namespace mirl
