// The process's one spectrometer controller, one stage motor controller and one joystick velocity
// controller: each is created the first time it is asked for and then handed to every caller
// (the control panel, the motion panel, the position tables, the executor and the main window).
// They are made by ProgID through the registry unless a program or a test installs another
// creator. A creation that fails raises to the caller and leaves the reference empty, so the
// next request tries again. User-interface thread only.
#pragma once

#include "MotorControlIP/interfaces/VeltroMotorControlLib.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"

#include <functional>
#include <string>

namespace capture {

inline constexpr const char* SpectrometerProgId = "VeltroController.SpectrometerController";
inline constexpr const char* MotorControllerProgId = "VeltroMotorControlLib.VeltroMotorControl";
inline constexpr const char* VelocityControllerProgId =
    "VeltroMotorControlLib.MotorVelocityController";

// Makes the object of a ProgID, with no arguments; throws com::Error when it cannot.
using ControllerCreator = std::function<com::ComPtr<IUnknown>(const std::string& progId)>;

// The creator by ProgID through the registry.
com::ComPtr<IUnknown> CreateByProgId(const std::string& progId);

// Installs a creator for the controllers made from now on and returns the one it replaces; an
// empty creator puts back CreateByProgId.
ControllerCreator SetControllerCreator(ControllerCreator creator);

// A new object of the ProgID through the installed creator, kept by nobody here (a recipe run
// makes its own spectrometer controller so).
com::ComPtr<IUnknown> CreateController(const std::string& progId);

// Drops the three references: the main window's end (the next request creates them anew). An
// exit() that leaves them held releases them itself, before the servers that made them end.
void ReleaseControllers();

} // namespace capture

// The spectrometer controller (coclass SpectrometerController), held as its dispatch interface.
namespace VezoPanel {
com::ComPtr<IDispatch> GetSpectrometer();
} // namespace VezoPanel

namespace GGlobals {
// The stage motor controller (coclass VeltroMotorControl) as its IIPMotorController interface.
com::ComPtr<IIPMotorController> GetMotors();
// The joystick velocity controller (coclass MotorVelocityController).
com::ComPtr<IMotorVelocityController> GetVelocityController();
} // namespace GGlobals
