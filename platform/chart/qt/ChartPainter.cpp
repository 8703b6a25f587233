#include "platform/chart/qt/ChartPainter.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPolygonF>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <vector>

namespace chart {

QColor toQColor(Color color) {
    if (color < 0)
        return QColor(192, 192, 192);
    const auto c = static_cast<uint32_t>(color);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

Color fromQColor(const QColor& color) {
    return static_cast<Color>(static_cast<uint32_t>(color.red()) |
                              static_cast<uint32_t>(color.green()) << 8 |
                              static_cast<uint32_t>(color.blue()) << 16);
}

QFont toQFont(const ChartFont& f) {
    QFont font(QString::fromStdString(f.Name));
    if (f.Height > 0)
        font.setPixelSize(f.Height);
    else
        font.setPointSize(std::max(f.Size, 1));
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    font.setUnderline(f.Underline);
    font.setStrikeOut(f.Strikethrough);
    return font;
}

namespace {

QPen toQPen(const Pen& pen) {
    if (!pen.Visible || pen.Style == psClear)
        return QPen(Qt::NoPen);
    QPen p(toQColor(pen.Color), std::max(pen.Width, 0));
    switch (pen.Style) {
    case psDash:
        p.setStyle(Qt::DashLine);
        break;
    case psDot:
        p.setStyle(Qt::DotLine);
        break;
    case psDashDot:
        p.setStyle(Qt::DashDotLine);
        break;
    case psDashDotDot:
        p.setStyle(Qt::DashDotDotLine);
        break;
    default:
        p.setStyle(Qt::SolidLine);
        break;
    }
    return p;
}

int alignmentFlags(int32_t alignment) {
    switch (alignment) {
    case taLeftJustify:
        return Qt::AlignLeft;
    case taRightJustify:
        return Qt::AlignRight;
    default:
        return Qt::AlignHCenter;
    }
}

// The height a title takes, its gap included; 0 when it is not shown.
int titlesHeight(const Titles& t) {
    if (!t.Visible || t.Text.empty())
        return 0;
    return QFontMetrics(toQFont(t.Font)).height() * static_cast<int>(t.Text.size()) + 4;
}

// Draws a title's lines from the top (header) or bottom (footer) of the area.
void drawTitles(QPainter& p, const Titles& t, const QRect& area, bool top) {
    if (titlesHeight(t) == 0)
        return;
    p.setFont(toQFont(t.Font));
    const QFontMetrics metrics(p.font());
    const int height = metrics.height() * static_cast<int>(t.Text.size());
    const QRect box(area.left(), top ? area.top() : area.bottom() - height, area.width(), height);
    p.setPen(toQColor(t.Font.Color));
    QString text;
    for (std::size_t i = 0; i < t.Text.size(); ++i)
        text += (i ? "\n" : "") + QString::fromStdString(t.Text[i]);
    p.drawText(box, alignmentFlags(t.Alignment) | Qt::AlignVCenter, text);
}

// The step between labels: the axis's Increment, else a round step giving about eight labels;
// either way at most MaxLabelSteps steps over the range.
constexpr int MaxLabelSteps = 1000;

double labelStep(double lo, double hi, double increment) {
    const double span = hi - lo;
    if (!(span > 0) || !std::isfinite(span))
        return 0;
    double step = span / 8;
    if (increment > 0)
        step = std::max(increment, span / MaxLabelSteps);
    else {
        const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
        const double r = step / magnitude;
        step = (r < 1.5 ? 1 : r < 3.5 ? 2 : r < 7.5 ? 5 : 10) * magnitude;
    }
    return step;
}

bool isHorizontal(AxisKind kind) {
    return kind == AxisKind::Bottom || kind == AxisKind::Top;
}

// The step, or, when its labels (each taking labelExtent pixels along the axis) would overlap
// on an axis of that many pixels, the smallest round step (1, 2 or 5 times a power of ten) whose
// labels do not.
double readableStep(double step, double span, int pixels, int labelExtent) {
    if (!(step > 0) || !(span > 0) || pixels <= 0 || labelExtent <= 0)
        return step;
    const double smallest = span * labelExtent / pixels;
    if (!std::isfinite(smallest) || step >= smallest)
        return step;
    const double magnitude = std::pow(10.0, std::floor(std::log10(smallest)));
    for (const double round : {1.0, 2.0, 5.0})
        if (round * magnitude >= smallest)
            return round * magnitude;
    return 10 * magnitude;
}

// The room one label of the axis takes along it, its gap included: the widest of the first and
// last label's texts on a horizontal axis, the text's height on a vertical one.
int labelExtent(Chart& c, AxisKind kind, const QFontMetrics& metrics, double lo, double hi,
                double step) {
    const int gap = metrics.averageCharWidth();
    if (!isHorizontal(kind))
        return metrics.height() + gap / 2;
    int widest = 0;
    for (const double v : {std::ceil(lo / step) * step, std::floor(hi / step) * step})
        widest = std::max(
            widest, metrics.horizontalAdvance(QString::fromStdString(c.AxisLabelText(kind, v))));
    return widest + 2 * gap;
}

// A line from the axis at a position into the plot (a grid line for the plot's full depth).
QLine lineInto(const Rect& r, AxisKind kind, int pos, int depth) {
    switch (kind) {
    case AxisKind::Bottom:
        return QLine(pos, r.Bottom, pos, r.Bottom - depth);
    case AxisKind::Top:
        return QLine(pos, r.Top, pos, r.Top + depth);
    case AxisKind::Left:
        return QLine(r.Left, pos, r.Left + depth, pos);
    case AxisKind::Right:
        break;
    }
    return QLine(r.Right, pos, r.Right - depth, pos);
}

// The axis's own line along the plot's edge.
QLine axisLine(const Rect& r, AxisKind kind) {
    switch (kind) {
    case AxisKind::Bottom:
        return QLine(r.Left, r.Bottom, r.Right, r.Bottom);
    case AxisKind::Top:
        return QLine(r.Left, r.Top, r.Right, r.Top);
    case AxisKind::Left:
        return QLine(r.Left, r.Top, r.Left, r.Bottom);
    case AxisKind::Right:
        break;
    }
    return QLine(r.Right, r.Top, r.Right, r.Bottom);
}

// Draws a value label beside the axis at a position. A label of a horizontal axis that would
// leave the area is moved inside it; one of a vertical axis is left out.
void drawLabel(QPainter& p, const Rect& r, AxisKind kind, int pos, const QString& text,
               const QRect& area) {
    const QFontMetrics metrics(p.font());
    const int w = metrics.horizontalAdvance(text);
    if (isHorizontal(kind)) {
        const int x = std::max(std::min(pos - w / 2, area.right() + 1 - w), area.left());
        const int y = kind == AxisKind::Bottom ? r.Bottom + metrics.ascent() + 4 : r.Top - 4;
        p.drawText(x, y, text);
        return;
    }
    const int baseline = pos + metrics.ascent() / 2;
    if (baseline - metrics.ascent() < area.top() ||
        baseline + metrics.descent() > area.bottom() + 1)
        return;
    p.drawText(kind == AxisKind::Left ? r.Left - w - 4 : r.Right + 4, baseline, text);
}

// Draws an axis's title outside its labels; a vertical title reads upwards, kept inside the area.
void drawAxisTitle(QPainter& p, const Rect& r, AxisKind kind, const Axis& a, int labelHeight,
                   const QRect& area) {
    if (a.Title.Caption.empty())
        return;
    p.setFont(toQFont(a.Title.Font));
    p.setPen(toQColor(a.Title.Font.Color));
    const QString caption = QString::fromStdString(a.Title.Caption);
    if (isHorizontal(kind)) {
        const int y =
            kind == AxisKind::Bottom ? r.Bottom + 2 * labelHeight + 4 : r.Top - 2 * labelHeight;
        p.drawText(QRect(r.Left, y - labelHeight, r.Width(), labelHeight + 4), Qt::AlignHCenter,
                   caption);
        return;
    }
    const int x = kind == AxisKind::Left ? std::max(r.Left - 50, area.left() + labelHeight)
                                         : std::min(r.Right + 50, area.right());
    p.save();
    p.translate(x, (r.Top + r.Bottom) / 2);
    p.rotate(-90);
    p.drawText(QRect(-r.Height() / 2, -labelHeight, r.Height(), labelHeight + 4), Qt::AlignHCenter,
               caption);
    p.restore();
}

void drawAxis(Chart& c, QPainter& p, AxisKind kind, const QRect& area) {
    const Axis& a = c.axis(kind);
    if (!a.Visible)
        return;
    const Rect& r = c.ChartRect;
    const double lo = c.axisMinimum(kind);
    const double hi = c.axisMaximum(kind);
    double step = labelStep(lo, hi, a.Increment);
    p.setFont(toQFont(a.Labels.Font));
    const QFontMetrics metrics(p.font());
    const int depth = isHorizontal(kind) ? r.Height() : r.Width();
    if (a.Labels.Visible && step > 0)
        step = readableStep(step, hi - lo, isHorizontal(kind) ? r.Width() : r.Height(),
                            labelExtent(c, kind, metrics, lo, hi, step));
    // Counted steps: the loop ends even where the step is lost in the precision of the values.
    const double first = std::ceil(lo / step);
    for (int i = 0; step > 0 && i <= MaxLabelSteps + 1; ++i) {
        const double v = (first + i) * step;
        if (!(v <= hi + step * 1e-9))
            break;
        const int pos = c.CalcPosValue(kind, v);
        p.setPen(toQPen(a.GridPen));
        p.drawLine(lineInto(r, kind, pos, depth));
        if (a.TickInnerLength > 0) {
            p.setPen(toQPen(a.Ticks));
            p.drawLine(lineInto(r, kind, pos, a.TickInnerLength));
        }
        if (!a.Labels.Visible)
            continue;
        p.setPen(toQColor(a.Labels.Font.Color));
        drawLabel(p, r, kind, pos, QString::fromStdString(c.AxisLabelText(kind, v)), area);
    }
    p.setPen(toQPen(a.AxisPen));
    p.drawLine(axisLine(r, kind));
    drawAxisTitle(p, r, kind, a, metrics.height(), area);
}

void drawSeries(Chart& c, QPainter& p, const Series& s) {
    if (!s.Active || s.XValues.size() != s.YValues.size() || s.YValues.empty())
        return;
    QPolygonF points;
    for (std::size_t i = 0; i < s.YValues.size(); ++i)
        points << QPointF(c.CalcPosValue(AxisKind::Bottom, s.XValues[i]),
                          c.CalcPosValue(AxisKind::Left, s.YValues[i]));
    QPen pen = toQPen(s.Pen);
    if (pen.style() != Qt::NoPen)
        pen.setColor(toQColor(s.Color));
    switch (s.Kind) {
    case scPoint:
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QColor color = toQColor(s.PointColor(static_cast<std::size_t>(i)));
            if (pen.style() != Qt::NoPen)
                pen.setColor(color);
            p.setPen(pen);
            p.setBrush(color);
            p.drawRect(QRectF(points[i].x() - 2, points[i].y() - 2, 4, 4));
        }
        p.setBrush(Qt::NoBrush);
        break;
    case scArea: {
        QPolygonF area = points;
        const double base = c.ChartRect.Bottom;
        area << QPointF(points.back().x(), base) << QPointF(points.front().x(), base);
        p.setPen(pen);
        p.setBrush(s.Brush.Style == bsClear ? QBrush(Qt::NoBrush) : QBrush(toQColor(s.Color)));
        p.drawPolygon(area);
        p.setBrush(Qt::NoBrush);
        break;
    }
    default:
        if (s.ValueColors.empty()) {
            p.setPen(pen);
            p.drawPolyline(points);
            break;
        }
        // Points of their own colour: each line ends in its point's colour.
        for (qsizetype i = 1; i < points.size(); ++i) {
            if (pen.style() != Qt::NoPen)
                pen.setColor(toQColor(s.PointColor(static_cast<std::size_t>(i))));
            p.setPen(pen);
            p.drawLine(points[i - 1], points[i]);
        }
        break;
    }
}

// The series the legend lists.
std::vector<const Series*> legendSeries(const Chart& c) {
    std::vector<const Series*> listed;
    for (const Series& s : c.SeriesList)
        if (s.ShowInLegend)
            listed.push_back(&s);
    return listed;
}

// The width of the legend's box; 0 when it is not shown.
int legendBoxWidth(const Chart& c) {
    const auto listed = legendSeries(c);
    if (!c.Legend.Visible || listed.empty())
        return 0;
    const QFontMetrics metrics(toQFont(c.Legend.Font));
    int width = 0;
    for (const Series* s : listed)
        width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(s->Title)));
    return width + 30;
}

