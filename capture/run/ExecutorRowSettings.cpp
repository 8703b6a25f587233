// Row settings: one named parameter of a recipe row made a setting of the instrument (X-ray spot,
// aperture, flood gun, ion gun, an etch), the dispatcher DoFunc the runners hand their other
// parameters to, the name lookup GetParmIndex and the control panel's spot list index. A setting
// is refused while a region accumulates; a failing call into the spectrometer server is an
// interface failure.
#include "capture/globals/GGlobals.h"
#include "capture/globals/RunState.h"
#include "capture/run/Executor.h"
#include "capture/run/ExecutorHost.h"
#include "capture/run/ExecutorSupport.h"
#include "platform/com/Error.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <initializer_list>
#include <optional>
#include <utility>

namespace capture::run {

using namespace support;

namespace {

constexpr const char* InProcess =
    " can not performed.  This is due a scan that is currently in process.";

// One row of a lookup table: each text in texts stands for the same code. An initializer_list does
// not own its elements, so a table is written inside the lookUp call and never stored; only the
// code is copied out.
struct TextCode {
    std::initializer_list<const char*> texts;
    int32_t code;
};

// Scans the table top to bottom and returns the code of the first text that same() accepts, so a
// text listed twice would give the earlier code. No match gives nullopt, which keeps "unknown"
// apart from the valid code 0.
std::optional<int32_t> lookUp(const std::string& text, std::initializer_list<TextCode> table) {
    for (const TextCode& entry : table)
        for (const char* candidate : entry.texts)
            if (same(text, candidate))
                return entry.code;
    return std::nullopt;
}

// Bare "1", "2" and "3" select L1 to L3, not a size, so "1" gives 6 while "100" gives 1. SetXray
// casts these numbers straight to EnumSpotSize, so they must stay in step with that enum.
std::optional<int32_t> spotSettingCode(const std::string& text) {
    return lookUp(text, {{{"XRayOff", "off"}, 0},
                         {{"XRay100", "100", "150"}, 1},
                         {{"XRay200", "200", "300", "250"}, 2},
                         {{"XRay400", "400", "600", "500"}, 3},
                         {{"XRay800", "800"}, 4},
                         {{"XRay50", "50"}, 5},
                         {{"XRayL1", "1", "L1"}, 6},
                         {{"XRayL2", "2", "L2"}, 7},
                         {{"XRayL3", "3", "L3"}, 8}});
}

// The state a flood-gun or ion-gun value asks for; none for a text that is neither.
std::optional<bool> switchState(const com::Variant& state) {
    if (state.vt == VT_BOOL)
        return state.boolVal != VARIANT_FALSE;
    // Empty and Null bypass CStr and become an empty text, which is in neither list, so the result
    // is none rather than off.
    const std::string text = state.isEmpty() || state.isNull() ? std::string() : vb::CStr(state);
    for (const char* off : {"off", "False", "0"})
        if (same(text, off))
            return false;
    for (const char* on : {"on", "True", "1", "-1"})
        if (same(text, on))
            return true;
    return std::nullopt;
}

} // namespace

// Slots run from 1 to 20 and slot 0 is not searched, which leaves 0 free to mean "not found". With
// duplicate names the lowest slot wins.
int16_t Executor::GetParmIndex(const RowParameters& Sparm, const std::string& Parm) {
    for (int16_t i = 1; i <= 20; ++i)
        if (same(Sparm[std::size_t(i)], Parm))
            return i;
    return 0;
}

// The setters take only the value text; rs is passed on so that their errors can name the recipe
// line. Sparm and vParm are parallel arrays: if Sparm[7] is "Rotation", an etch takes its rotation
// from vParm[7].
void Executor::DoFunc(dao::Recordset& rs, const std::string& aSparm, const std::string& avParm,
                      RowParameters& Sparm, RowParameters& vParm) {
    if (same(aSparm, "Spot Size") || same(aSparm, "Spot") || same(aSparm, "SS")) {
        SetXray(rs, avParm);
    } else if (same(aSparm, "Aperture")) {
        SetAperture(rs, avParm);
    } else if (same(aSparm, "Flood Gun")) {
        setFloodGun(com::Variant(avParm));
    } else if (same(aSparm, "ION Gun")) {
        setIONGun(com::Variant(avParm));
    } else if (same(aSparm, "Etch Time")) {
        // A row without a "Rotation" parameter etches without turning the sample.
        const int16_t rotation = GetParmIndex(Sparm, "Rotation");
        doEtch(com::Variant(avParm),
               com::Variant(rotation > 0 ? vParm[std::size_t(rotation)] : std::string("False")), 1);
    }
    // "Motor x", "Motor y", "Motor z", "Motor r", "Res#" and every other name: nothing.
}

void Executor::SetXray(dao::Recordset& rs, const std::string& rayvalue) {
    // Thrown outside the try, so the refusal reaches the caller instead of being turned into a
    // connection failure by the handler below.
    if (runState().ScanningFlag)
        throw vb::Error(errMissingScans, "The set xray function on line" + lineOf(rs) + InProcess,
                        "Set Xray Function");
    try {
        // The source is fetched from the controller on first use and kept in the member, so later
        // calls need spectrometer only if xraysource has been cleared.
        if (!xraysource) {
            if (!spectrometer)
                throw vb::Error(vb::errObjectNotSet);
            com::check(spectrometer->GetXRaySource(xraysource.put()));
        }
        const std::optional<int32_t> code = spotSettingCode(rayvalue);
        // An unknown spot text is reported and the row goes on with the spot unchanged, whereas
        // SetAperture throws for an unknown text.
        if (!code) {
            MsgBox("The spot size of '" + rayvalue + "' is invalid");
            return;
        }
        com::check(xraysource->put_SpotSize(EnumSpotSize(*code)));
    } catch (const std::exception&) {
        SpecConnectionFail();
    }
}

void Executor::SetAperture(dao::Recordset& rs, const std::string& apetureValue) {
    if (runState().ScanningFlag)
        throw vb::Error(errMissingScans,
                        "The set aperture function on line" + lineOf(rs) + InProcess,
                        "Set Aperture Function");
    // Looked up before the try so that a bad value raises errBadValue to the caller and nothing is
    // sent to the instrument. "Both" and "Fixed" both give 2, for example.
    const std::optional<int32_t> code = lookUp(
        apetureValue, {{{"off", "None"}, 0}, {{"1", "One"}, 1}, {{"2", "Both", "Fixed"}, 2}});
    if (!code)
        throw vb::Error(errBadValue,
                        "The Aperture setting, '" + apetureValue + "' on line " + lineOf(rs) +
                            " is not recognized.",
                        "Set Aperture function.");
    try {
        if (!Aperture) {
            if (!spectrometer)
                throw vb::Error(vb::errObjectNotSet);
            com::check(spectrometer->GetAperture(Aperture.put()));
        }
        com::check(Aperture->put_Aperture(EnumAperture(*code)));
    } catch (const std::exception&) {
        SpecConnectionFail();
    }
}

// Takes no recordset, so its refusal during a scan carries no line number. Unlike the other
// setters it creates its own controller for the call and lets go of it afterwards.
void Executor::setFloodGun(const com::Variant& GunState) {
    if (runState().ScanningFlag)
        throw vb::Error(errMissingScans,
                        std::string("The set flood gun function on line") + InProcess,
                        "Set Flood Gun Function");
    const std::optional<bool> on = switchState(GunState);
    if (!on) {
        // A text that is neither on nor off switches nothing.
        MsgBox("The Flood Gun setting '" + GunState.toString() +
               "' is not recognized.  The flood gun is left as it is.");
        return;
    }
    try {
        // The controller comes back as a plain IUnknown and has to be queried for
        // ISpectrometerController before it can replace the spectrometer member; a null object is
        // turned into E_POINTER so that it takes the same failure path.
        const com::ComPtr<IUnknown> object = capture::CreateController(SpectrometerProgId);
        if (!object)
            com::check(E_POINTER);
        com::ComPtr<ISpectrometerController> made;
        com::check(object->QueryInterface(ISpectrometerController::uuid, made.putVoid()));
        spectrometer = made;
        adviseControllerEvents();
        if (!floodgun)
            com::check(spectrometer->GetChargeCompensator(floodgun.put()));
        com::check(floodgun->put_GunOn(*on ? VARIANT_TRUE : VARIANT_FALSE));
        // Released from the inside out: the gun, then the event connection, then the controller
        // they came from. This is reached only when every call above succeeded; after an exception
        // SpecConnectionFail runs with the members as they stood.
        floodgun = nullptr;
        m_controllerConnection = {};
        spectrometer = nullptr;
    } catch (const std::exception&) {
        SpecConnectionFail();
    }
}

// A scan in progress makes this return silently, where the other setters throw.
void Executor::setIONGun(const com::Variant& GunState) {
    if (runState().ScanningFlag)
        return;
    try {
        if (!iongun) {
            if (!spectrometer)
                throw vb::Error(vb::errObjectNotSet);
            com::check(spectrometer->GetIonGun(iongun.put()));
        }
        // Text that is neither on nor off counts as off here, so an unreadable value stops
        // etching, while setFloodGun would leave its gun alone.
        com::check(iongun->put_IsEtching(switchState(GunState).value_or(false) ? VARIANT_TRUE
                                                                               : VARIANT_FALSE));
    } catch (const std::exception&) {
        SpecConnectionFail();
    }
}

// Uses the same numbers as spotSettingCode (800 is 4 in both) but a different set of texts: "450"
// and "1000" are known only here, the "XRay" names and bare "1" to "3" only there. A result of 0
// means either "OFF" or no match; only the message tells them apart.
int16_t Executor::SpotListIndex(const std::string& spot) {
    const std::optional<int32_t> index = lookUp(spot, {{{"50"}, 5},
                                                       {{"100", "150"}, 1},
                                                       {{"250", "300"}, 2},
                                                       {{"400", "450", "500", "600"}, 3},
                                                       {{"800", "1000"}, 4},
                                                       {{"L1"}, 6},
                                                       {{"L2"}, 7},
                                                       {{"L3"}, 8},
                                                       {{"OFF"}, 0}});
    if (index)
        return int16_t(*index);
    MsgBox("No match was found.  Spot was set to Off");
    return 0;
}

} // namespace capture::run
