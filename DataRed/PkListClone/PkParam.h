// One parameter of an engine peak: a stored value that may be fixed, or slaved to a master
// parameter by a difference or a fraction, and kept within its range by the subclasses. While a
// fit runs its constraints are switched on: slaves follow their masters and fixed or slave values
// cannot be written. Used by the engine peaks, the fit manager and the fitting window.
#pragma once

#include "DataRed/PkListClone/ParamTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace PKFIT {

class Peak;

class PkParam {
public:
    PkParam(Peak* ownerPeak, TPkParamType paramType, double value = 0.0, double step = 0.0);
    PkParam(const PkParam&) = delete;
    PkParam& operator=(const PkParam&) = delete;

    // Stores v. With the constraints on, a fixed or slave parameter raises EConstraintError
    // "Attempt to write to Slave or Fixed peak parameter".
    virtual void SetValue(double v);
    // The effective value: the master's value plus or times the constant for an active slave
    // (relation 1 or 2), else the stored value.
    virtual double GetValue() const;
    // The stored value, writable. With the constraints on, a fixed or slave parameter raises
    // EConstraintError "Subscript operator used on read only PkParam".
    virtual double& ValueRef();
    // Releases the master, then the slaves; each released slave keeps its effective value.
    virtual ~PkParam();

    // Makes this a slave of master: clears Fixed, stores relation and constant, and lists this in
    // the master's SlaveList (once). A previous master is released first. The caller keeps the
    // chain free of cycles (Peak::ConstrainParam refuses them).
    void SetMaster(PkParam* master, TPkRelation relation, double constant);
    // Stores the effective value, leaves the master's SlaveList and clears Master; false when
    // there was no master.
    bool ReleaseMaster();
    // Releases the master of every slave in turn until SlaveList is empty.
    void ReleaseSlaves();
    // Neither fixed nor a slave: a fit variable.
    bool IsFree() const { return !m_fixed && m_master == nullptr; }
    bool HasSlaves() const { return !m_slaveList.empty(); }
    // Switching off a parameter that was on first stores its effective value.
    void SetConstraintsActive(bool active);
    // StoredValue = GetValue().
    void Materialise();
    // 1 fixed, 2 slave, 0 free.
    int ConstraintState() const;
    // "Fixed"; "=" master peak name "!" master type name ("+" or "*") constant for a slave;
    // "Free" otherwise; empty when the text cannot be built.
    std::string Describe() const;

    // Sets or clears Fixed; refuses (false) to fix a slave.
    bool SetFixed(bool fixed);

    double StoredValue() const { return m_storedValue; }
    double Step() const { return m_step; }
    void SetStep(double step) { m_step = step; }
    Peak* OwnerPeak() const { return m_ownerPeak; }
    TPkParamType ParamType() const { return m_paramType; }
    PkParam* Master() const { return m_master; }
    std::span<PkParam* const> SlaveList() const { return m_slaveList; }
    bool Fixed() const { return m_fixed; }
    bool ConstraintsActive() const { return m_constraintsActive; }
    TPkRelation Relation() const { return m_relation; }
    double Constant() const { return m_constant; }

protected:
    // The write checks of SetValue and ValueRef.
    bool ReadOnly() const { return m_constraintsActive && (m_fixed || m_master != nullptr); }
    double& StoredRef() { return m_storedValue; }

private:
    void RemoveSlave(PkParam* slave);

    double m_storedValue = 0.0;
    double m_step = 0.0;
    Peak* m_ownerPeak = nullptr;
    TPkParamType m_paramType = ptInvalid;
    PkParam* m_master = nullptr;
    std::vector<PkParam*> m_slaveList;
    bool m_fixed = false;
    bool m_constraintsActive = false;
    TPkRelation m_relation = RelationNone;
    double m_constant = 0.0;
};

// Lowest value of a PkMinParam<0>: 2^-23.
inline constexpr double PkMinParamFloor = 1.0 / 8388608.0;

// A parameter kept above Min: a value not above Min becomes Min + 2^-23.
template <int Min> class PkMinParam : public PkParam {
public:
    using PkParam::PkParam;
    // Releases while the range still applies to the values the released slaves keep.
    ~PkMinParam() override {
        ReleaseMaster();
        ReleaseSlaves();
    }

    static double Clamp(double v) { return v <= Min ? Min + PkMinParamFloor : v; }

    void SetValue(double v) override { PkParam::SetValue(Clamp(v)); }
    double GetValue() const override { return Clamp(PkParam::GetValue()); }
    double& ValueRef() override {
        double& r = PkParam::ValueRef();
        r = Clamp(r);
        return r;
    }
};

// A parameter kept within Lo..Hi.
template <int Lo, int Hi> class PkMinMaxParam : public PkParam {
public:
    using PkParam::PkParam;
    ~PkMinMaxParam() override {
        ReleaseMaster();
        ReleaseSlaves();
    }

    static double Clamp(double v) {
        if (v > Hi)
            return Hi;
        if (v < Lo)
            return Lo;
        return v;
    }

    void SetValue(double v) override { PkParam::SetValue(Clamp(v)); }
    double GetValue() const override { return Clamp(PkParam::GetValue()); }
    double& ValueRef() override {
        double& r = PkParam::ValueRef();
        r = Clamp(r);
        return r;
    }
};

} // namespace PKFIT
