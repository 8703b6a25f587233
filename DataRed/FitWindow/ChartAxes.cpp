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

std::vector<TAxisTick> EnergyAxisTicks(double eLo, double eHi, int plotWidth, int wanted) {
    std::vector<TAxisTick> ticks;
    if (!(eHi > eLo) || plotWidth <= 0)
        return ticks;
    const char* format = EnergyLabelFormat(eLo, eHi);
    double lo = eLo;
    double hi = eHi;
    const double step = NiceStep(lo, hi, std::max(wanted, 2));
    const double end = eHi * 1.00001;
    for (double u = std::ceil(eLo / step) * step; u <= end; u += step) {
        const int x = static_cast<int>(plotWidth - plotWidth * (u - eLo) / (eHi - eLo));
        ticks.push_back({u, x, FormatLabel(format, u)});
    }
    return ticks;
}

TCountUnit CountUnitOf(int32_t maximum) {
    static constexpr std::array units{TCountUnit{"Counts", 1}, TCountUnit{"KCounts", 1000},
                                      TCountUnit{"MCounts", 1000000},
                                      TCountUnit{"GCounts", 1000000000}};
    for (const auto& unit : units) {
        if (maximum / unit.Divisor <= 500)
            return unit;
    }
    return units.back();
}

std::vector<TAxisTick> CountAxisTicks(int32_t minimum, int32_t maximum,
                                      const std::function<int(int64_t count)>& yOfCount) {
    std::vector<TAxisTick> ticks;
    if (maximum <= minimum)
        return ticks;
    const TCountUnit unit = CountUnitOf(maximum);
    double lo = minimum;
    double hi = maximum;
    const double step = std::max(NiceStep(lo, hi, 6), 1.0);
    const int64_t increment = std::max<int64_t>(static_cast<int64_t>(step + 0.5), 1);
    const int decimals = std::clamp(
        static_cast<int>(std::log10(static_cast<double>(unit.Divisor) / step)) + 1, 1, 9);
    const std::string format = "%-." + std::to_string(decimals) + "lf";
    for (auto tick = static_cast<int64_t>(std::ceil(minimum / step) * step); tick <= maximum;
         tick += increment) {
        const double shown = static_cast<double>(tick) / static_cast<double>(unit.Divisor);
        ticks.push_back(
            {static_cast<double>(tick), yOfCount(tick), FormatLabel(format.c_str(), shown)});
    }
    return ticks;
}
