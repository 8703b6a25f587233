// The simulated instruments of the calibration tests: how their true constants differ from the
// host's configuration.
#pragma once

#include "VtSetup/calibration/tests/simulator/CalibrationFixture.h"

#include <map>
#include <sstream>
#include <string>

namespace calibtest {

// The host's resolution 2 spans 6 eV here rather than its built-in 5 eV (whose calibration
// StockDetectorWidthTest runs), and the true detector 4 % more.
constexpr double HostWidth2 = 6.0;
// The true dispersion (eV per channel) and pass energy of resolutions 1 to 5.
constexpr double TrueDispersion[5] = {0.0284467122130491, HostWidth2 / 128 * 1.04,
                                      0.11953125 * 0.97, 0.16796875 * 1.04, 0.011328125};
constexpr double TruePassEnergy[5] = {32.1926819564579 + 0.2, 59.7074726431291 - 0.1, 111 - 0.2,
                                      163.1 + 0.4, 16};

inline std::map<std::string, std::string> detectorTruth() {
    std::map<std::string, std::string> keys;
    std::ostringstream pass;
    pass.precision(15);
    for (const double e : TruePassEnergy)
        pass << e << " ";
    keys["PassEnergy"] = pass.str();
    for (int n = 2; n <= 4; ++n) {
        std::ostringstream row;
        row.precision(15);
        row << "0 0 " << TrueDispersion[n - 1];
        keys["DetectorCoefficients" + std::to_string(n)] = row.str();
    }
    return keys;
}

// The host's resolution 2 as wide as the detector-width tests need it.
inline void configureHostWidth2() {
    CalibrationFixture::configure(
        {{"DetWidthRes2", com::Variant(HostWidth2)},
         {"DetConstantsRes2", com::Variant("0,0," + std::to_string(HostWidth2 / 128))}});
}

// The retarding supply's constant, configured and true.
constexpr double HostDac = 40.0;
constexpr double TrueDac = 40.2;

} // namespace calibtest
