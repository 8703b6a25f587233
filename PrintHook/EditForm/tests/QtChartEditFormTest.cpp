#include "PrintHook/EditForm/QtChartEditForm.h"

#include "EditFormTestSupport.h"
#include "PrintHook/PropSettingTest/EditFormHook.h"
#include "platform/com/Error.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

using PH_PropSettings::ChartEditFormResult;
using PH_PropSettings::TChartEditForm;
using namespace editformtest;

namespace {

// Runs the installed runner on a chart file while a step works the form once it is shown.
ChartEditFormResult runWith(const std::string& file, std::function<void(TChartEditForm&)> step) {
    QTimer::singleShot(0, [step = std::move(step)] {
        auto* form = dynamic_cast<TChartEditForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        step(*form);
    });
    return PH_PropSettings::chartEditFormRunner()(file);
}

void pressKey(QWidget& widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

class QtChartEditFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        PH_PropSettings::installQtChartEditForm();
    }
    void TearDown() override { PH_PropSettings::setChartEditFormRunner({}); }

    ChartFile m_file{[](chart::Chart& c) { c.LeftAxis.Title.Caption = "Counts"; }};
};

TEST_F(QtChartEditFormTest, InstallsTheRunner) {
    EXPECT_TRUE(static_cast<bool>(PH_PropSettings::chartEditFormRunner()));
}

TEST_F(QtChartEditFormTest, DoneAndEnterAnswerTheFormsChartCancelAndCloseDoNot) {
    struct Case {
        const char* name;
        std::function<void(TChartEditForm&)> leave;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"Done", [](TChartEditForm& f) { control<QPushButton>(f, "cmdDone").click(); }, true},
        {"Enter", [](TChartEditForm& f) { pressKey(f, Qt::Key_Return); }, true},
        {"Cancel", [](TChartEditForm& f) { control<QPushButton>(f, "cmdCancel").click(); }, false},
        {"close", [](TChartEditForm& f) { f.close(); }, false},
    };
    for (const Case& c : cases) {
        std::shared_ptr<chart::Chart> edited;
        const ChartEditFormResult result = runWith(m_file.path(), [&](TChartEditForm& form) {
            edited = chartOf(form);
            control<QCheckBox>(form, "cbGridVisible").click();
            c.leave(form);
        });
        EXPECT_EQ(result.ok, c.ok) << c.name;
        if (c.ok) {
            ASSERT_TRUE(result.chart) << c.name;
            EXPECT_EQ(chart::chartOf(result.chart.get()), edited) << c.name;
            EXPECT_FALSE(edited->LeftAxis.GridPen.Visible) << c.name;
            EXPECT_EQ(edited->LeftAxis.Title.Caption, "Counts") << c.name;
        } else {
            EXPECT_FALSE(result.chart) << c.name;
        }
    }
}

TEST_F(QtChartEditFormTest, FailedChartReadReachesTheCaller) {
    const auto boxes = std::make_shared<ui::ScriptedMessageService>();
    const ui::ScopedService scope(boxes);
    boxes->push(ui::Answer::Yes); // the "HRCHECK: " box: raise
    EXPECT_THROW(runWith(m_file.path(),
                         [](TChartEditForm& form) {
                             chartOf(form)->setFailureHook(chart::failNthAccess(
                                 chart::PropertyAccess::Get, "AxisBottom", 1, E_FAIL));
                             control<QCheckBox>(form, "cbGridVisible").click();
                         }),
                 com::Error);
}

} // namespace
