// Axis labels stay readable whatever increment the chart holds: an increment too small for the
// axis's length is widened until its labels do not overlap, in the SVG export as on screen, and
// the SVG's texts have their font size.
#include "platform/chart/qt/ChartPainter.h"
#include "platform/chart/qt/tests/ChartQtTestSupport.h"
#include "platform/testsupport/TestSupport.h"

#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using chart::AxisKind;
using chart::Chart;
using chart::testing::application;

namespace {

// A survey: binding energy 0 to 1400 eV under counts 0 to 100000, both axes with an increment
// of 1 (what the stored preferences hold on a first start).
void survey(Chart& c) {
    auto& s = c.AddSeries(chart::scLine);
    for (double be = 0; be <= 1400; be += 10)
        s.AddXY(be, 100000 * (0.5 + 0.5 * std::sin(be / 100)));
    c.Legend.Visible = false;
    for (const auto kind : {AxisKind::Left, AxisKind::Bottom}) {
        chart::Axis& a = c.axis(kind);
        a.Automatic = a.AutomaticMinimum = a.AutomaticMaximum = false;
        a.Increment = 1;
    }
    c.BottomAxis.Maximum = 1400;
    c.LeftAxis.Maximum = 100000;
}

struct Label {
    double x;
    double y;
    double size;
    QString text;
};

// The texts of an SVG file where they stand (the matrix applied to the text's point).
std::vector<Label> svgTexts(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QString svg = QString::fromUtf8(file.readAll());
    static const QRegularExpression text(
        "<text transform=\"matrix\\(([-0-9.e ]+)\\)\" x=\"([-0-9.e]+)\" y=\"([-0-9.e]+)\" "
        "[^>]*font-size=\"([-0-9.e]+)\"[^>]*>([^<]*)</text>");
    std::vector<Label> labels;
    for (auto it = text.globalMatch(svg); it.hasNext();) {
        const auto m = it.next();
        const QStringList t = m.captured(1).split(' ');
        const double x = m.captured(2).toDouble();
        const double y = m.captured(3).toDouble();
        labels.push_back({t[0].toDouble() * x + t[2].toDouble() * y + t[4].toDouble(),
                          t[1].toDouble() * x + t[3].toDouble() * y + t[5].toDouble(),
                          m.captured(4).toDouble(), m.captured(5)});
    }
    return labels;
}

// The bands of rows, left of the plot, that hold dark pixels: one per drawn count label.
int labelBands(const QImage& image, const chart::Rect& plot) {
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        bool dark = false;
        for (int x = 0; x < plot.Left - 6 && !dark; ++x)
            dark = qGray(image.pixel(x, y)) < 128;
        bands += dark && !inBand;
        inBand = dark;
    }
    return bands;
}

} // namespace

TEST(PainterReadableAxes, AnIncrementTooSmallIsWidenedUntilItsLabelsDoNotOverlap) {
    application();
    testsupport::TempDir dir;
    Chart c;
    survey(c);
    const QSize size(640, 400);
    const QString svg = QString::fromStdString((dir / "survey.svg").string());
    ASSERT_TRUE(chart::exportSvg(c, svg, size));
    const chart::Rect plot = c.ChartRect;
    const QFontMetrics left(chart::toQFont(c.LeftAxis.Labels.Font));
    const QFontMetrics bottom(chart::toQFont(c.BottomAxis.Labels.Font));

    std::vector<Label> counts;
    std::vector<Label> energies;
    for (const Label& label : svgTexts(svg)) {
        EXPECT_GT(label.size, 4) << label.text.toStdString();
        // The bottom axis's labels stand a line below the plot; the left axis's beside it.
        if (label.y > plot.Bottom + bottom.ascent())
            energies.push_back(label);
        else if (label.x < plot.Left)
            counts.push_back(label);
    }
    ASSERT_GE(counts.size(), 3u);
    ASSERT_GE(energies.size(), 3u);
    EXPECT_LE(counts.size(), std::size_t(plot.Height() / left.height() + 1));
    std::sort(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.y < b.y; });
    for (std::size_t i = 1; i < counts.size(); ++i)
        EXPECT_GE(counts[i].y - counts[i - 1].y, left.height())
            << counts[i - 1].text.toStdString() << " and " << counts[i].text.toStdString();
    std::sort(energies.begin(), energies.end(), [](auto& a, auto& b) { return a.x < b.x; });
    for (std::size_t i = 1; i < energies.size(); ++i)
        EXPECT_GE(energies[i].x - energies[i - 1].x, bottom.horizontalAdvance(energies[i - 1].text))
            << energies[i - 1].text.toStdString() << " and " << energies[i].text.toStdString();
    // Round steps: 1, 2 or 5 times a power of ten, the same between every two labels.
    const auto value = [](const Label& label) {
        return QString(label.text).remove(',').toDouble();
    };
    const double energyStep = value(energies[1]) - value(energies[0]);
    const double magnitude = std::pow(10.0, std::floor(std::log10(energyStep)));
    const double lead = energyStep / magnitude;
    EXPECT_TRUE(lead == 1 || lead == 2 || lead == 5) << energyStep;
    for (std::size_t i = 1; i < energies.size(); ++i)
        EXPECT_EQ(value(energies[i]) - value(energies[i - 1]), energyStep);

    // On screen the same labels are drawn.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        chart::paintChart(c, p, image.rect());
    }
    EXPECT_EQ(labelBands(image, c.ChartRect), int(counts.size()));
}

TEST(PainterReadableAxes, AnIncrementWideEnoughIsKept) {
    application();
    testsupport::TempDir dir;
    Chart c;
    survey(c);
    c.BottomAxis.Increment = 200;
    c.LeftAxis.Increment = 25000;
    const QString svg = QString::fromStdString((dir / "survey.svg").string());
    ASSERT_TRUE(chart::exportSvg(c, svg, QSize(640, 400)));
    std::vector<QString> energies;
    std::vector<QString> counts;
    const int below = QFontMetrics(chart::toQFont(c.BottomAxis.Labels.Font)).ascent();
    for (const Label& label : svgTexts(svg))
        if (label.y > c.ChartRect.Bottom + below)
            energies.push_back(label.text);
        else if (label.x < c.ChartRect.Left)
            counts.push_back(label.text);
    EXPECT_EQ(energies.size(), 8u); // 0, 200, ..., 1400
    // 0, 25000, ..., 100000; the top one is left out when it would be cut at the edge.
    EXPECT_GE(counts.size(), 4u);
    EXPECT_LE(counts.size(), 5u);
}
