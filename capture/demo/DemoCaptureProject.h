// The demonstration capture project that `./run capture` writes on its first start: a copy of the
// template database "VezoTemplate.mdb" with the capture's tables, the region, position-table and
// depth-profile templates, and the demonstration recipe in its library. The recipe switches the
// X-rays on, takes a survey, three high-resolution regions, visits the three positions of a
// position table (a region at each) and runs a short depth profile, then puts the X-rays on
// standby. Its regions sit on the lines of the simulated gold foil.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace capture::demo {

// The database's file name in the user's data folder.
inline constexpr const char* DatabaseName = "DemoCapture.mdb";

// The library category of the demonstration's recipes.
inline constexpr const char* Category = "Demonstration";
// The recipe the Run button runs.
inline constexpr const char* RecipeName = "Gold foil tour";
// The recipe run at each position of the position table.
inline constexpr const char* PositionRecipeName = "At each position";
// The position table (a "PT M" template) and the depth-profile template.
inline constexpr const char* PositionTableName = "Three spots";
inline constexpr const char* DepthProfileName = "Gold under carbon";

// A region of the recipe: its template name, centre (or, for the survey, lower) binding energy,
// window width and the binding energy of the line it shows (the simulated sample's truth).
struct DemoRegion {
    const char* functionType; // "Survey" or "ResHi"
    const char* name;
    double energy;   // CBE of a ResHi region, LBE of the survey, in eV
    double width;    // window width in eV
    double step;     // eV per step
    int scans;       // scans of the region
    double linePeak; // where the line's peak is (binding energy, eV); 0 for the survey
};

// The survey and the three high-resolution regions, in the recipe's order.
const std::vector<DemoRegion>& Regions();
// The region taken at each position (a row of the position recipe).
const DemoRegion& PositionRegion();
// The regions of the depth profile, each cycle in this order.
const std::vector<DemoRegion>& DepthProfileRegions();
inline constexpr int DepthProfileCycles = 3;
// The etch between two cycles, as the recipe row holds it (minutes:seconds).
inline constexpr const char* DepthProfileEtch = "0:03";

// A position of the table, in motor steps (the table's units are "RAW").
struct DemoPosition {
    int sort;
    const char* label;
    double x, y, z, r;
};
const std::vector<DemoPosition>& Positions();

// The function types of the demonstration recipe's rows, in order.
std::vector<std::string> RecipeRowTypes();

// Writes a new database at the path (an existing file is replaced) from the template file. The
// database is written beside the path and renamed into place when complete, so a failure leaves
// what was there and raises its error.
void WriteDemoCaptureProject(const std::filesystem::path& database,
                             const std::filesystem::path& templateFile);

} // namespace capture::demo
