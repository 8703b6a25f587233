#include "VeltroCyUsbController/MergeCells.h"

#include "common/Exception.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace veltro {

TMergeTable ComputeMergeCells(const ChannelEdge& edge, double step) {
    TMergeTable table;
    table.cells.reserve(256);
    for (int c = FirstChannel; c < FirstChannel + ChannelCount; ++c) {
        double x0 = edge(c) / step;
        const double x1 = edge(c + 1) / step;
        const double w = x1 - x0;
        if (!(w > 0))
            throw Exception("Detector ComputeMergeC: ichw < 0");
        while (x0 < x1) {
            const double f = std::floor(x0);
            const double next = std::min(f + 1, x1);
            const double weight = (next - x0) / w;
            if (weight > 0) {
                TMergeCell cell;
                cell.weight = weight;
                cell.whole = weight == 1.0 ? 1 : 0;
                cell.channel = c;
                cell.offset = int32_t(f);
                table.cells.push_back(cell);
            }
            x0 = next;
        }
    }
    table.minOff = int32_t(std::floor(edge(FirstChannel) / step));
    table.maxOff = int32_t(std::ceil(edge(FirstChannel + ChannelCount) / step));
    return table;
}

void WriteMergeDiagnostics(const std::string& folder, const TMergeTable& table,
                           const ChannelEdge& edge, double step, int resolutionNumber) {
    const std::filesystem::path base(folder);
    if (FILE* det = std::fopen((base / "Det.txt").c_str(), "w")) {
        std::fprintf(det, "Detector channels\nResolution\t%ld\n", long(resolutionNumber));
        for (int c = FirstChannel; c < FirstChannel + ChannelCount; ++c)
            std::fprintf(det, "%d\t%lf\t%lf\n", c, edge(c), edge(c + 1) - edge(c));
        std::fclose(det);
    }
    if (FILE* merge = std::fopen((base / "merge.txt").c_str(), "w")) {
        std::fprintf(merge, "Merge Cells, spectrum ch width\t%lf\n", step);
        std::fprintf(merge, "DetCh\tSpCh\twt\n");
        for (const TMergeCell& cell : table.cells)
            std::fprintf(merge, "%d\t%d\t%lf\t%s\n", cell.channel, cell.offset, cell.weight,
                         cell.whole ? "true" : "false");
        std::fclose(merge);
    }
}

void MergeRead(const TMergeTable& table, std::array<uint32_t, ChannelCount>& counts,
               const TMergeOptions& options, double* position) {
    for (int i = 0; i < options.gateLeft && i < ChannelCount; ++i)
        counts[std::size_t(i)] = 0;
    for (int i = std::max(options.gateRight, 0); i < ChannelCount; ++i)
        counts[std::size_t(i)] = 0;
    if (const auto* signature = options.signature) {
        for (const TMergeCell& cell : table.cells) {
            const std::size_t i = std::size_t(cell.channel - FirstChannel);
            const double weighted = double(counts[i]) * (*signature)[i];
            position[cell.offset] += cell.whole ? weighted : cell.weight * weighted;
        }
        return;
    }
    for (const TMergeCell& cell : table.cells) {
        const std::size_t i = std::size_t(cell.channel - FirstChannel);
        const double count = double(counts[i]);
        position[cell.offset] += cell.whole ? count : cell.weight * count;
    }
}

uint32_t CountRateOf(const std::array<uint32_t, ChannelCount>& counts, int32_t dwellMs) {
    uint64_t sum = 0;
    for (const uint32_t n : counts)
        sum += n;
    if (dwellMs != 0)
        sum = sum * 1000 / uint32_t(dwellMs);
    return uint32_t(std::min<uint64_t>(sum, UINT32_MAX));
}

} // namespace veltro
