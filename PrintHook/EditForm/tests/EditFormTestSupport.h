// Shared pieces of the editor form's tests: the Qt application, chart files written from a chart
// model, and the form's controls found by their names.
#pragma once

#include "PrintHook/EditForm/TChartEditForm.h"
#include "platform/chart/Chart.h"
#include "platform/chart/ChartFile.h"
#include "platform/testsupport/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <functional>
#include <memory>
#include <string>

namespace editformtest {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "mirlchartprefs_forms_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics go first at exit. Closing a test's last dialog does not
    // quit it, so that it leaves the next test's event loops alone.
    static auto* app = [] {
        auto* made = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        return made;
    }();
    return *app;
}

// A chart file in a temporary folder, written from a chart the test shapes.
class ChartFile {
public:
    explicit ChartFile(const std::function<void(chart::Chart&)>& shape) {
        chart::Chart model;
        shape(model);
        chart::SaveChartFile(model, path());
    }
    std::string path() const { return (m_dir / "example.tee").string(); }

private:
    testsupport::TempDir m_dir;
};

// The form's own chart, seen through its model.
inline std::shared_ptr<chart::Chart> chartOf(const PH_PropSettings::TChartEditForm& form) {
    return chart::chartOf(form.GetChart().get());
}

template <typename Widget> Widget& control(const QWidget& form, const char* name) {
    auto* widget = form.findChild<Widget*>(QString::fromLatin1(name));
    if (!widget)
        throw std::runtime_error(std::string("no control ") + name);
    return *widget;
}

// Types one character into a widget as a key press and release.
inline void typeCharacter(QWidget& widget, QChar c) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&widget, &release);
}

} // namespace editformtest
