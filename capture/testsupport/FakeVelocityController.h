// A velocity controller that only answers its interface, in place of the motor server's, which
// connects to the stage when it is made; its objects are counted by the test's own lock.
#pragma once

#include "MotorControlIP/interfaces/VeltroMotorControlLib.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Object.h"

namespace capturetest {

template <com::ModuleLock& Lock>
class FakeVelocityController : public com::ObjectRoot,
                               public com::DispatchImpl<IMotorVelocityController> {
public:
    using Interfaces = com::InterfaceList<IMotorVelocityController>;
    static com::ModuleLock& moduleLock() { return Lock; }

    HRESULT get_AxisStatus(LONG, IMotorAxisStatus** pVal) override {
        return *pVal = nullptr, E_NOTIMPL;
    }
    HRESULT get_ControllerEnabled(VARIANT_BOOL* pVal) override {
        return *pVal = VARIANT_FALSE, S_OK;
    }
    HRESULT put_ControllerEnabled(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_Velocity(LONG, double* pVal) override { return *pVal = 0, S_OK; }
    HRESULT put_Velocity(LONG, double) override { return S_OK; }
    HRESULT get_Acceleration(double* pVal) override { return *pVal = 0, S_OK; }
    HRESULT put_Acceleration(double) override { return S_OK; }
};

} // namespace capturetest