// Draws the legend at the right of the area.
void drawLegend(const Chart& c, QPainter& p, const QRect& area) {
    const int width = legendBoxWidth(c);
    if (width == 0)
        return;
    p.setFont(toQFont(c.Legend.Font));
    const QFontMetrics metrics(p.font());
    const auto listed = legendSeries(c);
    const int height = metrics.height() * static_cast<int>(listed.size()) + 8;
    const QRect box(area.right() - width, area.top() + (area.height() - height) / 2, width, height);
    p.setPen(Qt::black);
    p.setBrush(toQColor(c.Legend.Color));
    p.drawRect(box);
    p.setBrush(Qt::NoBrush);
    int y = box.top() + 4;
    for (const Series* s : listed) {
        p.fillRect(QRect(box.left() + 4, y + metrics.height() / 2 - 2, 16, 4), toQColor(s->Color));
        p.setPen(toQColor(c.Legend.Font.Color));
        p.drawText(box.left() + 24, y + metrics.ascent(), QString::fromStdString(s->Title));
        y += metrics.height();
    }
}

// Where the parts go in an area: inside the panel's margins, the titles at the top and bottom,
// the legend at the right of what the titles leave, the axes and the plot in the rest.
struct Layout {
    QRect inner;
    QRect legend;
    QRect plot;
};

