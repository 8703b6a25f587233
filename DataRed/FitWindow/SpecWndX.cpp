/*
 * Adds a labelled energy axis and a count axis to the plain chart, whose base constructor hides
 * its axes. The axes get their fonts and colours first, then the data is attached and the parts
 * are laid out. Before painting, the energy labels are fitted to the width they take in the label
 * font.
 */
#include "DataRed/FitWindow/SpecWndX.h"

#include "platform/chart/qt/ChartPainter.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

namespace {

chart::ChartFont chartFontOf(const QFont& font, const QColor& color) {
    // QFontInfo describes the font actually found for the request, so the chart gets a real family
    // and a point size even where the font was set in pixels.
    const QFontInfo info(font);
    chart::ChartFont out;
    out.Name = info.family().toStdString();
    out.Size = info.pointSize();
    out.Bold = info.bold();
    out.Italic = info.italic();
    out.Color = chart::fromQColor(color);
    return out;
}

} // namespace

TSpecWndX::TSpecWndX(QWidget* parent, std::span<const int32_t> counts, int32_t npts,
                     double windowWidth, double lowBe, const std::string& name)
    : TSpecWnd(parent) {
    setObjectName("SpecWndX");
    SetUpAxes();
    AttachData(name, npts, nullptr, counts, windowWidth, lowBe);
    LayoutParts();
}

TSpecWndX::~TSpecWndX() = default;

void TSpecWndX::PrepareChart() {
    const chart::Chart& c = Model().Chart();
    const QFontMetrics metrics(chart::toQFont(c.BottomAxis.Labels.Font));
    // The model has no font metrics of its own and measures through this callback, which refers to
    // a local and so is valid only during the call.
    Model().FitEnergyLabels([&](const std::string& text) {
        return metrics.horizontalAdvance(QString::fromStdString(text));
    });
}

// Labels in the control's font, titles in the system's sans-serif family at the control's font
// size and normal weight, all in the text colour; no grid.
void TSpecWndX::SetUpAxes() {
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    titleFont.setStyleHint(QFont::SansSerif);
    titleFont.setPointSizeF(font().pointSizeF());
    titleFont.setWeight(QFont::Normal);
    const QColor text = palette().color(QPalette::WindowText);
    chart::Chart& c = Model().Chart();
    for (chart::Axis* axis : {&c.BottomAxis, &c.LeftAxis}) {
        axis->Visible = true;
        axis->GridPen.Visible = false;
        axis->AxisPen.Color = axis->Ticks.Color = chart::fromQColor(text);
        axis->Labels.Font = chartFontOf(font(), text);
        axis->Title.Font = chartFontOf(titleFont, text);
    }
    c.BottomAxis.Title.Caption = "Binding Energy";
    // The left axis gets no caption here; only the energy title is fixed.
    c.BottomAxis.TickInnerLength = TickLength;
}
