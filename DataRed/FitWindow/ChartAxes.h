// Tick steps and labels of the fitting window's chart axes: NiceStep and the bottom
// (binding-energy) and left (count) axis layouts that TSpecWndX draws.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A step of 0.2, 0.5, 1, 2, 5, 10 ... times a power of ten that gives at most n ticks between low
// and high; low and high are widened outwards to multiples of the step (swapped first when high
// < low).
double NiceStep(double& low, double& high, int n);

struct TAxisTick {
    double Value;
    int Pixel;
    std::string Label;
};

// The label format of the energy axis: "%-.1lf " when a tenth of the span exceeds 0.1,
// "%-.2lf " when it exceeds 0.01, else "%.2g ".
const char* EnergyLabelFormat(double lowEnergy, double highEnergy);
std::string FormatLabel(const char* format, double value);

// Ticks of the energy axis from energy eLo (right edge) to eHi (left edge) over a plot of the
// given client width, wanting `wanted` labels (at least 2): every multiple of NiceStep in range,
// x = trunc(w - w * (u - eLo) / (eHi - eLo)).
std::vector<TAxisTick> EnergyAxisTicks(double eLo, double eHi, int plotWidth, int wanted);

// The count unit: "Counts" 1, "KCounts" 1000, "MCounts" 10^6, "GCounts" 10^9, the first whose
// max / divisor <= 500 in whole-number division.
struct TCountUnit {
    const char* Name;
    int64_t Divisor;
};
TCountUnit CountUnitOf(int32_t maximum);

// Ticks of the count axis over min..max (y positions from yOfCount).
std::vector<TAxisTick> CountAxisTicks(int32_t minimum, int32_t maximum,
                                      const std::function<int(int64_t count)>& yOfCount);
