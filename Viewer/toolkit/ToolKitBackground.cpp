// Background subtraction in place ("SB"): the background that a composition group computes between
// the drag link's ends leaves the current dataset's counts, the channels on either side are shifted
// by the counts at the region's edges, and the whole is lifted so that no count is below zero.
// All or nothing: the new counts are worked out on a copy and written back, then drawn, only when
// one of them lies on zero; a failure or a result off zero leaves the dataset as it was.
#include "Viewer/toolkit/ToolKit.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Viewer/ViewLateBound.h"
#include "Viewer/graph/BackGround.h"
#include "Viewer/modes/ElementList.h"
#include "Viewer/prefs/EndPointAvg.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/serializer/EarlyBound.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace viewer {

namespace {

using serialize::earlybound::read;
using serialize::earlybound::readVariant;

constexpr const char* SubtractBackgroundTitle = "SubtractBackground";
constexpr const char* TouchingZeroTitle = "TouchingZero";
constexpr const char* NoZeroMessage = "Subtracting background failed. No points are at zero.";
constexpr const char* MessageTitle = "Message";
constexpr int16_t NoLowestCount16 = 32767; // start of the 16-bit search for the lowest count

using Counts = std::vector<LONG>;

using viewctl::requiredPointer;

// a - b as a 32-bit count; Overflow (6) when it does not fit.
LONG difference(LONG a, LONG b) {
    const int64_t value = int64_t{a} - int64_t{b};
    if (value < std::numeric_limits<LONG>::min() || value > std::numeric_limits<LONG>::max())
        throw vb::Error(vb::errOverflow);
    return static_cast<LONG>(value);
}

LONG& channel(Counts& counts, LONG i) {
    if (i < 0 || static_cast<std::size_t>(i) >= counts.size())
        throw vb::Error(vb::errSubscriptOutOfRange);
    return counts[static_cast<std::size_t>(i)];
}

LONG storedChannelOf(ISpectrumDataset& spectrum, double be) {
    LONG index = 0;
    com::check(spectrum.IndexofBE(be, &index));
    return index;
}

Counts countsOf(ISpectrumDataset& spectrum) {
    Counts counts(static_cast<std::size_t>(read<LONG>(&spectrum, &ISpectrumDataset::get_Npts)));
    for (std::size_t i = 0; i < counts.size(); ++i)
        com::check(spectrum.get_DPoint(static_cast<LONG>(i), &counts[i]));
    return counts;
}

// Only the channels that changed are written.
void writeCounts(ISpectrumDataset& spectrum, const Counts& before, const Counts& after) {
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i])
            com::check(spectrum.put_DPoint(static_cast<LONG>(i), after[i]));
}

// The background of the group that holds the peak, element 0 at the group's lowest channel.
std::vector<double> backgroundOf(IPeak& peak) {
    com::ComPtr<ICompositionGroup> group;
    com::check(peak.get_Parent(group.put()));
    return CurveRow(readVariant(requiredPointer(group), &ICompositionGroup::get_BackgroundYValues));
}

// Channels a to e - 1 lose background element i - a; channel e keeps its count.
void subtractRegion(Counts& counts, const std::vector<double>& background, LONG a, LONG e) {
    for (LONG i = a; i <= e - 1; ++i)
        channel(counts, i) = vb::CLng(channel(counts, i) - RowValue(background, i - a));
}

// The lower side loses channel a's new count, the upper side channel e's count.
void shiftSides(Counts& counts, LONG a, LONG e) {
    const LONG lowerShift = channel(counts, a);
    for (LONG n = a - 1; n >= 0; --n)
        channel(counts, n) = difference(channel(counts, n), lowerShift);
    const LONG upperShift = channel(counts, e);
    for (LONG i = e + 1; i < static_cast<LONG>(counts.size()); ++i)
        channel(counts, i) = difference(channel(counts, i), upperShift);
}

// Every channel raised by the depth of the lowest one when that is below zero. The lowest count
// is held in 16 bits: one below -32768 overflows.
void lift(Counts& counts) {
    int16_t lowest = NoLowestCount16;
    for (const LONG count : counts)
        if (count < lowest)
            lowest = vb::CInt(static_cast<double>(count));
    if (lowest >= 0)
        return;
    for (LONG& count : counts)
        count = difference(count, lowest);
}

