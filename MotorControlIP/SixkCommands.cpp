#include "MotorControlIP/SixkCommands.h"

#include "MotorControlIP/CFormat.h"
#include "MotorControlIP/CompumotorUtil.h"

namespace vmc {

namespace {

std::string formattedInts(const char* pattern, const std::array<int, 4>& v) {
    return cformat(pattern, v[0], v[1], v[2], v[3]);
}

} // namespace

std::string PresetMoveCommand(int index, double velocity, double acceleration, long target) {
    const int n = index + 1;
    std::string command = cformat("!%dMC0:!%dMA1:!%dV%lf:!%dA%lf:!%dD%ld:!GO", n, n, n, velocity, n,
                                  acceleration, n, target);
    AppendAxisPattern(command, index, '1', 'X');
    return command;
}

std::string ContinuousMoveCommand(int index, double velocity, double acceleration, int direction) {
    const int n = index + 1;
    return cformat("!%dMC1:!%dMA1:!%dV%f:!%dA%f:!%dD%d:!%dGO\n", n, n, n, velocity, n, acceleration,
                   n, direction, n);
}

std::string StopCommand(int index) {
    std::string command = "!S";
    AppendAxisPattern(command, index, '1', '0');
    return command;
}

std::string KillCommand(int index) {
    return "!" + std::to_string(index + 1) + "K\n";
}

std::string SetHomeCommand(int index) {
    std::string fields;
    for (int i = 0; i < 4; ++i)
        fields += std::string(i ? "," : "") + (i == index ? "0" : "");
    return "!PSET" + fields + ":!PESET" + fields + "\n";
}

std::string RestoreCommand(const TCapturedSettings& c) {
    std::string command = std::string("!SCALE") + (c.scaling ? "1" : "0") + "\r\n";
    command += formattedInts("!LH%d,%d,%d,%d\r\n", c.LH);
    command += formattedInts("!DRES%d,%d,%d,%d\r\n", c.DRES);
    command += formattedInts("!MA%1d%1d%1d%1d\r\n", c.MA);
    command += formattedInts("!MC%1d%1d%1d%1d\r\n", c.MC);
    command += cformat("!A%g,%g,%g,%g\r\n", c.A[0], c.A[1], c.A[2], c.A[3]);
    command += cformat("!V%g,%g,%g,%g\r\n", c.V[0], c.V[1], c.V[2], c.V[3]);
    return command;
}

} // namespace vmc
