// MirlMotorSetup: the motor controller set-up wizard.
#include "motorsetup/forms/frmMotorSetup.h"
#include "platform/program/ProgramStart.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <exception>

int main(int argc, char** argv) {
    program::WindowedApplication app(argc, argv, "MirlMotorSetup");
    try {
        motorsetup::frmMotorSetup wizard;
        wizard.show();
        return app.exec();
    } catch (const std::exception& e) {
        MessageBox(e.what(), "MirlMotorSetup", MB_OK | MB_ICONERROR);
        return 1;
    }
}
