#include "platform/forms/ErrorReport.h"

#include "platform/com/Error.h"
#include "platform/ui/MessageBox.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <string>

namespace forms {

namespace {

void show(int32_t number, const std::string& text) noexcept {
    try {
        const std::string caption = QCoreApplication::applicationName().toStdString();
        MessageBox("Run-time error '" + std::to_string(number) + "':\n\n" + text, caption, MB_OK);
    } catch (...) {
        // nothing is left to tell a failure of the report to
    }
}

} // namespace

void reportUntrapped(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const com::Error*>(&error)) {
        show(failure->number(), failure->what());
        return;
    }
    show(com::numberFromHresult(DISP_E_EXCEPTION), error.what());
}

void reportUntrappedLater(std::exception_ptr error) {
    QObject* const application = QCoreApplication::instance();
    const auto report = [error = std::move(error)] {
        runHandler([&] { std::rethrow_exception(error); });
    };
    if (application)
        QMetaObject::invokeMethod(application, report, Qt::QueuedConnection);
    else
        report();
}

void reportUntrapped(HRESULT hr) {
    if (SUCCEEDED(hr))
        return;
    const com::ErrorDetails details = com::takeErrorInfo();
    show(com::numberFromHresult(hr),
         details.present ? details.description : com::systemMessage(hr));
}

} // namespace forms
