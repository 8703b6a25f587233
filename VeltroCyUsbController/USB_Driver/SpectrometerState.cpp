#include "VeltroCyUsbController/USB_Driver/SpectrometerState.h"

#include <algorithm>
#include <mutex>

namespace veltro {

namespace {

// The copy of the last read response; a command object, so that it holds its reference on the
// shared device for as long as the server is loaded.
class TLastResponse : public TSPCommand {
public:
    void Store(const SPPacket& response) {
        const std::lock_guard lock(m_mutex);
        m_packet = response;
    }
    SPPacket Get() const {
        const std::lock_guard lock(m_mutex);
        return m_packet;
    }

private:
    mutable std::mutex m_mutex;
};

TLastResponse& lastResponse() {
    static auto* state = new TLastResponse; // lives as long as the process
    return *state;
}

} // namespace

void StoreSpectrometerState(const SPPacket& response) {
    lastResponse().Store(response);
}

bool SpectrometerStateKnown() {
    return lastResponse().Get().Code() != 0;
}

void GetSpectrometerState(std::span<uint8_t, PayloadSize> block) {
    const SPPacket state = lastResponse().Get();
    if (state.Code() == 0)
        throw ESpectrometerUninitializedException();
    std::copy(state.Payload().begin(), state.Payload().end(), block.begin());
}

} // namespace veltro
