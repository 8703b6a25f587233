// The model-free peak search over a stretch of a spectrum's channels: a 13-point second-difference
// filter gives candidate centres, nearby centres may be gathered into one multiplet, the edges of
// each candidate's interval are refined on its net area, and four tests decide which candidates
// are kept as peak descriptors. Built anew for each search by the spectrum's SearchForPeaks and a
// composition group's Initialize.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mirl {

// The four tuning values of the search (process-wide, read and written by PeakSearchParams).
struct PeakSearchCoefficients {
    float IncCoeff = 1.3f;
    float EdgeCoeff = 3.0f;
    float MultipletDeltaChCoeff = 2.5f;
    float SdCoeff = 21.166f; // square root of 448, the sum of the filter's squared weights
};

// What the search reads of a spectrum: counts (channel 0 at the highest binding energy), the
// energy scale and the spectrum's resolution as it stores it (1 ... 5, 0 for unknown). The
// search's widths follow the resolution index 0 ... 4, the stored resolution less one; an
// unknown resolution is searched as the finest.
struct PeakSearchSpectrum {
    std::span<const int32_t> counts;
    double LowBe = 0;
    double DBe = 0; // eV per channel, > 0
    int32_t Resolution = 0;
};

class TPeakSearch {
public:
    // One peak found. Same fields in the same order and widths as the peak descriptor object.
    struct PeakDescriptor {
        double Mean = 0;       // binding energy of the chosen centre, eV
        double Fwhm = 0;       // width at half height, eV
        double Height = 0;     // above the edge line
        double Area = 0;       // counts between the edges minus Background
        double Background = 0; // under the straight line between the edge levels
        int32_t IndexofMaximum = 0;
        int32_t HighIndex = 0; // left edge
        int32_t LowIndex = 0;  // right edge
        int32_t MidIndex = 0;  // the left edge again
        int32_t BackgroundType = 0;
        bool IsMultiplet = false;
    };

    // Why a candidate centre was not kept.
    enum class Rejection {
        NarrowInterval, // (right - left) * DBe not above the minimum width
        AreaBelowSigma, // 0.6 * net area not above the area's standard deviation
        HeightBelowNoise,
        NarrowPeak, // width at half height not above 0.5 eV
    };
    struct RejectedCandidate {
        int32_t centre = 0; // channel of the centre that was judged
        int32_t left = 0;
        int32_t right = 0;
        Rejection reason = Rejection::NarrowInterval;
    };

    // Copies the counts. Throws Exception for DBe not above 0 or Resolution outside 0 ... 5.
    TPeakSearch(const PeakSearchSpectrum& spectrum, const PeakSearchCoefficients& coefficients);

    // Searches the channels start ... start + count (and one beyond for the filter window);
    // returns the number of descriptors, or -1 when start < 7, count < 5 or
    // start + count > Npts - 7 (nothing is searched then). Each call starts afresh.
    long Search(long start, long count, bool multiplets);

    const std::vector<PeakDescriptor>& Descriptors() const { return m_descriptors; }
    const std::vector<RejectedCandidate>& Rejected() const { return m_rejected; }

    // The edge step in channels and the minimum interval width in eV of this spectrum.
    int32_t EdgeStep() const;
    float MinimumWidth() const;

private:
    enum class Side { Left, Right };
    struct Edges {
        float gross = 0; // counts between the edges
        float yL = 0;
        float yR = 0;
        float bgArea = 0;
        int32_t left = 0;
        int32_t right = 0;
    };

    float count(long k) const; // clipped to 0 ... last
    float filter(long i) const;
    bool IsPeakCentre(long j, float& pos, float& fPrev, float& fCur) const;
    float refinePosition(long m) const;
    bool FindMultiplet(long& i, float& pos, float& fPrev, float& fCur) const;
    Edges FindEdges(int32_t iA, int32_t iB);
    void refineRight(Edges& e, int32_t iB, int32_t step, float& net, float& bestNet) const;
    void refineLeft(Edges& e, int32_t iA, int32_t step, float& net, float& bestNet) const;
    int32_t FindLeftEdge(int32_t from, int32_t step) const;
    int32_t FindRightEdge(int32_t from, int32_t step) const;
    float EdgeLevels(int32_t l, int32_t r, float& yL, float& yR) const;
    float EdgeLevels(int32_t l, int32_t r) const;
    float SumCounts(int32_t l, int32_t r) const;
    static float Interpolate(float x, float xa, float ya, float xb, float yb);
    static double AreaSigma(float gross, int32_t left, int32_t right, float bgArea);
    float HalfWidth(float base, int32_t c, float fraction, int32_t limit, Side side) const;
    float PeakWidth(float fraction, int32_t iA, int32_t iB, bool multiplet, const Edges& e) const;
    // Judges one candidate, keeps or rejects it; returns the right edge of its interval.
    int32_t judge(float cA, float cB, bool multiplet);
    void reject(int32_t centre, const Edges& e, Rejection reason);

    std::vector<float> m_counts;
    float m_dBe;
    double m_be0;    // binding energy of channel 0
    int32_t m_index; // resolution index 0 ... 4
    float m_w;       // m_index + 1
    PeakSearchCoefficients m_coeff;
    int32_t m_prevRight = 0; // right edge of the candidate examined before
    std::vector<PeakDescriptor> m_descriptors;
    std::vector<RejectedCandidate> m_rejected;
};

} // namespace mirl
