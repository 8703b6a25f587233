// The axis rules of the fitting window's chart: NiceStep, the label formats of the bottom
// (binding-energy) and left (count) axes and the count unit. TSpecChartModel sets the chart's
// axes by them; the chart layer draws the ticks and labels.
#pragma once

#include <cstdint>
#include <string>

// A step of 0.2, 0.5, 1, 2, 5, 10 ... times a power of ten that gives at most n ticks between low
// and high; low and high are widened outwards to multiples of the step (swapped first when high
// < low).
double NiceStep(double& low, double& high, int n);

// The label format of the energy axis: "%-.1lf " when a tenth of the span exceeds 0.1,
// "%-.2lf " when it exceeds 0.01, else "%.2g ".
const char* EnergyLabelFormat(double lowEnergy, double highEnergy);
std::string FormatLabel(const char* format, double value);

// The step between energy labels: NiceStep over the energies for `wanted` labels (at least 2).
double EnergyStep(double lowEnergy, double highEnergy, int wanted);

// The count unit: "Counts" 1, "KCounts" 1000, "MCounts" 10^6, "GCounts" 10^9, the first whose
// max / divisor <= 500 in whole-number division.
struct TCountUnit {
    const char* Name;
    int64_t Divisor;
};
TCountUnit CountUnitOf(int32_t maximum);

// The whole-count step between count labels: NiceStep (min, max, 6), at least 1, rounded.
int64_t CountStep(int32_t minimum, int32_t maximum);
// The format of a count label (the count divided by the unit's divisor): "%-." + decimals + "lf",
// decimals = whole part of log10(divisor / step) + 1, limited to 1 to 9.
std::string CountLabelFormat(int64_t step, int64_t divisor);
