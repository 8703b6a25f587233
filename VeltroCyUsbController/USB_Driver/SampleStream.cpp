#include "VeltroCyUsbController/USB_Driver/SampleStream.h"

#include "common/Assert.h"

namespace veltro {

void ChannelCountsOf(std::span<const uint8_t> samples, std::array<uint32_t, 256>& counters,
                     std::span<uint32_t> counts) {
    MIRL_ASSERTE_TEXT(counts.size() >= DetectorChannels, "hcount>=128");
    if (counts.size() < DetectorChannels)
        return;
    counters.fill(0);
    for (const uint8_t sample : samples)
        ++counters[sample];
    for (std::size_t k = 0; k < DetectorChannels; ++k)
        counts[k] = counters[127 - k] + counters[255 - k];
}

} // namespace veltro
