// The detector parameter object: the channel gate, the number of detector channels and, for each
// of the five resolutions, the energy step per channel and the detector width, read once from the
// instrument configuration block when the object is made. The main window makes one at start-up;
// the unscanned region runner reads it. A resolution whose width lies outside 1 to 25 eV is
// reported and the other resolutions are still read.
#pragma once

#include <array>
#include <cstdint>

class clsDetPram {
public:
    // Reads the configuration (RegReadConf.h). A "DetConstantsRes" text whose last part is no
    // number raises the conversion error; the gate's channel count beyond 16 bits raises Overflow.
    clsDetPram();

    // Resolution n = 1..5; any other n raises Subscript out of range (9).
    float DetWth(int16_t n) const;
    float Evstp(int16_t n) const;
    int16_t LChNbr() const { return m_lChNbr; }
    int16_t HChNbr() const { return m_hChNbr; }
    int32_t NbrDatPts() const { return m_nbrDatPts; }

private:
    std::array<float, 6> m_detWth{}; // indexed 1 to 5
    std::array<float, 6> m_evstp{};
    int16_t m_lChNbr = 0;
    int16_t m_hChNbr = 0;
    int32_t m_nbrDatPts = 0;
};
