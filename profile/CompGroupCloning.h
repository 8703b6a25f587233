// Copies of composition groups for the fit propagation: a group with copies of its peaks, the
// peaks' fit constraints tied to the copies of their masters, parameters held fixed for a stage of
// a refit, and the moving of fitted parameters and of peak identity (names, lines, cross-sections,
// property lists) between copies and fit results. Copies belong to no spectrum until the server's
// fit attaches a group. No state between calls.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"

#include <cstdint>
#include <map>

namespace profile {

// Source peak -> its copy, by object identity (the raw interface pointer).
struct ComparePtr {
    bool operator()(const com::ComPtr<IPeak>& a, const com::ComPtr<IPeak>& b) const {
        return a.get() < b.get();
    }
};
using IPeakToIPeak = std::map<com::ComPtr<IPeak>, com::ComPtr<IPeak>, ComparePtr>;

// A set of EnumPkParamTypes values, one bit each.
class HeldParams {
public:
    HeldParams() = default;
    HeldParams(std::initializer_list<EnumPkParamTypes> params) {
        for (const EnumPkParamTypes p : params)
            m_bits |= 1u << p;
    }
    bool contains(EnumPkParamTypes p) const { return (m_bits >> p) & 1u; }

private:
    uint32_t m_bits = 0;
};

// An unattached copy of the group with copies of its peaks (no constraints); (source -> copy) of
// every peak goes into the map.
com::ComPtr<ICompositionGroup> CloneGroup(ICompositionGroup* source, IPeakToIPeak& map);
// An unattached copy of the peak without constraints.
com::ComPtr<IPeak> ClonePeak(IPeak* source);
// Every copy gets copies of its source's constraints, a master tied to the master's copy; then
// every parameter of the set (PkArea never) is held fixed on every copy.
void CloneConstraints(const IPeakToIPeak& srcToClone, HeldParams held);
// Holds the parameter of the peak fixed: its constraint on that parameter marked fixed, or a new
// fixed constraint at the peak's current value.
void FixPeakParam(IPeak* peak, EnumPkParamTypes param);
// Area, AsymmPct, Be, Fwhm, GaussPct and Height peak by peak; "CopyPeakParams:: src and
// destination peak sets have different number of peaks" when the counts differ.
void CopyPeakParams(ICompositionGroup* source, ICompositionGroup* destination);
// CopyPeakInfo peak by peak, with the same count check.
void CopyGroupPeakInfo(ICompositionGroup* source, ICompositionGroup* destination);
// DisplayName, ChemicalID, SensitivityFactor, SrcEnergy, SensFactorExp, and the property lists of
// the peak and of its group.
void CopyPeakInfo(IPeak* source, IPeak* destination);
// Every named property of the source into the destination (an existing one of that name, in any
// letter case, takes the value).
void CopyProperties(IPropertyList* source, IPropertyList* destination);

} // namespace profile
