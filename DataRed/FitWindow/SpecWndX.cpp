#include "DataRed/FitWindow/SpecWndX.h"

#include "DataRed/FitWindow/ChartAxes.h"
#include "DataRed/FitWindow/PlotPanel.h"

#include <QFontDatabase>
#include <QPainter>
#include <QScrollBar>
#include <functional>

// A strip beside the plot on which an axis is drawn.
class TAxisStrip : public QWidget {
public:
    TAxisStrip(QWidget* parent, const char* name, std::function<void(QPainter&)> paint)
        : QWidget(parent), m_paint(std::move(paint)) {
        setObjectName(name);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_paint(painter);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

namespace {

constexpr int TickLength = 5;

} // namespace

TSpecWndX::TSpecWndX(QWidget* parent, std::span<const int32_t> counts, int32_t npts,
                     double windowWidth, double lowBe, const std::string& name)
    : TSpecWnd(parent) {
    setObjectName("SpecWndX");
    m_xStrip = new TAxisStrip(this, "XAxis", [this](QPainter& p) { PaintXAxis(p); });
    m_yStrip = new TAxisStrip(this, "YAxis", [this](QPainter& p) { PaintYAxis(p); });
    // The titles use the system's sans-serif family at the control's font size.
    m_titleFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    m_titleFont.setStyleHint(QFont::SansSerif);
    m_titleFont.setPointSizeF(font().pointSizeF());
    m_titleFont.setWeight(QFont::Normal);
    AttachData(name, npts, nullptr, counts, windowWidth, lowBe);
    LayoutParts();
}

TSpecWndX::~TSpecWndX() = default;

void TSpecWndX::Invalidate() {
    TSpecWnd::Invalidate();
    m_xStrip->update();
    m_yStrip->update();
}

QWidget* TSpecWndX::XAxisStrip() const {
    return m_xStrip;
}

QWidget* TSpecWndX::YAxisStrip() const {
    return m_yStrip;
}

void TSpecWndX::LayoutParts() {
    if (!m_xStrip)
        return;
    const QFontMetrics metrics(font());
    const int scrollHeight = ScrollBar()->isVisible() ? ScrollBar()->sizeHint().height() : 0;
    const int xHeight = 2 * metrics.height() + 4;
    const int yWidth = metrics.height() + metrics.horizontalAdvance("-123") + 8;
    ScrollBar()->setGeometry(0, height() - scrollHeight, width(), scrollHeight);
    m_xStrip->setGeometry(0, height() - scrollHeight - xHeight, width(), xHeight);
    m_yStrip->setGeometry(0, 0, yWidth, height() - scrollHeight - xHeight);
    Plot()->setGeometry(yWidth, 0, width() - yWidth, height() - scrollHeight - xHeight);
}

const char* TSpecWndX::XLabelFormat() const {
    return EnergyLabelFormat(Model().EnergyOfIndex(Model().First()),
                             Model().EnergyOfIndex(Model().Last()));
}

void TSpecWndX::PaintPlotExtras(QPainter& painter) {
    const TSpecChartModel& model = Model();
    const QFontMetrics metrics(font());
    const int wanted =
        Plot()->width() / std::max(1, metrics.horizontalAdvance(QString::fromStdString(
                                          FormatLabel(XLabelFormat(), 1200.123))));
    const int h = model.PlotHeight() - 1;
    painter.setPen(palette().color(QPalette::WindowText));
    for (const auto& tick :
         EnergyAxisTicks(model.EnergyOfIndex(model.First()), model.EnergyOfIndex(model.Last()),
                         Plot()->width(), std::max(wanted, 2)))
        painter.drawLine(tick.Pixel, h, tick.Pixel, h - TickLength);
}

void TSpecWndX::PaintXAxis(QPainter& painter) {
    const TSpecChartModel& model = Model();
    if (!model.HasData())
        return;
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    const int wanted =
        Plot()->width() / std::max(1, metrics.horizontalAdvance(QString::fromStdString(
                                          FormatLabel(XLabelFormat(), 1200.123))));
    const int m = m_xStrip->width() - Plot()->width();
    for (const auto& tick :
         EnergyAxisTicks(model.EnergyOfIndex(model.First()), model.EnergyOfIndex(model.Last()),
                         Plot()->width(), std::max(wanted, 2))) {
        const QString label = QString::fromStdString(tick.Label);
        const int textWidth = metrics.horizontalAdvance(label);
        int left = tick.Pixel + m - textWidth / 2;
        if (tick.Pixel + m + textWidth > m_xStrip->width())
            left = m_xStrip->width() - textWidth;
        painter.drawText(left, 1 + metrics.ascent(), label);
    }
    painter.setFont(m_titleFont);
    const QFontMetrics titleMetrics(m_titleFont);
    const QString title = "Binding Energy";
    const int titleLeft = m + (Plot()->width() - titleMetrics.horizontalAdvance(title)) / 2;
    painter.drawText(titleLeft, m_xStrip->height() - 1 - titleMetrics.descent(), title);
}

void TSpecWndX::PaintYAxis(QPainter& painter) {
    const TSpecChartModel& model = Model();
    if (!model.HasData())
        return;
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    const int stripHeight = m_yStrip->height();
    const int h = stripHeight - 1;
    const int32_t lo = model.CountMin();
    const int32_t hi = model.CountMax();
    const auto yOf = [&](int64_t count) {
        const int64_t range = std::max<int64_t>(int64_t(hi) - lo, 1);
        return static_cast<int>(h - h * (count - lo) / range);
    };
    for (const auto& tick : CountAxisTicks(lo, hi, yOf)) {
        const QString label = QString::fromStdString(tick.Label);
        const int centre = tick.Pixel;
        if (centre < metrics.height() / 2 || centre > stripHeight)
            continue;
        const int left = m_yStrip->width() - 2 - metrics.horizontalAdvance(label);
        painter.drawText(left, centre - metrics.height() / 2 + metrics.ascent(), label);
    }
    painter.setFont(m_titleFont);
    const QFontMetrics titleMetrics(m_titleFont);
    const QString unit = CountUnitOf(hi).Name;
    const int length = titleMetrics.horizontalAdvance(unit);
    painter.save();
    painter.translate(titleMetrics.ascent(), (stripHeight + length) / 2);
    painter.rotate(-90);
    painter.drawText(0, 0, unit);
    painter.restore();
}
