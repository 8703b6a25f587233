// The etch step doEtch: the ion gun on for a duration, the sample turned on the R axis by whole
// revolutions over that time when asked, the time left shown while the user interface runs, the
// gun off and the axis brought to a whole revolution at the end; and the tick of the etch timer
// that the run loop's own etch rows count down with.
#include "capture/globals/GGlobals.h"
#include "capture/globals/GlobalModule.h"
#include "capture/globals/RunState.h"
#include "capture/globals/TimeConvFunc.h"
#include "capture/run/Executor.h"
#include "capture/run/ExecutorHost.h"
#include "capture/run/ExecutorSupport.h"
#include "capture/stage/StageState.h"
#include "platform/com/Error.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace capture::run {

using namespace support;

namespace {

// The duration of an etch in seconds: a date-time value with its days (24 hours or more are
// kept), or a text read as a duration; none when it cannot be read.
std::optional<double> etchSeconds(const com::Variant& etchtime) {
    if (etchtime.vt == VT_DATE || etchtime.vt == VT_R8 || etchtime.vt == VT_R4)
        return vb::CDbl(etchtime) * SecondsPerDay;
    std::string text = etchtime.isEmpty() || etchtime.isNull() ? std::string() : vb::CStr(etchtime);
    bool error = false;
    std::string message;
    const double seconds = capture::Time_Sec_Convert(text, error, message);
    if (error || seconds < 0)
        return std::nullopt;
    return seconds;
}

bool asksRotation(const com::Variant& rotate) {
    if (rotate.vt == VT_BOOL)
        return rotate.boolVal != VARIANT_FALSE;
    const std::string text = rotate.isEmpty() || rotate.isNull() ? std::string() : vb::CStr(rotate);
    return same(text, "True") || same(text, "-1") || same(text, "Yes") || same(text, "On");
}

} // namespace

struct Executor::Rotation {
    bool active = false; // the R system was changed
    bool moving = false; // the turning move was started
    int32_t savedSystem = 0;
    double turns = 0;
    double target = 0;
};

double Executor::doEtch(const com::Variant& etchtime, const com::Variant& rotate, int16_t ccyle) {
    ExecutorHost& host = executorHost();
    RunState& state = runState();
    stage::StageState& stage = stage::stage();
    if (!spectrometer) {
        const com::ComPtr<IUnknown> object = capture::CreateController(SpectrometerProgId);
        if (!object)
            com::check(E_POINTER);
        com::check(object->QueryInterface(ISpectrometerController::uuid, spectrometer.putVoid()));
        adviseControllerEvents();
    }
    if (state.ScanningFlag)
        return 0;
    host.SetStatusText(1, "Etching");
    if (!iongun)
        com::check(spectrometer->GetIonGun(iongun.put()));
    try {
        VARIANT_BOOL etching = VARIANT_FALSE;
        com::check(spectrometer->get_IonGunEtching(&etching));
        if (etching != VARIANT_FALSE)
            com::check(iongun->AbortEtch());
    } catch (const std::exception&) {
        SpecConnectionFail();
        return 0;
    }
    const std::optional<double> duration = etchSeconds(etchtime);
    if (!duration) {
        MsgBox("Error in IonGun function: Invalid time format.  Must be in the form '00:00:00'.");
        return 0;
    }
    const double span = std::round(*duration);
    Rotation rotation;
    if (span > 0 && asksRotation(rotate) && stage.flgRInstalled) {
        if (!stage.flgMotorsOn) {
            MsgBox("Rotation is not Enabled.  Use Motion Control Panel to Enable Motors");
            return 0;
        }
        try {
            if (!glb_Motors)
                glb_Motors = GGlobals::GetMotors();
            if (same(stage.strInterfaceType, "HPIB")) {
                stage.dRStepsPerRev = 25000;
            } else if (same(stage.strInterfaceType, "6K4")) {
                LONG steps = 0;
                com::check(glb_Motors->get_AxisResolution(3, &steps));
                stage.dRStepsPerRev = steps;
            }
            LONG system = 0;
            com::check(glb_Motors->get_MotorRMS(&system));
            rotation.savedSystem = system;
            com::check(glb_Motors->put_MotorRMS(0));
            rotation.active = true;
            com::check(glb_Motors->HomeR());
            if (GlobalModule::IsFormLoaded("frmMotion"))
                host.SetMotorsButtonColor(MotorsButtonYellow);
            rotation.turns = std::max(1.0, std::floor(span / 5));
            const double slew = stage.dRStepsPerRev * rotation.turns / span;
            host.WaitWithoutEvents(500);
            double r = 0;
            com::check(glb_Motors->get_R(&r));
            rotation.target = stage.dRStepsPerRev * rotation.turns + r;
            com::check(glb_Motors->put_MotorRSlew(slew));
            LONG estimate = 0;
            com::check(glb_Motors->MoveR(rotation.target, 0, &estimate));
            rotation.moving = true;
        } catch (const std::exception& e) {
            // The rotation could not be set up: no etching, the axis as it was found.
            stopRotation(rotation);
            reportFailure("Error in IonGun function: ", e);
            return 0;
        }
    }
    const DATE start = host.Now();
    const DATE end = start + *duration / SecondsPerDay;
    try {
        com::check(iongun->BeginEtch());
    } catch (const std::exception&) {
        stopRotation(rotation);
        SpecConnectionFail();
        return 0;
    }
    for (DATE now = host.Now(); !state.StopRequestFlag && now <= end; now = host.Now()) {
        const int32_t left = int32_t(std::floor((end - now) * SecondsPerDay + 1e-6));
        host.SetStatusText(2, "Time to End:" + std::to_string(left) +
                                  ", Cycle = " + std::to_string(ccyle));
        host.DoEvents();
    }
    const double etched = std::min(*duration, (host.Now() - start) * SecondsPerDay);
    try {
        if (iongun)
            com::check(iongun->AbortEtch());
        iongun = nullptr;
        m_controllerConnection = {};
        spectrometer = nullptr;
    } catch (const std::exception&) {
        stopRotation(rotation);
        SpecConnectionFail();
        return etched;
    }
    stopRotation(rotation);
    return etched;
}

void Executor::stopRotation(Rotation& rotation) {
    if (!rotation.active || !glb_Motors)
        return;
    rotation.active = false;
    ExecutorHost& host = executorHost();
    const double steps = stage::stage().dRStepsPerRev;
    try {
        if (rotation.moving) {
            // Stopped where it is, then on to the next whole revolution (or to the target).
            com::check(glb_Motors->StopR());
            double r = 0;
            com::check(glb_Motors->get_R(&r));
            const double done = std::floor(r / steps);
            LONG estimate = 0;
            com::check(glb_Motors->MoveR(
                done < rotation.turns ? (done + 1) * steps : rotation.target, 0, &estimate));
            LONG result = 0;
            com::check(glb_Motors->WaitForRMotor(5000, &result));
        }
    } catch (const std::exception& e) {
        reportFailure("Error in IonGun function: ", e);
    }
    com::passOverFailure([&] { com::check(glb_Motors->put_MotorRMS(rotation.savedSystem)); });
    if (GlobalModule::IsFormLoaded("frmMotion"))
        host.SetMotorsButtonColor(MotorsButtonGreen);
    glb_Motors = nullptr;
}

void Executor::EtchTimer_Timer() {
    const int32_t left = m_etchTag.empty() ? 0 : vb::CLng(com::Variant(m_etchTag));
    m_etchTag = std::to_string(left - m_etchTimer.Interval());
}

} // namespace capture::run
