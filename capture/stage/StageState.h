// The stage state of the capture program, one copy for the whole run of the program: the stage
// interface and its installed axes (read from the registry at start-up and changed by the motor
// configuration dialog), whether the drives are on, the R resolution and tilt orientation, and
// the positions the motion panel showed last. The motion panel, the position table editor and the
// recipe run read and write it directly. User-interface thread only.
#pragma once

#include <array>
#include <string>

namespace capture::stage {

// The stage's axes; their numbers are the motor server's motor indexes.
enum Axis : int { AxisX = 0, AxisY = 1, AxisZ = 2, AxisR = 3 };
inline constexpr int AxisCount = 4;
inline constexpr std::array<const char*, AxisCount> AxisNames{"X", "Y", "Z", "R"};
// The axis of a name "X", "Y", "Z" or "R" (compared with case); -1 for any other.
int AxisOfName(const std::string& name);

// Values of the stage interface.
inline constexpr const char* InterfaceNone = "None";
inline constexpr const char* InterfaceHPIB = "HPIB";
inline constexpr const char* Interface6K4 = "6K4";

struct StageState {
    std::string strInterfaceType;
    bool flgXInstalled = false;
    bool flgYInstalled = false;
    bool flgZInstalled = false;
    bool flgRInstalled = false;
    bool flgXYZInstalled = false; // any of X, Y, Z installed
    bool flgMotorsOn = false;     // the drives are on
    double dRStepsPerRev = 0;     // motor steps per revolution of R
    std::string strTiltMode;      // "TLT1" to "TLT4"
    double dPosX = 0, dPosY = 0, dPosZ = 0, dPosR = 0;

    bool installed(int axis) const;
    void setInstalled(int axis, bool on);
    double& position(int axis);
};

// The program's one copy.
StageState& stage();

// Registry key and values of the stage configuration, under HKEY_LOCAL_MACHINE.
inline constexpr const char* InterfaceTypeValue = "InterfaceType";
inline constexpr std::array<const char*, AxisCount> AxisValues{"AxisX", "AxisY", "AxisZ", "AxisR"};

// Reads InterfaceType into strInterfaceType and AxisX to AxisR into the installed flags ("1"
// installed), and sets flgMotorsOn when the interface is not "None" (without regard to case).
// False when InterfaceType is empty or none of "None", "HPIB", "6K4": the configuration dialog
// is then due. Registry failures raise.
bool ReadStageConfiguration();
// Writes InterfaceType and AxisX to AxisR ("1" or "0") from the stage state. Registry failures
// raise.
void WriteStageConfiguration();

} // namespace capture::stage
