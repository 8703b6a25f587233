// The demonstration project database that ./run opens on its first start: three projects of
// synthetic XPS measurements (two multi-region experiments with a fitted analysis each, and a
// depth profile of several etch cycles), written through the registered document serializer
// into a copy of the project template. The same seed gives the same database.
#pragma once

#include "Viewer/tools/SampleProject.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace analysis::demo {

inline constexpr uint32_t DefaultSeed = 20240312;
// The database's file name in the user's data folder.
inline constexpr const char* DatabaseName = "Demo.mdb";

// Raw set types (GroupID modulo 100) and the first item of each.
inline constexpr LONG MultiRegionSet = 100;
inline constexpr LONG DepthProfileSet = 101;

// One experiment of the database: its raw set and, when named, its fitted analysis.
struct DemoExperiment {
    std::string project;
    std::string experiment;
    std::string description;
    LONG groupId;         // MultiRegionSet or DepthProfileSet
    LONG cycles;          // etch cycles of a depth profile; 1 for a multi-region set
    std::string analysis; // empty: no analysis
    std::vector<viewer::sample::Region> regions; // as measured at the surface
};

// The experiments in the order they are written.
const std::vector<DemoExperiment>& Experiments();

// The region as measured in an etch cycle (from 1) of the experiment: the surface lines fade and
// the substrate line grows towards its bulk height.
viewer::sample::Region RegionAtCycle(const viewer::sample::Region& region, LONG cycle);

// Writes a new database at the path (an existing file is replaced) from the template file. The
// reduction server and the serialization library must be registered; a failure removes the
// partly written file and raises its error.
void WriteDemoDatabase(const std::filesystem::path& database,
                       const std::filesystem::path& templateFile, uint32_t seed = DefaultSeed);

} // namespace analysis::demo
