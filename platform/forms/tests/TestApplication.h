// The one QApplication of the forms tests, made on first use and kept for the process. Closing
// the last window does not quit it, so that one test's closed forms leave the next test's event
// loops alone.
#pragma once

#include <QApplication>

namespace formstest {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "forms_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics go first at exit.
    static auto* app = [] {
        auto* made = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        QCoreApplication::setApplicationName("forms_tests");
        return made;
    }();
    return *app;
}

// A first base of fixtures whose members are widgets.
struct WithApplication {
    WithApplication() { application(); }
};

// Deletes the objects whose deleteLater has run.
inline void deleteDeferred() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace formstest
