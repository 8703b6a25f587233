#include "VtSetup/calibration/AuDoublet.h"

#include "VtSetup/calibration/CalibrationChecks.h"
#include "common/CFormat.h"
#include "common/Exception.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace vtsetup {

namespace {

// Stands for the area ratio when the 4f5/2 candidate has no area.
constexpr double RatioWithoutArea = 1e6;

double bindingEnergy(IPeak* peak) {
    double be = 0;
    VT_TESTED_TEXT(peak->get_Be(&be), "peak->get_Be(&be)");
    return be;
}

double areaOf(IPeak* peak) {
    double area = 0;
    VT_TESTED_TEXT(peak->get_Area(&area), "peak->get_Area(&area)");
    return area;
}

com::ComPtr<IPeak> listedPeak(IPeakList* peaks, LONG i) {
    com::ComPtr<IPeak> peak;
    VT_TESTED_TEXT(peaks->get_Item(i, peak.put()), "peaks->get_Item(i, &peak)");
    return peak;
}

} // namespace

Doublet::Doublet(com::ComPtr<IPeak> a, com::ComPtr<IPeak> b) {
    const double ea = bindingEnergy(a.get()), eb = bindingEnergy(b.get());
    if (ea < eb) {
        m_low = std::move(a);
        m_high = std::move(b);
    } else {
        m_low = std::move(b);
        m_high = std::move(a);
    }
    const double splitting = bindingEnergy(m_high.get()) - bindingEnergy(m_low.get());
    const double highArea = areaOf(m_high.get());
    m_ratio = highArea > 0 ? areaOf(m_low.get()) / highArea : RatioWithoutArea;
    m_score = std::pow(splitting - AuSplitting, 2) + std::pow(m_ratio - AuAreaRatio, 2);
}

void CheckAuSplitting(double au4f7, double au4f5, double tolerance) {
    const double splitting = au4f5 - au4f7;
    if (!(std::fabs(splitting - AuSplitting) <= tolerance))
        throw Exception(common::cformat("The peaks at %.2f and %.2f eV are %.2f eV apart, not Au "
                                        "4f's %.2f +- %.2f eV: they are no Au 4f doublet, and "
                                        "nothing is changed",
                                        au4f7, au4f5, splitting, AuSplitting, tolerance));
}

void CheckAuAreaRatio(double au4f7, double au4f5, double areaRatio) {
    if (!(std::fabs(areaRatio / AuAreaRatio - 1.0) <= AreaRatioTolerance))
        throw Exception(common::cformat("The peaks at %.2f and %.2f eV have an area ratio of %.2f, "
                                        "not Au 4f's %.2f +- %.0f %%: they are no Au 4f doublet, "
                                        "and nothing is changed",
                                        au4f7, au4f5, areaRatio, AuAreaRatio,
                                        AreaRatioTolerance * 100));
}

bool PickAuDoublet(IPeakList* peaks, double& au4f7, double& au4f5, double* areaRatio) {
    if (!peaks)
        return false;
    LONG n = 0;
    VT_TESTED_TEXT(peaks->get_Count(&n), "peaks->get_Count(&n)");
    if (n < 2)
        return false;
    if (n == 2) {
        const auto first = listedPeak(peaks, 1), second = listedPeak(peaks, 2);
        au4f7 = bindingEnergy(first.get());
        au4f5 = bindingEnergy(second.get());
        const bool exchanged = !(au4f5 >= au4f7);
        if (exchanged)
            std::swap(au4f7, au4f5);
        if (areaRatio) {
            const double low = areaOf((exchanged ? second : first).get());
            const double high = areaOf((exchanged ? first : second).get());
            *areaRatio = high > 0 ? low / high : RatioWithoutArea;
        }
        return true;
    }
    std::multiset<Doublet> pairs;
    for (LONG i = 1; i < n; ++i)
        for (LONG j = i + 1; j <= n; ++j)
            pairs.insert(Doublet(listedPeak(peaks, i), listedPeak(peaks, j)));
    au4f7 = bindingEnergy(pairs.begin()->lowPeak().get());
    au4f5 = bindingEnergy(pairs.begin()->highPeak().get());
    if (areaRatio)
        *areaRatio = pairs.begin()->areaRatio();
    return true;
}

void CountRange(ISpectrumDataset* dataset, LONG& lowest, LONG& highest) {
    lowest = highest = 0;
    if (!dataset)
        return;
    LONG n = 0;
    VT_TESTED_TEXT(dataset->get_Npts(&n), "dataset->get_Npts(&n)");
    for (LONG i = 0; i < n; ++i) {
        LONG count = 0;
        VT_TESTED_TEXT(dataset->get_DPoint(i, &count), "dataset->get_DPoint(i, &count)");
        if (i == 0 || count < lowest)
            lowest = count;
        if (i == 0 || count > highest)
            highest = count;
    }
}

} // namespace vtsetup
