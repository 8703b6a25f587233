#include "DataRed/PeakFitConstraintImpl.h"

#include "DataRed/MemberHelpers.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace mirl {

namespace {

LONG s_constraintCounter = 1; // process-wide: the first constraint gets 1

// Which constraints name which master, by the master's implementation.
class MasterRegistry {
public:
    void link(const TOwnedBase* master, TPeakFitConstraintImpl* constraint) {
        const std::scoped_lock guard(m_mutex);
        m_links.push_back({master, constraint});
    }
    void unlink(TPeakFitConstraintImpl* constraint) {
        const std::scoped_lock guard(m_mutex);
        std::erase_if(m_links, [constraint](const Link& l) { return l.constraint == constraint; });
    }
    void forget(const TOwnedBase* master) {
        const std::scoped_lock guard(m_mutex);
        std::erase_if(m_links, [master](const Link& l) {
            if (l.master != master)
                return false;
            l.constraint->masterDestroyed();
            return true;
        });
    }

private:
    struct Link {
        const TOwnedBase* master;
        TPeakFitConstraintImpl* constraint;
    };
    std::mutex m_mutex;
    std::vector<Link> m_links;
};

MasterRegistry& masterRegistry() {
    static MasterRegistry registry;
    return registry;
}

} // namespace

void ForgetMasterPeak(const TOwnedBase* master) {
    if (master)
        masterRegistry().forget(master);
}

TPeakFitConstraintImpl::TPeakFitConstraintImpl() : m_ID(s_constraintCounter++) {}

TPeakFitConstraintImpl::~TPeakFitConstraintImpl() {
    masterRegistry().unlink(this);
    m_Tag.clear();
}

void TPeakFitConstraintImpl::setMaster(IPeak* master) {
    masterRegistry().unlink(this);
    m_MasterPeak = master;
    m_masterImpl = master ? implOf(master) : nullptr;
    if (m_masterImpl)
        masterRegistry().link(m_masterImpl, this);
}

HRESULT TPeakFitConstraintImpl::get_ConstValue(double* pVal) {
    return getValue(pVal, m_ConstValue);
}
HRESULT TPeakFitConstraintImpl::put_ConstValue(double newVal) {
    return putValue(m_ConstValue, newVal);
}
HRESULT TPeakFitConstraintImpl::get_ID(LONG* pVal) {
    return getValue(pVal, m_ID);
}
HRESULT TPeakFitConstraintImpl::put_ID(LONG newVal) {
    return putValue(m_ID, newVal);
}
HRESULT TPeakFitConstraintImpl::get_IsFixed(VARIANT_BOOL* pVal) {
    return getFlag(pVal, m_IsFixed);
}
HRESULT TPeakFitConstraintImpl::put_IsFixed(VARIANT_BOOL newVal) {
    return putFlag(m_IsFixed, newVal);
}

HRESULT TPeakFitConstraintImpl::get_MasterPeak(IPeak** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_MasterPeak;
    if (m_MasterPeak)
        m_MasterPeak->AddRef();
    return S_OK;
}
HRESULT TPeakFitConstraintImpl::put_MasterPeak(IPeak* newVal) {
    return guarded([&] {
        setMaster(newVal);
        return S_OK;
    });
}

HRESULT TPeakFitConstraintImpl::get_MasterPeakParam(EnumPkParamTypes* pVal) {
    return getValue(pVal, m_MasterPeakParam);
}
HRESULT TPeakFitConstraintImpl::put_MasterPeakParam(EnumPkParamTypes newVal) {
    return putValue(m_MasterPeakParam, newVal);
}

HRESULT TPeakFitConstraintImpl::get_Parent(IPeak** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    if (!m_Owner)
        return S_OK;
    m_Owner->QueryInterface(IID_IPeak, reinterpret_cast<void**>(pVal));
    return S_OK;
}

HRESULT TPeakFitConstraintImpl::get_PkParam(EnumPkParamTypes* pVal) {
    return getValue(pVal, m_PkParam);
}
HRESULT TPeakFitConstraintImpl::put_PkParam(EnumPkParamTypes newVal) {
    return putValue(m_PkParam, newVal);
}
HRESULT TPeakFitConstraintImpl::ReadRS(IUnknown*, LONG*) {
    return E_NOTIMPL;
}
HRESULT TPeakFitConstraintImpl::get_RelationType(EnumPkConstraintTypes* pVal) {
    return getValue(pVal, m_RelationType);
}
HRESULT TPeakFitConstraintImpl::put_RelationType(EnumPkConstraintTypes newVal) {
    return putValue(m_RelationType, newVal);
}
HRESULT TPeakFitConstraintImpl::get_Tag(VARIANT* pVal) {
    return getVariant(pVal, m_Tag);
}
HRESULT TPeakFitConstraintImpl::put_Tag(VARIANT newVal) {
    return guarded([&] {
        m_Tag.clear();
        return putVariant(m_Tag, newVal);
    });
}
HRESULT TPeakFitConstraintImpl::WriteRS(IUnknown*, LONG*) {
    return E_NOTIMPL;
}

} // namespace mirl