// A panel margin in pixels: its percentage of the area's extent, taken between 0 and 100.
int marginPixels(int extent, int32_t percent) {
    return static_cast<int>(int64_t{extent} * std::clamp(percent, 0, 100) / 100);
}

Layout layoutOf(const Chart& c, const QRect& area) {
    const Panel& panel = c.Panel;
    Layout l;
    l.inner = area.adjusted(marginPixels(area.width(), panel.MarginLeft),
                            marginPixels(area.height(), panel.MarginTop),
                            -marginPixels(area.width(), panel.MarginRight),
                            -marginPixels(area.height(), panel.MarginBottom));
    l.legend = l.inner.adjusted(0, titlesHeight(c.Header), 0, -titlesHeight(c.Footer));
    const int legendWidth = legendBoxWidth(c);
    l.plot = l.legend.adjusted(0, 0, legendWidth ? -(legendWidth + 8) : 0, 0);
    return l;
}

// The plot rectangle: the area less the room of the visible axes.
Rect plotRect(const Chart& c, const QRect& area) {
    const int left = c.LeftAxis.Visible ? 60 : 4;
    const int right = c.RightAxis.Visible ? 60 : 4;
    const int top = c.TopAxis.Visible ? 30 : 4;
    const int bottom = c.BottomAxis.Visible ? 40 : 4;
    Rect r{area.left() + left, area.top() + top, area.right() - right, area.bottom() - bottom};
    r.Right = std::max(r.Right, r.Left + 1);
    r.Bottom = std::max(r.Bottom, r.Top + 1);
    return r;
}

