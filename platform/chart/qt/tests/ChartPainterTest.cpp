#include "platform/chart/qt/ChartPainter.h"

#include "platform/chart/control/ChartControl.h"
#include "platform/chart/qt/tests/ChartQtTestSupport.h"
#include "platform/com/EventSink.h"
#include "platform/testsupport/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <cmath>
#include <gtest/gtest.h>

using chart::AxisKind;
using chart::Chart;
using chart::testing::application;

namespace {

// Two spectra as a survey shows them: a peak on a sloping background each, one red, one blue.
void fillSpectra(Chart& c) {
    const struct {
        chart::Color color;
        double centre;
        double height;
    } spectra[] = {{0x0000FF, 284.5, 900.0}, {0xFF0000, 288.0, 500.0}};
    for (const auto& spectrum : spectra) {
        auto& s = c.AddSeries(chart::scLine);
        s.Color = spectrum.color;
        s.Pen.Width = 3;
        for (double be = 278.0; be <= 294.0; be += 0.25) {
            const double peak = std::exp(-std::pow((be - spectrum.centre) / 1.2, 2));
            s.AddXY(be, 100.0 + 5.0 * (be - 278.0) + spectrum.height * peak);
        }
    }
    c.Header.Text = {"C 1s"};
    c.Panel.Color = 0x00E0C0A0; // a light blue-grey, unlike the series and the white plot
}

// How many pixels of a picture are near a colour (each channel within a tolerance).
int pixelsNear(const QImage& image, QColor colour, int tolerance = 60) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            count += std::abs(p.red() - colour.red()) <= tolerance &&
                     std::abs(p.green() - colour.green()) <= tolerance &&
                     std::abs(p.blue() - colour.blue()) <= tolerance;
        }
    return count;
}

// Runs a converter; its exit code, or -1 when it does not start.
int run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished())
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

TEST(ChartPainter, DrawsSeriesWhereTheAxesPutThem) {
    application();
    Chart c;
    chart::testing::fillOneLine(c);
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
    chart::testing::fillOneLine(c);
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

// The legend lists the series that are to be listed, by their titles.
TEST(ChartPainter, TheLegendLeavesOutASeriesNotShownInIt) {
    application();
    testsupport::TempDir dir;
    Chart c;
    fillSpectra(c);
    c.Legend.Visible = true;
    c.SeriesList[0].Title = "Carbon";
    c.SeriesList[1].Title = "Margin";
    c.SeriesList[1].ShowInLegend = false;
    const QString svg = QString::fromStdString((dir / "legend.svg").string());
    ASSERT_TRUE(chart::exportSvg(c, svg, QSize(640, 480)));
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(">Carbon</text>"));
    EXPECT_FALSE(text.contains(">Margin</text>"));
}

// Each format, turned back into a picture by a tool of its own, shows the chart: its size, both
// series' colours, and the panel's colour over most of what is not the plot.
TEST(ChartPainter, EveryExportShowsTheChart) {
    application();
    testsupport::TempDir dir;
    Chart c;
    fillSpectra(c);
    const QSize size(640, 480);
    const auto at = [&](const char* name) { return QString::fromStdString((dir / name).string()); };
    ASSERT_TRUE(chart::exportPng(c, at("chart.png"), size));
    ASSERT_TRUE(chart::exportSvg(c, at("chart.svg"), size));
    ASSERT_TRUE(chart::exportPdf(c, at("chart.pdf"), size));
    const chart::Rect plot = c.ChartRect;
    ASSERT_EQ(run("rsvg-convert", {"-o", at("svg.png"), at("chart.svg")}), 0)
        << "rsvg-convert (librsvg2-bin, see tools/setup.sh)";
    ASSERT_EQ(run("pdftoppm", {"-png", "-r", "96", "-singlefile", at("chart.pdf"), at("pdf")}), 0)
        << "pdftoppm (poppler-utils, see tools/setup.sh)";

    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    const QColor panel = chart::toQColor(c.Panel.Color);
    const int plotArea = plot.Width() * plot.Height();
    for (const char* name : {"chart.png", "svg.png", "pdf.png"}) {
        const QImage picture(at(name));
        ASSERT_EQ(picture.size(), size) << name;
        EXPECT_GT(pixelsNear(picture, red), 300) << name;
        EXPECT_GT(pixelsNear(picture, blue), 300) << name;
        const int outsidePlot = size.width() * size.height() - plotArea;
        EXPECT_GT(pixelsNear(picture, panel, 8), outsidePlot * 3 / 4) << name;
        EXPECT_GT(pixelsNear(picture, Qt::white, 8), plotArea / 2) << name << ": the plot";
    }
}

