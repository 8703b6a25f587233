#include "VtSetup/calibration/AuDoublet.h"

#include "VtSetup/calibration/CalibrationChecks.h"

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
    const double ratio = highArea > 0 ? areaOf(m_low.get()) / highArea : RatioWithoutArea;
    m_score = std::pow(splitting - AuSplitting, 2) + std::pow(ratio - AuAreaRatio, 2);
}

bool PickAuDoublet(IPeakList* peaks, double& au4f7, double& au4f5) {
    if (!peaks)
        return false;
    LONG n = 0;
    VT_TESTED_TEXT(peaks->get_Count(&n), "peaks->get_Count(&n)");
    if (n < 2)
        return false;
    if (n == 2) {
        au4f7 = bindingEnergy(listedPeak(peaks, 1).get());
        au4f5 = bindingEnergy(listedPeak(peaks, 2).get());
        if (!(au4f5 >= au4f7))
            std::swap(au4f7, au4f5);
        return true;
    }
    std::multiset<Doublet> pairs;
    for (LONG i = 1; i < n; ++i)
        for (LONG j = i + 1; j <= n; ++j)
            pairs.insert(Doublet(listedPeak(peaks, i), listedPeak(peaks, j)));
    au4f7 = bindingEnergy(pairs.begin()->lowPeak().get());
    au4f5 = bindingEnergy(pairs.begin()->highPeak().get());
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
