// The configuration's "EndPointAvg": how many points the reduction server averages at each end of
// a background region. The element list's measurement and the background subtraction read it.
#pragma once

#include "platform/com/Variant.h"
#include "platform/registry/RegistryComponent.h"
#include "platform/vb/Conversions.h"

#include <cstdint>
#include <exception>
#include <string>

namespace viewer {

inline constexpr const char* ConfigurationKeyPath = "SOFTWARE\\Norvane\\Veltro\\Configuration";
inline constexpr const char* EndPointAvgValue = "EndPointAvg";

// The text as a 16-bit integer; 0 for an empty text and for one that is no 16-bit number.
inline int16_t EndPointAvgOf(const std::string& text) {
    if (text.empty())
        return 0;
    try {
        return vb::CInt(com::Variant(text));
    } catch (const std::exception&) {
        return 0; // reads as 0, and so is replaced
    }
}

// The value read as a 16-bit integer; one that is missing or reads 0 gives 1 and is written back
// as "1". A failure of the registry raises.
inline int16_t EndPointAvg() {
    reg::RegistryObject registry;
    registry.OpenKey(HKEY_LOCAL_MACHINE, ConfigurationKeyPath);
    if (const int16_t count = EndPointAvgOf(registry.ReadValue(EndPointAvgValue)); count != 0)
        return count;
    registry.WriteValue("1", EndPointAvgValue);
    return 1;
}

} // namespace viewer
