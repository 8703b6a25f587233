// The merge table against an area-preserving rebinning written here from its definition: each
// channel's share of each spectrum point is the overlap of their energy ranges over the channel's
// width, so the shares of a channel sum to 1 and a merge conserves the counts.
#include "VeltroCyUsbController/MergeCells.h"

#include "common/Exception.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

namespace {

using namespace veltro;

struct Dispersion {
    const char* name;
    std::array<double, 3> a; // a3, a2, a1
    double step;
};

const Dispersion Dispersions[] = {
    {"linear, a channel per point", {0, 0, 0.1}, 0.1},
    {"linear, points finer than channels", {0, 0, 0.16796875}, 0.05},
    {"linear, points coarser than channels", {0, 0, 0.0284467122130491}, 0.1},
    {"cubic", {1e-7, 2e-5, 0.03}, 0.037},
};

ChannelEdge edgeOf(const Dispersion& c) {
    return [a = c.a](int ch) { return ch * (a[2] + ch * (ch * a[0] + a[1])); };
}

// The share of channel ch in point f, from the overlap of [E(ch), E(ch+1)] and [f, f+1) steps.
std::map<int, double> rebinned(const ChannelEdge& edge, double step, int ch) {
    const double x0 = edge(ch) / step, x1 = edge(ch + 1) / step;
    std::map<int, double> shares;
    for (int f = int(std::floor(x0)); f < int(std::ceil(x1)); ++f) {
        const double overlap = std::min(x1, f + 1.0) - std::max(x0, double(f));
        if (overlap > 0)
            shares[f] = overlap / (x1 - x0);
    }
    return shares;
}

TEST(MergeCellsTest, CellsAreTheAreaPreservingRebinning) {
    for (const Dispersion& c : Dispersions) {
        SCOPED_TRACE(c.name);
        const ChannelEdge edge = edgeOf(c);
        const TMergeTable table = ComputeMergeCells(edge, c.step);
        EXPECT_EQ(table.minOff, int(std::floor(edge(-64) / c.step)));
        EXPECT_EQ(table.maxOff, int(std::ceil(edge(64) / c.step)));
        for (int ch = -64; ch < 64; ++ch) {
            std::map<int, double> cells;
            double sum = 0;
            for (const TMergeCell& cell : table.cells) {
                if (cell.channel != ch)
                    continue;
                EXPECT_EQ(cell.whole, cell.weight == 1.0 ? 1 : 0);
                EXPECT_GE(cell.offset, table.minOff);
                EXPECT_LT(cell.offset, table.maxOff);
                cells[cell.offset] = cell.weight;
                sum += cell.weight;
            }
            EXPECT_NEAR(sum, 1.0, 1e-12) << "channel " << ch;
            const auto expected = rebinned(edge, c.step, ch);
            ASSERT_EQ(cells.size(), expected.size()) << "channel " << ch;
            for (const auto& [f, share] : expected)
                EXPECT_NEAR(cells[f], share, 1e-12) << "channel " << ch << " point " << f;
        }
    }
}

TEST(MergeCellsTest, AMergeConservesTheCountsAndHonoursGateAndSignature) {
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> counts(0, 5000);
    for (const Dispersion& c : Dispersions) {
        SCOPED_TRACE(c.name);
        const TMergeTable table = ComputeMergeCells(edgeOf(c), c.step);
        std::array<uint32_t, 128> read{};
        for (uint32_t& n : read)
            n = counts(random);
        const int span = table.maxOff - table.minOff + 1;
        std::vector<double> spectrum(std::size_t(span), 0.0);
        std::array<uint32_t, 128> merged = read;
        MergeRead(table, merged, {}, spectrum.data() - table.minOff);
        double total = 0, sum = 0;
        for (const double cell : spectrum)
            total += cell;
        for (const uint32_t n : read)
            sum += n;
        EXPECT_NEAR(total, sum, 1e-6 * sum);

        // Gated channels count nothing; the signature weighs each channel.
        std::array<double, 128> signature{};
        for (std::size_t i = 0; i < 128; ++i)
            signature[i] = 0.5 + double(i) / 128;
        TMergeOptions options;
        options.gateLeft = 10;
        options.gateRight = 100;
        options.signature = &signature;
        std::fill(spectrum.begin(), spectrum.end(), 0.0);
        merged = read;
        MergeRead(table, merged, options, spectrum.data() - table.minOff);
        double weighted = 0;
        for (std::size_t i = 10; i < 100; ++i)
            weighted += read[i] * signature[i];
        total = 0;
        for (const double cell : spectrum)
            total += cell;
        EXPECT_NEAR(total, weighted, 1e-6 * weighted);
        EXPECT_EQ(merged[9], 0u);
        EXPECT_EQ(merged[100], 0u);
        EXPECT_EQ(merged[10], read[10]);
    }
}

TEST(MergeCellsTest, ChannelsInsideOnePointAreWholeAndStraddlingOnesSplitInTwo) {
    // Four channels to a point: every channel lies inside one point (binary fractions, exact).
    const TMergeTable inside = ComputeMergeCells([](int c) { return c * 0.03125; }, 0.125);
    ASSERT_EQ(inside.cells.size(), 128u);
    for (const TMergeCell& cell : inside.cells)
        EXPECT_EQ(cell.whole, 1);
    // Channels 1.5 points wide: every other channel straddles a boundary.
    const TMergeTable straddling = ComputeMergeCells([](int c) { return c * 0.1875; }, 0.125);
    std::map<int, int> cellsPerChannel;
    for (const TMergeCell& cell : straddling.cells)
        ++cellsPerChannel[cell.channel];
    EXPECT_EQ(cellsPerChannel[0], 2);
    EXPECT_EQ(cellsPerChannel[1], 2);
    EXPECT_THROW(ComputeMergeCells([](int c) { return -c * 0.1; }, 0.1), Exception)
        << "falling channel energies";
    EXPECT_EQ(CountRateOf(std::array<uint32_t, 128>{100, 100}, 40), 5000u);
}

} // namespace
