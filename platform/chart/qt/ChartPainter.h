// Draws a chart with QPainter, and writes it to PNG, PDF and SVG files.
#pragma once

#include "platform/chart/Chart.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace chart {

// The colour of an OLE colour value; a system colour (top bit set) gives a neutral grey.
QColor toQColor(Color color);
// The OLE colour value of a colour (its red, green and blue).
Color fromQColor(const QColor& color);
// The font a chart font is drawn with: its positive Height in pixels, else its Size in points.
QFont toQFont(const ChartFont& font);

// Draws the chart into an area: panel, titles, legend, back wall, axes with grid, ticks and
// labels, series, the wall's frame. Sets the chart's plot rectangle to where the axes were drawn,
// so that value/pixel conversions match the picture, then fires OnAfterPaint with a canvas over
// the painter (lines, clipping, texts measured with the painter's font metrics) and OnAfterDraw.
// Linking this layer in makes the chart's text resolution (TextPixelsPerInch) the screen's.
void paintChart(Chart& chart, QPainter& painter, const QRect& area);
// Sets the chart's plot rectangle to where paintChart would put it in the area, without drawing
// (for conversions before the first paint).
void layoutChart(Chart& chart, const QRect& area);

// The chart drawn on an image of a size (as it is copied to the clipboard); a null image for an
// empty size.
QImage chartImage(Chart& chart, QSize size);
// Writes the chart drawn at a size; false when the file cannot be written.
bool exportPng(Chart& chart, const QString& path, QSize size);
bool exportPdf(Chart& chart, const QString& path, QSize size);
bool exportSvg(Chart& chart, const QString& path, QSize size);

} // namespace chart
