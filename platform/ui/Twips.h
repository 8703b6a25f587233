// Twips, the unit of places and sizes of forms and controls: 1440 to the inch. Conversions to and
// from pixels at a resolution in dots per inch (platform/forms/Geometry.h gives the screen's).
#pragma once

namespace ui {

inline constexpr int TwipsPerInch = 1440;
// The resolution of the offscreen platform and the usual logical resolution of screens.
inline constexpr double StandardDpi = 96.0;

// Pixels for a length in twips, to the nearest pixel with halves away from zero (as MulDiv).
int pixelsFromTwips(double twips, double dpi);
// Twips for a length in pixels (exact: 15 twips a pixel at 96 dots per inch).
double twipsFromPixels(double pixels, double dpi);
// Twips a pixel at a resolution (Screen.TwipsPerPixelX).
double twipsPerPixel(double dpi);

} // namespace ui
