// The 6K command texts of the stage: an axis's preset and continuous moves, its stop, kill and
// home, and the block that restores the controller's set-up after a program run. Axes are named by
// their index 0 to 3 (the controller's axis number is index + 1); numbers are written in the "C"
// locale.
#pragma once

#include <array>
#include <string>

namespace vmc {

// "!nMC0:!nMA1:!nV<v>:!nA<a>:!nD<target>:!GO" and the move pattern ("1" at the axis, "X"
// elsewhere): a preset move to an absolute position in steps. The command layer ends it with a
// line feed.
std::string PresetMoveCommand(int index, double velocity, double acceleration, long target);
// "!nMC1:!nMA1:!nV<v>:!nA<a>:!nD<direction>:!nGO\n": the axis turns on at the velocity
// (revolutions per second, its magnitude), in the direction of the sign of `direction`.
std::string ContinuousMoveCommand(int index, double velocity, double acceleration, int direction);
// "!S" and the stop pattern ("1" at the axis, "0" elsewhere).
std::string StopCommand(int index);
// "!nK\n".
std::string KillCommand(int index);
// "!PSET<fields>:!PESET<fields>\n" with "0" in the axis's field of four: the present position
// becomes zero.
std::string SetHomeCommand(int index);

// The controller's set-up recorded before a 6K program runs, one value per axis 1 to 4.
struct TCapturedSettings {
    std::array<int, 4> LH{};
    bool scaling = false;
    std::array<int, 4> DRES{};
    std::array<double, 4> V{};
    std::array<double, 4> A{};
    std::array<int, 4> MA{};
    std::array<int, 4> MC{};
    bool joystickEnabled = false;
};

// The one command that writes the set-up back: scaling, limits, resolutions, modes,
// accelerations and velocities, each line ended by CR LF.
std::string RestoreCommand(const TCapturedSettings& settings);

} // namespace vmc
