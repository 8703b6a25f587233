#include "VtSetup/forms/QtSetupForms.h"

#include "VtSetup/ControlForm.h"
#include "VtSetup/ErrorReporting.h"
#include "VtSetup/forms/QtHwErrorForm.h"
#include "VtSetup/forms/QtSpControllerForm.h"
#include "platform/forms/Form.h"
#include "platform/thread/OwnerQueue.h"

#include <QApplication>
#include <QEventLoop>

namespace vtsetup {

namespace {

void showFormModally(TSpControllerForm& form) {
    // The procedures' waits let Qt and the servers' queued events run.
    form.SetMessagePump([] {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        thread::processMessages();
    });
    QtSpControllerForm window(form, QApplication::activeWindow());
    forms::showModal(window, QApplication::activeWindow());
    form.SetMessagePump({});
}

void showHwErrorForm() {
    THwErrorForm window(QApplication::activeWindow());
    window.exec();
}

} // namespace

void installQtSetupForms() {
    setSetupFormShower(&showFormModally);
    setHwErrorFormShower(&showHwErrorForm);
}

} // namespace vtsetup
