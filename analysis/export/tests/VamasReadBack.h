// A VAMAS file read back by an independent reader, xylib's xyconv (Debian's libxy-bin): its
// blocks with their identifiers, binding energies and counts, and the check that they are a
// document's datasets.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "analysis/export/VamasMRSExporter.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vamastest {

// The program folder's search path entry that holds xyconv, or empty when it is not installed.
inline std::filesystem::path findXyconv() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const auto candidate = std::filesystem::path(folder) / "xyconv";
        if (!folder.empty() && std::filesystem::exists(candidate))
            return candidate;
    }
    return {};
}

// Runs the command and returns what it wrote to standard output; fails the test on a bad exit.
inline std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

// One block as xyconv writes it: "### block #<n> <identifier>", metadata lines "# ...", then one
// line of binding energy and counts per point.
struct Block {
    std::string identifier;
    std::vector<std::pair<double, double>> points;
};

inline std::vector<Block> blocksOf(const std::string& output) {
    std::vector<Block> blocks;
    std::istringstream lines(output);
    std::string line;
    const std::string marker = "### block #";
    while (std::getline(lines, line)) {
        if (line.starts_with(marker)) {
            Block block;
            const auto blank = line.find(' ', marker.size());
            block.identifier = blank == std::string::npos ? "" : line.substr(blank + 1);
            blocks.push_back(block);
        } else if (!blocks.empty() && !line.empty() && line[0] != '#') {
            std::istringstream values(line);
            double x = 0;
            double y = 0;
            values >> x >> y;
            blocks.back().points.emplace_back(x, y);
        }
    }
    return blocks;
}

// The blocks xyconv reads in the file.
inline std::vector<Block> ReadVamas(const std::filesystem::path& xyconv,
                                    const std::filesystem::path& file) {
    return blocksOf(run("'" + xyconv.string() + "' -t vamas '" + file.string() + "' -"));
}

// One block per dataset of the document, in order, with its identifier, energies and counts.
inline void ExpectDatasetsOf(IEDoc* doc, const std::vector<Block>& blocks) {
    com::ComPtr<IDatasetCollection> datasets;
    com::check(doc->get_Datasets(datasets.put()));
    LONG count = 0;
    com::check(datasets->get_Count(&count));
    ASSERT_EQ(blocks.size(), std::size_t(count));
    for (LONG b = 0; b < count; ++b) {
        com::ComPtr<ISpectrumDataset> s;
        com::check(datasets->get_Item(com::Variant(b + 1), s.put()));
        const Block& block = blocks[std::size_t(b)];
        EXPECT_EQ(block.identifier, VamasMRSExporter().BlockIdentifier(s.get()));
        LONG points = 0;
        com::check(s->get_Npts(&points));
        ASSERT_EQ(block.points.size(), std::size_t(points)) << block.identifier;
        for (LONG i = 0; i < points; ++i) {
            double be = 0;
            com::check(s->BEofIndex(i, &be));
            LONG counts = 0;
            com::check(s->get_DPoint(i, &counts));
            EXPECT_NEAR(block.points[std::size_t(i)].first, be, 1e-6) << block.identifier << i;
            EXPECT_EQ(block.points[std::size_t(i)].second, double(counts)) << block.identifier << i;
        }
    }
}

} // namespace vamastest
