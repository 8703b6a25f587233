#include "VtSetup/calibration/PeakLocation.h"

#include "VtSetup/ErrorReporting.h"
#include "VtSetup/calibration/CalibrationChecks.h"
#include "common/CFormat.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace vtsetup {

namespace {

// Points of the scan left out of the search at each end.
constexpr int32_t SearchMarginHighBe = 7;
constexpr int32_t SearchMarginLowBe = 9;
// A descriptor is kept when the tallest is less than this many times taller.
constexpr double DescriptorHeightRatio = 100.0;
// One peak dominates when its height is at least this many times every other peak's area.
constexpr double DominantHeightToArea = 25.0;

com::ComPtr<IPeakDescriptor> descriptorAt(IPeakDescriptorCollection* descriptors, int32_t i) {
    com::ComPtr<IPeakDescriptor> d;
    VT_TESTED_TEXT(descriptors->get_Item(com::Variant(LONG(i)), d.put()),
                   "descriptors->get_Item(index, &descriptor)");
    return d;
}

com::ComPtr<IPeak> peakAt(IPeakList* peaks, int32_t i) {
    com::ComPtr<IPeak> p;
    VT_TESTED_TEXT(peaks->get_Item(i, p.put()), "peaks->get_Item(index, &peak)");
    return p;
}

LONG descriptorHeight(IPeakDescriptor* d) {
    LONG height = 0;
    VT_TESTED_TEXT(d->get_Height(&height), "descriptor->get_Height(&height)");
    return height;
}

double peakArea(IPeak* p) {
    double area = 0;
    VT_TESTED_TEXT(p->get_Area(&area), "peak->get_Area(&area)");
    return area;
}

LONG descriptorCount(IPeakDescriptorCollection* descriptors) {
    LONG n = 0;
    VT_TESTED_TEXT(descriptors->get_Count(&n), "descriptors->get_Count(&count)");
    return n;
}

LONG peakCount(IPeakList* peaks) {
    LONG n = 0;
    VT_TESTED_TEXT(peaks->get_Count(&n), "peaks->get_Count(&count)");
    return n;
}

// 0..n-1 ordered by the comparison of their positions (equal keys keep their order).
template <typename Compare>
std::vector<std::size_t> sortedPositions(std::size_t n, Compare compare) {
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), compare);
    return order;
}

// A copy of the descriptor, added to the collection (neither result is looked at).
void addCopy(IPeakDescriptorCollection* to, IPeakDescriptor* from) {
    const auto copy = com::createInstance<IPeakDescriptor>(CLSID_PeakDescriptor);
    static_cast<void>(copy->Assign(from));
    static_cast<void>(to->Add(copy.get()));
}

std::string peakLine(double be, double width, double height) {
    return common::cformat("be=%g,  pw=%g,  ht=%g", be, width, height);
}

} // namespace

std::vector<std::size_t> KeptDescriptors(const std::vector<LONG>& heights) {
    if (heights.empty())
        return {};
    const auto order = sortedPositions(
        heights.size(), [&](std::size_t a, std::size_t b) { return heights[a] > heights[b]; });
    const double reference = double(heights[order.front()]);
    std::vector<std::size_t> kept{order.front()};
    for (std::size_t k = 1; k < order.size(); ++k) {
        const LONG h = heights[order[k]];
        if (h > 0 && reference / double(h) < DescriptorHeightRatio)
            kept.push_back(order[k]);
    }
    return kept;
}

bool SinglePeakStandsOut(const std::vector<double>& heights, const std::vector<double>& areas,
                         std::size_t& selected) {
    const auto order = sortedPositions(
        areas.size(), [&](std::size_t a, std::size_t b) { return areas[a] > areas[b]; });
    selected = order.front();
    const double reference = heights[selected];
    for (std::size_t k = 1; k < order.size(); ++k) {
        const double area = areas[order[k]];
        if (area > 0 && reference / area < DominantHeightToArea)
            return false;
    }
    return true;
}

com::ComPtr<ISpectrumDataset> ScanToDataset(IDataReductionEngine* engine, const ScanCounts& scan) {
    com::ComPtr<ISpectrumDataset> dataset;
    SAFEARRAY* data = scan.data;
    VT_TESTED_TEXT(engine->CreateSpectrumDataset(scan.lowbe, scan.step, scan.npts, scan.nscans,
                                                 scan.dwell, scan.resolution + 1,
                                                 com::Bstr("").get(), &data, dataset.put()),
                   "engine->CreateSpectrumDataset(...)");
    return dataset;
}

