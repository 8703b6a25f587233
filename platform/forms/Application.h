// The application object of every program with windows: a QApplication whose event delivery
// catches an error that escapes an event handler (a slot, a paint, a timer) and shows it as an
// untrapped run-time error (ErrorReport.h), after which the program goes on; Qt would end it.
#pragma once

#include <QApplication>
#include <exception>

namespace forms {

class Application : public QApplication {
public:
    // argc must outlive the application, as QApplication asks.
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    // An error raised while painting is shown once the paint has ended, and only one at a time:
    // a box shown from inside a paint would paint again.
    void reportAfterPaint(std::exception_ptr error);

    bool m_paintReportPending = false;
};

} // namespace forms
