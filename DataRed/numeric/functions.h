// The reduction server's spectrum and text routines, built on the matrix library (Mathlib.h):
// Savitzky-Golay smoothing weights and their application to counts, spline resampling onto an
// even energy grid, the peak-search kernel, and the timestamp, month, element and orbital lookups
// of the DOS-era file import. Loading this unit turns the library's print and exit switches off.
#pragma once

#include "DataRed/numeric/Mathlib.h"
#include "platform/com/Types.h" // DATE, the OLE date of the timestamps

#include <concepts>
#include <cstdint>
#include <vector>

namespace numeric {

// ---- Spectrum routines ----

// Fills weights with the 2m + 1 Savitzky-Golay smoothing weights (k = -m ... m) of a
// least-squares polynomial of the given order. Throws Exception (common/Exception.h)
// "GenerateSVG_Vector: invalid arguments" when m < order or order < 2, and
// "GenerateSVG_Vector: <library message>" when the normal matrix cannot be made or inverted;
// weights are then unchanged.
void GenerateSVG_Vector(int m, int order, std::vector<double>& weights);
// Sum of k^p over k = -m ... m: 2m + 1 for p = 0, else computed with pow in doubles.
double SumOfPowers(int m, int p);
// dst[i] = whole part toward zero of w[h] * src[i] + sum over k = h ... 1 of
// w[h + k] * (src[i + k] + src[i - k]) with h = (size - 1) / 2: only the upper half of the weights
// is read, and the centre point stands in for a neighbour beyond either end. The neighbour sum is
// a 32-bit integer sum; dst must not overlap src. Throws Exception for empty weights, a negative
// n or null arrays when n > 0.
void ApplySymmetricKernel(const int32_t* src, int32_t* dst, int n,
                          const std::vector<double>& weights);
// Evaluates the natural cubic spline through (xa, ya) (n entries, xa strictly ascending) at
// x0 + i * dx for i = 0 ... count - 1 and stores value * scale + 0.5, truncated toward zero, in
// out[count - 1 - i]: the first sample goes to the last element. Turns the library's print and
// exit switches off. Throws Exception "Error interpolating spectrum: <library message>" when the
// spline cannot be built (out is then unchanged), and for a null out with count > 0.
void SplineResample(const double* xa, const double* ya, int n, double x0, double dx, int count,
                    int32_t* out, double scale);
// The 13-point peak-search filter at i: weights 1, 3, 6, 5, 0, -9, -12, -9, 0, 5, 6, 3, 1 for
// offsets -6 ... +6, summed at extended precision. Reads y[i - 6] ... y[i + 6]: the caller keeps
// i between 6 and n - 7.
float PeakSearchKernel(const float* y, int i);

// ---- Text routines ----

// Reads "Wed Jan 02 02:03:55 1980" (month name in any letter case) or "Wed 1/2/1980"
// (month/day/year, midnight) into an OLE date. False, with out unchanged, for null arguments,
// texts of another shape, and dates or times that do not exist or lie outside years 100 to 9999.
bool ParseTimestamp(const char* text, DATE* out);
// 1 to 12 for "Jan" ... "Dec" in any letter case; 0 for any other text or null.
int MonthFromName(const char* text);
// "1s", "2p3", ... for 0 to 34 (0 gives ""); "" outside. Never null.
const char* OrbitalName(int index);
// Symbols by atomic number 0 to 92 (0 gives "", 91 gives "Xx"); "" outside. Never null.
const char* ElementSymbol(int atomicNumber);
// The absolute value of a 32-bit integer (the most negative value is returned unchanged). Only
// 32-bit integers are accepted, so that a real argument cannot be truncated unnoticed.
template <std::same_as<int32_t> T> constexpr T abs(T value) {
    return value < 0 ? static_cast<T>(0u - static_cast<uint32_t>(value)) : value;
}
// The leading decimal integer of text by the C library's rules (leading white space, an optional
// sign, digits), 0 when there is none or text is null; limited to the 32-bit range.
int32_t atol(const char* text);

} // namespace numeric
