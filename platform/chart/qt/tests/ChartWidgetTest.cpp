#include "platform/chart/qt/ChartWidget.h"

#include "platform/chart/qt/ChartEditorDialog.h"
#include "platform/chart/qt/tests/ChartQtTestSupport.h"

#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

using chart::AxisKind;
using chart::Chart;
using chart::ChartWidget;

namespace {

// Answers the next modal dialog once the event loop runs it: notes its title, sets a value and
// presses OK.
void answerEditor(std::string& title, const QString& path, const QString& value) {
    QTimer::singleShot(0, [&title, path, value] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle().toStdString();
        auto* table = dialog->findChild<QTableWidget*>();
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == path)
                table->item(r, 1)->setText(value);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
}

} // namespace

TEST(ChartWidget, MouseReachesTheChartEvents) {
    chart::testing::application();
    chart::ChartWidget widget;
    widget.resize(400, 300);
    chart::testing::fillOneLine(widget.chart());
    widget.grab(); // paints, placing the axes
    Chart& c = widget.chart();
    const QPointF onPoint(c.CalcPosValue(AxisKind::Bottom, 10), c.CalcPosValue(AxisKind::Left, 5));

    std::vector<std::string> seen;
    c.OnMouseDown.add([&](int32_t button, int32_t shift, int32_t, int32_t) {
        seen.push_back("down " + std::to_string(button) + " " + std::to_string(shift));
    });
    c.OnClickSeries.add([&](int32_t series, int32_t index, int32_t, int32_t, int32_t, int32_t) {
        seen.push_back("series " + std::to_string(series) + " " + std::to_string(index));
    });
    c.OnMouseUp.add([&](int32_t button, int32_t, int32_t, int32_t) {
        seen.push_back("up " + std::to_string(button));
    });
    QMouseEvent press(QEvent::MouseButtonPress, onPoint, onPoint, Qt::RightButton, Qt::RightButton,
                      Qt::ShiftModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, onPoint, onPoint, Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
    const QPointF away(5, 5);
    QMouseEvent pressAway(QEvent::MouseButtonPress, away, away, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&widget, &pressAway);
    EXPECT_EQ(seen, (std::vector<std::string>{"down 2 1", "series 0 1", "up 2", "down 1 0"}));
}

TEST(ChartWidget, HasOneControlOverItsChart) {
    chart::testing::application();
    ChartWidget widget;
    const auto control = widget.control();
    EXPECT_EQ(widget.control(), control);
    EXPECT_EQ(chart::chartOf(control.get()), widget.chartPtr());
    EXPECT_EQ(&widget.chart(), widget.chartPtr().get());
    LONG index = -1;
    ASSERT_EQ(control->AddSeries(chart::scLine, &index), S_OK);
    EXPECT_EQ(widget.chart().SeriesCount(), 1u);
}

TEST(ChartWidget, RepaintDrawsTheWidgetAgain) {
    chart::testing::application();
    ChartWidget widget;
    widget.resize(300, 200);
    widget.show();
    QApplication::processEvents();
    int drawn = 0;
    widget.chart().OnAfterDraw.add([&] { ++drawn; });
    ASSERT_EQ(widget.control()->Repaint(), S_OK);
    QApplication::processEvents();
    EXPECT_GE(drawn, 1);
}

TEST(ChartWidget, ShowEditorOpensTheChartEditorOverTheChart) {
    chart::testing::application();
    ChartWidget widget;
    widget.show();
    const auto control = widget.control();
    std::string title;
    answerEditor(title, "Panel.MarginTop", "15");
    ASSERT_EQ(control->ShowEditor(-1), S_OK);
    EXPECT_EQ(title, "Chart Editor");
    EXPECT_EQ(widget.chart().Panel.MarginTop, 15);
}

TEST(ChartWidget, TheControlOutlivesItsWidget) {
    chart::testing::application();
    com::ComPtr<ITChart> control;
    {
        ChartWidget widget;
        control = widget.control();
    }
    EXPECT_EQ(control->Repaint(), S_OK);
    std::string title;
    answerEditor(title, "Legend.Visible", "False");
    ASSERT_EQ(control->ShowEditor(-1), S_OK);
    EXPECT_EQ(title, "Chart Editor");
    EXPECT_FALSE(chart::chartOf(control.get())->Legend.Visible);
}
