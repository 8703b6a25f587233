#include "MotorControlIP/server/MotorVelocityControllerImpl.h"

#include "MotorControlIP/server/MotorStatusImpl.h"

#include <cmath>

namespace vmc {

HRESULT TMotorVelocityControllerImpl::FinalConstruct() {
    return guarded(IMotorVelocityController::uuid, [&] {
        m_driver = std::make_unique<TMotorJoystick>(false);
        m_driver->SetAcceleration(m_acceleration);
        return S_OK;
    });
}

void TMotorVelocityControllerImpl::FinalRelease() {
    m_driver.reset(); // stops the axes it set moving
}

HRESULT TMotorVelocityControllerImpl::get_AxisStatus(LONG axis, IMotorAxisStatus** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    if (axis < 0 || axis > 3)
        return E_INVALIDARG;
    return guarded(IMotorVelocityController::uuid, [&] {
        const auto status = com::ComObject<TMotorAxisStatusImpl>::create();
        status->Fill(m_driver->ReadFastStatus(true), int(axis));
        return status->QueryInterface(IMotorAxisStatus::uuid, reinterpret_cast<void**>(pVal));
    });
}

HRESULT TMotorVelocityControllerImpl::get_ControllerEnabled(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    return guarded(IMotorVelocityController::uuid, [&] {
        *pVal = m_driver->IsJoystickActive() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT TMotorVelocityControllerImpl::put_ControllerEnabled(VARIANT_BOOL v) {
    return guarded(IMotorVelocityController::uuid, [&] {
        m_driver->SetJoystickEnabled(v != 0);
        return S_OK;
    });
}

HRESULT TMotorVelocityControllerImpl::get_Velocity(LONG axis, double* pVal) {
    if (!pVal)
        return E_POINTER;
    if (axis < 0 || axis > 3)
        return E_INVALIDARG;
    return guarded(IMotorVelocityController::uuid, [&] {
        *pVal = m_driver->GetAxisVelocity(int(axis));
        return S_OK;
    });
}

HRESULT TMotorVelocityControllerImpl::put_Velocity(LONG axis, double newVal) {
    if (axis < 0 || axis > 3)
        return E_INVALIDARG;
    return guarded(IMotorVelocityController::uuid, [&] {
        if (std::fabs(newVal) < 0.00004)
            m_driver->StopMotor(int(axis));
        else
            m_driver->SetMotorVelocity(int(axis), newVal);
        return S_OK;
    });
}

HRESULT TMotorVelocityControllerImpl::get_Acceleration(double* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = m_acceleration;
    return S_OK;
}

HRESULT TMotorVelocityControllerImpl::put_Acceleration(double newVal) {
    m_acceleration = std::fabs(newVal);
    if (m_driver)
        m_driver->SetAcceleration(m_acceleration);
    return S_OK;
}

} // namespace vmc
