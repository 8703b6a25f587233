/*
 * Hands the hook a runner that shows the form modally on the given file and returns whether it was
 * accepted and, if so, its chart.
 */
#include "PrintHook/EditForm/QtChartEditForm.h"

#include "PrintHook/EditForm/TChartEditForm.h"
#include "PrintHook/PropSettingTest/EditFormHook.h"
#include "PrintHook/PropSettingTest/Propsettings.h"

#include <QApplication>
#include <QThread>

namespace PH_PropSettings {

namespace {

constexpr const char* NoUserInterfaceMessage =
    "UserChartSetting Edit: the chart preferences editor needs the application's user-interface "
    "thread";

// A widget needs the application object and its thread; without them the form cannot be made.
void checkCanShow() {
    // The cast gives null both without an application object and with one that is not a
    // QApplication.
    const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        throw Exception(NoUserInterfaceMessage);
}

ChartEditFormResult runChartEditForm(const std::string& chartFile) {
    checkCanShow();
    TChartEditForm form(nullptr, chartFile);
    ChartEditFormResult result;
    result.ok = form.exec() == QDialog::Accepted;
    // The form is destroyed on return, so the chart leaves as a reference of its own.
    if (result.ok)
        result.chart = form.GetChart();
    return result;
}

} // namespace

void installQtChartEditForm() {
    setChartEditFormRunner(runChartEditForm);
}

} // namespace PH_PropSettings
