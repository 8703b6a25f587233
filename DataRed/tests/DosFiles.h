// Builders of DOS-era data files for the import tests and the fuzz seeds: blocks of data control
// blocks (header lines with CR LF, the "!" line, the data), regions with their data arrays and
// composition tables, and the multi-region and depth-profile layouts written to a folder.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace mirl::testing::dos {

using Lines = std::vector<std::string>;

// A header of the given lines, each ended with CR LF, closed by the "!" line.
inline std::string header(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text + "!\r\n";
}

inline Lines joined(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A node (code 0) of the given header lines and children.
inline std::string node(const Lines& lines, const std::vector<std::string>& children) {
    std::string text =
        header(joined({"type=0", "head_count=" + std::to_string(children.size())}, lines));
    for (const std::string& child : children)
        text += child;
    return text;
}

// A binary array of 32-bit integers (code 3).
inline std::string longArray(const Lines& lines, const std::vector<int32_t>& values) {
    std::string bytes(values.size() * sizeof(int32_t), '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return header(joined({"type=3", "array_size=" + std::to_string(values.size())}, lines)) + bytes;
}

// The same values as numeric text (code 13), closed by "!": free of form feeds, as the sections
// of a depth profile must be.
inline std::string textLongArray(const Lines& lines, const std::vector<int32_t>& values) {
    std::string text =
        header(joined({"type=13", "array_size=" + std::to_string(values.size())}, lines));
    for (const int32_t v : values)
        text += std::to_string(v) + "\r\n";
    return text + "!\r\n";
}

// A text block (code 9).
inline std::string textBlock(const Lines& lines, const Lines& textLines) {
    std::string text =
        header(joined({"type=9", "line_count=" + std::to_string(textLines.size())}, lines));
    for (const std::string& line : textLines)
        text += line + "\r\n";
    return text;
}

// One region: its keys, the data array's energies and counts, and composition entries (each a
// list of composition lines).
struct Region {
    Lines keys = {"det_ms=100", "res=2"};
    std::string loBe = "280";
    std::string upBe = "300";
    std::vector<int32_t> counts = std::vector<int32_t>(20, 10);
    Lines arrayKeys;             // further keys of the data array
    bool textArray = false;      // numeric text instead of binary
    std::vector<Lines> entries;  // composition entries
    std::string sizeOverride;    // array_size text when not the number of counts ("-" drops it)
    bool sizeNotCounted = false; // array_size read while the code was 9: no values follow
};

inline std::string compositionTable(const std::vector<Lines>& entries) {
    std::vector<std::string> groups;
    for (const Lines& entry : entries)
        groups.push_back(node({"data=Comp Group"}, {textBlock({"data=Comp Entry"}, entry)}));
    return node({"data=Comp Table1"}, groups);
}

inline std::string dataArray(const Region& region) {
    Lines keys = joined({"data=Data Array", "lo_be=" + region.loBe, "up_be=" + region.upBe},
                        region.arrayKeys);
    std::string block =
        region.textArray ? textLongArray(keys, region.counts) : longArray(keys, region.counts);
    if (region.sizeNotCounted)
        return header(joined(
            {"type=9", "array_size=" + std::to_string(region.counts.size()), "type=3"}, keys));
    if (!region.sizeOverride.empty()) {
        const std::string line = "array_size=" + std::to_string(region.counts.size()) + "\r\n";
        const std::string replacement =
            region.sizeOverride == "-" ? "" : "array_size=" + region.sizeOverride + "\r\n";
        block.replace(block.find(line), line.size(), replacement);
    }
    return block;
}

inline std::string regionBlock(const Region& region) {
    std::vector<std::string> children;
    if (!region.entries.empty())
        children.push_back(compositionTable(region.entries));
    children.push_back(dataArray(region));
    return node(joined({"data=Spectrum"}, region.keys), children);
}

inline Lines multiRegionHeader(const Lines& keys, std::size_t regions) {
    return joined({"data=Multiple RegionS", "regions=" + std::to_string(regions)}, keys);
}

// Layout a: the regions nested in the first block.
inline std::string nestedFile(const Lines& keys, const std::vector<Region>& regions) {
    std::vector<std::string> blocks;
    for (const Region& region : regions)
        blocks.push_back(regionBlock(region));
    return node(multiRegionHeader(keys, regions.size()), {node({}, blocks)});
}

// Layout b: the header block, then each region after a form-feed line.
inline std::string separatedFile(const Lines& keys, const std::vector<Region>& regions) {
    std::string text = node(multiRegionHeader(keys, regions.size()), {});
    for (const Region& region : regions)
        text += "\x0C\r\n" + regionBlock(region);
    return text;
}

// Layout c: the header block alone; the regions go into files of the folder beside it.
inline std::string headerOnlyFile(const Lines& keys, std::size_t regions) {
    return node(multiRegionHeader(keys, regions), {});
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// A depth-profile header block, optionally holding a node of regions of a further cycle.
inline std::string depthProfileHeader(const Lines& keys, const std::vector<std::string>& nodes) {
    return node(joined({"data=Depth Profile"}, keys), nodes);
}

// A node of the depth-profile header that holds the regions of one cycle.
inline std::string headerCycleNode(const Lines& keys, const std::vector<Region>& regions) {
    std::vector<std::string> blocks;
    for (const Region& region : regions)
        blocks.push_back(regionBlock(region));
    return node(joined({"data=Multiple RegionS"}, keys), {node({}, blocks)});
}

// A depth profile with embedded cycle files: the header block, a form-feed line, then the
// sections separated by single form feeds.
inline std::string embeddedDepthProfile(const std::string& headerBlock,
                                        const std::vector<std::string>& sections) {
    std::string text = headerBlock + "\x0C\r\n";
    for (std::size_t i = 0; i < sections.size(); ++i)
        text += (i ? "\x0C" : "") + sections[i];
    return text;
}

} // namespace mirl::testing::dos
