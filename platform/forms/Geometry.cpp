#include "platform/forms/Geometry.h"

#include "platform/ui/Twips.h"
#include "platform/vb/Error.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

namespace forms {

namespace {

constexpr int32_t errInvalidPropertyValue = 380;

void requireSize(double extent) {
    if (extent < 0)
        throw vb::Error(errInvalidPropertyValue);
}

// Sets one of the four, keeping the others.
void setOneTwips(QWidget& widget, double TwipsRect::*field, double value) {
    TwipsRect bounds = boundsTwips(widget);
    bounds.*field = value;
    setBoundsTwips(widget, bounds);
}

} // namespace

Dpi screenDpi(const QWidget* widget) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return {ui::StandardDpi, ui::StandardDpi};
    const QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {ui::StandardDpi, ui::StandardDpi};
    return {screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY()};
}

double twipsPerPixelX(const QWidget* widget) {
    return ui::twipsPerPixel(screenDpi(widget).x);
}

double twipsPerPixelY(const QWidget* widget) {
    return ui::twipsPerPixel(screenDpi(widget).y);
}

int pixelsX(double twips, const QWidget* widget) {
    return static_cast<int>(twips / twipsPerPixelX(widget) + 0.5);
}

int pixelsY(double twips, const QWidget* widget) {
    return static_cast<int>(twips / twipsPerPixelY(widget) + 0.5);
}

QRect pixelsFromTwips(const TwipsRect& twips, Dpi dpi) {
    return {ui::pixelsFromTwips(twips.left, dpi.x), ui::pixelsFromTwips(twips.top, dpi.y),
            ui::pixelsFromTwips(twips.width, dpi.x), ui::pixelsFromTwips(twips.height, dpi.y)};
}

TwipsRect twipsFromPixels(const QRect& pixels, Dpi dpi) {
    return {ui::twipsFromPixels(pixels.x(), dpi.x), ui::twipsFromPixels(pixels.y(), dpi.y),
            ui::twipsFromPixels(pixels.width(), dpi.x),
            ui::twipsFromPixels(pixels.height(), dpi.y)};
}

QPointF twipsFromPixels(QPointF pixels, Dpi dpi) {
    return {ui::twipsFromPixels(pixels.x(), dpi.x), ui::twipsFromPixels(pixels.y(), dpi.y)};
}

TwipsRect boundsTwips(const QWidget& widget) {
    return twipsFromPixels(widget.geometry(), screenDpi(&widget));
}

void setBoundsTwips(QWidget& widget, const TwipsRect& bounds) {
    requireSize(bounds.width);
    requireSize(bounds.height);
    const QSize before = widget.size();
    widget.setGeometry(pixelsFromTwips(bounds, screenDpi(&widget)));
    if (widget.isVisible() || !widget.testAttribute(Qt::WA_PendingResizeEvent))
        return;
    // Qt keeps the resize of a hidden widget for its show; a form lays out its controls now.
    widget.setAttribute(Qt::WA_PendingResizeEvent, false);
    QResizeEvent resized(widget.size(), before);
    QCoreApplication::sendEvent(&widget, &resized);
}

void setLeftTwips(QWidget& widget, double left) {
    setOneTwips(widget, &TwipsRect::left, left);
}

void setTopTwips(QWidget& widget, double top) {
    setOneTwips(widget, &TwipsRect::top, top);
}

void setWidthTwips(QWidget& widget, double width) {
    setOneTwips(widget, &TwipsRect::width, width);
}

void setHeightTwips(QWidget& widget, double height) {
    setOneTwips(widget, &TwipsRect::height, height);
}

double scaleWidthTwips(const QWidget& widget) {
    return ui::twipsFromPixels(widget.contentsRect().width(), screenDpi(&widget).x);
}

double scaleHeightTwips(const QWidget& widget) {
    return ui::twipsFromPixels(widget.contentsRect().height(), screenDpi(&widget).y);
}

} // namespace forms
