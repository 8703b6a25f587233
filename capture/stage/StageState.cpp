/*
 * Maps axis numbers to the separate X, Y, Z and R members of the stage state, and moves the
 * interface type and the installed flags between that state and the registry. Reading fills the
 * state through readText and setInstalled; writing goes back through installed, with the same
 * value names in both directions. flgMotorsOn is not stored but worked out at each read.
 */
#include "capture/stage/StageState.h"

#include "capture/globals/GlobalDeclares.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/registry/Registry.h"

namespace capture::stage {

namespace {

// The value's text; empty when it is missing (nothing is written back).
std::string readText(const std::string& name) {
    reg::Key key;
    // A key that cannot be opened gives the same empty text as a missing value, so the axes then
    // count as not installed.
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

bool installed(const StageState& state, int axis) {
    switch (axis) {
    case AxisX:
        return state.flgXInstalled;
    case AxisY:
        return state.flgYInstalled;
    case AxisZ:
        return state.flgZInstalled;
    case AxisR:
        return state.flgRInstalled;
    default:
        return false;
    }
}

void setInstalled(StageState& state, int axis, bool on) {
    switch (axis) {
    case AxisX:
        state.flgXInstalled = on;
        break;
    case AxisY:
        state.flgYInstalled = on;
        break;
    case AxisZ:
        state.flgZInstalled = on;
        break;
    case AxisR:
        state.flgRInstalled = on;
        break;
    default:
        break;
    }
}

double& positionOf(StageState& state, int axis) {
    switch (axis) {
    case AxisX:
        return state.dPosX;
    case AxisY:
        return state.dPosY;
    case AxisZ:
        return state.dPosZ;
    // A reference has to be returned, so R and every number outside 0 to 2 end here; the caller
    // must pass a valid axis, or a write lands in dPosR.
    default:
        return state.dPosR;
    }
}

bool ReadStageConfiguration() {
    StageState& s = stage();
    s.strInterfaceType = readText(InterfaceTypeValue);
    for (int axis = 0; axis < AxisCount; ++axis)
        setInstalled(s, axis, readText(AxisValues[axis]) == "1");
    // Case is ignored here but not in the result below: "none" turns the motors off and still
    // returns false, while "6K4" turns them on and returns true.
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
                                      installed(s, axis) ? "1" : "0");
}

} // namespace capture::stage
