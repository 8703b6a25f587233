#include "DataRed/PkListClone/PeakList.h"

#include "common/Assert.h"
#include "common/Exception.h"
#include "common/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace PKFIT {

namespace {

int32_t checkedRegionPoints(const int32_t* counts, int32_t npts) {
    if (npts < 1)
        throw Exception("Fit region has no points");
    if (counts == nullptr)
        throw Exception("Fit region has no counts");
    return npts;
}

std::string formatInvalid(const char* fmt, const std::string& name, double value) {
    const int n = std::snprintf(nullptr, 0, fmt, name.c_str(), value);
    if (n <= 0)
        return {};
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), fmt, name.c_str(), value);
    text.resize(static_cast<size_t>(n));
    return text;
}

} // namespace

TPeakList::TPeakList(const int32_t* counts, double start, int32_t npts, double estep,
                     int32_t lowIndex, int32_t midIndex)
    : m_counts(counts), m_data(static_cast<size_t>(checkedRegionPoints(counts, npts))),
      m_background(static_cast<size_t>(npts)), m_composite(static_cast<size_t>(npts)),
      m_scratch(static_cast<size_t>(npts)), m_start(start), m_end(start + (npts - 1) * estep),
      m_estep(estep), m_npts(npts), m_lowIndex(lowIndex), m_midIndex(midIndex) {
    std::copy(counts, counts + npts, m_data.begin());
    CalcShirley();
    m_composite = m_background;
}

TPeakList::~TPeakList() = default;

int32_t TPeakList::Add(std::unique_ptr<Peak> peak) {
    MIRL_ASSERTE_TEXT(peak != nullptr, "peak!=0");
    if (!peak)
        return -1;
    if (peak->Npts() != m_npts || peak->Start() != m_start || peak->EStep() != m_estep)
        throw Exception("Peak '" + peak->PeakName() + "' is not on the grid of its peak list");
    const int32_t number = FreeNumber();
    m_numbersDense = number == Count() + 1;
    peak->m_index = Count();
    peak->m_number = number;
    m_peaks.push_back(std::move(peak));
    m_curves.reserve(m_peaks.size());
    m_dirty = true;
    return m_peaks.back()->m_index;
}

// The smallest positive number no peak holds, one of 1 .. Count() + 1: Count() + 1 at once while
// the peaks hold exactly 1 .. Count().
int32_t TPeakList::FreeNumber() const {
    const size_t n = m_peaks.size();
    if (m_numbersDense)
        return static_cast<int32_t>(n) + 1;
    std::vector<char> taken(n + 2, 0);
    for (const auto& p : m_peaks) {
        if (p->Number() > 0 && static_cast<size_t>(p->Number()) <= n)
            taken[static_cast<size_t>(p->Number())] = 1;
    }
    size_t number = 1;
    while (taken[number])
        ++number;
    return static_cast<int32_t>(number);
}

std::unique_ptr<Peak> TPeakList::Remove(Peak* peak) {
    MIRL_ASSERTE_TEXT(peak != nullptr, "peak!=0");
    const auto it = std::find_if(m_peaks.begin(), m_peaks.end(),
                                 [peak](const auto& p) { return p.get() == peak; });
    if (peak == nullptr || it == m_peaks.end())
        return nullptr;
    std::unique_ptr<Peak> removed = std::move(*it);
    if (removed->m_number != Count())
        m_numbersDense = false;
    const auto next = m_peaks.erase(it);
    for (auto p = next; p != m_peaks.end(); ++p)
        (*p)->m_index = static_cast<int32_t>(p - m_peaks.begin());
    removed->m_index = -1;
    m_dirty = true;
    return removed;
}

bool TPeakList::Lock(TLockToken token) {
    if (m_owner != 0 || token == 0)
        return false;
    m_owner = token;
    return true;
}

bool TPeakList::Unlock(TLockToken token) {
    if (token != m_owner)
        return false;
    m_owner = 0;
    return true;
}

void TPeakList::SetConstraintsActive(bool active) {
    for (const auto& peak : m_peaks)
        peak->SetConstraintsActive(active);
}

void TPeakList::SetBackground(std::span<const int32_t> descending) {
    if (descending.size() < static_cast<size_t>(m_npts))
        throw Exception("Background array is too short for the peak list");
    for (int32_t i = 0; i < m_npts; ++i)
        m_background[static_cast<size_t>(i)] = descending[static_cast<size_t>(m_npts - 1 - i)];
    m_externalBackground = true;
    m_dirty = true;
    RecomputeBckArea(); // the net area is taken above the background actually fitted over
}

void TPeakList::RecomputeBckArea() {
    double area = 0.0;
    for (int32_t i = 0; i < m_npts; ++i)
        area += m_data[static_cast<size_t>(i)] - m_background[static_cast<size_t>(i)];
    const size_t n = static_cast<size_t>(m_npts - 1);
    area -= ((m_data[0] - m_background[0]) + (m_data[n] - m_background[n])) * 0.5;
    m_bckArea = area;
}

