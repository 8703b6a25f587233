// MirlMotorSetup: the motor controller set-up wizard.
#include "motorsetup/forms/frmMotorSetup.h"
#include "platform/forms/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/uiqt/QtMessageService.h"

#include <QApplication>
#include <exception>

int main(int argc, char** argv) {
    forms::Application app(argc, argv);
    app.setApplicationName("MirlMotorSetup");
    ui::setService(std::make_shared<ui::QtMessageService>());
    try {
        motorsetup::frmMotorSetup wizard;
        wizard.show();
        return app.exec();
    } catch (const std::exception& e) {
        MessageBox(e.what(), "MirlMotorSetup", MB_OK | MB_ICONERROR);
        return 1;
    }
}
