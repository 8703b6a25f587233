// One engine peak: five parameters (mean, height, width, Gaussian fraction, asymmetry) and the
// curve they give on the energy grid of its peak list. The peak list sums the curves into the
// composite that the fit compares with the counts; the fit drivers and the fitting window create
// and read the peaks.
#pragma once

#include "DataRed/PkListClone/LineShape.h"
#include "DataRed/PkListClone/PkParam.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace PKFIT {

// The tree that the delete-peak dialog shows: the peak, its parameters that have slaves, and
// under each the slaves' texts.
struct TDeleteTreeNode {
    std::string Text;
    std::vector<TDeleteTreeNode> Children;
};

// Shows the delete-peak dialog with the tree; returns false when it ends with No.
using TConfirmDeleteDialog = std::function<bool(const TDeleteTreeNode& root)>;

class Peak {
public:
    // Steps of the parameters as fit variables.
    static constexpr double MeanStep = 0.75;
    static constexpr double HeightStepFraction = 0.1; // of the height when it is above 0
    static constexpr double HeightStepDefault = 1.0;
    static constexpr double WidthStep = 0.1;
    static constexpr double GaussStep = 0.1;
    static constexpr double AsymmStep = 0.15;

    // A peak on the grid of npts points from start by estep (npts >= 1, else Exception); the
    // curve is computed at once.
    Peak(double mean, double width, double height, double gaussPct, double asymmPct, double start,
         double estep, int32_t npts, std::string name);
    // Destroys the parameters from Asymm back to Mean; each releases its master and its slaves,
    // and every released slave keeps its effective value.
    ~Peak();
    Peak(const Peak&) = delete;
    Peak& operator=(const Peak&) = delete;

    // The parameter of that type; null for any other code.
    PkParam* Param(int type);
    const PkParam* Param(int type) const;
    // False when the parameter is a slave (or the type invalid); else sets Fixed.
    bool FixParam(int type);
    // Materialises a parameter that is not free, clears Fixed and releases its master.
    void FreeParam(int type);
    // Makes the parameter a slave of masterPeak's masterType parameter. False when masterPeak is
    // null, either type is invalid, the parameter is not free, or the master's chain of masters
    // leads back to the parameter (a cycle).
    bool ConstrainParam(int type, Peak* masterPeak, int masterType, TPkRelation relation,
                        double constant);
    // Whether the chain of masters from otherPeak's otherType parameter reaches this peak's type
    // parameter (the window refuses such constraints).
    bool DependsOn(int type, const Peak* otherPeak, int otherType) const;
    // 1 fixed, 2 slave, 0 free (and 0 for an invalid type).
    int ConstraintState(int type) const;
    void SetConstraintsActive(bool active);
    void Materialise();
    void ReleaseAllSlaves();

    // Setters of mean, height and width set Dirty when the value changes; the percent setters
    // store percent / 100 and set Dirty. With the constraints on, a fixed or slave parameter
    // raises EConstraintError.
    void SetMean(double mean);
    void SetHeight(double height);
    void SetWidth(double width);
    void SetGaussPct(double percent);
    void SetAsymmPct(double percent);

    // Effective values.
    double Mean() const { return m_mean.GetValue(); }
    double Height() const { return m_height.GetValue(); }
    double Width() const { return m_width.GetValue(); }
    double GaussPct() const { return m_gauss.GetValue() * 100.0; }
    double AsymmPct() const { return m_asymm.GetValue() * 100.0; }

    // These recompute the curve first when Dirty.
    double MeasuredFwhm();
    double CurveArea();
    std::span<const double> Curve(); // Npts values, ascending energy
    // The curve in descending energy order (out[0] = last point), truncated toward zero; out
    // holds at least Npts values, else Exception.
    void CurveAsLongs(std::span<int32_t> out);

    // True when no parameter has slaves; otherwise asks the dialog and returns its answer.
    bool ConfirmDelete(const TConfirmDeleteDialog& dialog) const;
    // Root: PeakName; a node per parameter with slaves (its short name); under it one node per
    // slave: slave peak name + "--" + slave type's short name + slave type's label.
    TDeleteTreeNode DeleteTree() const;

    // The line shape on every point of the grid, by the vectorised kernel unless the process has
    // switched to the scalar reference (SetVectorisedEvaluation); clears Dirty. CurveArea and
    // MeasuredFwhm follow from the curve when they are next asked for.
    void Compute();
    // The effective parameters of the line, Gauss and Asymm clamped to [0, 1].
    TLineShape EffectiveShape() const;

    double Start() const { return m_start; }
    double End() const { return m_end; }
    double EStep() const { return m_estep; }
    int32_t Npts() const { return m_npts; }
    int32_t Index() const { return m_index; }
    int32_t Number() const { return m_number; }
    const std::string& PeakName() const { return m_peakName; }
    void SetPeakName(std::string name) { m_peakName = std::move(name); }
    bool Dirty() const { return m_dirty; }
    void SetDirty() { m_dirty = true; }

    // The curve as last computed, without recomputing (the fit's hot path).
    const double* CurveData() const { return m_curve.data(); }

private:
    friend class TPeakList;

    void ComputeScalar(const TLineShape& shape);
    void ComputeStatistics();
    void ComputeFwhm(double ymax);
    void SetValueIfChanged(PkParam& param, double v);
    // Adds the Gaussian part G exp(-u^2) to the Lorentzian part held in m_curve.
    void AddGaussian(double M, double W, double G, double A, double c1);
    void AddSymmetricGaussian(double M, double W, double G, double c1);
    void AddAsymmetricGaussian(double M, double W, double G, double A, double c1);
    int32_t SplitAt(double M) const;
    double PointOffset(int32_t i, double M) const { return (m_start + i * m_estep) - M; }

    PkMinParam<0> m_mean;
    PkMinParam<0> m_height;
    PkMinParam<0> m_width;
    PkMinMaxParam<0, 1> m_gauss;
    PkMinMaxParam<-1, 1> m_asymm;
    double m_curveArea = 0.0;
    double m_start;
    double m_end;
    double m_estep;
    double m_measuredFwhm = 0.0;
    bool m_statisticsStale = false; // CurveArea and MeasuredFwhm do not yet describe the curve
    int32_t m_index = -1;
    std::string m_peakName;
    int32_t m_npts;
    std::vector<double> m_curve; // Npts + 2 values
    // The effective values and the code the curve was last computed from.
    struct ComputedFor {
        TLineShape shape;
        bool vectorised;
    };
    std::optional<ComputedFor> m_computedFor;
    bool m_dirty = true;
    int32_t m_number = 0;
};

} // namespace PKFIT
