// SVG output through a paint engine of our own, so that the chart is drawn by the same code for
// every format.
#include "platform/chart/qt/ChartPainter.h"

#include <QFile>
#include <QGradient>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>

namespace chart {

namespace {

QString colorText(const QColor& c) {
    return c.name(QColor::HexRgb);
}

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// The font's size in the picture's pixels (96 to the inch), whether it was given in pixels or
// in points.
double pixelSize(const QFont& font) {
    // Qt gives a pixelSize of -1 for a font set in points, so 9 points become 9 * 96 / 72 = 12
    // pixels.
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
}

// Turns the painter's calls into SVG elements appended to body in drawing order, so later shapes
// cover earlier ones. Rectangles, lines and polygons all end in drawPath; text has its own
// element.
class SvgEngine : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from emulating transforms and gradients itself, so
    // shapes arrive untransformed and the engine has to apply transform_.
    SvgEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    QString body;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // Just the parts flagged as dirty are copied; the others keep their last value, as Qt sends
    // changes and not the whole state.
    void updateState(const QPaintEngineState& changed) override {
        const auto flags = changed.state();
        if (flags & DirtyPen)
            pen_ = changed.pen();
        if (flags & DirtyBrush)
            brush_ = changed.brush();
        if (flags & DirtyFont)
            font_ = changed.font();
        if (flags & DirtyTransform)
            transform_ = changed.transform();
    }

    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

    void drawPath(const QPainterPath& path) override {
        // Points are mapped here, so the path is written in picture pixels and needs no transform
        // attribute.
        const QPainterPath mapped = transform_.map(path);
        QString d;
        for (int i = 0; i < mapped.elementCount(); ++i) {
            const QPainterPath::Element e = mapped.elementAt(i);
            if (e.isMoveTo())
                d += QString("M%1 %2 ").arg(e.x).arg(e.y);
            else if (e.isLineTo())
                d += QString("L%1 %2 ").arg(e.x).arg(e.y);
            else if (e.isCurveTo() && i + 2 < mapped.elementCount()) {
                // Qt stores a cubic curve as three elements: the first control point, the second
                // control point and the end point. They are written as one C command, and skipping
                // two here plus the loop's own step moves past all three.
                const auto c2 = mapped.elementAt(i + 1);
                const auto end = mapped.elementAt(i + 2);
                d += QString("C%1 %2 %3 %4 %5 %6 ")
                         .arg(e.x)
                         .arg(e.y)
                         .arg(c2.x)
                         .arg(c2.y)
                         .arg(end.x)
                         .arg(end.y);
                i += 2;
            }
        }
        body += QString("<path d=\"%1\" %2/>\n").arg(d.trimmed(), style(true));
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (count <= 0)
            return;
        QPainterPath path(points[0]);
        for (int i = 1; i < count; ++i)
            path.lineTo(points[i]);
        if (mode != PolylineMode)
            path.closeSubpath();
        // An open polyline must not be filled, though SVG would fill the area it spans. The brush
        // is put back afterwards because updateState sends it again only when it changes.
        const QBrush saved = brush_;
        if (mode == PolylineMode)
            brush_ = Qt::NoBrush;
        drawPath(path);
        brush_ = saved;
    }

    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count; ++i) {
            // Each line becomes a path of its own, so separate lines are not joined.
            const QPointF ends[] = {lines[i].p1(), lines[i].p2()};
            drawPolygon(ends, 2, PolylineMode);
        }
    }

    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            path.addRect(rects[i]);
            drawPath(path);
        }
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        // Text keeps its matrix as an attribute instead of being mapped, so rotated titles stay
        // rotated: a quarter turn gives matrix(0 1 -1 0 dx dy). The point p is the start of the
        // baseline, which is also what SVG's x and y mean. The fill is the pen's colour, since
        // QPainter draws text with the pen. The item's text is substituted last, so a "%1" within
        // it is not taken for a placeholder.
        const QTransform& t = transform_;
        body += QString("<text transform=\"matrix(%1 %2 %3 %4 %5 %6)\" x=\"%7\" y=\"%8\" "
                        "font-family=\"%9\" font-size=\"%10\" fill=\"%11\"%12%13>%14</text>\n")
                    .arg(t.m11())
                    .arg(t.m12())
                    .arg(t.m21())
                    .arg(t.m22())
                    .arg(t.dx())
                    .arg(t.dy())
                    .arg(p.x())
                    .arg(p.y())
                    .arg(escaped(item.font().family()))
                    .arg(pixelSize(item.font()))
                    .arg(colorText(pen_.color()))
                    .arg(item.font().bold() ? " font-weight=\"bold\"" : "")
                    .arg(item.font().italic() ? " font-style=\"italic\"" : "")
                    .arg(escaped(item.text()));
    }

