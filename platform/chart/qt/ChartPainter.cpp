#include "platform/chart/qt/ChartPainter.h"

#include <QFontMetrics>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPolygonF>
#include <cmath>

namespace chart {

QColor toQColor(Color color) {
    if (color < 0)
        return QColor(192, 192, 192);
    const auto c = static_cast<uint32_t>(color);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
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

QFont toQFont(const ChartFont& f) {
    QFont font(QString::fromStdString(f.Name));
    font.setPointSize(std::max(f.Size, 1));
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    font.setUnderline(f.Underline);
    font.setStrikeOut(f.Strikethrough);
    return font;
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

// Draws a title's lines from the top (header) or bottom (footer) of the area; returns its height.
int drawTitles(QPainter& p, const Titles& t, const QRect& area, bool top) {
    if (!t.Visible || t.Text.empty())
        return 0;
    p.setFont(toQFont(t.Font));
    const QFontMetrics metrics(p.font());
    const int height = metrics.height() * static_cast<int>(t.Text.size());
    const QRect box(area.left(), top ? area.top() : area.bottom() - height, area.width(), height);
    p.setPen(toQColor(t.Font.Color));
    QString text;
    for (std::size_t i = 0; i < t.Text.size(); ++i)
        text += (i ? "\n" : "") + QString::fromStdString(t.Text[i]);
    p.drawText(box, alignmentFlags(t.Alignment) | Qt::AlignVCenter, text);
    return height + 4;
}

// The step between labels: the axis's Increment, else a round step giving about eight labels.
double labelStep(double lo, double hi, double increment) {
    const double span = hi - lo;
    if (!(span > 0) || !std::isfinite(span))
        return 0;
    double step = span / 8;
    if (increment > 0)
        step = std::max(increment, span / 1000);
    else {
        const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
        const double r = step / magnitude;
        step = (r < 1.5 ? 1 : r < 3.5 ? 2 : r < 7.5 ? 5 : 10) * magnitude;
    }
    return step;
}

void drawAxis(Chart& c, QPainter& p, AxisKind kind) {
    const Axis& a = c.axis(kind);
    if (!a.Visible)
        return;
    const Rect& r = c.ChartRect;
    const bool horizontal = kind == AxisKind::Bottom || kind == AxisKind::Top;
    const double lo = c.axisMinimum(kind);
    const double hi = c.axisMaximum(kind);
    const double step = labelStep(lo, hi, a.Increment);
    p.setFont(toQFont(a.Labels.Font));
    const QFontMetrics metrics(p.font());
    if (step > 0) {
        for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9; v += step) {
            const int pos = c.CalcPosValue(kind, v);
            p.setPen(toQPen(a.GridPen));
            if (horizontal)
                p.drawLine(pos, r.Top, pos, r.Bottom);
            else
                p.drawLine(r.Left, pos, r.Right, pos);
            if (!a.Labels.Visible)
                continue;
            const QString text = QString::fromStdString(c.AxisLabelText(kind, v));
            p.setPen(toQColor(a.Labels.Font.Color));
            const int w = metrics.horizontalAdvance(text);
            switch (kind) {
            case AxisKind::Bottom:
                p.drawText(pos - w / 2, r.Bottom + metrics.ascent() + 4, text);
                break;
            case AxisKind::Top:
                p.drawText(pos - w / 2, r.Top - 4, text);
                break;
            case AxisKind::Left:
                p.drawText(r.Left - w - 4, pos + metrics.ascent() / 2, text);
                break;
            case AxisKind::Right:
                p.drawText(r.Right + 4, pos + metrics.ascent() / 2, text);
                break;
            }
        }
    }
    p.setPen(toQPen(a.AxisPen));
    switch (kind) {
    case AxisKind::Bottom:
        p.drawLine(r.Left, r.Bottom, r.Right, r.Bottom);
        break;
    case AxisKind::Top:
        p.drawLine(r.Left, r.Top, r.Right, r.Top);
        break;
    case AxisKind::Left:
        p.drawLine(r.Left, r.Top, r.Left, r.Bottom);
        break;
    case AxisKind::Right:
        p.drawLine(r.Right, r.Top, r.Right, r.Bottom);
        break;
    }
    if (!a.Title.Caption.empty()) {
        p.setFont(toQFont(a.Title.Font));
        p.setPen(toQColor(a.Title.Font.Color));
        const QString caption = QString::fromStdString(a.Title.Caption);
        if (horizontal) {
            const int y = kind == AxisKind::Bottom ? r.Bottom + 2 * metrics.height() + 4
                                                   : r.Top - 2 * metrics.height();
            p.drawText(QRect(r.Left, y - metrics.height(), r.Width(), metrics.height() + 4),
                       Qt::AlignHCenter, caption);
        } else {
            p.save();
            p.translate(kind == AxisKind::Left ? r.Left - 50 : r.Right + 50,
                        (r.Top + r.Bottom) / 2);
            p.rotate(-90);
            p.drawText(QRect(-r.Height() / 2, -metrics.height(), r.Height(), metrics.height() + 4),
                       Qt::AlignHCenter, caption);
            p.restore();
        }
    }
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
        p.setPen(pen);
        p.setBrush(toQColor(s.Color));
        for (const QPointF& pt : points)
            p.drawRect(QRectF(pt.x() - 2, pt.y() - 2, 4, 4));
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
        p.setPen(pen);
        p.drawPolyline(points);
        break;
    }
}

// Draws the legend at the right of the area and returns the width it takes.
int drawLegend(const Chart& c, QPainter& p, const QRect& area) {
    if (!c.Legend.Visible || c.SeriesList.empty())
        return 0;
    p.setFont(toQFont(c.Legend.Font));
    const QFontMetrics metrics(p.font());
    int width = 0;
    for (const Series& s : c.SeriesList)
        width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(s.Title)));
    width += 30;
    const int height = metrics.height() * static_cast<int>(c.SeriesList.size()) + 8;
    const QRect box(area.right() - width, area.top() + (area.height() - height) / 2, width, height);
    p.setPen(Qt::black);
    p.setBrush(toQColor(c.Legend.Color));
    p.drawRect(box);
    p.setBrush(Qt::NoBrush);
    int y = box.top() + 4;
    for (const Series& s : c.SeriesList) {
        p.fillRect(QRect(box.left() + 4, y + metrics.height() / 2 - 2, 16, 4), toQColor(s.Color));
        p.setPen(toQColor(c.Legend.Font.Color));
        p.drawText(box.left() + 24, y + metrics.ascent(), QString::fromStdString(s.Title));
        y += metrics.height();
    }
    return width + 8;
}

} // namespace

