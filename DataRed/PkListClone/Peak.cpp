#include "DataRed/PkListClone/Peak.h"

#include "DataRed/PkListClone/LineShape.h"
#include "common/Assert.h"
#include "common/Exception.h"
#include "common/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PKFIT {

namespace {

double gaussianOf(double uu) {
    return uu > ExpUnderflow ? 0.0 : std::exp(-uu);
}

int32_t checkedPeakPoints(int32_t npts) {
    if (npts < 1)
        throw Exception("Fit region has no points");
    return npts;
}

} // namespace

Peak::Peak(double mean, double width, double height, double gaussPct, double asymmPct, double start,
           double estep, int32_t npts, std::string name)
    : m_mean(this, ptMean, 0.0, MeanStep),
      m_height(this, ptHeight, 0.0, height > 0 ? HeightStepFraction * height : HeightStepDefault),
      m_width(this, ptWidth, 0.0, WidthStep), m_gauss(this, ptGauss, 0.0, GaussStep),
      m_asymm(this, ptAsymm, 0.0, AsymmStep), m_start(start),
      m_end(start + (checkedPeakPoints(npts) - 1) * estep), m_estep(estep),
      m_peakName(std::move(name)), m_npts(npts), m_curve(static_cast<size_t>(npts) + 2, 0.0) {
    m_mean.SetValue(mean);
    m_height.SetValue(height);
    m_width.SetValue(width);
    m_gauss.SetValue(gaussPct / 100.0);
    m_asymm.SetValue(asymmPct / 100.0);
    Compute();
}

Peak::~Peak() {
    for (PkParam* p : {static_cast<PkParam*>(&m_asymm), static_cast<PkParam*>(&m_gauss),
                       static_cast<PkParam*>(&m_width), static_cast<PkParam*>(&m_height),
                       static_cast<PkParam*>(&m_mean)}) {
        p->ReleaseMaster();
        p->ReleaseSlaves();
    }
}

PkParam* Peak::Param(int type) {
    switch (type) {
    case ptMean:
        return &m_mean;
    case ptHeight:
        return &m_height;
    case ptWidth:
        return &m_width;
    case ptGauss:
        return &m_gauss;
    case ptAsymm:
        return &m_asymm;
    default:
        return nullptr;
    }
}

const PkParam* Peak::Param(int type) const {
    return const_cast<Peak*>(this)->Param(type);
}

bool Peak::FixParam(int type) {
    PkParam* p = Param(type);
    return p != nullptr && p->SetFixed(true);
}

void Peak::FreeParam(int type) {
    PkParam* p = Param(type);
    if (p == nullptr)
        return;
    if (!p->IsFree())
        p->Materialise();
    p->SetFixed(false);
    p->ReleaseMaster();
}

bool Peak::ConstrainParam(int type, Peak* masterPeak, int masterType, TPkRelation relation,
                          double constant) {
    PkParam* p = Param(type);
    if (masterPeak == nullptr || p == nullptr || !p->IsFree())
        return false;
    PkParam* master = masterPeak->Param(masterType);
    if (master == nullptr || DependsOn(type, masterPeak, masterType))
        return false;
    p->SetMaster(master, relation, constant);
    return true;
}

bool Peak::DependsOn(int type, const Peak* otherPeak, int otherType) const {
    const PkParam* This = Param(type);
    MIRL_ASSERTE_TEXT(This != nullptr, "This!=0");
    const PkParam* mparam = otherPeak != nullptr ? otherPeak->Param(otherType) : nullptr;
    MIRL_ASSERTE_TEXT(mparam != nullptr, "mparam!=0");
    if (This == nullptr)
        return false;
    for (const PkParam* p = mparam; p != nullptr; p = p->Master()) {
        if (p == This)
            return true;
    }
    return false;
}

int Peak::ConstraintState(int type) const {
    const PkParam* p = Param(type);
    return p != nullptr ? p->ConstraintState() : 0;
}

void Peak::SetConstraintsActive(bool active) {
    for (int t = ptMean; t <= ptAsymm; ++t)
        Param(t)->SetConstraintsActive(active);
}

void Peak::Materialise() {
    for (int t = ptMean; t <= ptAsymm; ++t)
        Param(t)->Materialise();
}

void Peak::ReleaseAllSlaves() {
    for (int t = ptMean; t <= ptAsymm; ++t)
        Param(t)->ReleaseSlaves();
}

void Peak::SetValueIfChanged(PkParam& param, double v) {
    if (v == param.GetValue())
        return;
    param.SetValue(v);
    m_dirty = true;
}

void Peak::SetMean(double mean) {
    SetValueIfChanged(m_mean, mean);
}

void Peak::SetHeight(double height) {
    SetValueIfChanged(m_height, height);
}

