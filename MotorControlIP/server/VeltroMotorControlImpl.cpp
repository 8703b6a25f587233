#include "MotorControlIP/server/VeltroMotorControlImpl.h"

#include "MotorControlIP/server/MotorStatusImpl.h"
#include "platform/com/Bstr.h"

namespace vmc {

namespace {

constexpr VARIANT_BOOL vb(bool b) {
    return b ? VARIANT_TRUE : VARIANT_FALSE;
}

} // namespace

TIpMotorControl& TVeltroMotorControlImpl::engine() {
    if (m_engine)
        return *m_engine;
    TIpMotorControl* e = TIpMotorControl::acquire("", nullptr);
    if (!e)
        throw Exception("Motor Controller unable to initialize");
    // The most recently initialised object receives the events of the process.
    e->OnAxisLimitHit = [this](const std::string& a, int n) { axisEvent(2, a, n); };
    e->OnAxisError = [this](const std::string& a, int n) { axisEvent(4, a, n); };
    e->OnAxisMotionComplete = [this](const std::string& a, int n) { axisEvent(1, a, n); };
    e->OnJoystickButton = [this](int b, unsigned long t) { buttonEvent(b, t); };
    e->OnInputsActivated = [this](unsigned long t, unsigned long i) { inputsEvent(t, i); };
    e->HookOwner = this;
    m_engine = e;
    return *e;
}

void TVeltroMotorControlImpl::FinalRelease() {
    if (!m_engine)
        return;
    // Events never reach a destroyed object.
    if (m_engine->HookOwner == this)
        m_engine->ClearHooks();
    m_engine = nullptr;
    TIpMotorControl::release();
}

HRESULT TVeltroMotorControlImpl::InterfaceSupportsErrorInfo(REFIID riid) {
    return riid == IVeltroMotorControl::uuid ? S_OK : S_FALSE;
}

// ---- Events
// ---------------------------------------------------------------------------------------

void TVeltroMotorControlImpl::axisEvent(DISPID id, const std::string& axis, int notify) {
    const com::Bstr name(axis);
    // Every raise goes first to the sinks of DIMotorControlXEvents, then to the others; sink
    // failures are ignored.
    const auto raiseOn = [&](const auto& raiser) {
        switch (id) {
        case 1:
            (void)raiser.OnMotorMotionComplete(name.get(), LONG(notify));
            break;
        case 2:
            (void)raiser.OnMotorLimitSwitchHit(name.get(), LONG(notify));
            break;
        case 3:
            (void)raiser.OnJoystickButtonClicked(name.get(), LONG(notify));
            break;
        default:
            (void)raiser.OnMotorError(name.get(), LONG(notify));
        }
    };
    raiseOn(raise<DIMotorControlXEvents>());
    raiseOn(raise<DI_IPMotorConrolEvents>());
}

void TVeltroMotorControlImpl::buttonEvent(int button, unsigned long tick) {
    if (button == 1) {
        axisEvent(3, "R", MTR_NOTIFY_HIT_JOYSTICK_BUTTON);
        return;
    }
    (void)raise<DI_IPMotorConrolEvents>().OnExtraButtonPress(LONG(button), LONG(tick));
}

void TVeltroMotorControlImpl::inputsEvent(unsigned long tick, unsigned long inputs) {
    (void)raise<DI_IPMotorConrolEvents>().OnControllerInputActivated(LONG(tick), LONG(inputs));
}

// ---- IVeltroMotorControl
// --------------------------------------------------------------------------

HRESULT TVeltroMotorControlImpl::state(int axis, LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(IVeltroMotorControl::uuid,
                  [&](TIpMotorControl& e) { *pVal = LONG(e.GetMotorState(axis)); });
}

HRESULT TVeltroMotorControlImpl::available(int axis, VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(IVeltroMotorControl::uuid,
                  [&](TIpMotorControl& e) { *pVal = vb(e.GetMotorAvailable(axis)); });
}

HRESULT TVeltroMotorControlImpl::setAvailable(int axis, VARIANT_BOOL v) {
    return member(IVeltroMotorControl::uuid,
                  [&](TIpMotorControl& e) { e.SetMotorAvailable(axis, v != 0); });
}

HRESULT TVeltroMotorControlImpl::position(int axis, double* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(IVeltroMotorControl::uuid,
                  [&](TIpMotorControl& e) { *pVal = e.GetMotorPosition(axis); });
}

HRESULT TVeltroMotorControlImpl::get_R(double* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(IVeltroMotorControl::uuid,
                  [&](TIpMotorControl& e) { *pVal = e.GetMotorPositionR(); });
}

HRESULT TVeltroMotorControlImpl::ReInitMotor(LONG MotorID) {
    return member(IVeltroMotorControl::uuid, [&](TIpMotorControl& e) { e.ReInitMotor(MotorID); });
}

HRESULT TVeltroMotorControlImpl::RotateContinuous() {
    return member(IVeltroMotorControl::uuid, [](TIpMotorControl& e) { e.RotateContinuous(); });
}

HRESULT TVeltroMotorControlImpl::StopRotation() {
    return member(IVeltroMotorControl::uuid, [](TIpMotorControl& e) { e.StopRotation(); });
}

HRESULT TVeltroMotorControlImpl::home(int axis) {
    return member(IVeltroMotorControl::uuid, [&](TIpMotorControl& e) { e.HomeMotor(axis); });
}

HRESULT TVeltroMotorControlImpl::stop(int axis) {
    return member(IVeltroMotorControl::uuid, [&](TIpMotorControl& e) { e.StopMotor(axis); });
}

HRESULT TVeltroMotorControlImpl::StopAllMotors() {
    return member(IVeltroMotorControl::uuid, [](TIpMotorControl& e) { e.StopAllMotors(); });
}

HRESULT TVeltroMotorControlImpl::move(int axis, double position, LONG* estimate) {
    if (!estimate)
        return E_POINTER;
    return member(IVeltroMotorControl::uuid, [&](TIpMotorControl& e) {
        unsigned long ms = 0;
        e.MoveMotor(axis, position, &ms);
        *estimate = LONG(ms);
    });
}

HRESULT TVeltroMotorControlImpl::MoveR(double position, LONG direction, LONG* estimate) {
    if (!estimate)
        return E_POINTER;
    return member(IVeltroMotorControl::uuid, [&](TIpMotorControl& e) {
        unsigned long ms = 0;
        e.MoveMotorR(MTR_DIR_OPTION(direction), position, &ms);
        *estimate = LONG(ms);
    });
}

HRESULT TVeltroMotorControlImpl::slew(int axis, double* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(IVeltroMotorControl::uuid,
                  [&](TIpMotorControl& e) { *pVal = e.GetMotorSlew(axis); });
}

HRESULT TVeltroMotorControlImpl::setSlew(int axis, double v) {
    return member(IVeltroMotorControl::uuid, [&](TIpMotorControl& e) { e.SetMotorSlew(axis, v); });
}

HRESULT TVeltroMotorControlImpl::waitFor(int axis, LONG ms, LONG* result) {
    if (!result)
        return E_POINTER;
    return member(IVeltroMotorControl::uuid, [&](TIpMotorControl& e) {
        *result = LONG(e.WaitForMotor(axis, (unsigned long)(ms < 0 ? 0 : ms)));
    });
}

HRESULT TVeltroMotorControlImpl::WaitForAllMotors(LONG ms, LONG* result) {
    if (!result)
        return E_POINTER;
    return member(IVeltroMotorControl::uuid, [&](TIpMotorControl& e) {
        *result = LONG(e.WaitForAllMotors((unsigned long)(ms < 0 ? 0 : ms)));
    });
}

HRESULT TVeltroMotorControlImpl::unit(int axis, LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(IVeltroMotorControl::uuid,
                  [&](TIpMotorControl& e) { *pVal = LONG(e.GetMotorMeasurementUnit(axis)); });
}

HRESULT TVeltroMotorControlImpl::setUnit(int axis, LONG v) {
    return member(IVeltroMotorControl::uuid, [&](TIpMotorControl& e) {
        e.SetMotorMeasurementUnit(axis, MotorMeasurementSystem(v));
    });
}

HRESULT TVeltroMotorControlImpl::get_JoyStickMonitorEnabled(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(IVeltroMotorControl::uuid,
                  [&](TIpMotorControl& e) { *pVal = vb(e.GetMonitorStatus()); });
}

HRESULT TVeltroMotorControlImpl::put_JoyStickMonitorEnabled(VARIANT_BOOL v) {
    return member(IVeltroMotorControl::uuid,
                  [&](TIpMotorControl& e) { e.SetMonitorStatus(v != 0); });
}

HRESULT TVeltroMotorControlImpl::QueryLimitSwitch(LONG Motor, VARIANT_BOOL* a, VARIANT_BOOL* b,
                                                  VARIANT_BOOL* c, VARIANT_BOOL* d) {
    if (!a || !b || !c || !d)
        return E_POINTER;
    return member(IVeltroMotorControl::uuid, [&](TIpMotorControl& e) {
        bool w = false, x = false, y = false, z = false;
        e.QueryLimitSwitch(MTRINDEX(Motor), w, x, y, z);
        *a = vb(w);
        *b = vb(x);
        *c = vb(y);
        *d = vb(z);
    });
}

// ---- IIPMotorController
// ---------------------------------------------------------------------------

HRESULT TVeltroMotorControlImpl::get_AxisStatus(LONG MotorIndex, IMotorAxisStatus** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    if (MotorIndex < 0 || MotorIndex > 7)
        return E_INVALIDARG;
    return guarded(IIPMotorController::uuid, [&] {
        TIpMotorControl& e = engine();
        const auto status = com::ComObject<TMotorAxisStatusImpl>::create();
        FastStatusStruct record;
        e.GetFastStatus(record, true);
        status->Fill(record, int(MotorIndex));
        return status->QueryInterface(IMotorAxisStatus::uuid, reinterpret_cast<void**>(pVal));
    });
}

HRESULT TVeltroMotorControlImpl::KillMotors(VARIANT_BOOL disable) {
    return member(IIPMotorController::uuid, [&](TIpMotorControl& e) { e.PanicKill(disable != 0); });
}

HRESULT TVeltroMotorControlImpl::Command6K(BSTR CommandString, BSTR* Response,
                                           VARIANT_BOOL* IsError) {
    return guarded(IIPMotorController::uuid, [&] {
        if (!IsError || !Response || *Response)
            return E_POINTER;
        TIpMotorControl& e = engine();
        bool error = false;
        const std::string reply = e.PassThroughCommand(com::toUtf8(CommandString), error);
        *Response = com::Bstr(reply).detach();
        *IsError = vb(error);
        return S_OK;
    });
}

HRESULT TVeltroMotorControlImpl::Reinitialize(VARIANT_BOOL ResetConnection) {
    return member(IIPMotorController::uuid,
                  [&](TIpMotorControl& e) { e.ReInitialize(ResetConnection != 0); });
}

HRESULT TVeltroMotorControlImpl::SendDRIVE(VARIANT_BOOL enable) {
    return member(IIPMotorController::uuid,
                  [&](TIpMotorControl& e) { e.RelayDRIVECommand(enable != 0); });
}

HRESULT TVeltroMotorControlImpl::get_AxisResolution(LONG MotorIndex, LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(IIPMotorController::uuid,
                  [&](TIpMotorControl& e) { *pVal = e.GetAxisResolution(MotorIndex); });
}

HRESULT TVeltroMotorControlImpl::get_Connected(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    TIpMotorControl* e = nullptr;
    try {
        e = &engine();
    } catch (const std::exception&) {
        *pVal = VARIANT_FALSE; // no engine: not connected, and no failure
        return S_OK;
    }
    return guarded(IIPMotorController::uuid, [&] {
        *pVal = vb(e->GetConnectionOK());
        return S_OK;
    });
}

HRESULT TVeltroMotorControlImpl::get_SystemStatus(ULONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(IIPMotorController::uuid,
                  [&](TIpMotorControl& e) { *pVal = ULONG(e.GetSystemStatus()); });
}

HRESULT TVeltroMotorControlImpl::get_SystemStatusBit(LONG Bit, VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(IIPMotorController::uuid, [&](TIpMotorControl& e) {
        *pVal = vb(Bit >= 1 && Bit <= 32 && e.GetSystemStatusBit((unsigned long)(Bit - 1)));
    });
}

HRESULT TVeltroMotorControlImpl::get_ErrorStatus(ULONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(IIPMotorController::uuid,
                  [&](TIpMotorControl& e) { *pVal = ULONG(e.GetErrorStatus()); });
}

HRESULT TVeltroMotorControlImpl::get_ErrorStatusBit(LONG Bit, LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(IIPMotorController::uuid, [&](TIpMotorControl& e) {
        *pVal = Bit >= 1 && Bit <= 32 && e.GetErrorStatusBit((unsigned long)(Bit - 1)) ? 1 : 0;
    });
}

HRESULT TVeltroMotorControlImpl::SendTCMDER(BSTR* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(IIPMotorController::uuid,
                  [&](TIpMotorControl& e) { *pVal = com::Bstr(e.TCMDER()).detach(); });
}

// ---- IIPMotorController2
// --------------------------------------------------------------------------

HRESULT TVeltroMotorControlImpl::get_LimitStatus(IMotorLimitStatus** pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    return guarded(IIPMotorController2::uuid, [&] {
        TIpMotorControl& e = engine();
        const auto status = com::ComObject<TMotorLimitStatusImpl>::create();
        FastStatusStruct record;
        e.GetFastStatus(record, true);
        status->Fill(record);
        return status->QueryInterface(IMotorLimitStatus::uuid, reinterpret_cast<void**>(pVal));
    });
}

HRESULT TVeltroMotorControlImpl::get_InputsStatus(LONG* pVal) {
    if (!pVal)
        return E_POINTER;
    return member(IIPMotorController2::uuid, [&](TIpMotorControl& e) {
        FastStatusStruct record;
        e.GetFastStatus(record, true);
        *pVal = LONG(record.Inputs());
    });
}

HRESULT TVeltroMotorControlImpl::Run6KProgram(BSTR path, VARIANT_BOOL runOn6K) {
    return member(IIPMotorController2::uuid,
                  [&](TIpMotorControl& e) { e.Run6KProgram(com::toUtf8(path), runOn6K != 0); });
}

} // namespace vmc
