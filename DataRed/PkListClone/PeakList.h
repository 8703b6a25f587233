// The fit engine's peak list: one region of a spectrum (its counts in ascending energy, a
// background, the composite of background and peak curves) and the engine peaks fitted to it.
// Created by the fit drivers and the fitting window for one fit operation; a FitManager binds it
// for the fit.
#pragma once

#include "DataRed/PkListClone/Peak.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace PKFIT {

// The lock token of a list's user: the fitting window's address, the binding FitManager's
// address, or NonInteractiveFitToken; 0 is free.
using TLockToken = std::uintptr_t;
inline constexpr TLockToken NonInteractiveFitToken = 8;

class TPeakList {
public:
    // Passes of the list's own Shirley iteration.
    static constexpr int ShirleyPasses = 8;

    // A region of npts counts in ascending energy (point 0 = lowest binding energy) from start by
    // estep; lowIndex and midIndex are kept for the caller. The counts are copied into Data and
    // the Shirley background is computed at once. npts < 1 or null counts raise Exception.
    TPeakList(const int32_t* counts, double start, int32_t npts, double estep, int32_t lowIndex,
              int32_t midIndex);
    TPeakList(const TPeakList&) = delete;
    TPeakList& operator=(const TPeakList&) = delete;
    // Destroys the peaks (their parameters release all constraints) and the arrays.
    ~TPeakList();

    // Appends the peak, sets Dirty, gives it its Index and the smallest positive Number not held
    // by another peak; returns the index (-1 for a null peak). A peak on another grid raises
    // Exception.
    int32_t Add(std::unique_ptr<Peak> peak);
    // Takes the peak out (renumbering the Index of the following peaks), sets Dirty and hands it
    // back; null when it is not in the list.
    std::unique_ptr<Peak> Remove(Peak* peak);
    // Succeeds only when the list is free (and token is not 0).
    bool Lock(TLockToken token);
    // Succeeds only when token holds the list; frees it.
    bool Unlock(TLockToken token);
    void SetConstraintsActive(bool active);
    // Copies a background given in descending energy order (at least Npts values) into
    // Background, reversed; sets ExternalBackground and Dirty, and BckArea above it.
    void SetBackground(std::span<const int32_t> descending);
    // BckArea = the area of the data above the background now in use (trapezoid rule over the
    // points, as the Shirley iteration counts it).
    void RecomputeBckArea();
    // Mean: Start <= x <= End; Width: x > 0.05; Gauss, Asymm: -100 <= x <= 100 (percent);
    // Height and codes above 5: valid; ptInvalid: never.
    bool IsValidValue(int type, double x) const;
    // Tests the peak's Mean, Height, MeasuredFwhm, GaussPct and AsymmPct and appends a message
    // for each invalid one ("Peak '%s' has invalid mean: %.1lf", ...); true when all are valid.
    bool ValidatePeak(Peak& peak, std::vector<std::string>& messages) const;
    // Composite = Background plus every peak's freshly computed curve; returns the unweighted
    // sum over all points of (Data - Composite)^2, in point order by the scalar reference, in
    // interleaved partial sums by the vectorised kernel (SetVectorisedEvaluation). Clears Dirty.
    double SumOfSquares();
    // sqrt(SumOfSquares() / BckArea) when BckArea > 0, else 0.
    double FitFigure();
    // Background and composite as whole counts (add 0.5, truncate toward zero) in ascending
    // energy order or, with descending, out[0] = last point; out holds at least Npts values,
    // else Exception. The background first reruns the Shirley iteration when Dirty (not with an
    // external background); the composite is first rebuilt when Dirty.
    void BackgroundAsLongs(std::span<int32_t> out, bool descending);
    void CompositeAsLongs(std::span<int32_t> out, bool descending);

    TLockToken Owner() const { return m_owner; }
    const int32_t* Counts() const { return m_counts; } // the caller's array; may be gone
    std::span<const double> Data() const { return m_data; }
    std::span<const double> Background() const { return m_background; }
    std::span<const double> Composite() const { return m_composite; }
    std::span<const double> Scratch() const { return m_scratch; }
    double BckArea() const { return m_bckArea; }
    double Start() const { return m_start; }
    double End() const { return m_end; }
    double EStep() const { return m_estep; }
    int32_t Npts() const { return m_npts; }
    int32_t LowIndex() const { return m_lowIndex; }
    int32_t MidIndex() const { return m_midIndex; }
    bool Dirty() const { return m_dirty; }
    void SetDirty() { m_dirty = true; }
    bool ExternalBackground() const { return m_externalBackground; }

    int32_t Count() const { return static_cast<int32_t>(m_peaks.size()); }
    // The peak at index (0-based); null out of range.
    Peak* Items(int32_t index) const;
    const std::vector<std::unique_ptr<Peak>>& Peaks() const { return m_peaks; }

private:
    void CalcShirley();
    int32_t FreeNumber() const;
    void BuildComposite();
    void WriteLongs(std::span<const double> values, std::span<int32_t> out, bool descending) const;

    TLockToken m_owner = 0;
    const int32_t* m_counts;
    std::vector<double> m_data;
    std::vector<double> m_background;
    std::vector<double> m_composite;
    std::vector<const double*> m_curves; // SumOfSquares' curves of the peaks, one per peak
    std::vector<double> m_scratch;
    double m_bckArea = 0.0;
    double m_start;
    double m_end;
    double m_estep;
    int32_t m_npts;
    int32_t m_lowIndex;
    int32_t m_midIndex;
    bool m_dirty = true;
    bool m_externalBackground = false;
    bool m_numbersDense = true; // the peaks hold exactly the numbers 1 .. Count()
    std::vector<std::unique_ptr<Peak>> m_peaks;
};

} // namespace PKFIT
