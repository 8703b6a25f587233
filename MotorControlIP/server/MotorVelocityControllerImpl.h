// MotorVelocityController: joystick velocity mode for the capture program, through an embedded
// motor joystick driver with one acceleration for all four axes.
#pragma once

#include "MotorControlIP/MotorJoystick.h"
#include "MotorControlIP/server/MotorServerObject.h"
#include "platform/com/Events.h"

#include <memory>

namespace vmc {

class TMotorVelocityControllerImpl
    : public TMotorServerObject<IMotorVelocityController, COCLASS_MotorVelocityController>,
      public com::ConnectionPointContainerImpl<TMotorVelocityControllerImpl,
                                               IMotorVelocityControllerEvents> {
public:
    using Interfaces =
        com::InterfaceList<IMotorVelocityController, ISupportErrorInfo, IConnectionPointContainer>;
    static constexpr std::size_t ConnectionSlots = 5;

    // Fails (with the driver's message as error information) when the controller is not reached.
    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT get_AxisStatus(LONG axis, IMotorAxisStatus** pVal) override;
    HRESULT get_ControllerEnabled(VARIANT_BOOL* pVal) override;
    HRESULT put_ControllerEnabled(VARIANT_BOOL v) override;
    HRESULT get_Velocity(LONG axis, double* pVal) override;
    HRESULT put_Velocity(LONG axis, double newVal) override;
    HRESULT get_Acceleration(double* pVal) override;
    HRESULT put_Acceleration(double newVal) override;

private:
    std::unique_ptr<TMotorJoystick> m_driver;
    double m_acceleration = 1000.0;
};

} // namespace vmc
