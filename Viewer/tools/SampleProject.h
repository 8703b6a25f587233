// A small project database for looking at the viewer and for its tests: one experiment of one
// project holding a carbon 1s and an oxygen 1s region made of known peaks on a step background,
// each measured with a Shirley background and fitted by the reduction server, with a label on
// every fitted peak and a title on each region. Written through the document store's writer into
// a new database made from the template.
//
// The parts that make a region's synthetic counts, its spectrum and its fit are public, so that
// the demonstration project of the analysis program builds its experiments from the same lines.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace viewer::sample {

inline constexpr const char* ProjectName = "Demo";
inline constexpr const char* ExperimentName = "Surface oxide";
// The start of the noise sequence of the sample's regions.
inline constexpr uint32_t SampleSeed = 12345;

// One photoelectron line: a pseudo-Voigt of the given height and full width at half maximum.
struct Line {
    std::string name;
    double be;
    double height;
    double fwhm;
};

// One region: channels from lowBe upwards in steps, the lines on a flat baseline.
struct Region {
    std::string name;
    LONG color; // 0x00bbggrr
    bool visible;
    double lowBe;
    double step;
    LONG points;
    double baseline;
    std::vector<Line> lines;
};

// How a region was measured: the names it is filed under and the acquisition values its
// spectrum carries. The defaults are those of the sample.
struct Acquisition {
    std::string project = ProjectName;
    std::string experiment = ExperimentName;
    uint32_t seed = SampleSeed;
    LONG nScans = 1;
    LONG dwellMs = 100;
    double detWidth = 0; // eV; 0 leaves the spectrum's own
    LONG groupId = 0;    // item × 100 + type of the raw set; 0 leaves the spectrum's own
    LONG cycle = 0;      // etch cycle of a depth profile; 0 for none
    std::string method;  // empty leaves the spectrum's own
};

// The sample's two regions.
const std::vector<Region>& SampleRegions();

// Counts by channel, channel 0 at the highest energy: the lines on the baseline, a step that
// grows with the peak area below each energy (a Shirley-like background), and noise of the size
// of the counts' square root drawn from a fixed sequence that starts at the seed.
std::vector<LONG> Counts(const Region& region, uint32_t seed = SampleSeed);

// A new spectrum of the region's counts, named after the region and filed under the
// acquisition's project and experiment.
com::ComPtr<ISpectrumDataset> RegionSpectrum(IDataReductionEngine& engine, const Region& region,
                                             const Acquisition& acquisition = {});

// Measures the region with a Shirley background and fits its known lines (their shapes fixed, as
// a peak search would give them), then names and labels each fitted peak. With a cross-section,
// every fitted peak gets it and is included in the quantification.
void Fit(ISpectrumDataset& spectrum, const Region& region,
         std::optional<double> crossSection = std::nullopt);

// The document of the two regions, fitted; its DocPath is the given database.
com::ComPtr<IEDoc> MakeDocument(const std::string& databasePath);

// Writes a new project database at the path (an existing file is replaced) holding the document.
void WriteSampleProject(const std::string& databasePath);

} // namespace viewer::sample
