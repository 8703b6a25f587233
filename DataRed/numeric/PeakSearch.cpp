#include "DataRed/numeric/PeakSearch.h"

#include "DataRed/numeric/functions.h"
#include "common/Exception.h"
#include "common/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirl {

namespace {

constexpr size_t ReservedDescriptors = 25;
constexpr long FilterMargin = 7; // channels kept clear of either end of the spectrum
constexpr float CentreSignificance = 2.5f;
constexpr float ParabolaReach = 1.5f; // resolution widths
constexpr float CentroidReach = 1.2f; // resolution widths
constexpr int MultipletMaxTries = 20;
constexpr float MultipletReachGrowth = 2.0f; // channels per further centre
constexpr float NoiseFactor = 5.0f;
constexpr double AreaSignificance = 0.6;
constexpr float MinimumFwhm = 0.5f; // eV
constexpr double NoAreaSigma = 1e300;

// The resolution index of a spectrum's stored resolution (1 ... 5; 0, unknown, as the finest).
constexpr int32_t resolutionIndex(int32_t storedResolution) {
    return storedResolution > 0 ? storedResolution - 1 : 0;
}

} // namespace

TPeakSearch::TPeakSearch(const PeakSearchSpectrum& spectrum,
                         const PeakSearchCoefficients& coefficients)
    : m_counts(spectrum.counts.begin(), spectrum.counts.end()),
      m_dBe(static_cast<float>(spectrum.DBe)),
      m_be0(spectrum.LowBe +
            static_cast<double>(std::max<size_t>(spectrum.counts.size(), 1) - 1) * spectrum.DBe),
      m_index(resolutionIndex(spectrum.Resolution)), m_w(static_cast<float>(m_index + 1)),
      m_coeff(coefficients) {
    if (!(spectrum.DBe > 0) || !std::isfinite(spectrum.DBe) || !(m_dBe > 0))
        throw Exception("Peak search: the energy step DBe must be above 0");
    if (spectrum.Resolution < 0 || spectrum.Resolution > 5)
        throw Exception("Peak search: the resolution must lie between 0 and 5");
    if (m_counts.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw Exception("Peak search: too many counts");
    m_descriptors.reserve(ReservedDescriptors);
}

int32_t TPeakSearch::EdgeStep() const {
    const float s = std::clamp(m_coeff.IncCoeff * m_w / m_dBe, 1.0f, 10.0f);
    return common::roundHalfUpTrunc(s);
}

float TPeakSearch::MinimumWidth() const {
    return static_cast<float>(m_index) * 0.5f + 1.0f;
}

long TPeakSearch::Search(long start, long count, bool multiplets) {
    const long npts = static_cast<long>(m_counts.size());
    if (start < FilterMargin || count < 5 || start + count > npts - FilterMargin)
        return -1;
    m_descriptors.clear();
    m_rejected.clear();
    m_prevRight = 0;
    long i = start;
    while (i <= start + count) {
        float fPrev = filter(i - 1);
        float fCur = filter(i);
        float pos = 0;
        if (!IsPeakCentre(i, pos, fPrev, fCur)) {
            ++i;
            continue;
        }
        ++i;
        const float cA = pos;
        const bool multiplet = multiplets && FindMultiplet(i, pos, fPrev, fCur);
        const float cB = multiplet ? pos : cA;
        i = std::max<long>(judge(cA, cB, multiplet), i);
    }
    return static_cast<long>(m_descriptors.size());
}

int32_t TPeakSearch::judge(float cA, float cB, bool multiplet) {
    const int32_t last = static_cast<int32_t>(m_counts.size()) - 1;
    const int32_t iA = std::clamp(common::roundHalfUpTrunc(cA), 0, last);
    const int32_t iB = std::clamp(common::roundHalfUpTrunc(cB), 0, last);
    const Edges e = FindEdges(iA, iB);
    if (static_cast<float>(e.right - e.left) * m_dBe <= MinimumWidth()) {
        reject(iA, e, Rejection::NarrowInterval);
        return e.right;
    }
    const auto edgeLine = [&](int32_t x) {
        return Interpolate(static_cast<float>(x), static_cast<float>(e.left), e.yL,
                           static_cast<float>(e.right), e.yR);
    };
    const float hA = count(iA) - edgeLine(iA);
    const float hB = count(iB) - edgeLine(iB);
    const bool takeB = hB > hA;
    const float p = takeB ? cB : cA;
    const float height = takeB ? hB : hA;
    const double sd = AreaSigma(e.gross, e.left, e.right, e.bgArea);
    const float noise = NoiseFactor * std::sqrt(std::fabs((e.yL + e.yR) * 0.5f));
    const float fwhm = PeakWidth(0.5f, iA, iB, multiplet, e);
    const int32_t centre = common::roundHalfUpTrunc(p);
    if (static_cast<double>(e.gross - e.bgArea) * AreaSignificance <= sd)
        reject(centre, e, Rejection::AreaBelowSigma);
    else if (height <= noise)
        reject(centre, e, Rejection::HeightBelowNoise);
    else if (fwhm <= MinimumFwhm)
        reject(centre, e, Rejection::NarrowPeak);
    else {
        PeakDescriptor d;
        d.Mean = static_cast<float>(m_be0) - p * m_dBe;
        d.Fwhm = fwhm;
        d.Height = height;
        d.Area = e.gross - e.bgArea;
        d.Background = e.bgArea;
        d.IndexofMaximum = centre;
        d.HighIndex = e.left;
        d.LowIndex = e.right;
        d.MidIndex = e.left;
        d.BackgroundType = 0; // BckNone
        d.IsMultiplet = multiplet;
        m_descriptors.push_back(d);
    }
    return e.right;
}

void TPeakSearch::reject(int32_t centre, const Edges& e, Rejection reason) {
    m_rejected.push_back({centre, e.left, e.right, reason});
}

float TPeakSearch::count(long k) const {
    const long last = static_cast<long>(m_counts.size()) - 1;
    return m_counts[static_cast<size_t>(std::clamp(k, 0L, last))];
}

float TPeakSearch::filter(long i) const {
    const long npts = static_cast<long>(m_counts.size());
    if (i < 6 || i > npts - 7)
        throw Exception("Peak search: filter channel outside the spectrum");
    return numeric::PeakSearchKernel(m_counts.data(), static_cast<int>(i));
}

// fPrev and fCur hold F(j - 1) and F(j) on entry and F(j) and F(j + 1) on return; pos receives
// the refined position even when the candidate is refused there.
bool TPeakSearch::IsPeakCentre(long j, float& pos, float& fPrev, float& fCur) const {
    const long npts = static_cast<long>(m_counts.size());
    const float fOld = fPrev;
    fPrev = fCur;
    if (j + 1 <= npts - FilterMargin)
        fCur = filter(j + 1);
    if (!(fOld <= 0 && fOld >= fPrev))
        return false;
    if (!(std::fabs(fPrev) > CentreSignificance * m_coeff.SdCoeff * std::sqrt(std::fabs(count(j)))))
        return false;
    if (!(fCur <= 0 && fCur >= fPrev))
        return false;
    long m = j;
    for (const long offset : {3L, -3L, 2L, -2L, 1L, -1L}) {
        const long k = j + offset;
        if (k >= 0 && k < npts && count(k) > count(m))
            m = k;
    }
    const float d = (2 * count(m) - count(m + 1) - count(m - 1)) * 2;
    pos =
        d == 0 ? static_cast<float>(m) : static_cast<float>(m) + (count(m + 1) - count(m - 1)) / d;
    if (std::fabs(pos - static_cast<float>(m)) <= ParabolaReach * m_w / m_dBe)
        return true;
    pos = refinePosition(m);
    return std::fabs(pos - static_cast<float>(m)) <= CentroidReach * m_w / m_dBe;
}

// The centroid of the five channels around m; m itself when they hold no counts.
float TPeakSearch::refinePosition(long m) const {
    float moment = 0;
    float sum = 0;
    for (long k = m - 2; k <= m + 2; ++k) {
        moment += static_cast<float>(k) * count(k);
        sum += count(k);
    }
    return sum == 0 ? static_cast<float>(m) : moment / sum;
}

bool TPeakSearch::FindMultiplet(long& i, float& pos, float& fPrev, float& fCur) const {
    const long last = static_cast<long>(m_counts.size()) - 1;
    const long i0 = i;
    const float pos0 = pos;
    bool found = false;
    int tries = 0;
    float reach = m_w * m_coeff.MultipletDeltaChCoeff / m_dBe + 0.5f;
    for (;;) {
        ++i;
        const long j = i;
        const bool ok = IsPeakCentre(j, pos, fPrev, fCur);
        if (ok) {
            found = true;
            i = std::max<long>(j + 1, common::truncToInt32(pos) + 1);
            reach += MultipletReachGrowth;
        }
        ++tries;
        if (!ok && i0 + common::truncToInt32(reach) <= i)
            break;
        if (tries > MultipletMaxTries || i + FilterMargin >= last)
            break;
    }
    if (std::fabs(pos - pos0) < 0.01f)
        i = i0;
    return found;
}

TPeakSearch::Edges TPeakSearch::FindEdges(int32_t iA, int32_t iB) {
    const int32_t step = EdgeStep();
    Edges e;
    e.left = FindLeftEdge(iA, step);
    e.right = FindRightEdge(iB, step);
    float net = SumCounts(e.left, e.right) - EdgeLevels(e.left, e.right);
    float bestNet = net;
    for (int pass = 0; pass < 2; ++pass) {
        refineRight(e, iB, step, net, bestNet);
        refineLeft(e, iA, step, net, bestNet);
    }
    e.bgArea = EdgeLevels(e.left, e.right, e.yL, e.yR);
    m_prevRight = e.right;
    e.gross = bestNet + e.bgArea;
    return e;
}

// Moves the right edge to the channel of greatest net area between half-way to the centre and
// one step beyond; starts from the net area last computed.
void TPeakSearch::refineRight(Edges& e, int32_t iB, int32_t step, float& net,
                              float& bestNet) const {
    const int32_t last = static_cast<int32_t>(m_counts.size()) - 1;
    int32_t best = e.right;
    bestNet = net;
    const int32_t from = common::truncToInt32(static_cast<double>(e.right + iB) * 0.5);
    const int32_t to = e.right + step;
    for (int32_t r = from; r <= to; ++r) {
        if (r < 0 || r > last)
            continue;
        net = SumCounts(e.left, r) - EdgeLevels(e.left, r);
        if (net > bestNet) {
            best = r;
            bestNet = net;
        }
    }
    e.right = best;
}

// Moves the left edge the same way, never left of the previous candidate's right edge.
void TPeakSearch::refineLeft(Edges& e, int32_t iA, int32_t step, float& net, float& bestNet) const {
    const int32_t last = static_cast<int32_t>(m_counts.size()) - 1;
    int32_t best = std::max(e.left, m_prevRight);
    const double to = static_cast<double>(e.left + iA) * 0.5;
    for (int32_t l = std::max(e.left - step, m_prevRight); static_cast<double>(l) <= to; ++l) {
        if (l < 0 || l > last)
            continue;
        net = SumCounts(l, e.right) - EdgeLevels(l, e.right);
        if (net > bestNet) {
            best = l;
            bestNet = net;
        }
    }
    e.left = best;
}

int32_t TPeakSearch::FindLeftEdge(int32_t from, int32_t step) const {
    for (int32_t k = from;; --k) {
        if (k <= step)
            return k;
        const float c = count(k);
        if (count(k - step) > c - m_coeff.EdgeCoeff * std::sqrt(std::fabs(c)))
            return k;
    }
}

int32_t TPeakSearch::FindRightEdge(int32_t from, int32_t step) const {
    const int32_t last = static_cast<int32_t>(m_counts.size()) - 1;
    for (int32_t k = from;; ++k) {
        if (k >= last - step)
            return k;
        const float c = count(k);
        if (count(k + step) > c - m_coeff.EdgeCoeff * std::sqrt(std::fabs(c)))
            return k;
    }
}

float TPeakSearch::EdgeLevels(int32_t l, int32_t r, float& yL, float& yR) const {
    yL = (count(l - 1) + count(l) + count(l + 1)) / 3.0f;
    yR = (count(r - 1) + count(r) + count(r + 1)) / 3.0f;
    return static_cast<float>(r - l + 1) * (yL + yR) * 0.5f;
}

float TPeakSearch::EdgeLevels(int32_t l, int32_t r) const {
    float yL = 0;
    float yR = 0;
    return EdgeLevels(l, r, yL, yR);
}

float TPeakSearch::SumCounts(int32_t l, int32_t r) const {
    float sum = 0;
    for (int32_t k = l; k <= r; ++k)
        sum += count(k);
    return sum;
}

float TPeakSearch::Interpolate(float x, float xa, float ya, float xb, float yb) {
    if (xa == xb)
        return 0;
    return ya + (x - xa) * (yb - ya) / (xb - xa);
}

double TPeakSearch::AreaSigma(float gross, int32_t left, int32_t right, float bgArea) {
    const float v = gross + static_cast<float>(right - left + 1) * bgArea / 6;
    return v <= 0 ? NoAreaSigma : std::sqrt(static_cast<double>(v));
}

// The distance from c to where the counts fall below the given fraction of the height above
// base, on one side, interpolated between whole counts.
float TPeakSearch::HalfWidth(float base, int32_t c, float fraction, int32_t limit,
                             Side side) const {
    const float level = (count(c) - base) * fraction + base;
    const auto whole = [this](int32_t k) {
        return static_cast<float>(common::truncToInt32(count(k)));
    };
    if (side == Side::Left) {
        int32_t k = c - 1;
        while (!(k < limit || count(k) < level))
            --k;
        const float x = Interpolate(level, whole(k), static_cast<float>(k), whole(k + 1),
                                    static_cast<float>(k + 1));
        return static_cast<float>(c) - x;
    }
    int32_t k = c + 1;
    while (!(k > limit || count(k) < level))
        ++k;
    const float x = Interpolate(level, whole(k), static_cast<float>(k), whole(k - 1),
                                static_cast<float>(k - 1));
    return x - static_cast<float>(c);
}

float TPeakSearch::PeakWidth(float fraction, int32_t iA, int32_t iB, bool multiplet,
                             const Edges& e) const {
    const float wl = HalfWidth(e.yL, iA, fraction, e.left, Side::Left);
    const float wr = HalfWidth(e.yR, iB, fraction, e.right, Side::Right);
    const float resolutionChannels = m_w / m_dBe;
    const bool spread = multiplet || wr > resolutionChannels || wl > resolutionChannels;
    if (spread && std::min(wl, wr) < std::fabs(wr - wl))
        return (static_cast<float>(iB - iA) + wl + wr) * m_dBe;
    return (wl + wr) * m_dBe;
}

} // namespace mirl
