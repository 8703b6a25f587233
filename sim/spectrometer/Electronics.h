// The simulated electronics behind the USB endpoints: the 34-byte command packets (supply timing
// 0, detector read 1, loopback 3) answered byte for byte, the sample stream of a read after its
// settle and dwell, and the faults a user or test asks for.
#pragma once

#include "sim/spectrometer/Model.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace simspec {

inline constexpr std::size_t PacketSize = 34;
inline constexpr std::size_t SampleTransfer = 1024;

enum class Fault {
    WrongTag,        // the read's response carries another tag
    ShortPacket,     // the read's response is 20 bytes long
    StalledResponse, // the read's samples come, its response never does
    SamplePipeError, // the sample pipe stalls instead of sending the read's samples
    WrongLength,     // the response's length word is one more than the samples sent
    Unplugged,       // the device is unplugged instead of answering the read
    SupplyFailure,   // the supplies fail: no counts, and the response pipe stalls for the
                     // commands that set them (supply timing and detector read)
};

// A fault for every detector read (read 0) or for the read of that number only (from 1).
struct FaultRule {
    Fault fault = Fault::WrongTag;
    uint64_t read = 0;
};

// "wrong-tag", "short-packet", "stalled-response", "sample-pipe-error", "wrong-length",
// "unplugged", "supply-failure", each optionally followed by "@N"; none for any other text.
std::optional<FaultRule> parseFault(std::string_view text);
std::string faultName(Fault fault);

// One transfer the electronics send, delay milliseconds of instrument time after the command.
struct Emission {
    double delay = 0;
    uint8_t endpoint = 0;
    bool stall = false;
    std::vector<uint8_t> payload;
};

struct Reply {
    std::vector<Emission> emissions;
    bool unplug = false;
};

class Electronics {
public:
    Electronics(Instrument instrument, Sample sample, uint64_t seed);

    // The answer to one command transfer from the host.
    Reply handle(std::span<const uint8_t> packet);

    void addFault(const FaultRule& rule) { m_faults.push_back(rule); }
    void clearFaults() { m_faults.clear(); }
    // Detector reads answered (or faulted) so far.
    uint64_t reads() const { return m_reads; }
    // The supply timing last commanded, in quarter milliseconds.
    unsigned settleQuarterMs() const { return m_settle; }
    unsigned dwellQuarterMs() const { return m_dwell; }

private:
    bool faulted(Fault fault, bool forRead) const;
    Reply detectorRead(std::span<const uint8_t> packet);
    Reply simpleCommand(std::span<const uint8_t> packet, bool setsSupplies) const;

    Instrument m_instrument;
    Sample m_sample;
    uint64_t m_seed;
    uint64_t m_reads = 0;
    unsigned m_settle = 0;
    unsigned m_dwell = 800; // 200 ms until the host sets the timing
    std::vector<FaultRule> m_faults;
};

} // namespace simspec
