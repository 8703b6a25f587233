/*
 * Drives a ChartWidget with Qt events and through its COM control, then checks what reaches the
 * chart, the control's event sinks, the screen, a file and the clipboard. The tests make the
 * application first, since Qt allows no widget without one. Mouse events go through sendEvent and
 * are handled before it returns, while scheduled repaints need processEvents. The modal editor
 * blocks its caller, so its answer is queued before it is opened. Pixel positions and the plot's
 * rectangle count only after a grab has painted the chart.
 */
#include "platform/chart/qt/ChartWidget.h"

#include "platform/chart/qt/ChartEditorDialog.h"
#include "platform/chart/qt/tests/ChartQtTestSupport.h"
#include "platform/com/EventSink.h"
#include "platform/testsupport/TestSupport.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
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
    // Queue this before the call that opens the dialog: that call blocks, and only the dialog's
    // own event loop can run the lambda. The title is held by reference and must outlive the
    // dialog; path and value are copied because the caller's temporaries are gone by then.
    QTimer::singleShot(0, [&title, path, value] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A failed assertion leaves only the lambda; the test itself goes on and then fails on its
        // empty title.
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle().toStdString();
        auto* table = dialog->findChild<QTableWidget*>();
        // Column 0 holds the property's path and column 1 its value. A path that matches no row
        // changes nothing, and OK is still pressed.
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == path)
                table->item(r, 1)->setText(value);
        // The click ends the modal loop, which lets the blocked ShowEditor call return.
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
    // The line's second point, (10, 5), in pixels. It has index 1, which the series click must
    // report.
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
    // Near the widget's corner, off the line, so this press must bring no series click.
    const QPointF away(5, 5);
    QMouseEvent pressAway(QEvent::MouseButtonPress, away, away, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&widget, &pressAway);
    // The right button with Shift gives "down 2 1", and the series click follows on the press,
    // before the release. The left press away from the line gives "down 1 0" alone.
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
    // A series added through the control must show up in the widget's own chart, as both work on
    // one object.
    ASSERT_EQ(control->AddSeries(chart::scLine, &index), S_OK);
    EXPECT_EQ(widget.chart().SeriesCount(), 1u);
}

namespace {

// A widget on the screen, painted once; counts its drawings from then on.
struct ShownWidget {
    // Members are initialised in the order they are declared, so this line has to stay above the
    // widget.
    QApplication& application = chart::testing::application(); // before the widget
    ChartWidget widget;
    int drawn = 0;

    ShownWidget() {
        widget.resize(300, 200);
        widget.show();
        // Lets the first paint happen before the counter is attached, so drawn starts from 0.
        QApplication::processEvents();
        // The handler keeps this, so a ShownWidget must stay where it was constructed.
        widget.chart().OnAfterDraw.add([this] { ++drawn; });
    }
};

} // namespace

TEST(ChartWidget, RepaintDrawsTheWidgetAgain) {
    ShownWidget shown;
    ASSERT_EQ(shown.widget.control()->Repaint(), S_OK);
    QApplication::processEvents();
    // At least one, not exactly one: how often the widget is painted is left open.
    EXPECT_GE(shown.drawn, 1);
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
        // The control is kept past the block, while the widget is destroyed at its end.
        control = widget.control();
    }
    EXPECT_EQ(control->Repaint(), S_OK);
    std::string title;
    // The editor has to open and change the chart with no widget left; the chart is then reached
    // through the control.
    answerEditor(title, "Legend.Visible", "False");
    ASSERT_EQ(control->ShowEditor(-1), S_OK);
    EXPECT_EQ(title, "Chart Editor");
    EXPECT_FALSE(chart::chartOf(control.get())->Legend.Visible);
}

namespace {

// Sends one mouse event and returns once it is handled. As in Qt's own events, a release no longer
// counts its button among those held down, while a press does. For a move, pass NoButton.
void sendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF pos(at);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, pos, pos, button, held, modifiers);
    QApplication::sendEvent(&widget, &event);
}

} // namespace

