// The Au 4f doublet among the peaks of a fit: of every pair, the one whose splitting and area
// ratio come closest to Au 4f7/2 and 4f5/2. Used by the detector-width calibration's measurement.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/ComPtr.h"

namespace vtsetup {

inline constexpr double AuSplitting = 3.68; // eV, 4f5/2 above 4f7/2
// The area ratio 4f7/2 : 4f5/2, the ratio of their cross-sections 9.58 / 7.54.
inline constexpr double AuAreaRatio = 1.2705570291777188;

// How far a measured doublet may stray from Au 4f and still be trusted. In unscanned spectra the
// splitting is as wrong as the detector width the calibration corrects: up to 10 %. In scanned
// spectra the supply sets the energy scale and the splitting is Au 4f's within its fit. The area
// ratio of the two lines of a fit lies within a quarter of the cross-sections' ratio.
inline constexpr double UnscannedSplittingTolerance = 0.368; // eV
inline constexpr double ScannedSplittingTolerance = 0.1;     // eV
inline constexpr double AreaRatioTolerance = 0.25;           // of AuAreaRatio

// Raises, naming the splitting, unless au4f5 - au4f7 lies within the tolerance of 3.68 eV.
void CheckAuSplitting(double au4f7, double au4f5, double tolerance);
// Raises, naming the ratio, unless the area ratio 4f7/2 : 4f5/2 lies within AreaRatioTolerance of
// Au 4f's.
void CheckAuAreaRatio(double au4f7, double au4f5, double areaRatio);

// One candidate pair: the peak of the lower binding energy is the 4f7/2 candidate. Holds a
// reference to both peaks.
class Doublet {
public:
    // When both energies are equal the second peak is the low one.
    Doublet(com::ComPtr<IPeak> a, com::ComPtr<IPeak> b);

    const com::ComPtr<IPeak>& lowPeak() const { return m_low; }
    const com::ComPtr<IPeak>& highPeak() const { return m_high; }
    // (splitting - 3.68)^2 + (area ratio - 9.58/7.54)^2, the ratio taken as 1e6 when the high
    // peak's area is not above 0.
    double score() const { return m_score; }
    double areaRatio() const { return m_ratio; }

    bool operator<(const Doublet& other) const { return m_score < other.m_score; }

private:
    com::ComPtr<IPeak> m_low, m_high;
    double m_ratio = 0;
    double m_score = 0;
};

// The 4f7/2 and 4f5/2 binding energies: of two peaks in energy order, of more the best-scoring
// pair (the first inserted among equal scores). False for an empty reference or fewer than two.
// areaRatio, when given, gets the chosen pair's area ratio 4f7/2 : 4f5/2 (1e6 when the 4f5/2
// has no area).
bool PickAuDoublet(IPeakList* peaks, double& au4f7, double& au4f5, double* areaRatio = nullptr);

// The lowest and highest count of the dataset's points; 0 and 0 without a dataset.
void CountRange(ISpectrumDataset* dataset, LONG& lowest, LONG& highest);

} // namespace vtsetup
