#include "platform/chart/qt/ChartPainter.h"

#include "platform/chart/qt/ChartWidget.h"
#include "platform/testsupport/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

using chart::AxisKind;
using chart::Chart;

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "chart_qt_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    return *app;
}

// A chart with one thick line series across the plot.
void fill(Chart& c) {
    auto& s = c.AddSeries(chart::scLine);
    s.Color = 0x0000FF; // red
    s.Pen.Width = 3;
    s.AddXY(0, 5);
    s.AddXY(10, 5);
    c.Legend.Visible = false;
}

} // namespace

TEST(ChartPainter, DrawsSeriesWhereTheAxesPutThem) {
    application();
    Chart c;
    fill(c);
    c.LeftAxis.Automatic = false;
    c.LeftAxis.AutomaticMinimum = c.LeftAxis.AutomaticMaximum = false;
    c.LeftAxis.Minimum = 0;
    c.LeftAxis.Maximum = 10;
    int drawn = 0;
    c.OnAfterDraw.add([&] { ++drawn; });
    QImage image(400, 300, QImage::Format_ARGB32);
    {
        QPainter p(&image);
        chart::paintChart(c, p, image.rect());
    }
    EXPECT_EQ(drawn, 1);
    ASSERT_GT(c.ChartRect.Width(), 0);
    const int x = c.CalcPosValue(AxisKind::Bottom, 5);
    const int y = c.CalcPosValue(AxisKind::Left, 5);
    EXPECT_EQ(image.pixelColor(x, y), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(x, c.CalcPosValue(AxisKind::Left, 8)), QColor(255, 0, 0));

    c.SeriesList[0].Active = false;
    {
        QPainter p(&image);
        chart::paintChart(c, p, image.rect());
    }
    EXPECT_NE(image.pixelColor(x, y), QColor(255, 0, 0));
}

TEST(ChartPainter, ColoursFromOleValues) {
    EXPECT_EQ(chart::toQColor(0x00FF8040), QColor(0x40, 0x80, 0xFF));
    EXPECT_EQ(chart::toQColor(static_cast<int32_t>(0x80000005u)), QColor(192, 192, 192));
}

TEST(ChartPainter, ExportsPngPdfAndSvg) {
    application();
    testsupport::TempDir dir;
    Chart c;
    fill(c);
    const QString png = QString::fromStdString((dir / "chart.png").string());
    ASSERT_TRUE(chart::exportPng(c, png, QSize(320, 240)));
    const QImage back(png);
    EXPECT_EQ(back.size(), QSize(320, 240));

    const QString pdf = QString::fromStdString((dir / "chart.pdf").string());
    ASSERT_TRUE(chart::exportPdf(c, pdf, QSize(320, 240)));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));

    c.Header.Text = {"Survey <C 1s>"};
    const QString svg = QString::fromStdString((dir / "chart.svg").string());
    ASSERT_TRUE(chart::exportSvg(c, svg, QSize(320, 240)));
    QFile svgFile(svg);
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(svgFile.readAll());
    EXPECT_TRUE(text.contains("<svg")) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains("Survey &lt;C 1s&gt;"));
    EXPECT_TRUE(text.contains("stroke=\"#ff0000\"")); // the series line
    EXPECT_TRUE(text.trimmed().endsWith("</svg>"));

    EXPECT_FALSE(chart::exportSvg(c, QString::fromStdString((dir / "missing" / "x.svg").string()),
                                  QSize(10, 10)));
    EXPECT_FALSE(chart::exportPng(c, QString::fromStdString((dir / "missing" / "x.png").string()),
                                  QSize(10, 10)));
    EXPECT_FALSE(chart::exportPng(c, png, QSize(0, 10)));
}

TEST(ChartWidget, MouseReachesTheChartEvents) {
    application();
    chart::ChartWidget widget;
    widget.resize(400, 300);
    fill(widget.chart());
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
