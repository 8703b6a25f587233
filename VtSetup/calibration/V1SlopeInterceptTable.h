// The V1 slope and intercept of each analyser resolution (V1 = slope x Vr + intercept), as the
// instrument configuration block holds them for the spectrometer server: read when the table is
// made, written on request. Problems are kept as lines for the caller to show, never thrown.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vtsetup {

class V1SlopeInterceptTable {
public:
    static constexpr int Resolutions = 5;
    static constexpr double DefaultSlope = 0.5;
    static constexpr double DefaultOffset = 100.0;

    // Reads the registry.
    V1SlopeInterceptTable();

    // The value of resolution index i; the defaults for an index outside 0 to 4.
    double Slope(int i) const;
    double Offset(int i) const;
    // Throws Exception "Invalid index in V1SlopeInterceptTable" for an index outside 0 to 4.
    void SetSlope(int i, double value);
    void SetOffset(int i, double value);

    // Writes all five slopes and intercepts; problems go to WriteMessages.
    void Write();
    // Replaces the table from the registry (opened for reading); problems go to ReadMessages. A
    // key that cannot be opened leaves every value as it was.
    void Read();

    const std::vector<std::string>& WriteMessages() const { return m_writeMessages; }
    const std::vector<std::string>& ReadMessages() const { return m_readMessages; }

private:
    std::array<double, Resolutions> m_slopes;
    std::array<double, Resolutions> m_offsets;
    std::vector<std::string> m_writeMessages;
    std::vector<std::string> m_readMessages;
};

} // namespace vtsetup