private:
    // The stroke and fill attributes for the current pen and brush. A pen of width 0 is a
    // one-pixel line in Qt but invisible in SVG, hence the minimum width of 1.
    QString style(bool fill) const {
        QString s;
        if (pen_.style() == Qt::NoPen)
            s += "stroke=\"none\"";
        else
            s += QString("stroke=\"%1\" stroke-width=\"%2\"")
                     .arg(colorText(pen_.color()))
                     .arg(std::max(pen_.widthF(), 1.0));
        if (pen_.style() == Qt::DotLine || pen_.style() == Qt::DashLine)
            s += pen_.style() == Qt::DotLine ? " stroke-dasharray=\"1 2\""
                                             : " stroke-dasharray=\"4 2\"";
        if (!fill || brush_.style() == Qt::NoBrush)
            return s + " fill=\"none\"";
        // A gradient is written as one flat colour, that of its first stop; a gradient without
        // stops falls back to the brush's own colour.
        QColor c = brush_.color();
        if (const QGradient* g = brush_.gradient(); g && !g->stops().isEmpty())
            c = g->stops().front().second;
        return s + QString(" fill=\"%1\"").arg(colorText(c));
    }

    QPen pen_;
    QBrush brush_;
    QFont font_;
    QTransform transform_;
};

// A paint device that owns its engine, so the collected body can still be read once the painter
// has ended. The engine is mutable because paintEngine() is const yet must return a non-const
// pointer.
class SvgDevice : public QPaintDevice {
public:
    explicit SvgDevice(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    SvgEngine& engine() { return engine_; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            // Millimetres at 96 dots per inch, as 25.4 / 96 equals 254 / 960: 640 pixels give 169
            // after integer division.
            return size_.width() * 254 / 960;
        case PdmHeightMM:
            return size_.height() * 254 / 960;
        case PdmNumColors:
            return 0x7FFFFFFF;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            // Must agree with the 96 in pixelSize, or text would be laid out at one size and
            // written at another.
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this value by the same scale to get the device pixel ratio, so it stands
            // for exactly 1.
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    QSize size_;
    mutable SvgEngine engine_;
};

} // namespace

bool exportSvg(Chart& chart, const QString& path, QSize size) {
    if (size.isEmpty())
        return false;
    SvgDevice device(size);
    {
        // Drawing finishes before the file is opened, so an existing file is not truncated if the
        // painter cannot start.
        QPainter painter;
        if (!painter.begin(&device))
            return false;
        paintChart(chart, painter, QRect(QPoint(0, 0), size));
        painter.end();
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The body goes in last, so a percent sign followed by a digit in a chart's text is not
    // replaced by a size.
    const QString text =
        QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                "viewBox=\"0 0 %1 %2\">\n%3</svg>\n")
            .arg(size.width())
            .arg(size.height())
            .arg(device.engine().body);
    const QByteArray bytes = text.toUtf8();
    // The write may only reach QFile's buffer; flushing lets a late failure, such as a full disk,
    // give false too.
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace chart
