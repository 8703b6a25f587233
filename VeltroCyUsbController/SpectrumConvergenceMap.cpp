#include "VeltroCyUsbController/SpectrumConvergenceMap.h"

#include "common/Exception.h"

#include <cmath>

namespace veltro {

int32_t TSpectrumConvergenceMap::IndexOf(double be) const {
    const double index = std::trunc((be - Lowbe) / Stepsize + 0.5);
    if (!(index >= double(INT32_MIN) && index <= double(INT32_MAX)))
        throw Exception("ConvergenceMap: binding energy out of range");
    return int32_t(index);
}

void TSpectrumConvergenceMap::AddBePoint(double be, int32_t value, int32_t index) {
    if (!(be >= Lowbe))
        return;
    const int32_t key = IndexOf(be);
    auto [node, added] = m_nodes.try_emplace(key);
    if (added)
        node->second.be = be;
    node->second.points.push_back({0.0, index, value, be});
}

double TSpectrumConvergenceMap::CalculateScore() {
    double score = 0;
    std::size_t duplicated = 0;
    for (auto& [key, node] : m_nodes) {
        const double n = double(node.points.size());
        double s = 0, q = 0;
        for (const TSpMergePoint& p : node.points) {
            s += p.value;
            q += double(p.value) * p.value;
        }
        node.variance = node.points.size() > 1 ? (n * q - s * s) / (n * (n - 1)) : 0;
        score += node.variance;
        if (node.points.size() >= 2)
            duplicated += node.points.size();
    }
    if (duplicated == 0)
        throw Exception("ConvergeMap: Invalid score -- no duplicates");
    return score;
}

const TBeNode* TSpectrumConvergenceMap::NodeAt(double be) const {
    return NodeOfKey(IndexOf(be));
}

const TBeNode* TSpectrumConvergenceMap::NodeOfKey(int32_t key) const {
    const auto it = m_nodes.find(key);
    return it == m_nodes.end() ? nullptr : &it->second;
}

} // namespace veltro
