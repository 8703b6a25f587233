// Reads of the instrument configuration block with their defaults written back where a value is
// missing or empty (GlobalDeclares.h): the detector widths per resolution, the detector's channel
// gate and the detector constants per resolution. Used by the detector parameters, the control
// panel and the recipe object.
#pragma once

#include <cstdint>
#include <string>

namespace RegReadConf {

// "DetWidthRes<i + 1>" under the configuration key (i the 0-based resolution index), default
// 4 (i + 1).
std::string ReadDetWidthRes(int16_t i);
// "DetectorGateRight", default 128; "DetectorGateLeft", default 0. A stored text that is no
// 16-bit whole number raises the run time's conversion error.
int16_t ReadDetectorGateRight();
int16_t ReadDetectorGateLeft();
// "DetConstantsRes<n>" under the detector key (n the 1-based resolution), default n × 0.026.
std::string ReadDetConstantsRes(int16_t n);

} // namespace RegReadConf