// An after-paint handler draws in the chart's pixels: a line across the whole picture, clipped to
// the plot, shows inside it only; the line over the picture unclipped shows outside.
TEST(ChartPainter, AfterPaintCanvasDrawsOverThePlotInItsPixels) {
    application();
    Chart c;
    chart::testing::fillOneLine(c);
    c.LeftAxis.Automatic = c.LeftAxis.AutomaticMinimum = c.LeftAxis.AutomaticMaximum = false;
    c.LeftAxis.Minimum = 0;
    c.LeftAxis.Maximum = 10;
    const chart::Pen green{0x00FF00, 1, chart::psSolid, true};
    int row = 0;
    c.OnAfterPaint.add([&](chart::Canvas& canvas) {
        row = c.CalcPosValue(AxisKind::Left, 7);
        canvas.ClipRectangle(c.ChartRect);
        canvas.Line(green, 0, row, 1000, row);
        canvas.UnClipRectangle();
        canvas.Line(green, 0, row + 10, 1000, row + 10);
    });
    const QImage image = chart::chartImage(c, QSize(400, 300));
    ASSERT_EQ(image.size(), QSize(400, 300));
    const chart::Rect& plot = c.ChartRect;
    const QColor lime(0, 255, 0);
    EXPECT_EQ(image.pixelColor((plot.Left + plot.Right) / 2, row), lime);
    EXPECT_NE(image.pixelColor(plot.Left / 2, row), lime);
    EXPECT_EQ(image.pixelColor(plot.Left / 2, row + 10), lime);
    EXPECT_TRUE(chart::chartImage(c, QSize(0, 5)).isNull());
}

// A late-bound call of a member of the object at a path of members.
com::Variant call(IDispatch* root, std::initializer_list<const char*> path, const char* member,
                  const std::vector<com::Variant>& args = {}) {
    com::Variant at(root);
    for (const char* name : path)
        at = com::getProperty(at.pdispVal, name);
    return com::callMethod(at.pdispVal, member, args);
}

// A sink of the control draws in the after-draw event through the control's canvas: its line
// crosses the series and is drawn over it.
TEST(ChartPainter, ControlCanvasLinesInTheAfterDrawEventCoverTheSeries) {
    application();
    const auto c = std::make_shared<Chart>();
    chart::testing::fillOneLine(*c);
    const auto control = chart::createChartControl(c);
    const auto sink = com::EventSink::create(ITChartEvents::info());
    LONG column = 0;
    LONG row = 0;
    sink->on("OnAfterDraw", [&](com::EventArgs&) {
        IDispatch* graph = control.get();
        column = call(graph, {"Axis", "Bottom"}, "CalcXPosValue", {com::Variant(5.0)}).toLong();
        row = call(graph, {"Axis", "Left"}, "CalcYPosValue", {com::Variant(5.0)}).toLong();
        const com::Variant pen =
            com::getProperty(com::getProperty(graph, "Canvas").pdispVal, "Pen");
        com::putProperty(pen.pdispVal, "Color", com::Variant(LONG(0xFF0000)));
        call(graph, {"Canvas"}, "MoveTo", {com::Variant(column), com::Variant(LONG(0))});
        call(graph, {"Canvas"}, "LineTo", {com::Variant(column), com::Variant(LONG(299))});
    });
    const com::Connection connection = sink->advise(control.get());
    const QImage image = chart::chartImage(*c, QSize(400, 300));
    EXPECT_EQ(image.pixelColor(column, row), QColor(0, 0, 255));      // the canvas line
    EXPECT_EQ(image.pixelColor(column + 20, row), QColor(255, 0, 0)); // the series beside it
}

// A point of its own colour gives the line that ends in it that colour; the others keep the
// series' colour.
TEST(ChartPainter, LinesEndInTheirPointsColour) {
    application();
    Chart c;
    chart::testing::fillOneLine(c);
    c.SeriesList[0].AddXY(20, 5, "", 0x00FF00);
    const QImage image = chart::chartImage(c, QSize(400, 300));
    const int row = c.CalcPosValue(AxisKind::Left, 5);
    EXPECT_EQ(image.pixelColor(c.CalcPosValue(AxisKind::Bottom, 5), row), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(c.CalcPosValue(AxisKind::Bottom, 15), row), QColor(0, 255, 0));
}