// The counts after the background between channels a and e (a <= e) is taken out.
Counts subtracted(Counts counts, const std::vector<double>& background, LONG a, LONG e) {
    subtractRegion(counts, background, a, e);
    shiftSides(counts, a, e);
    lift(counts);
    return counts;
}

// Whether a count from channel 0 upwards is 0, with a 16-bit channel counter: its limit, the
// last channel, overflows beyond 32767, and so does the counter past channel 32767.
template <typename CountAt> bool anyZero(LONG npts, CountAt countAt) {
    const int32_t last = vb::CInt(static_cast<double>(npts - 1));
    for (int32_t i = 0; i <= last; ++i) {
        if (countAt(static_cast<LONG>(i)) == 0)
            return true;
        if (i == std::numeric_limits<int16_t>::max())
            throw vb::Error(vb::errOverflow);
    }
    return false;
}

bool touchingZero(const Counts& counts) {
    return ToolKit::Trapped(TouchingZeroTitle, false, [&] {
        return anyZero(static_cast<LONG>(counts.size()),
                       [&](LONG i) { return counts[static_cast<std::size_t>(i)]; });
    });
}

void showNoZero() {
    MessageBox(NoZeroMessage, MessageTitle, MB_OK | MB_ICONSTOP);
}

// The dataset's series drawn again, then the chart; a dataset without a graph object, or an
// engine without a chart, has nothing to draw.
void redrawDataset(ISpectrumDataset& spectrum, IDispatch* chart) {
    if (const viewctl::Object graph = viewctl::graphOf(&spectrum))
        viewctl::call(graph.get(), "DataUpdate");
    if (chart)
        viewctl::call(chart, "Repaint");
}

// The channels of the link's ends, DataX's first.
std::pair<LONG, LONG> endChannels(ISpectrumDataset& spectrum, IDispatch* link) {
    return {storedChannelOf(spectrum, viewctl::get(link, "DataX").toDouble()),
            storedChannelOf(spectrum, viewctl::get(link, "DataDX").toDouble())};
}

// A new area peak between the link's ends, averaged over EndPointAvg points. DataDX's channel is
// the low-BE end and DataX's the high-BE end of a link drawn from high to low BE; the server takes
// only the larger channel as the low-BE end, so ends given the other way round are put in order.
com::ComPtr<IPeak> newAreaPeak(ISpectrumDataset& spectrum, IDispatch* link, int16_t type) {
    const auto [i1, i2] = endChannels(spectrum, link);
    const LONG endPoints = EndPointAvg();
    const LONG high = std::min(i1, i2);
    const LONG low = std::max(i1, i2);
    com::ComPtr<IPeak> peak;
    com::check(spectrum.AddAreaPeak(low, low, high, endPoints,
                                    static_cast<EnumBackgroundType>(type), VARIANT_FALSE,
                                    peak.put()));
    return peak;
}

} // namespace

bool ToolKit::SubtractBackground() {
    return Trapped(SubtractBackgroundTitle, false, [&] {
        if (!m_Datalink)
            return false;
        const auto type = vb::CInt(viewctl::get(m_Datalink.get(), "bgtype"));
        if (type == 0)
            return false;
        const com::ComPtr<IPeak> selected = elementList().pk();
        m_backgroundPeak =
            selected ? selected
                     : newAreaPeak(*requiredPointer(currentSpectrum()), m_Datalink.get(), type);
        ISpectrumDataset& spectrum = *requiredPointer(currentSpectrum());
        const std::vector<double> background = backgroundOf(*requiredPointer(m_backgroundPeak));
        auto [a, e] = endChannels(spectrum, m_Datalink.get());
        if (a > e)
            std::swap(a, e);
        const Counts before = countsOf(spectrum);
        const Counts after = subtracted(before, background, a, e);
        if (!touchingZero(after)) {
            showNoZero();
            return false;
        }
        writeCounts(spectrum, before, after);
        redrawDataset(spectrum, m_chart.control().get());
        return true;
    });
}

bool ToolKit::TouchingZero(ISpectrumDataset* spectrum) {
    return Trapped(TouchingZeroTitle, false, [&] {
        ISpectrumDataset& points = *requiredPointer(com::ComPtr<ISpectrumDataset>(spectrum));
        return anyZero(read<LONG>(&points, &ISpectrumDataset::get_Npts), [&](LONG i) {
            LONG count = 0;
            com::check(points.get_DPoint(i, &count));
            return count;
        });
    });
}

} // namespace viewer
