#include "profile/forms/ModalRun.h"

#include <QDialog>
#include <QVariant>

namespace profile {

namespace {

ModalDriver& driver() {
    static ModalDriver installed;
    return installed;
}

} // namespace

int ModalResultOf(const QDialog& dialog) {
    const QVariant result = dialog.property("modalResult");
    if (result.isValid() && result.toInt() != 0)
        return result.toInt();
    return dialog.result() == QDialog::Accepted ? mrOk : mrCancel;
}

void SetModalResult(QDialog& dialog, int result) {
    dialog.setProperty("modalResult", result);
    dialog.done(result == mrOk ? QDialog::Accepted : QDialog::Rejected);
}

int RunModal(QDialog& dialog) {
    dialog.setProperty("modalResult", 0);
    if (driver())
        return driver()(dialog);
    dialog.exec();
    return ModalResultOf(dialog);
}

ScopedModalDriver::ScopedModalDriver(ModalDriver next) : m_previous(std::move(driver())) {
    driver() = std::move(next);
}

ScopedModalDriver::~ScopedModalDriver() {
    driver() = std::move(m_previous);
}

} // namespace profile
