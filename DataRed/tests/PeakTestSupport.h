// Helpers of the peak, peak list and composition group tests: objects made through the server's
// own creators, synthetic spectra with known lines, and the error text of the last failure.
#pragma once

#include "DataRed/CompositionGroupCollectionImpl.h"
#include "DataRed/CompositionGroupImpl.h"
#include "DataRed/PeakImpl.h"
#include "DataRed/PeakListImpl.h"
#include "DataRed/tests/SpectrumTestSupport.h"
#include "platform/com/Error.h"

#include <cmath>
#include <string>
#include <vector>

namespace mirl::testing {

inline com::ComPtr<IPeak> newPeak() {
    com::ComPtr<IPeak> peak;
    com::check(CreatePeak(peak.put()));
    return peak;
}

inline com::ComPtr<IPeakList> newPeakList() {
    com::ComPtr<IPeakList> list;
    com::check(CreatePeakList(list.put()));
    return list;
}

inline com::ComPtr<ICompositionGroup> newGroup() {
    com::ComPtr<ICompositionGroup> group;
    com::check(CreateCompositionGroup(group.put()));
    return group;
}

inline com::ComPtr<IPeakList> peaksOf(ICompositionGroup* group) {
    com::ComPtr<IPeakList> peaks;
    com::check(group->get_Peaks(peaks.put()));
    return peaks;
}

inline com::ComPtr<ICompositionGroupCollection> groupsOf(ISpectrumDataset* spectrum) {
    com::ComPtr<ICompositionGroupCollection> groups;
    com::check(spectrum->get_CompositionGroups(groups.put()));
    return groups;
}

inline LONG countOf(ICompositionGroupCollection* groups) {
    LONG n = -1;
    com::check(groups->get_Count(&n));
    return n;
}

inline LONG countOf(IPeakList* peaks) {
    LONG n = -1;
    com::check(peaks->get_Count(&n));
    return n;
}

// The description of the error information a failed call left, and clears it.
inline std::string lastErrorText() {
    return com::takeErrorInfo().description;
}

// A spectrum made by the engine with these counts and energy scale.
inline com::ComPtr<ISpectrumDataset> spectrumWith(const std::vector<LONG>& counts, double lowBe,
                                                  double dBe, LONG resolution) {
    auto array = longArray(counts);
    SAFEARRAY* psa = array.get();
    com::ComPtr<ISpectrumDataset> dataset;
    com::check(createEngine()->CreateSpectrumDataset(lowBe, dBe, LONG(counts.size()), 1, 10,
                                                     resolution, com::Bstr("synthetic").get(), &psa,
                                                     dataset.put()));
    return dataset;
}

// One Gaussian-Lorentzian line: mix is the Lorentzian fraction.
struct Line {
    double centre = 0; // channel
    double fwhm = 1;   // channels
    double height = 0;
    double mix = 0;
};

inline double lineAt(const Line& line, double x) {
    const double u = (x - line.centre) / line.fwhm;
    const double gauss = std::exp(-4.0 * std::log(2.0) * u * u);
    const double lorentz = 1.0 / (1.0 + 4.0 * u * u);
    return line.height * ((1.0 - line.mix) * gauss + line.mix * lorentz);
}

// Counts of n channels: the lines over a base that steps from `high` (channel 0 side, the high
// binding energies) down to `low` at stepAt, smoothed over a few channels.
inline std::vector<LONG> synthetic(int n, const std::vector<Line>& lines, double high, double low,
                                   double stepAt) {
    std::vector<LONG> counts(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double y = low + (high - low) / (1.0 + std::exp((double(i) - stepAt) / 2.0));
        for (const auto& line : lines)
            y += lineAt(line, double(i));
        counts[std::size_t(i)] = LONG(std::lround(y));
    }
    return counts;
}

} // namespace mirl::testing