void paintChart(Chart& c, QPainter& p, const QRect& area) {
    p.save();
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
    QRect inner = area.adjusted(
        area.width() * panel.MarginLeft / 100, area.height() * panel.MarginTop / 100,
        -area.width() * panel.MarginRight / 100, -area.height() * panel.MarginBottom / 100);
    inner.setTop(inner.top() + drawTitles(p, c.Header, inner, true));
    inner.setBottom(inner.bottom() - drawTitles(p, c.Footer, inner, false));
    inner.setRight(inner.right() - drawLegend(c, p, inner));
    const int left = c.LeftAxis.Visible ? 60 : 4;
    const int right = c.RightAxis.Visible ? 60 : 4;
    const int top = c.TopAxis.Visible ? 30 : 4;
    const int bottom = c.BottomAxis.Visible ? 40 : 4;
    c.ChartRect = {inner.left() + left, inner.top() + top, inner.right() - right,
                   inner.bottom() - bottom};
    if (c.ChartRect.Right <= c.ChartRect.Left)
        c.ChartRect.Right = c.ChartRect.Left + 1;
    if (c.ChartRect.Bottom <= c.ChartRect.Top)
        c.ChartRect.Bottom = c.ChartRect.Top + 1;
    const Rect& r = c.ChartRect;
    p.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), Qt::white);
    for (const AxisKind kind : {AxisKind::Left, AxisKind::Right, AxisKind::Top, AxisKind::Bottom})
        drawAxis(c, p, kind);
    if (c.ClipPoints)
        p.setClipRect(QRect(r.Left, r.Top, r.Width() + 1, r.Height() + 1));
    for (const Series& s : c.SeriesList)
        drawSeries(c, p, s);
    p.restore();
    c.OnAfterDraw.fire();
}

bool exportPng(Chart& chart, const QString& path, QSize size) {
    if (size.isEmpty())
        return false;
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paintChart(chart, painter, image.rect());
    }
    return image.save(path, "PNG");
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
