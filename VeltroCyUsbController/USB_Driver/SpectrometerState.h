// The spectrometer state the host keeps: a copy of the last response that arrived after a
// detector read (whether its tag matched or not), the settings block the electronics last echoed.
// Process-wide; it outlives every detector object and holds a reference on the shared device.
#pragma once

#include "VeltroCyUsbController/USB_Driver/SPCommand.h"
#include "common/Exception.h"

#include <span>

namespace veltro {

// Raised by reading a state that no response has filled yet.
class ESpectrometerUninitializedException : public Exception {
public:
    ESpectrometerUninitializedException()
        : Exception("TDetectorReadCommand::Spectrometer state unknown and uninitialized") {}
};

// Keeps a detector read's response as the state.
void StoreSpectrometerState(const SPPacket& response);
// Whether a detector read's response has been kept (its code is not 0).
bool SpectrometerStateKnown();
// Copies the 26 payload bytes of the state into block; raises
// ESpectrometerUninitializedException while none is known.
void GetSpectrometerState(std::span<uint8_t, PayloadSize> block);

} // namespace veltro