bool TPeakList::IsValidValue(int type, double x) const {
    switch (type) {
    case ptInvalid:
        return false;
    case ptMean:
        return m_start <= x && x <= m_end;
    case ptWidth:
        return x > 0.05;
    case ptGauss:
    case ptAsymm:
        return -100 <= x && x <= 100;
    default:
        return type >= 0;
    }
}

bool TPeakList::ValidatePeak(Peak& peak, std::vector<std::string>& messages) const {
    struct Check {
        int type;
        double value;
        const char* format;
    };
    const Check checks[] = {
        {ptMean, peak.Mean(), "Peak '%s' has invalid mean: %.1lf"},
        {ptHeight, peak.Height(), "Peak '%s' has invalid height: %.1lf"},
        {ptWidth, peak.MeasuredFwhm(), "Peak '%s' has invalid width: %.1lf"},
        {ptGauss, peak.GaussPct(), "Peak '%s' has invalid gaussian percent: %.1lf"},
        {ptAsymm, peak.AsymmPct(), "Peak '%s' has invalid percent asymmetry: %.1lf"},
    };
    bool valid = true;
    for (const Check& c : checks) {
        if (IsValidValue(c.type, c.value))
            continue;
        messages.push_back(formatInvalid(c.format, peak.PeakName(), c.value));
        valid = false;
    }
    return valid;
}

// The list's Shirley background between the end levels yL = Data[0] and yR = Data[n], walked
// from the high-energy end: eight passes, each from the area of the previous one.
void TPeakList::CalcShirley() {
    const int32_t n = m_npts - 1;
    const double yL = m_data[0];
    const double yR = m_data[static_cast<size_t>(n)];
    double* data = m_data.data();
    double* back = m_background.data();
    double* scratch = m_scratch.data();

    double A = 0.0;
    for (int32_t i = n; i >= 0; --i) {
        back[i] = yR;
        A += data[i] - back[i];
        scratch[i] = A;
    }
    A += (yR - yL) * 0.5;

    for (int pass = 0; pass < ShirleyPasses; ++pass) {
        if (A == 0)
            A = 1;
        const double k = (yR - yL) / A;
        double run = A;
        double S = A;
        for (int32_t i = n; i >= 0; --i) {
            const double b = std::min(yL + std::max(0.0, k * run), yR);
            S += back[i] - b;
            scratch[i] = S;
            if (i > 0)
                run -= ((data[i] - back[i]) + (data[i - 1] - back[i - 1])) * 0.5;
            back[i] = b;
        }
        A = S;
    }
    m_bckArea = A;
}

void TPeakList::BuildComposite() {
    double* composite = m_composite.data();
    std::copy(m_background.begin(), m_background.end(), composite);
    const bool vectorised = VectorisedEvaluation();
    for (const auto& peak : m_peaks) {
        peak->Compute();
        const double* curve = peak->CurveData();
        if (vectorised) {
            VectorAccumulate(m_composite, {curve, m_composite.size()});
            continue;
        }
        for (int32_t i = 0; i < m_npts; ++i)
            composite[i] += curve[i];
    }
    m_dirty = false;
}

double TPeakList::SumOfSquares() {
    if (VectorisedEvaluation()) {
        m_curves.clear();
        for (const auto& peak : m_peaks) {
            peak->Compute();
            m_curves.push_back(peak->CurveData());
        }
        m_dirty = false;
        return VectorCompositeSumOfSquares(m_data, m_background, m_curves, m_composite);
    }
    BuildComposite();
    const double* data = m_data.data();
    const double* composite = m_composite.data();
    double ssq = 0.0;
    for (int32_t i = 0; i < m_npts; ++i) {
        const double r = data[i] - composite[i];
        ssq += r * r;
    }
    return ssq;
}

double TPeakList::FitFigure() {
    const double ssq = SumOfSquares();
    return m_bckArea > 0 ? std::sqrt(ssq / m_bckArea) : 0.0;
}

void TPeakList::WriteLongs(std::span<const double> values, std::span<int32_t> out,
                           bool descending) const {
    if (out.size() < values.size())
        throw Exception("Output array is too short for the peak list");
    const size_t n = values.size();
    for (size_t i = 0; i < n; ++i)
        out[descending ? n - 1 - i : i] = common::roundHalfUpTrunc(values[i]);
}

void TPeakList::BackgroundAsLongs(std::span<int32_t> out, bool descending) {
    if (m_dirty && !m_externalBackground)
        CalcShirley();
    WriteLongs(m_background, out, descending);
}

void TPeakList::CompositeAsLongs(std::span<int32_t> out, bool descending) {
    if (m_dirty)
        BuildComposite();
    WriteLongs(m_composite, out, descending);
}

Peak* TPeakList::Items(int32_t index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return m_peaks[static_cast<size_t>(index)].get();
}

} // namespace PKFIT
