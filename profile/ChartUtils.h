// Fills chart series from the arrays the reduction server hands out as automation variants: a
// series of a chart from an X array of doubles and a Y array of 32-bit integers (and an optional
// base array added to Y), and a series over a spectrum's binding energies from a Y array. The
// spectrum tool panel draws backgrounds, composite curves and peak envelopes with them.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/chart/Chart.h"

namespace profile {

// The series at index of the chart (added when index is the chart's series count), cleared and
// filled with (X[i], Y[i] + base[i]) in the colour. A wrong variant type writes the trace line
// "Incorrect variant arguments passed to UnpackToChartSeries" and gives none, the chart untouched.
chart::Series* UnpackToChartSeries(chart::Chart& chart, const VARIANT& x, const VARIANT& y,
                                   int index, chart::Color color, const VARIANT* base = nullptr);

// The series cleared and filled with (TBEofIndex(first + i), Y[i]) in its own colour.
void UnpackToChartSeries(chart::Series& series, ISpectrumDataset* spectrum, const VARIANT& y,
                         LONG first);

} // namespace profile
