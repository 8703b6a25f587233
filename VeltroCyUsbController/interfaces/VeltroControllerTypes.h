// Enumerations of the VeltroController type library.
#pragma once

#include <cstdint>

// What the controller is doing.
enum EnumAcquisitionMode : int32_t {
    AcqModeNone = 1,
    AcqModeUnscanned = 2,
    AcqModeScanned = 3,
};

// The corrections of an accumulation (the spelling is the type library's).
enum EnumAcquisitonFlags : int32_t {
    CF_SIGNATURE_CORRECT = 1,
    CF_HORIZONTAL_LINEARIZATION = 2,
    CF_DITHER = 4,
};

// The X-ray spot settings.
enum EnumSpotSize : int32_t {
    XRayOff = 0,
    XRay100 = 1,
    XRay200 = 2,
    XRay400 = 3,
    XRay800 = 4,
    XRay50 = 5,
    XRayL1 = 6,
    XRayL2 = 7,
    XRayL3 = 8,
};

// The analyzer apertures.
enum EnumAperture : int32_t {
    ApNone = 0,
    ApOneEngaged = 1,
    ApBothEngaged = 2,
};

// The registry kinds of the configuration block's values.
enum EnumConfigValueTypes : int32_t {
    RegString = 1,
    RegDWORD = 2,
};

// The start types of the service control manager ({55D5494D-1BF7-11D4-B062-000000000000}).
enum EnumStartType : int32_t {
    SvBootStart = 0,
    SvSystemStart = 1,
    SvAutoStart = 2,
    SvManualStart = 3,
    SvDisabled = 4,
};
