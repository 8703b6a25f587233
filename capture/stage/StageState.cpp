#include "capture/stage/StageState.h"

#include "capture/globals/GlobalDeclares.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/registry/Registry.h"

namespace capture::stage {

namespace {

// The value's text; empty when it is missing (nothing is written back).
std::string readText(const std::string& name) {
    reg::Key key;
    if (key.open(HKEY_LOCAL_MACHINE, GlobalDeclares::ConfigurationKey, KEY_READ) != ERROR_SUCCESS)
        return {};
    std::string text;
    if (reg::getString(key.get(), name, &text) != ERROR_SUCCESS)
        return {};
    return text;
}

} // namespace

int AxisOfName(const std::string& name) {
    for (int axis = 0; axis < AxisCount; ++axis)
        if (name == AxisNames[axis])
            return axis;
    return -1;
}

bool StageState::installed(int axis) const {
    switch (axis) {
    case AxisX:
        return flgXInstalled;
    case AxisY:
        return flgYInstalled;
    case AxisZ:
        return flgZInstalled;
    case AxisR:
        return flgRInstalled;
    default:
        return false;
    }
}

void StageState::setInstalled(int axis, bool on) {
    switch (axis) {
    case AxisX:
        flgXInstalled = on;
        break;
    case AxisY:
        flgYInstalled = on;
        break;
    case AxisZ:
        flgZInstalled = on;
        break;
    case AxisR:
        flgRInstalled = on;
        break;
    default:
        break;
    }
}

double& StageState::position(int axis) {
    switch (axis) {
    case AxisX:
        return dPosX;
    case AxisY:
        return dPosY;
    case AxisZ:
        return dPosZ;
    default:
        return dPosR;
    }
}

StageState& stage() {
    static StageState state;
    return state;
}

bool ReadStageConfiguration() {
    StageState& s = stage();
    s.strInterfaceType = readText(InterfaceTypeValue);
    for (int axis = 0; axis < AxisCount; ++axis)
        s.setInstalled(axis, readText(AxisValues[axis]) == "1");
    s.flgMotorsOn = !com::equalsNoCase(s.strInterfaceType, InterfaceNone);
    return s.strInterfaceType == InterfaceNone || s.strInterfaceType == InterfaceHPIB ||
           s.strInterfaceType == Interface6K4;
}

void WriteStageConfiguration() {
    const StageState& s = stage();
    GlobalDeclares::SetRegSetting(GlobalDeclares::ConfigurationKey, InterfaceTypeValue,
                                  s.strInterfaceType);
    for (int axis = 0; axis < AxisCount; ++axis)
        GlobalDeclares::SetRegSetting(GlobalDeclares::ConfigurationKey, AxisValues[axis],
                                      s.installed(axis) ? "1" : "0");
}

} // namespace capture::stage