TEST(ChartWidget, MouseReachesTheControlsSinksInItsCodes) {
    chart::testing::application();
    ChartWidget widget;
    widget.resize(400, 300);
    const auto sink = com::EventSink::create(ITChartEvents::info());
    std::vector<std::string> seen;
    // The name is captured by value because it changes with each round; all three handlers append
    // to the same list, which keeps their order.
    for (const char* name : {"OnMouseDown", "OnMouseMove", "OnMouseUp"})
        sink->on(name, [&seen, name](com::EventArgs& args) {
            std::string line = name;
            for (std::size_t i = 0; i < args.size(); ++i)
                line += " " + args[i].toString();
            seen.push_back(line);
        });
    const auto control = widget.control();
    // Held in a variable so that it lasts through the events sent below.
    const com::Connection connection = sink->advise(control.get());
    sendMouse(widget, QEvent::MouseButtonPress, {30, 40}, Qt::RightButton, Qt::ControlModifier);
    sendMouse(widget, QEvent::MouseMove, {31, 41}, Qt::NoButton,
              Qt::ShiftModifier | Qt::AltModifier);
    sendMouse(widget, QEvent::MouseButtonRelease, {32, 42}, Qt::LeftButton);
    // The shift code adds up 1 for Shift, 2 for Ctrl and 4 for Alt, so Shift with Alt gives 5. A
    // move has no button argument, so its line is one number shorter.
    EXPECT_EQ(seen, (std::vector<std::string>{"OnMouseDown 2 2 30 40", "OnMouseMove 5 31 41",
                                              "OnMouseUp 1 0 32 42"}));
    // The position is that of the last event, the release at (32, 42).
    EXPECT_EQ(com::getProperty(control.get(), "MouseX").toLong(), 32);
    EXPECT_EQ(com::getProperty(control.get(), "MouseY").toLong(), 42);
}

TEST(ChartWidget, ShowsTheChartsCursor) {
    chart::testing::application();
    ChartWidget widget;
    com::putProperty(widget.control().get(), "Cursor", com::Variant(LONG(chart::crHandPoint)));
    // The cursor is looked at only after a mouse move, here and after the change back to the
    // default.
    sendMouse(widget, QEvent::MouseMove, {10, 10}, Qt::NoButton);
    EXPECT_EQ(widget.cursor().shape(), Qt::PointingHandCursor);
    com::putProperty(widget.control().get(), "Cursor", com::Variant(LONG(chart::crDefault)));
    sendMouse(widget, QEvent::MouseMove, {11, 10}, Qt::NoButton);
    EXPECT_EQ(widget.cursor().shape(), Qt::ArrowCursor);
}

TEST(ChartWidget, RepaintsOnChangesOnlyWhileAutoRepaintHolds) {
    ShownWidget shown;
    const auto control = shown.widget.control();
    com::putProperty(control.get(), "AutoRepaint", com::Variant(false));
    LONG index = 0;
    ASSERT_EQ(control->AddSeries(chart::scLine, &index), S_OK);
    QApplication::processEvents();
    // Any pending repaint would have run in processEvents, so 0 means that adding the series asked
    // for none.
    EXPECT_EQ(shown.drawn, 0);
    // Nothing else changes from here on: switching the property back must itself bring the
    // drawing.
    com::putProperty(control.get(), "AutoRepaint", com::Variant(true));
    QApplication::processEvents();
    EXPECT_GE(shown.drawn, 1);
}

TEST(ChartWidget, ALeftDragZoomsAndADragBackUndoes) {
    chart::testing::application();
    ChartWidget widget;
    widget.resize(400, 300);
    chart::testing::fillOneLine(widget.chart());
    widget.grab();
    // A copy, so that both drags use the same pixels even if the zoomed chart is laid out anew.
    const chart::Rect plot = widget.chart().ChartRect;
    const QPoint from(plot.Left + 20, plot.Top + 20);
    const QPoint to(plot.Right - 20, plot.Bottom - 20);
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    EXPECT_TRUE(widget.chart().Zoomed());
    // The same two points in reverse, from lower right to upper left, which undoes the zoom. Press
    // and release are enough; no moves are sent between them.
    sendMouse(widget, QEvent::MouseButtonPress, to, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, from, Qt::LeftButton);
    EXPECT_FALSE(widget.chart().Zoomed());
}

TEST(ChartWidget, ThePictureGoesToAFileAndTheClipboard) {
    chart::testing::application();
    ChartWidget widget;
    widget.resize(320, 240);
    chart::testing::fillOneLine(widget.chart());
    const testsupport::TempDir dir;
    const std::string file = (dir.path() / "mychart.wmf").string();
    const com::Variant exporter = com::getProperty(widget.control().get(), "Export");
    // The file gets SVG text although its name ends in .wmf, as the check below shows.
    com::callMethod(exporter.pdispVal, "SaveToMetafile", std::vector{com::Variant(file)});
    QFile written(QString::fromStdString(file));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("<svg"));

    // Emptied first, so that the image found afterwards can only come from the call below.
    QGuiApplication::clipboard()->clear();
    com::callMethod(exporter.pdispVal, "CopyToClipboardMetafile", std::vector{com::Variant(false)});
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(320, 240));
}
