/*
 * Builds each value's name and default text and leaves the lookup to GlobalDeclares; the gate
 * limits are then converted to 16-bit numbers, while widths and constants stay text.
 */
#include "capture/params/RegReadConf.h"

#include "capture/globals/GlobalDeclares.h"
#include "platform/vb/Conversions.h"

namespace RegReadConf {

std::string ReadDetWidthRes(int16_t i) {
    // Index 0 reads "DetWidthRes1" with default "4", and index 4 reads "DetWidthRes5" with default
    // "20".
    return GlobalDeclares::GetRegSetting(GlobalDeclares::ConfigurationKey,
                                         "DetWidthRes" + std::to_string(i + 1),
                                         std::to_string(4 * (i + 1)));
}

int16_t ReadDetectorGateRight() {
    return vb::CInt(GlobalDeclares::GetRegValue(GlobalDeclares::ConfigurationKey,
                                                "DetectorGateRight", com::Variant("128")));
}

int16_t ReadDetectorGateLeft() {
    return vb::CInt(GlobalDeclares::GetRegValue(GlobalDeclares::ConfigurationKey,
                                                "DetectorGateLeft", com::Variant("0")));
}

std::string ReadDetConstantsRes(int16_t n) {
    return GlobalDeclares::GetRegSetting(
        GlobalDeclares::DetectorKey, "DetConstantsRes" + std::to_string(n), vb::CStr(n * 0.026));
}

} // namespace RegReadConf
