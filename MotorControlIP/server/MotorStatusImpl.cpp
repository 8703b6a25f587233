#include "MotorControlIP/server/MotorStatusImpl.h"

namespace vmc {

HRESULT TMotorAxisStatusImpl::get_CommandedPosition(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_record.CommandedPosition(m_axis);
    return S_OK;
}

HRESULT TMotorAxisStatusImpl::get_EncodedPosition(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_record.EncodedPosition(m_axis);
    return S_OK;
}

HRESULT TMotorAxisStatusImpl::get_Velocity(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = LONG(m_record.Velocity(m_axis));
    return S_OK;
}

HRESULT TMotorAxisStatusImpl::bit(unsigned b, VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = (m_record.AxisStatus(m_axis) >> b) & 1u ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT TMotorLimitStatusImpl::bit(LONG axis, unsigned which, VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    if (axis < 0 || axis > 7)
        return E_INVALIDARG;
    *pVal = (m_record.LimitStatus() >> (3 * unsigned(axis) + which)) & 1u ? VARIANT_TRUE
                                                                          : VARIANT_FALSE;
    return S_OK;
}

} // namespace vmc
