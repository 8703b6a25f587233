// Where the peaks of a finished set-up scan lie, as the reduction server finds them: the scan
// becomes a spectrum dataset, the server searches and fits it, and the calibrations read the
// fitted positions back. Shared by the detector-width, pass-energy and DAC calibrations, which
// also write the two report formats here into their logs.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "VeltroCyUsbController/interfaces/VeltroController.h"
#include "platform/com/ComPtr.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vtsetup {

// Appends one line to a calibration's log memo.
using LogLine = std::function<void(const std::string&)>;

// What the dataset is made of: the finished scan's layout and counts.
struct ScanCounts {
    double lowbe = 0; // eV
    double step = 0;  // eV per point
    int32_t npts = 0;
    int32_t nscans = 0;
    int32_t dwell = 0;      // ms
    int32_t resolution = 0; // 0..4
    SAFEARRAY* data = nullptr;
};

// The rules of the two selections on the values read from the server, positions 0-based in
// collection order. Sorting keeps equal keys in their collection order.
// The descriptors FilterPeakDescriptors keeps, tallest first: the tallest, and every one of
// positive height that the tallest does not reach 100 times.
std::vector<std::size_t> KeptDescriptors(const std::vector<LONG>& heights);
// Whether the largest-area peak stands out: its height over every other positive area reaches
// 25. `selected` is the largest-area peak (the earlier one among equal areas).
bool SinglePeakStandsOut(const std::vector<double>& heights, const std::vector<double>& areas,
                         std::size_t& selected);

// A new dataset of the scan (resolution stored 1-based); point 0 is the highest binding energy.
com::ComPtr<ISpectrumDataset> ScanToDataset(IDataReductionEngine* engine, const ScanCounts& scan);

// Searches points 7 .. npts - 9 without merging multiplets. A failure of the search is the
// caller's (its result code, the thread's error information left set).
HRESULT SearchScanPeaks(ISpectrumDataset* dataset, int32_t npts,
                        com::ComPtr<IPeakDescriptorCollection>& found);

// The tallest descriptor and every one taller than a hundredth of it, as copies in descending
// height; a collection of fewer than two is handed back as it is.
com::ComPtr<IPeakDescriptorCollection>
FilterPeakDescriptors(IPeakDescriptorCollection* descriptors);

// Whether the fit left one dominant peak: with several, the largest-area peak's height over
// every other positive area must reach 25. `list` becomes the group's peaks (an empty list
// without a group) and `selected` the largest-area peak.
bool FindSinglePeak(ICompositionGroup* group, com::ComPtr<IPeakList>& list,
                    com::ComPtr<IPeak>& selected);

// The descriptors and the fitted peaks, when the list holds any.
void ReportPeakSearch(const LogLine& log, IPeakDescriptorCollection* descriptors, IPeakList* peaks);

// The errors of the configurator's last registry write, when it has any.
void ReportWriteErrors(const LogLine& log, ISpectrometerConfigurator* configurator);

} // namespace vtsetup
