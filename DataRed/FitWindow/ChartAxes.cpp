/*
 * Picks round tick steps, count units and printf formats for the two axes of a chart. NiceStep
 * does the search; EnergyStep and CountStep call it on their own copies of the bounds, so the
 * widening does not reach their callers. Nothing is kept between calls.
 */
#include "DataRed/FitWindow/ChartAxes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

double NiceStep(double& low, double& high, int n) {
    if (high < low)
        std::swap(low, high);
    const double d = high - low;
    if (!(d > 0.0))
        return 1.0;
    // The factors 2.5, 2, 2 turn 0.2 into 0.5, 1, 2, 5 and so on. For 0 to 7 with n = 6, step 1
    // still gives 8 ticks; step 2 gives 4, and the range ends as 0 to 8.
    double step = 0.2 * std::pow(10.0, std::floor(std::log10(d)));
    double top = std::ceil(high / step) * step;
    double bottom = std::floor(low / step) * step;
    static constexpr std::array factors{2.5, 2.0, 2.0};
    for (int j = 0; static_cast<int64_t>((top - bottom) / step) + 1 > n; ++j) {
        step *= factors[static_cast<std::size_t>(j % 3)];
        top = std::ceil(top / step) * step;
        while (top > high)
            top -= step;
        bottom = std::floor(bottom / step) * step;
        while (bottom < low)
            bottom += step;
        if (bottom >= top)
            break;
    }
    // The search pulled both ends inside the range to count ticks; here they move out again to
    // cover it.
    while (bottom > low)
        bottom -= step;
    while (top < high)
        top += step;
    low = bottom;
    high = top;
    return step;
}

const char* EnergyLabelFormat(double lowEnergy, double highEnergy) {
    const double d = (highEnergy - lowEnergy) * 0.1;
    if (d > 0.1)
        return "%-.1lf ";
    if (d > 0.01)
        return "%-.2lf ";
    return "%.2g ";
}

std::string FormatLabel(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

double EnergyStep(double lowEnergy, double highEnergy, int wanted) {
    return NiceStep(lowEnergy, highEnergy, std::max(wanted, 2));
}

TCountUnit CountUnitOf(int32_t maximum) {
    static constexpr std::array units{TCountUnit{"Counts", 1}, TCountUnit{"KCounts", 1000},
                                      TCountUnit{"MCounts", 1000000},
                                      TCountUnit{"GCounts", 1000000000}};
    // The division drops the fraction: 500 stays in Counts, 501 moves to KCounts, and 500999 is
    // still KCounts.
    for (const auto& unit : units) {
        if (maximum / unit.Divisor <= 500)
            return unit;
    }
    return units.back();
}

int64_t CountStep(int32_t minimum, int32_t maximum) {
    double lo = minimum;
    double hi = maximum;
    const double step = std::max(NiceStep(lo, hi, 6), 1.0);
    return std::max<int64_t>(static_cast<int64_t>(step + 0.5), 1);
}

std::string CountLabelFormat(int64_t step, int64_t divisor) {
    // Step 50 with divisor 1000 gives log10(20) = 1.3, hence 2 decimals, enough to show 0.05. The
    // step must be positive.
    const int decimals = std::clamp(
        static_cast<int>(std::log10(static_cast<double>(divisor) / static_cast<double>(step))) + 1,
        1, 9);
    return "%-." + std::to_string(decimals) + "lf";
}
