#include "capture/globals/GGlobals.h"

#include "platform/com/Activation.h"

#include <cstdlib>
#include <thread>
#include <utility>

namespace capture {

namespace {

struct Controllers {
    Controllers() = default;
    Controllers(const Controllers&) = delete;
    Controllers& operator=(const Controllers&) = delete;
    // The process's end with references still held (exit() under an open window): the servers
    // that made them may have ended first and destroyed their objects, so they are given up
    // unreleased. An ordinary end has dropped them already.
    ~Controllers() {
        static_cast<void>(spectrometer.detach());
        static_cast<void>(motors.detach());
        static_cast<void>(velocity.detach());
    }

    ControllerCreator creator = CreateByProgId;
    com::ComPtr<IDispatch> spectrometer;
    com::ComPtr<IIPMotorController> motors;
    com::ComPtr<IMotorVelocityController> velocity;
    std::thread::id owner; // the thread that made them: the only one that may release them
};

Controllers& controllers() {
    static Controllers held;
    return held;
}

// exit() runs its handlers in the reverse order of their registration, the ends of the servers'
// statics among them. Registered after each creation, this one runs before the server that made
// the object ends: the stage is stopped (the window's own references would keep a move going),
// then the references are released while their objects stand, and a controller's release stops
// what it set moving. From another thread nothing is touched.
void releaseAtExit() {
    if (std::this_thread::get_id() != controllers().owner)
        return;
    if (const auto& motors = controllers().motors)
        static_cast<void>(motors->StopAllMotors()); // a lost controller has nothing to stop
    ReleaseControllers();
}

// Creates the object of the ProgID and asks it for I; a refusal raises E_NOINTERFACE.
template <typename I> com::ComPtr<I> create(const char* progId) {
    const com::ComPtr<IUnknown> object = controllers().creator(progId);
    if (!object)
        com::check(E_POINTER);
    com::ComPtr<I> result;
    com::check(object->QueryInterface(I::uuid, result.putVoid()));
    return result;
}

template <typename I> com::ComPtr<I> held(com::ComPtr<I>& reference, const char* progId) {
    if (!reference) {
        reference = create<I>(progId);
        controllers().owner = std::this_thread::get_id();
        static_cast<void>(std::atexit(releaseAtExit));
    }
    return reference;
}

} // namespace

com::ComPtr<IUnknown> CreateByProgId(const std::string& progId) {
    return com::createInstance<IUnknown>(progId);
}

ControllerCreator SetControllerCreator(ControllerCreator creator) {
    ControllerCreator previous = std::move(controllers().creator);
    controllers().creator = creator ? std::move(creator) : ControllerCreator(CreateByProgId);
    return previous;
}

com::ComPtr<IUnknown> CreateController(const std::string& progId) {
    return controllers().creator(progId);
}

void ReleaseControllers() {
    controllers().spectrometer = nullptr;
    controllers().motors = nullptr;
    controllers().velocity = nullptr;
}

com::ComPtr<IDispatch> spectrometer() {
    return held(controllers().spectrometer, SpectrometerProgId);
}
com::ComPtr<IIPMotorController> motors() {
    return held(controllers().motors, MotorControllerProgId);
}
com::ComPtr<IMotorVelocityController> velocity() {
    return held(controllers().velocity, VelocityControllerProgId);
}

} // namespace capture

namespace VezoPanel {
com::ComPtr<IDispatch> GetSpectrometer() {
    return capture::spectrometer();
}
} // namespace VezoPanel

namespace GGlobals {
com::ComPtr<IIPMotorController> GetMotors() {
    return capture::motors();
}
com::ComPtr<IMotorVelocityController> GetVelocityController() {
    return capture::velocity();
}
} // namespace GGlobals