void Peak::SetWidth(double width) {
    SetValueIfChanged(m_width, width);
}

void Peak::SetGaussPct(double percent) {
    m_gauss.SetValue(percent / 100.0);
    m_dirty = true;
}

void Peak::SetAsymmPct(double percent) {
    m_asymm.SetValue(percent / 100.0);
    m_dirty = true;
}

double Peak::MeasuredFwhm() {
    if (m_dirty)
        Compute();
    if (m_statisticsStale)
        ComputeStatistics();
    return m_measuredFwhm;
}

double Peak::CurveArea() {
    if (m_dirty)
        Compute();
    if (m_statisticsStale)
        ComputeStatistics();
    return m_curveArea;
}

std::span<const double> Peak::Curve() {
    if (m_dirty)
        Compute();
    return {m_curve.data(), static_cast<size_t>(m_npts)};
}

void Peak::CurveAsLongs(std::span<int32_t> out) {
    if (out.size() < static_cast<size_t>(m_npts))
        throw Exception("Curve output array is too short");
    const std::span<const double> curve = Curve();
    for (size_t k = 0; k < curve.size(); ++k)
        out[k] = common::truncToInt32(curve[curve.size() - 1 - k]);
}

TDeleteTreeNode Peak::DeleteTree() const {
    TDeleteTreeNode root{m_peakName, {}};
    for (int t = ptMean; t <= ptAsymm; ++t) {
        const PkParam* param = Param(t);
        if (!param->HasSlaves())
            continue;
        TDeleteTreeNode node{ParamTypeShortName(t), {}};
        for (const PkParam* slave : param->SlaveList()) {
            MIRL_ASSERTE_TEXT(slave != nullptr, "param!=0 && view!=0");
            if (slave == nullptr)
                continue;
            const Peak* owner = slave->OwnerPeak();
            node.Children.push_back({(owner ? owner->PeakName() : std::string()) + "--" +
                                         ParamTypeShortName(slave->ParamType()) +
                                         ParamTypeSlaveLabel(slave->ParamType()),
                                     {}});
        }
        root.Children.push_back(std::move(node));
    }
    return root;
}

bool Peak::ConfirmDelete(const TConfirmDeleteDialog& dialog) const {
    bool anySlaves = false;
    for (int t = ptMean; t <= ptAsymm; ++t)
        anySlaves = anySlaves || Param(t)->HasSlaves();
    if (!anySlaves || !dialog)
        return true;
    return dialog(DeleteTree());
}

TLineShape Peak::EffectiveShape() const {
    return {m_mean.GetValue(), m_width.GetValue(), m_height.GetValue(),
            std::clamp(m_gauss.GetValue(), 0.0, 1.0), std::clamp(m_asymm.GetValue(), 0.0, 1.0)};
}

// y = H (G exp(-u^2) + (1 - G) / (1 + c2 d^2)), u = d / (c1 (1 + A d / W)), by the vectorised
// kernel or the scalar reference. The area and the width follow from the curve when they are
// asked for.
void Peak::Compute() {
    const TLineShape shape = EffectiveShape();
    const bool vectorised = VectorisedEvaluation();
    // The curve is a function of the effective values and the code alone: the same values, bit
    // for bit, by the same code give the curve already there (a fit's step often moves only some
    // of its lines).
    if (m_computedFor && m_computedFor->vectorised == vectorised &&
        std::memcmp(&m_computedFor->shape, &shape, sizeof shape) == 0) {
        m_dirty = false;
        return;
    }
    m_computedFor.reset();
    if (vectorised)
        VectorLineCurve(shape, m_start, m_estep, {m_curve.data(), static_cast<size_t>(m_npts)});
    else
        ComputeScalar(shape);
    m_computedFor = ComputedFor{shape, vectorised};
    m_statisticsStale = true;
    m_dirty = false;
}

// The reference in three passes: the Lorentzian part, the Gaussian part where it can change a
// value, then the height.
void Peak::ComputeScalar(const TLineShape& shape) {
    const double W = shape.Width;
    const double M = shape.Mean;
    const double H = shape.Height;
    const double G = shape.Gauss;
    const double A = shape.Asymm;
    const double c1 = (W / 2) / SqrtLn2;
    const double c2 = 4 / (W * W);
    const double lorentzWeight = 1 - G;

    double* curve = m_curve.data();
    const int32_t n = m_npts;
    const double start = m_start;
    const double estep = m_estep;
    for (int32_t i = 0; i < n; ++i) {
        const double d = (start + i * estep) - M;
        curve[i] = lorentzWeight / (1 + c2 * d * d);
    }
    // With G = 0 the Gaussian part is 0 * exp(...) = 0 at every point.
    if (G != 0)
        AddGaussian(M, W, G, A, c1);
    for (int32_t i = 0; i < n; ++i)
        curve[i] = H * curve[i];
}

