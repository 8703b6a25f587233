// The rows that set the instrument without acquiring, which the run loop carries out itself:
// "iosystem" (aperture, X-ray source, interlock), "Neutralizer" (the flood gun) and "Etch" (the
// ion gun for a time, the sample turned on the R axis meanwhile when asked, paused and stopped
// from the main window's buttons). A failing call into the spectrometer here is a lost
// connection, which ends the run at once.
#include "capture/globals/GGlobals.h"
#include "capture/globals/GlobalModule.h"
#include "capture/globals/RunState.h"
#include "capture/globals/TimeConvFunc.h"
#include "capture/run/Executor.h"
#include "capture/run/ExecutorHost.h"
#include "capture/run/ExecutorRows.h"
#include "capture/run/ExecutorSupport.h"
#include "capture/stage/StageState.h"
#include "platform/com/Error.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <algorithm>
#include <cmath>

namespace capture::run {

using namespace support;

namespace {

// What an etch row's time text asks for.
struct EtchTime {
    enum Kind { On, Off, Seconds, Unreadable } kind = Unreadable;
    int32_t seconds = 0;
    std::string message; // why it is unreadable
};

constexpr const char* NotInterpreted =
    "The Etch parameter can not be interpreted.  Please enter an etch time.";

EtchTime readEtchTime(const std::string& value) {
    const std::string text = upper(value);
    if (text == "ON")
        return {EtchTime::On, 0, {}};
    if (text == "OFF" || text == "FALSE")
        return {EtchTime::Off, 0, {}};
    if (text.find(':') != std::string::npos) {
        std::string time = value;
        bool error = false;
        std::string message;
        const double seconds = capture::Time_Sec_Convert(time, error, message);
        if (error)
            return {EtchTime::Unreadable, 0, message};
        return {EtchTime::Seconds, vb::CLng(seconds), {}};
    }
    if (isNumber(value))
        return {EtchTime::Seconds, vb::CInt(numberOf(value)), {}};
    return {EtchTime::Unreadable, 0, NotInterpreted};
}

} // namespace

Executor::RowEnd Executor::ioSystemRow(Run& run) {
    dao::Recordset& rs = *run.rows;
    try {
        const std::string aperture = upper(fieldText(rs, "ov1"));
        int32_t code = -1;
        if (aperture == "OFF" || aperture == "NONE" || aperture == "0")
            code = ApNone;
        else if (aperture == "BOTH" || aperture == "1")
            code = ApBothEngaged;
        else if (aperture == "FIXED" || aperture == "ONE" || aperture == "2")
            code = ApOneEngaged;
        if (code >= 0) {
            if (!Aperture) {
                requireController(spectrometer);
                com::check(spectrometer->GetAperture(Aperture.put()));
            }
            com::check(Aperture->put_Aperture(EnumAperture(code)));
        }
        const std::string xrays = upper(fieldText(rs, "ov2"));
        if (xrays == "STANDBY" || xrays == "STAND-BY" || xrays == "OPERATE") {
            if (!xraysource) {
                requireController(spectrometer);
                com::check(spectrometer->GetXRaySource(xraysource.put()));
            }
            com::check(
                xraysource->put_XRayActive(xrays == "OPERATE" ? VARIANT_TRUE : VARIANT_FALSE));
        }
        const std::string interlock = upper(fieldText(rs, "ov3"));
        if (interlock == "OFF" || interlock == "ON") {
            if (!Interlock) {
                requireController(spectrometer);
                com::check(spectrometer->GetInterlock(Interlock.put()));
            }
            com::check(
                Interlock->put_InterlockOn(interlock == "ON" ? VARIANT_TRUE : VARIANT_FALSE));
        }
    } catch (const std::exception&) {
        SpecConnectionFail();
        return RowEnd::ReturnNow;
    }
    return RowEnd::Next;
}

Executor::RowEnd Executor::neutralizerRow(Run& run) {
    dao::Recordset& rs = *run.rows;
    try {
        const std::string gun = upper(fieldText(rs, "ov1"));
        if (gun == "OFF" || gun == "FALSE" || gun == "ON" || gun == "CONTINUOUS") {
            if (!floodgun) {
                requireController(spectrometer);
                com::check(spectrometer->GetChargeCompensator(floodgun.put()));
            }
            com::check(floodgun->put_GunOn(gun == "ON" || gun == "CONTINUOUS" ? VARIANT_TRUE
                                                                              : VARIANT_FALSE));
        }
        floodgun = nullptr;
    } catch (const std::exception&) {
        SpecConnectionFail();
        return RowEnd::ReturnNow;
    }
    return RowEnd::Next;
}

Executor::RowEnd Executor::etchRow(Run& run) {
    ExecutorHost& host = executorHost();
    RunState& state = runState();
    stage::StageState& stage = stage::stage();
    dao::Recordset& rs = *run.rows;

    const EtchTime time = readEtchTime(fieldText(rs, "ov1"));
    switch (time.kind) {
    case EtchTime::On:
        MsgBox("Please enter an etch time in seconds or HH:MM:SS.");
        return RowEnd::ReturnNow;
    case EtchTime::Off:
        setIONGun(com::Variant(false));
        return RowEnd::Next;
    case EtchTime::Unreadable:
        // Nothing is switched on for an etch that cannot be read; the run ends at its next row
        // check.
        MsgBox(time.message);
        state.StopRequestFlag = true;
        return RowEnd::Next;
    case EtchTime::Seconds:
        break;
    }
    int32_t etchSeconds = time.seconds;

    const std::string rotation = upper(fieldText(rs, "ov2"));
    bool rotate = (rotation == "ON" || rotation == "CONTINUOUS" || rotation == "YES") &&
                  stage.flgRInstalled && etchSeconds > 0;
    double steps = 0;
    LONG savedSystem = 0;
    bool systemChanged = false;
    const auto restoreR = [&](bool stopAxis) {
        if (!systemChanged || !glb_Motors)
            return;
        systemChanged = false;
        if (stopAxis)
            com::passOverFailure([&] { com::check(glb_Motors->StopR()); });
        com::passOverFailure([&] { com::check(glb_Motors->put_MotorRMS(savedSystem)); });
        if (GlobalModule::IsFormLoaded("frmMotion"))
            host.SetMotorsButtonColor(MotorsButtonGreen);
        glb_Motors = nullptr;
    };
    // Whatever fails from here on leaves neither the gun on nor the axis turning.
    bool gunSwitched = false;
    try {
        if (rotate) {
            if (!stage.flgMotorsOn) {
                MsgBox("Motors are not enabled.  Use Motion Control Panel to Enable Motors");
                return RowEnd::AbortRun;
            }
            if (!glb_Motors)
                glb_Motors = GGlobals::GetMotors();
            VARIANT_BOOL available = VARIANT_FALSE;
            com::check(glb_Motors->get_MotorRAvailable(&available));
            if (available == VARIANT_FALSE) {
                MsgBox("R motor was not avalable.  ");
                return RowEnd::AbortRun;
            }
            if (same(stage.strInterfaceType, "HPIB")) {
                stage.dRStepsPerRev = 25000;
            } else if (same(stage.strInterfaceType, "6K4")) {
                LONG perRev = 0;
                com::check(glb_Motors->get_AxisResolution(3, &perRev));
                stage.dRStepsPerRev = perRev;
            }
            steps = stage.dRStepsPerRev;
            com::check(glb_Motors->get_MotorRMS(&savedSystem));
            com::check(glb_Motors->put_MotorRMS(0));
            systemChanged = true;
            com::check(glb_Motors->HomeR());
            if (GlobalModule::IsFormLoaded("frmMotion"))
                host.SetMotorsButtonColor(MotorsButtonYellow);
            const double turns = std::max(1.0, std::floor(etchSeconds / 15.0));
            const double speed = steps * turns / etchSeconds;
            host.WaitWithoutEvents(500);
            double r = 0;
            com::check(glb_Motors->get_R(&r));
            com::check(glb_Motors->put_MotorRSlew(speed));
            LONG estimate = 0;
            com::check(glb_Motors->MoveR(steps * turns + r, 0, &estimate));
        }

        gunSwitched = true;
        setIONGun(com::Variant(true));
        if (state.ConnectionFailed) {
            restoreR(true);
            return RowEnd::ReturnNow;
        }
        PollTimer& timer = m_etchTimer;
        m_etchTag = std::to_string(int64_t(etchSeconds) * 1000);
        timer.SetInterval(100);
        timer.SetEnabled(true);
        int32_t startSeconds = etchSeconds;
        const auto left = [&] { return vb::CLng(com::Variant(m_etchTag)); };
        bool complete = false;

        while (left() > 0 && !state.StopRequestFlag) {
            if (state.PauseRequested) {
                setIONGun(com::Variant(false));
                if (state.ConnectionFailed) {
                    restoreR(true);
                    return RowEnd::ReturnNow;
                }
                timer.SetEnabled(false);
                if (rotate)
                    com::check(glb_Motors->StopR());
            } else {
                if (!iongun) {
                    requireController(spectrometer);
                    com::check(spectrometer->GetIonGun(iongun.put()));
                }
                VARIANT_BOOL etching = VARIANT_FALSE;
                com::check(iongun->get_IsEtching(&etching));
                if (etching == VARIANT_FALSE) {
                    // Resumed after a pause, or the gun stopped by itself: the time now in the row
                    // counts.
                    const EtchTime again = readEtchTime(
                        fieldText(*RecipeRowsAt(*run.db, run.headerId, run.ordinal), "ov1"));
                    if (again.kind != EtchTime::Seconds) {
                        MsgBox("The Etch parameter is incorrect.  This script will be stopped");
                        state.StopRequestFlag = true;
                        break;
                    }
                    etchSeconds = again.seconds;
                    iongun = nullptr;
                    if (int64_t(startSeconds) * 1000 - left() >= int64_t(etchSeconds) * 1000) {
                        complete = true;
                        break;
                    }
                    m_etchTag = std::to_string(left() + int64_t(etchSeconds - startSeconds) * 1000);
                    startSeconds = etchSeconds;
                    double target = 0;
                    if (rotate) {
                        double r = 0;
                        com::check(glb_Motors->get_R(&r));
                        const double d =
                            com::roundHalfEven((std::floor(r / steps) + 1) * steps - r);
                        const double turns = std::max(1.0, std::floor(etchSeconds / 15.0));
                        com::check(glb_Motors->put_MotorRSlew((steps * turns + d) / left() * 1000));
                        target = r + d + turns * steps;
                    }
                    setIONGun(com::Variant(true));
                    if (state.ConnectionFailed) {
                        restoreR(true);
                        return RowEnd::ReturnNow;
                    }
                    timer.SetEnabled(true);
                    if (rotate) {
                        LONG estimate = 0;
                        com::check(glb_Motors->MoveR(target, 0, &estimate));
                    }
                }
            }
            while (state.PauseRequested && !state.StopRequestFlag)
                host.DoEvents();
            host.SetStatusText(1, "Etch Time Remaining: " + vb::CStr(left() / 1000.0));
            host.DoEvents();
        }
        if (!complete) {
            timer.SetEnabled(false);
            setIONGun(com::Variant(false));
            if (state.ConnectionFailed) {
                restoreR(true);
                return RowEnd::ReturnNow;
            }
        }
    } catch (...) {
        m_etchTimer.SetEnabled(false);
        if (gunSwitched)
            com::passOverFailure([this] { setIONGun(com::Variant(false)); });
        restoreR(true);
        throw;
    }
    m_etchTimer.SetEnabled(false);
    // A stop ends the turning with the etch; a finished etch has finished its turns.
    restoreR(state.StopRequestFlag);
    return RowEnd::Next;
}

} // namespace capture::run
