#include "profile/ChartUtils.h"

#include "common/DebugTrace.h"
#include "platform/com/SafeArray.h"
#include "platform/com/VariantArrays.h"
#include "profile/ServerCalls.h"

#include <optional>
#include <vector>

namespace profile {

namespace {

constexpr VARTYPE DoubleArray = VT_ARRAY | VT_R8; // 0x2005
constexpr VARTYPE LongArray = VT_ARRAY | VT_I4;   // 0x2003

void traceWrongVariants() {
    common::debugTrace("Incorrect variant arguments passed to UnpackToChartSeries");
}

// The elements of a one-dimensional array as type T.
template <typename T> std::optional<std::vector<T>> elements(const VARIANT& v) {
    const auto vector = com::vectorOf(v);
    if (!vector)
        return std::nullopt;
    com::SafeArrayData<T> data(vector->array);
    if (FAILED(data.result()))
        return std::nullopt;
    return std::vector<T>(data.data(), data.data() + vector->count);
}

bool hasBits(const VARIANT& v, VARTYPE bits) {
    return (v.vt & bits) == bits;
}

} // namespace

chart::Series* UnpackToChartSeries(chart::Chart& chart, const VARIANT& x, const VARIANT& y,
                                   int index, chart::Color color, const VARIANT* base) {
    if (!hasBits(x, DoubleArray) || !hasBits(y, LongArray)) {
        traceWrongVariants();
        return nullptr;
    }
    const auto xs = elements<double>(x);
    const auto ys = elements<LONG>(y);
    std::optional<std::vector<LONG>> bs;
    if (base)
        bs = elements<LONG>(*base);
    if (!xs || !ys || ys->size() != xs->size() || (base && (!bs || bs->size() != xs->size()))) {
        traceWrongVariants();
        return nullptr;
    }
    if (index < 0 || static_cast<std::size_t>(index) > chart.SeriesCount())
        return nullptr;
    if (static_cast<std::size_t>(index) == chart.SeriesCount())
        chart.AddSeries(chart::scFastLine);
    chart::Series& series = chart.SeriesList[static_cast<std::size_t>(index)];
    series.Clear();
    for (std::size_t i = 0; i < xs->size(); ++i) {
        const LONG value = (*ys)[i] + (bs ? (*bs)[i] : 0);
        series.AddXY((*xs)[i], static_cast<double>(value));
    }
    series.Color = color;
    return &series;
}

void UnpackToChartSeries(chart::Series& series, ISpectrumDataset* spectrum, const VARIANT& y,
                         LONG first) {
    if (!hasBits(y, LongArray)) {
        traceWrongVariants();
        return;
    }
    const auto ys = elements<LONG>(y);
    if (!ys || !spectrum)
        return;
    series.Clear();
    for (std::size_t i = 0; i < ys->size(); ++i) {
        double be = 0;
        com::check(spectrum->TBEofIndex(first + static_cast<LONG>(i), &be));
        series.AddXY(be, static_cast<double>((*ys)[i]));
    }
}

} // namespace profile
