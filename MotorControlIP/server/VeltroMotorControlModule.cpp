#include "MotorControlIP/server/VeltroMotorControlModule.h"

#include "MotorControlIP/server/MotorStatusImpl.h"
#include "MotorControlIP/server/MotorVelocityControllerImpl.h"
#include "MotorControlIP/server/VeltroMotorControlImpl.h"

#include <vector>

namespace vmc {

com::ModuleLock& motorServerLock() {
    static com::ModuleLock lock;
    return lock;
}

namespace {

// Five rows: the CLSID of IPMotorController2 makes a VeltroMotorControl and registers nothing of
// its own.
std::vector<com::ClassEntry> classTable() {
    return {
        {COCLASS_VeltroMotorControl, "VeltroMotorControlLib.VeltroMotorControl",
         "Veltro stage motor controller", &com::createPlain<TVeltroMotorControlImpl>},
        {COCLASS_MotorVelocityController, "VeltroMotorControlLib.MotorVelocityController",
         "Controls motor velocities as per joystick driven",
         &com::createPlain<TMotorVelocityControllerImpl>},
        {COCLASS_MotorAxisStatus, "VeltroMotorControlLib.MotorAxisStatus", "",
         &com::createPlain<TMotorAxisStatusImpl>},
        {COCLASS_IPMotorController2, "", "", &com::createPlain<TVeltroMotorControlImpl>},
        {COCLASS_MotorLimitStatus, "VeltroMotorControlLib.MotorLimitStatus",
         "Exposes Motor Limit-Home status from 6K", &com::createPlain<TMotorLimitStatusImpl>},
    };
}

} // namespace

com::ServerModule& motorServerModule() {
    static com::ServerModule module(LIBINFO_VeltroMotorControlLib, classTable(),
                                    reinterpret_cast<const void*>(&motorServerModule),
                                    motorServerLock());
    return module;
}

} // namespace vmc
