// The stage state of the capture program by axis, its axes' names and the stage configuration in
// the registry: the stage interface and its installed axes (read at start-up and changed by the
// motor configuration dialog). The state itself is the program's one copy (RunState.h), which the
// motion panel, the position table editor and the recipe run read and write directly.
// User-interface thread only.
#pragma once

#include "capture/globals/RunState.h"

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

// The program's one copy of the stage state (capture/globals/RunState.h).
using capture::StageState;
inline StageState& stage() {
    return capture::stageState();
}

// The state's members by axis.
bool installed(const StageState& state, int axis);
void setInstalled(StageState& state, int axis, bool on);
double& positionOf(StageState& state, int axis);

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
