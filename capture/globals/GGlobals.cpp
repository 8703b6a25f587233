#include "capture/globals/GGlobals.h"

#include "platform/com/Activation.h"

#include <utility>

namespace capture {

namespace {

struct Controllers {
    ControllerCreator creator = CreateByProgId;
    com::ComPtr<IDispatch> spectrometer;
    com::ComPtr<IIPMotorController> motors;
    com::ComPtr<IMotorVelocityController> velocity;
};

Controllers& controllers() {
    static Controllers held;
    return held;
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
    if (!reference)
        reference = create<I>(progId);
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