// The after-paint canvas over the painter that drew the chart; texts go over the chart's
// CanvasBrush.
class PainterCanvas final : public Canvas {
public:
    PainterCanvas(QPainter& painter, const Chart& chart) : m_painter(painter), m_chart(chart) {}
    void Line(const Pen& pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
        m_painter.setPen(toQPen(pen));
        m_painter.drawLine(x1, y1, x2, y2);
    }
    void ClipRectangle(const Rect& r) override {
        m_painter.setClipRect(QRect(r.Left, r.Top, r.Width() + 1, r.Height() + 1));
    }
    void UnClipRectangle() override { m_painter.setClipping(false); }
    void TextOut(const ChartFont& font, int32_t x, int32_t y, const std::string& text,
                 int32_t angle) override {
        if (text.empty())
            return;
        const QString line = QString::fromStdString(text);
        const QFont qfont = toQFont(font);
        const QFontMetrics metrics(qfont, m_painter.device());
        m_painter.save();
        m_painter.translate(x, y);
        m_painter.rotate(-angle); // Qt turns clockwise on the screen
        const Brush& brush = m_chart.CanvasBrush;
        if (brush.Style != bsClear)
            m_painter.fillRect(QRect(0, 0, metrics.horizontalAdvance(line), metrics.height()),
                               toQColor(brush.Color));
        m_painter.setFont(qfont);
        m_painter.setPen(toQColor(font.Color));
        m_painter.drawText(0, metrics.ascent(), line);
        m_painter.restore();
    }
    std::pair<int32_t, int32_t> TextExtent(const ChartFont& font,
                                           const std::string& text) override {
        const QFontMetrics metrics(toQFont(font), m_painter.device());
        return {metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
    }
    void Arrow(const Pen& pen, const Brush& brush, bool filled, const ArrowShape& a) override {
        const QPolygonF outline = arrowOutline(a);
        if (outline.isEmpty())
            return;
        m_painter.save();
        m_painter.setPen(toQPen(pen));
        m_painter.setBrush(filled ? QBrush(toQColor(brush.Color)) : QBrush(Qt::NoBrush));
        m_painter.drawPolygon(outline);
        m_painter.restore();
    }

private:
    // The shaft (a third of the head's width) and the head, as one polygon; empty for an arrow
    // without length.
    static QPolygonF arrowOutline(const ArrowShape& a) {
        const QPointF from(a.FromX, a.FromY);
        const QPointF to(a.ToX, a.ToY);
        const QPointF along = to - from;
        const double length = std::hypot(along.x(), along.y());
        if (length <= 0)
            return {};
        const QPointF unit = along / length;
        const QPointF across(-unit.y(), unit.x());
        const double headLength = std::min<double>(a.HeadLength, length);
        const QPointF base = to - unit * headLength;
        const QPointF head = across * (a.HeadWidth / 2.0);
        const QPointF shaft = across * (a.HeadWidth / 6.0);
        return QPolygonF(
            {from + shaft, base + shaft, base + head, to, base - head, base - shaft, from - shaft});
    }

    QPainter& m_painter;
    const Chart& m_chart;
};

// The screen's logical resolution while there is a screen.
int32_t screenPixelsPerInch() {
    const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? static_cast<int32_t>(std::lround(screen->logicalDotsPerInchY()))
                  : DefaultTextPixelsPerInch;
}

// The chart's text resolution is the screen's wherever this layer is linked in.
[[maybe_unused]] const bool screenResolutionInstalled =
    (setTextPixelsPerInchSource(&screenPixelsPerInch), true);

} // namespace

