// Units of the stage: the entries of the motion panel's unit lists with their codes, measurement
// systems and decimals; the tilt orientations and the conversion between tilt angles and R motor
// steps; and the conversion rules of a position table's coordinates between measurement systems.
// Rounding is to the unit's decimals, halves to the even digit, throughout.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace capture::stage {

struct UnitEntry {
    const char* entry; // the list's text
    const char* code;  // the unit code
    long system;       // the controller's measurement system
    int decimals;      // shown and compared to this many decimals
    bool tilt = false; // R in tilt angles
};

// cboXYZUnits: "mm", "inch", "raw"; cboRUnits: "deg", "raw", "tilt".
inline constexpr std::array<UnitEntry, 3> XyzUnits{{
    {"mm", "MM", 1, 2},
    {"inch", "IN", 2, 3},
    {"raw", "RAW", 0, 0},
}};
inline constexpr std::array<UnitEntry, 3> RUnits{{
    {"deg", "DEG", 3, 1},
    {"raw", "RAW", 0, 0},
    {"tilt", "TILT", 0, 0, true},
}};

// The entry of a code among the list's (compared with case); -1 for none.
int XyzUnitIndex(const std::string& code);
int RUnitIndex(const std::string& code);

// Decimals of the stored systems of a position table: "MM" 2, "IN" 3, "RAW" 0 for X, Y, Z;
// "RAW" 0, "DEG" 1, "TILT" and "TLT1" to "TLT4" 0 for R; none for another text.
std::optional<int> XyzDecimals(const std::string& system);
std::optional<int> RDecimals(const std::string& system);

// Whether a text is one of the tilt orientations "TLT1" to "TLT4" (compared with case).
bool IsTiltMode(const std::string& mode);

// Motor steps per degree of tilt: 208.3333 for "HPIB", 300 for "6K4" (compared with case), else 0.
double TiltStepsPerDegree(const std::string& interfaceType);

// The R motor position of a tilt angle t in an orientation, with k steps per degree:
// "TLT1" (t − 55) k, "TLT2" (35 − t) k, "TLT3" (55 − t) k, "TLT4" (t − 35) k; 0 for another
// orientation.
double TiltToMotorSteps(double t, const std::string& mode, double k);
// The tilt angle of a motor position m, rounded to one decimal: "TLT1" m / k + 55, "TLT2"
// 35 − m / k, "TLT3" 55 − m / k, "TLT4" m / k + 35; 0 for another orientation or without steps
// per degree (k = 0).
double MotorStepsToTilt(double m, const std::string& mode, double k);

// An R motor position of a table in tilt units kept at its tilt angle when the stage's
// orientation changes from `opening` to `changed`; k20 is the motor steps of 20 degrees of tilt.
// Unchanged where an orientation is none of the four.
double ReorientTiltSteps(double v, const std::string& opening, const std::string& changed,
                         double k20);

// Motor steps per inch of X, Y and Z in the "RAW" system.
inline constexpr double RawStepsPerInch = 250000;
inline constexpr double MillimetresPerInch = 25.4;

// An X, Y or Z coordinate converted from one stored system to another ("MM", "IN", "RAW") and
// rounded to the new system's decimals; a pair of unknown systems gives the value unchanged.
double ConvertXyzValue(double v, const std::string& from, const std::string& to);

// An R coordinate and its position label converted between the stored systems "DEG", "RAW" and
// "TILT": s is the steps per revolution (0 when unknown: DEG and RAW then stay as they are), k the
// tilt steps per degree, mode the current tilt orientation, row the row's number (1, 2, ...).
struct RCoordinate {
    double r = 0;
    std::string position;
};
RCoordinate ConvertRValue(const RCoordinate& value, const std::string& from, const std::string& to,
                          double s, double k, const std::string& mode, int row);

// The number as VB writes it (CStr).
std::string NumberText(double value);

} // namespace capture::stage
