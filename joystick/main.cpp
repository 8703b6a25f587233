// MirlJoystick: the joystick tray program. One instance per user session; VELTRO_VIRTUAL_JOYSTICK
// names a software joystick to attach (for demonstrations without a joystick).
#include "joystick/SingleInstance.h"
#include "joystick/forms/TJoystick.h"
#include "platform/joystick/Joystick.h"
#include "platform/program/ProgramStart.h"
#include "platform/thread/qt/QtEventLoop.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    program::WindowedApplication app(argc, argv, "MirlJoystick");
    app.setQuitOnLastWindowClosed(false);
    const auto instance = joystick::ClaimSingleInstance(argv[0]);
    if (!instance)
        return 1;
    std::unique_ptr<joy::VirtualJoystick> virtualStick;
    if (const char* name = std::getenv("VELTRO_VIRTUAL_JOYSTICK"); name && *name)
        virtualStick = std::make_unique<joy::VirtualJoystick>(name, 4, 4);
    thread::qt::EventLoopJoin join;
    try {
        joystick::TJoystick window;
        return app.exec();
    } catch (const std::exception& e) {
        MessageBox(e.what(), "MirlJoystick", MB_OK | MB_ICONERROR);
        return 1;
    }
}
