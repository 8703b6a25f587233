// A look read from one chart and applied to another makes the second draw like the first.

#include "EditFormTestSupport.h"
#include "PrintHook/PropSettingTest/Propsettings.h"
#include "platform/chart/control/ChartControl.h"
#include "platform/chart/qt/ChartPainter.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Two spectra, the same in both charts: series are not part of a look.
void addSpectra(chart::Chart& c) {
    for (int n = 0; n < 2; ++n) {
        chart::Series& s = c.AddSeries(chart::scFastLine);
        s.Color = n ? 0xFF0000 : 0x0000FF;
        for (int i = 0; i <= 150; ++i) {
            const double be = 278 + i * 0.1;
            s.AddXY(be, 100 + 900 * std::exp(-std::pow((be - 284.5 - 3 * n) / 1.1, 2)));
        }
    }
}

// A look far from the defaults, touching every kind of node of the tree.
void shapeLook(chart::Chart& c) {
    c.Panel.Color = 0xE0F0FF;
    c.Panel.MarginLeft = 8;
    c.Header.Text = {"C 1s and O 1s"};
    c.Header.Font.Size = 14;
    c.Header.Font.Bold = true;
    c.Header.Font.Color = 0x800000;
    c.Footer.Visible = true;
    c.Footer.Text = {"survey of a wafer"};
    c.Legend.Visible = false;
    c.BottomAxis.Inverted = true;
    c.BottomAxis.Title.Caption = "Binding energy (eV)";
    c.LeftAxis.Title.Caption = "Counts";
    c.LeftAxis.Labels.ValueFormat = "0.0";
    c.LeftAxis.GridPen.Visible = false;
    c.BottomAxis.GridPen.Color = 0x00A000;
    c.BottomAxis.GridPen.Style = chart::psDash;
    c.BottomAxis.AxisPen.Width = 3;
}

QImage picture(chart::Chart& c) {
    testsupport::TempDir dir;
    const QString file = QString::fromStdString((dir / "chart.png").string());
    EXPECT_TRUE(chart::exportPng(c, file, QSize(640, 480)));
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

TEST(LookTransfer, TheSecondChartDrawsLikeTheFirst) {
    editformtest::application();
    auto first = std::make_shared<chart::Chart>();
    auto second = std::make_shared<chart::Chart>();
    addSpectra(*first);
    addSpectra(*second);
    shapeLook(*first);
    ASSERT_NE(picture(*first), picture(*second)) << "the look must show in the picture";

    PH_PropSettings::TChartSettings look;
    look.ReadFromChart(chart::createChartControl(first), true);
    look.WriteToChart(chart::createChartControl(second));

    for (const char* node :
         {"Panel", "Header", "Footer", "Legend", "Aspect", "AxisLeft", "AxisBottom"}) {
        chart::Chart::PropertyValues a, b;
        ASSERT_EQ(first->readProperties(node, a), S_OK);
        ASSERT_EQ(second->readProperties(node, b), S_OK);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(a[i].second.toString(), b[i].second.toString()) << a[i].first;
    }
    EXPECT_EQ(picture(*first), picture(*second));
}

} // namespace