// CurveArea (the sum in point order) and MeasuredFwhm of the computed curve.
void Peak::ComputeStatistics() {
    const double* curve = m_curve.data();
    double area = 0.0;
    double ymax = 0.0;
    for (int32_t i = 0; i < m_npts; ++i) {
        area += curve[i];
        ymax = std::max(ymax, curve[i]);
    }
    m_curveArea = area;
    ComputeFwhm(ymax);
    m_statisticsStale = false;
}

// The first point at or above the mean, by the offsets as computed.
int32_t Peak::SplitAt(double M) const {
    const int32_t n = m_npts;
    int32_t split = static_cast<int32_t>(
        std::clamp(std::ceil((M - m_start) / m_estep), 0.0, static_cast<double>(n)));
    while (split > 0 && PointOffset(split - 1, M) >= 0)
        --split;
    while (split < n && PointOffset(split, M) < 0)
        ++split;
    return split;
}

void Peak::AddGaussian(double M, double W, double G, double A, double c1) {
    if (A == 0)
        AddSymmetricGaussian(M, W, G, c1);
    else
        AddAsymmetricGaussian(M, W, G, A, c1);
}

// Without asymmetry the ratio of the Gaussian part to the Lorentzian part falls with |d| beyond
// |d| = W / 3. Walking out from the mean, once the Gaussian part is below 2^-60 of the Lorentzian
// part (far under half a unit in the last place of their sum), it stays there, and adding it
// cannot change a value: the points beyond keep the Lorentzian part alone, exactly as the full
// formula would give them.
void Peak::AddSymmetricGaussian(double M, double W, double G, double c1) {
    const double monotoneBeyond = 0.5 * W;
    double* curve = m_curve.data();
    const int32_t split = SplitAt(M);

    auto addAt = [&](int32_t i) {
        const double d = PointOffset(i, M);
        const double u = d / c1;
        const double gaussian = G * gaussianOf(u * u);
        const double lorentz = curve[i];
        curve[i] = gaussian + lorentz;
        return std::fabs(d) > monotoneBeyond && gaussian < lorentz * NegligibleFraction;
    };
    for (int32_t i = split; i < m_npts; ++i) {
        if (addAt(i))
            break;
    }
    for (int32_t i = split - 1; i >= 0; --i) {
        if (addAt(i))
            break;
    }
}

// With asymmetry A > 0 the Gaussian part falls monotonically above the mean, toward the floor
// exp(-(W / (A c1))^2); below the mean it falls to 0 where 1 + A d / W = 0 and beyond that never
// rises above the floor. The Lorentzian part is smallest at the ends of the grid. Walking out from
// the mean, once the larger of the Gaussian part and its floor is below 2^-60 of the end's
// Lorentzian part, no point beyond can change by adding it.
void Peak::AddAsymmetricGaussian(double M, double W, double G, double A, double c1) {
    double* curve = m_curve.data();
    const int32_t n = m_npts;
    const int32_t split = SplitAt(M);
    const double lowestAbove = curve[n - 1];
    const double lowestBelow = curve[0];
    const double floorRoot = W / (A * c1);
    const double gaussianFloor = G * gaussianOf(floorRoot * floorRoot);

    auto addAt = [&](int32_t i) {
        const double d = PointOffset(i, M);
        const double u = d / (c1 * (1 + A * d / W));
        const double gaussian = G * gaussianOf(u * u);
        curve[i] = gaussian + curve[i];
        return gaussian;
    };
    for (int32_t i = split; i < n; ++i) {
        if (addAt(i) < lowestAbove * NegligibleFraction)
            break;
    }
    for (int32_t i = split - 1; i >= 0; --i) {
        if (std::max(addAt(i), gaussianFloor) < lowestBelow * NegligibleFraction)
            break;
    }
}

// Width at half maximum: the linear crossings of half the maximum on either side of the first
// point above it. A crossing outside the grid is taken at the grid's end.
void Peak::ComputeFwhm(double ymax) {
    const double half = ymax / 2;
    const double* y = m_curve.data();
    int32_t j = 0;
    double e = m_start;
    while (j < m_npts && y[j] <= half) {
        ++j;
        e += m_estep;
    }
    if (j == m_npts) {
        m_measuredFwhm = 0.0;
        return;
    }
    const double left = j == 0 ? m_start : e - m_estep * (y[j] - half) / (y[j] - y[j - 1]);
    while (j < m_npts && y[j] > half) {
        ++j;
        e += m_estep;
    }
    const double right = j == m_npts ? m_end : e - m_estep * (y[j] - half) / (y[j] - y[j - 1]);
    m_measuredFwhm = right - left;
}

} // namespace PKFIT
