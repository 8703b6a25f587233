// The one QApplication of the forms tests, made on first use and kept for the process. Closing
// the last window does not quit it, so that one test's closed forms leave the next test's event
// loops alone. A test program that defines VELTRO_FORMS_TEST_APPLICATION for all its sources gets
// the programs' own forms::Application (the shipped-path tests and the forms tests do).
#pragma once

#ifdef VELTRO_FORMS_TEST_APPLICATION
#include "platform/forms/Application.h"
#endif

#include <QApplication>
#include <QString>
#include <QWidget>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace formstest {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "forms_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics go first at exit.
    static auto* app = [] {
#ifdef VELTRO_FORMS_TEST_APPLICATION
        auto* made = new forms::Application(argc, argv);
#else
        auto* made = new QApplication(argc, argv);
#endif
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

// A control of a form by its object name; a missing one fails the test that looks for it.
template <typename W> W& child(QWidget& form, const char* name) {
    auto* widget = form.findChild<W*>(QString::fromUtf8(name));
    if (!widget)
        throw std::runtime_error(std::string("no control ") + name);
    return *widget;
}

// Saves a picture of the form into $VELTRO_GRAB_DIR when it is set, for a look at it.
inline void grab(QWidget& form, const char* name) {
    if (const char* folder = std::getenv("VELTRO_GRAB_DIR"))
        form.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
}

} // namespace formstest
