// The one QApplication of the uiqt tests: that of the forms tests, named after this executable
// (a box without a title shows the application's name).
#pragma once

#include "platform/forms/tests/TestApplication.h"

namespace uiqttest {

inline QApplication& application() {
    static QApplication& app = []() -> QApplication& {
        QApplication& made = formstest::application();
        QCoreApplication::setApplicationName("uiqt_tests");
        return made;
    }();
    return app;
}

struct WithApplication {
    WithApplication() { application(); }
};

} // namespace uiqttest
