// VeltroMotorControl: the capture program's handle on the stage. One dual interface
// (IVeltroMotorControl, IIPMotorController and IIPMotorController2, each extending the one before)
// whose members forward to the process's one motor engine, obtained on the first member call; the
// engine's hooks raise the events on both connection points (five sinks each), on the thread that
// made the engine while it processes its messages.
#pragma once

#include "MotorControlIP/IpMotorControl.h"
#include "MotorControlIP/server/MotorServerObject.h"
#include "platform/com/Events.h"

namespace vmc {

class TVeltroMotorControlImpl
    : public TMotorServerObject<IIPMotorController2, COCLASS_VeltroMotorControl>,
      public com::ConnectionPointContainerImpl<TVeltroMotorControlImpl, DIMotorControlXEvents,
                                               DI_IPMotorConrolEvents> {
public:
    using Interfaces =
        com::InterfaceList<IIPMotorController2, ISupportErrorInfo, IConnectionPointContainer>;
    static constexpr std::size_t ConnectionSlots = 5;

    TVeltroMotorControlImpl() = default;
    void FinalRelease();
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // IVeltroMotorControl
    HRESULT get_MotorXState(LONG* pVal) override { return state(0, pVal); }
    HRESULT get_MotorYState(LONG* pVal) override { return state(1, pVal); }
    HRESULT get_MotorZState(LONG* pVal) override { return state(2, pVal); }
    HRESULT get_MotorRState(LONG* pVal) override { return state(3, pVal); }
    HRESULT get_MotorXAvailable(VARIANT_BOOL* pVal) override { return available(0, pVal); }
    HRESULT put_MotorXAvailable(VARIANT_BOOL v) override { return setAvailable(0, v); }
    HRESULT get_MotorYAvailable(VARIANT_BOOL* pVal) override { return available(1, pVal); }
    HRESULT put_MotorYAvailable(VARIANT_BOOL v) override { return setAvailable(1, v); }
    HRESULT get_MotorZAvailable(VARIANT_BOOL* pVal) override { return available(2, pVal); }
    HRESULT put_MotorZAvailable(VARIANT_BOOL v) override { return setAvailable(2, v); }
    HRESULT get_MotorRAvailable(VARIANT_BOOL* pVal) override { return available(3, pVal); }
    HRESULT put_MotorRAvailable(VARIANT_BOOL v) override { return setAvailable(3, v); }
    HRESULT get_X(double* pVal) override { return position(0, pVal); }
    HRESULT get_Y(double* pVal) override { return position(1, pVal); }
    HRESULT get_Z(double* pVal) override { return position(2, pVal); }
    HRESULT get_R(double* pVal) override;
    HRESULT ReInitMotor(LONG MotorID) override;
    HRESULT RotateContinuous() override;
    HRESULT StopRotation() override;
    HRESULT HomeX() override { return home(0); }
    HRESULT HomeY() override { return home(1); }
    HRESULT HomeZ() override { return home(2); }
    HRESULT HomeR() override { return home(3); }
    HRESULT StopX() override { return stop(0); }
    HRESULT StopY() override { return stop(1); }
    HRESULT StopZ() override { return stop(2); }
    HRESULT StopR() override { return stop(3); }
    HRESULT StopAllMotors() override;
    HRESULT MoveX(double position, LONG* estimate) override { return move(0, position, estimate); }
    HRESULT MoveY(double position, LONG* estimate) override { return move(1, position, estimate); }
    HRESULT MoveZ(double position, LONG* estimate) override { return move(2, position, estimate); }
    HRESULT MoveR(double position, LONG direction, LONG* estimate) override;
    HRESULT put_MotorXSlew(double v) override { return setSlew(0, v); }
    HRESULT get_MotorYSlew(double* pVal) override { return slew(1, pVal); }
    HRESULT put_MotorYSlew(double v) override { return setSlew(1, v); }
    HRESULT get_MotorZSlew(double* pVal) override { return slew(2, pVal); }
    HRESULT put_MotorZSlew(double v) override { return setSlew(2, v); }
    HRESULT get_MotorRSlew(double* pVal) override { return slew(3, pVal); }
    HRESULT put_MotorRSlew(double v) override { return setSlew(3, v); }
    HRESULT WaitForXMotor(LONG ms, LONG* result) override { return waitFor(0, ms, result); }
    HRESULT WaitForYMotor(LONG ms, LONG* result) override { return waitFor(1, ms, result); }
    HRESULT WaitForZMotor(LONG ms, LONG* result) override { return waitFor(2, ms, result); }
    HRESULT WaitForRMotor(LONG ms, LONG* result) override { return waitFor(3, ms, result); }
    HRESULT WaitForAllMotors(LONG ms, LONG* result) override;
    HRESULT get_MotorXMS(LONG* pVal) override { return unit(0, pVal); }
    HRESULT put_MotorXMS(LONG v) override { return setUnit(0, v); }
    HRESULT get_MotorYMS(LONG* pVal) override { return unit(1, pVal); }
    HRESULT put_MotorYMS(LONG v) override { return setUnit(1, v); }
    HRESULT get_MotorZMS(LONG* pVal) override { return unit(2, pVal); }
    HRESULT put_MotorZMS(LONG v) override { return setUnit(2, v); }
    HRESULT get_MotorRMS(LONG* pVal) override { return unit(3, pVal); }
    HRESULT put_MotorRMS(LONG v) override { return setUnit(3, v); }
    HRESULT get_MotorXSlew(double* pVal) override { return slew(0, pVal); }
    HRESULT get_JoyStickMonitorEnabled(VARIANT_BOOL* pVal) override;
    HRESULT put_JoyStickMonitorEnabled(VARIANT_BOOL v) override;
    HRESULT QueryLimitSwitch(LONG Motor, VARIANT_BOOL* a, VARIANT_BOOL* b, VARIANT_BOOL* c,
                             VARIANT_BOOL* d) override;

    // IIPMotorController
    HRESULT get_AxisStatus(LONG MotorIndex, IMotorAxisStatus** pVal) override;
    HRESULT KillMotors(VARIANT_BOOL disable) override;
    HRESULT Command6K(BSTR CommandString, BSTR* Response, VARIANT_BOOL* IsError) override;
    HRESULT Reinitialize(VARIANT_BOOL ResetConnection) override;
    HRESULT SendDRIVE(VARIANT_BOOL enable) override;
    HRESULT get_AxisResolution(LONG MotorIndex, LONG* pVal) override;
    HRESULT get_Connected(VARIANT_BOOL* pVal) override;
    HRESULT get_SystemStatus(ULONG* pVal) override;
    HRESULT get_SystemStatusBit(LONG Bit, VARIANT_BOOL* pVal) override;
    HRESULT get_ErrorStatus(ULONG* pVal) override;
    HRESULT get_ErrorStatusBit(LONG Bit, LONG* pVal) override;
    HRESULT SendTCMDER(BSTR* pVal) override;

    // IIPMotorController2
    HRESULT get_LimitStatus(IMotorLimitStatus** pVal) override;
    HRESULT get_InputsStatus(LONG* pVal) override;
    HRESULT Run6KProgram(BSTR path, VARIANT_BOOL runOn6K) override;

private:
    TIpMotorControl& engine();
    template <typename F> HRESULT member(const IID& declaring, F&& body) {
        return guarded(declaring, [&] {
            body(engine());
            return S_OK;
        });
    }
    HRESULT state(int axis, LONG* pVal);
    HRESULT available(int axis, VARIANT_BOOL* pVal);
    HRESULT setAvailable(int axis, VARIANT_BOOL v);
    HRESULT position(int axis, double* pVal);
    HRESULT home(int axis);
    HRESULT stop(int axis);
    HRESULT move(int axis, double position, LONG* estimate);
    HRESULT slew(int axis, double* pVal);
    HRESULT setSlew(int axis, double v);
    HRESULT waitFor(int axis, LONG ms, LONG* result);
    HRESULT unit(int axis, LONG* pVal);
    HRESULT setUnit(int axis, LONG v);

    void axisEvent(DISPID id, const std::string& axis, int notify);
    void buttonEvent(int button, unsigned long tick);
    void inputsEvent(unsigned long tick, unsigned long inputs);

    TIpMotorControl* m_engine = nullptr;
};

} // namespace vmc
