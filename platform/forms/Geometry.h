// Places and sizes of forms and controls in twips (1440 to the inch) on the screen's logical
// resolution; the offscreen platform counts 96 dots per inch, so a pixel is 15 twips there. The
// setters are those of the Left, Top, Width and Height properties: a negative width or height
// fails with vb::Error 380 (invalid property value) and changes nothing; a widget that is not
// shown gets its resize event at once (a control's Resize runs), as a shown one does.
#pragma once

#include <QPointF>
#include <QRect>

class QWidget;

namespace forms {

struct TwipsRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

struct Dpi {
    double x = 96;
    double y = 96;
};

// The logical resolution of the widget's screen (the primary screen's for null); 96 by 96 on the
// offscreen platform and without a screen.
Dpi screenDpi(const QWidget* widget = nullptr);
// Screen.TwipsPerPixelX and Y.
double twipsPerPixelX(const QWidget* widget = nullptr);
double twipsPerPixelY(const QWidget* widget = nullptr);
// A length in twips as whole pixels across (X) or down (Y) the widget's screen, rounded.
int pixelsX(double twips, const QWidget* widget = nullptr);
int pixelsY(double twips, const QWidget* widget = nullptr);

QRect pixelsFromTwips(const TwipsRect& twips, Dpi dpi);
TwipsRect twipsFromPixels(const QRect& pixels, Dpi dpi);
// A point of a mouse event (pixels of a widget) in twips of that widget.
QPointF twipsFromPixels(QPointF pixels, Dpi dpi);

// The widget's place in its parent (or on the screen for a window) and its size, in twips.
TwipsRect boundsTwips(const QWidget& widget);
void setBoundsTwips(QWidget& widget, const TwipsRect& bounds);
void setLeftTwips(QWidget& widget, double left);
void setTopTwips(QWidget& widget, double top);
void setWidthTwips(QWidget& widget, double width);
void setHeightTwips(QWidget& widget, double height);

// The inner area of a form or control (ScaleWidth and ScaleHeight in twips).
double scaleWidthTwips(const QWidget& widget);
double scaleHeightTwips(const QWidget& widget);

} // namespace forms