void layoutChart(Chart& chart, const QRect& area) {
    chart.ChartRect = plotRect(chart, layoutOf(chart, area).plot);
}

void paintChart(Chart& c, QPainter& p, const QRect& area) {
    const Chart::RangeFreeze freeze(c);
    p.save();
    const Layout layout = layoutOf(c, area);
    const Panel& panel = c.Panel;
    if (panel.Gradient) {
        QLinearGradient g(area.topLeft(), area.bottomLeft());
        g.setColorAt(0, toQColor(panel.GradientStartColor));
        g.setColorAt(1, toQColor(panel.GradientEndColor));
        p.fillRect(area, g);
    } else
        p.fillRect(area, toQColor(panel.Color));
    if (panel.BevelOuter != bvNone && panel.BevelWidth > 0) {
        p.setPen(QPen(panel.BevelOuter == bvRaised ? Qt::white : Qt::gray, panel.BevelWidth));
        p.drawRect(area.adjusted(0, 0, -1, -1));
    }
    drawTitles(p, c.Header, layout.inner, true);
    drawTitles(p, c.Footer, layout.inner, false);
    drawLegend(c, p, layout.legend);
    c.ChartRect = plotRect(c, layout.plot);
    const Rect& r = c.ChartRect;
    const QRect plot(r.Left, r.Top, r.Width(), r.Height());
    if (c.BackWall.Brush.Style != bsClear)
        p.fillRect(plot, toQColor(c.BackWall.Brush.Color));
    for (const AxisKind kind : {AxisKind::Left, AxisKind::Right, AxisKind::Top, AxisKind::Bottom})
        drawAxis(c, p, kind, area);
    if (c.ClipPoints)
        p.setClipRect(plot.adjusted(0, 0, 1, 1));
    for (const Series& s : c.SeriesList)
        drawSeries(c, p, s);
    p.setClipping(false);
    p.setPen(toQPen(c.BackWall.Pen));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
    p.restore();
    p.save();
    PainterCanvas canvas(p, c);
    {
        const Chart::CanvasScope lent(c, canvas);
        c.OnAfterPaint.fire(canvas);
        c.OnAfterDraw.fire();
    }
    p.restore();
}

QImage chartImage(Chart& chart, QSize size) {
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintChart(chart, painter, image.rect());
    return image;
}

bool exportPng(Chart& chart, const QString& path, QSize size) {
    const QImage image = chartImage(chart, size);
    return !image.isNull() && image.save(path, "PNG");
}

bool exportPdf(Chart& chart, const QString& path, QSize size) {
    if (size.isEmpty())
        return false;
    QPdfWriter writer(path);
    writer.setResolution(96);
    writer.setPageSize(
        QPageSize(QSizeF(size.width() * 72.0 / 96, size.height() * 72.0 / 96), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    paintChart(chart, painter, QRect(QPoint(0, 0), size));
    return painter.end();
}

} // namespace chart
