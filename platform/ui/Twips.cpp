/*
 * Converts between twips and pixels in floating point, rounding only where whole pixels are asked
 * for.
 */
#include "platform/ui/Twips.h"

#include <cmath>

namespace ui {

int pixelsFromTwips(double twips, double dpi) {
    return static_cast<int>(std::lround(twips * dpi / TwipsPerInch));
}

double twipsFromPixels(double pixels, double dpi) {
    return pixels * TwipsPerInch / dpi;
}

double twipsPerPixel(double dpi) {
    return TwipsPerInch / dpi;
}

} // namespace ui