HRESULT SearchScanPeaks(ISpectrumDataset* dataset, int32_t npts,
                        com::ComPtr<IPeakDescriptorCollection>& found) {
    SETUP_ASSERTE_TEXT(npts > 12, "ScanRecord.npts>12");
    return dataset->SearchForPeaks(npts - SearchMarginLowBe, SearchMarginHighBe, VARIANT_FALSE,
                                   found.put());
}

com::ComPtr<IPeakDescriptorCollection>
FilterPeakDescriptors(IPeakDescriptorCollection* descriptors) {
    const LONG count = descriptorCount(descriptors);
    if (count < 2)
        return com::ComPtr<IPeakDescriptorCollection>(descriptors);
    std::vector<com::ComPtr<IPeakDescriptor>> items;
    std::vector<LONG> heights;
    for (LONG i = 1; i <= count; ++i) {
        items.push_back(descriptorAt(descriptors, i));
        heights.push_back(descriptorHeight(items.back().get()));
    }
    const auto pruned =
        com::createInstance<IPeakDescriptorCollection>(CLSID_PeakDescriptorCollection);
    for (const std::size_t k : KeptDescriptors(heights))
        addCopy(pruned.get(), items[k].get());
    return pruned;
}

bool FindSinglePeak(ICompositionGroup* group, com::ComPtr<IPeakList>& list,
                    com::ComPtr<IPeak>& selected) {
    selected = nullptr;
    if (!group) {
        list = com::createInstance<IPeakList>(CLSID_PeakList);
        return false;
    }
    list = nullptr;
    VT_TESTED_TEXT(group->get_Peaks(list.put()), "group->get_Peaks(&peaks)");
    const LONG count = peakCount(list.get());
    if (count == 0)
        return false;
    if (count == 1) {
        selected = peakAt(list.get(), 1);
        return true;
    }
    std::vector<com::ComPtr<IPeak>> peaks;
    std::vector<double> heights, areas;
    for (LONG i = 1; i <= count; ++i) {
        peaks.push_back(peakAt(list.get(), i));
        double height = 0;
        VT_TESTED_TEXT(peaks.back()->get_Height(&height), "peak->get_Height(&height)");
        heights.push_back(height);
        areas.push_back(peakArea(peaks.back().get()));
    }
    std::size_t largest = 0;
    const bool standsOut = SinglePeakStandsOut(heights, areas, largest);
    selected = peaks[largest];
    return standsOut;
}

void ReportPeakSearch(const LogLine& log, IPeakDescriptorCollection* descriptors,
                      IPeakList* peaks) {
    const LONG fitted = peakCount(peaks);
    if (fitted < 1)
        return;
    log("------Peaks found in search routine-------");
    const LONG found = descriptors ? descriptorCount(descriptors) : 0;
    for (LONG i = 1; i <= found; ++i) {
        const auto d = descriptorAt(descriptors, i);
        double mean = 0, width = 0;
        VT_TESTED_TEXT(d->get_Mean(&mean), "descriptor->get_Mean(&mean)");
        VT_TESTED_TEXT(d->get_Fwhm(&width), "descriptor->get_Fwhm(&fwhm)");
        log(peakLine(mean, width, double(descriptorHeight(d.get()))));
    }
    log("------Peaks found after fitting-------");
    for (LONG i = 1; i <= fitted; ++i) {
        const auto p = peakAt(peaks, i);
        double be = 0, width = 0, height = 0;
        VT_TESTED_TEXT(p->get_Be(&be), "peak->get_Be(&be)");
        VT_TESTED_TEXT(p->get_Fwhm(&width), "peak->get_Fwhm(&fwhm)");
        VT_TESTED_TEXT(p->get_Height(&height), "peak->get_Height(&height)");
        log(peakLine(be, width, height));
    }
}

void ReportWriteErrors(const LogLine& log, ISpectrometerConfigurator* configurator) {
    com::ComPtr<ICollection> errors;
    VT_TESTED_TEXT(configurator->get_WriteErrors(errors.put()),
                   "Configurator->get_WriteErrors(&errors)");
    if (!errors)
        return;
    LONG count = 0;
    VT_TESTED_TEXT(errors->get_Count(&count), "errors->get_Count(&count)");
    if (count < 1)
        return;
    log("!!!!Errors writing to registry!!!!");
    for (LONG i = 1; i <= count; ++i) {
        com::Variant item;
        VT_TESTED_TEXT(errors->get_Item(i, item.out()), "errors->get_Item(i, &item)");
        log("   " + item.toString());
    }
}

} // namespace vtsetup
