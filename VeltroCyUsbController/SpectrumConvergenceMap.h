// The convergence map of ConvergenceCalculator: values of several merged spectra collected by
// binding energy, scored by the sum of their variances, so that trial detector coefficients can
// be judged by how well the spectra agree point by point. No hardware, no threads.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace veltro {

// One added value.
struct TSpMergePoint {
    double unused = 0; // always 0.0
    int32_t index = 0; // the caller's Index
    int32_t value = 0;
    double be = 0;
};

using TMergePointArray = std::vector<TSpMergePoint>;

// The values at one binding-energy index.
struct TBeNode {
    double be = 0; // of the first value added here
    TMergePointArray points;
    double variance = 0; // of the last score
};

using TBePointArray = std::map<int32_t, TBeNode>;

class TSpectrumConvergenceMap {
public:
    double Lowbe = 0.0;
    double Stepsize = 1.0;

    // trunc((be - Lowbe) / Stepsize + 0.5)
    int32_t IndexOf(double be) const;
    // Adds a value; one below Lowbe is left out.
    void AddBePoint(double be, int32_t value, int32_t index);
    // Nodes, not values.
    int32_t Count() const { return int32_t(m_nodes.size()); }
    // The sum of the nodes' variances; raises "ConvergeMap: Invalid score -- no duplicates"
    // when no node holds two values (the variances are stored all the same).
    double CalculateScore();
    // The node of a binding energy or of a key; null when there is none.
    const TBeNode* NodeAt(double be) const;
    const TBeNode* NodeOfKey(int32_t key) const;

private:
    TBePointArray m_nodes;
};

} // namespace veltro
