// A fit constraint of a peak: holds one parameter of its peak fixed, or ties it to a parameter of
// a master peak by a difference or a fraction. It lives in the Constraints collection of its peak.
// The master is a weak reference: a peak that is destroyed calls ForgetMasterPeak, and every
// constraint that named it then reads an empty master.
#pragma once

#include "DataRed/OwnedObject.h"
#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Variant.h"

namespace mirl {

class TPeakFitConstraintImpl
    : public TOwnedObjectImpl<IPeakFitConstraint, COCLASS_PeakFitConstraint>,
      public com::DispatchImpl<IPeakFitConstraint>,
      public com::SupportErrorInfoImpl<IPeakFitConstraint> {
public:
    using Interfaces = com::InterfaceList<IPeakFitConstraint, ISupportErrorInfo>;
    static constexpr const char* className = "TPeakFitConstraintImpl";

    TPeakFitConstraintImpl();
    ~TPeakFitConstraintImpl();
    TPeakFitConstraintImpl(const TPeakFitConstraintImpl&) = delete;
    TPeakFitConstraintImpl& operator=(const TPeakFitConstraintImpl&) = delete;

    HRESULT get_ConstValue(double* pVal) override;
    HRESULT put_ConstValue(double newVal) override;
    HRESULT get_ID(LONG* pVal) override;
    HRESULT put_ID(LONG newVal) override;
    HRESULT get_IsFixed(VARIANT_BOOL* pVal) override;
    HRESULT put_IsFixed(VARIANT_BOOL newVal) override;
    HRESULT get_MasterPeak(IPeak** pVal) override;
    HRESULT put_MasterPeak(IPeak* newVal) override;
    HRESULT get_MasterPeakParam(EnumPkParamTypes* pVal) override;
    HRESULT put_MasterPeakParam(EnumPkParamTypes newVal) override;
    HRESULT get_Parent(IPeak** pVal) override;
    HRESULT get_PkParam(EnumPkParamTypes* pVal) override;
    HRESULT put_PkParam(EnumPkParamTypes newVal) override;
    HRESULT ReadRS(IUnknown* Value, LONG* RecID) override;
    HRESULT get_RelationType(EnumPkConstraintTypes* pVal) override;
    HRESULT put_RelationType(EnumPkConstraintTypes newVal) override;
    HRESULT get_Tag(VARIANT* pVal) override;
    HRESULT put_Tag(VARIANT newVal) override;
    HRESULT WriteRS(IUnknown* Value, LONG* RecID) override;

    // Called by the master registry when the master is destroyed.
    void masterDestroyed() {
        m_MasterPeak = nullptr;
        m_masterImpl = nullptr;
    }

private:
    void setMaster(IPeak* master);

    com::Variant m_Tag;
    double m_ConstValue = 0.0;
    LONG m_ID;
    bool m_IsFixed = false;
    IPeak* m_MasterPeak = nullptr;      // not counted
    TOwnedBase* m_masterImpl = nullptr; // the master's implementation while it is tracked
    EnumPkParamTypes m_MasterPeakParam = PkHt;
    EnumPkParamTypes m_PkParam = PkHt;
    EnumPkConstraintTypes m_RelationType = PkPrmDifference;
};

// Clears the master of every constraint that names the peak implemented by `master`; a peak calls
// it as it is destroyed.
void ForgetMasterPeak(const TOwnedBase* master);

} // namespace mirl
