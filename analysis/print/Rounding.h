// The analysis program's shared rounding helpers: RoundTo1, RoundTo2 and RoundTo3 give
// Int(10^n * x + 0.5) / 10^n, Int being the greatest whole number not above its argument (a
// Null argument gives Null), and MaxOf (a, b) gives a when a > b, else b.
#pragma once

#include "platform/com/Variant.h"

#include <cmath>

namespace analysis {

inline double roundToPlaces(double x, int places) {
    const double scale = std::pow(10.0, places);
    return std::floor(scale * x + 0.5) / scale;
}

inline double RoundTo1(double x) {
    return roundToPlaces(x, 1);
}
inline double RoundTo2(double x) {
    return roundToPlaces(x, 2);
}
inline double RoundTo3(double x) {
    return roundToPlaces(x, 3);
}

// The same for a Variant: Null stays Null, any other value is rounded as a double.
com::Variant RoundTo1(const VARIANT& x);
com::Variant RoundTo2(const VARIANT& x);
com::Variant RoundTo3(const VARIANT& x);

template <typename T> T MaxOf(T a, T b) {
    return a > b ? a : b;
}

} // namespace analysis
