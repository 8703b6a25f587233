#include "sim/spectrometer/Electronics.h"

#include "platform/usb/Device.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace simspec {

namespace {

constexpr std::array<std::pair<Fault, std::string_view>, 7> FaultNames = {{
    {Fault::WrongTag, "wrong-tag"},
    {Fault::ShortPacket, "short-packet"},
    {Fault::StalledResponse, "stalled-response"},
    {Fault::SamplePipeError, "sample-pipe-error"},
    {Fault::WrongLength, "wrong-length"},
    {Fault::Unplugged, "unplugged"},
    {Fault::SupplyFailure, "supply-failure"},
}};

unsigned be16(std::span<const uint8_t> bytes, std::size_t at) {
    return unsigned(bytes[at]) << 8 | bytes[at + 1];
}

void putBe16(std::vector<uint8_t>& bytes, std::size_t at, unsigned value) {
    bytes[at] = uint8_t(value >> 8);
    bytes[at + 1] = uint8_t(value);
}

void putBe32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

Emission transfer(double delay, uint8_t endpoint, std::vector<uint8_t> payload) {
    return {delay, endpoint, false, std::move(payload)};
}

Emission stall(double delay, uint8_t endpoint) {
    return {delay, endpoint, true, {}};
}

} // namespace

std::optional<FaultRule> parseFault(std::string_view text) {
    FaultRule rule;
    const std::size_t at = text.find('@');
    if (at != std::string_view::npos) {
        const std::string_view number = text.substr(at + 1);
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), rule.read);
        if (error != std::errc() || end != number.data() + number.size() || rule.read == 0)
            return std::nullopt;
        text = text.substr(0, at);
    }
    for (const auto& [fault, name] : FaultNames)
        if (text == name) {
            rule.fault = fault;
            return rule;
        }
    return std::nullopt;
}

std::string faultName(Fault fault) {
    for (const auto& [known, name] : FaultNames)
        if (known == fault)
            return std::string(name);
    return {};
}

Electronics::Electronics(Instrument instrument, Sample sample, uint64_t seed)
    : m_instrument(std::move(instrument)), m_sample(std::move(sample)), m_seed(seed) {}

bool Electronics::faulted(Fault fault, bool forRead) const {
    return std::any_of(m_faults.begin(), m_faults.end(), [&](const FaultRule& rule) {
        return rule.fault == fault && (rule.read == 0 || (forRead && rule.read == m_reads));
    });
}

Reply Electronics::handle(std::span<const uint8_t> packet) {
    if (packet.size() != PacketSize)
        return {}; // not a command: the electronics ignore it
    switch (be16(packet, 0)) {
    case 0:
        m_settle = be16(packet, 8);
        m_dwell = be16(packet, 10);
        return simpleCommand(packet, true);
    case 1:
        return detectorRead(packet);
    case 3:
        return simpleCommand(packet, false);
    default: // no such command: the response pipe stalls
        return {{stall(0, usb::ResponsePipe)}, false};
    }
}

Reply Electronics::simpleCommand(std::span<const uint8_t> packet, bool setsSupplies) const {
    if (setsSupplies && faulted(Fault::SupplyFailure, false))
        return {{stall(0, usb::ResponsePipe)}, false};
    return {{transfer(0, usb::ResponsePipe, {packet.begin(), packet.end()})}, false};
}

Reply Electronics::detectorRead(std::span<const uint8_t> packet) {
    ++m_reads;
    if (faulted(Fault::Unplugged, true))
        return {{}, true};
    const auto block = packet.subspan<8, BlockSize>();
    const double delay = (m_settle + m_dwell) / 4.0;
    std::vector<uint8_t> response(packet.begin(), packet.end());
    Reply reply;
    if (faulted(Fault::SupplyFailure, true)) {
        reply.emissions.push_back(transfer(delay, usb::SamplePipe, {}));
        reply.emissions.push_back(stall(delay, usb::ResponsePipe));
        return reply;
    }

    const Settings settings = decodeSettings(m_instrument, block);
    const auto expected = expectedCounts(m_instrument, m_sample, settings, m_dwell / 4.0);
    const std::vector<uint8_t> stream =
        sampleStream(drawCounts(expected, m_seed, m_reads), m_seed, m_reads);
    if (faulted(Fault::SamplePipeError, true)) {
        reply.emissions.push_back(stall(delay, usb::SamplePipe));
    } else {
        // 1024-byte transfers, ended by a shorter one (empty when the stream fills the last)
        for (std::size_t at = 0;; at += SampleTransfer) {
            const std::size_t n = std::min(SampleTransfer, stream.size() - at);
            reply.emissions.push_back(transfer(
                delay, usb::SamplePipe,
                {stream.begin() + std::ptrdiff_t(at), stream.begin() + std::ptrdiff_t(at + n)}));
            if (n < SampleTransfer)
                break;
        }
    }
    if (faulted(Fault::StalledResponse, true))
        return reply;
    putBe32(response, 4, uint32_t(stream.size() + (faulted(Fault::WrongLength, true) ? 1 : 0)));
    if (faulted(Fault::WrongTag, true))
        putBe16(response, 2, (be16(packet, 2) + 1) & 0xFFFF);
    if (faulted(Fault::ShortPacket, true))
        response.resize(20);
    reply.emissions.push_back(transfer(delay, usb::ResponsePipe, std::move(response)));
    return reply;
}

} // namespace simspec
