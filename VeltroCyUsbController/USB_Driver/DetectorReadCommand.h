// The detector read command: its packet carries the settings block; BeginRead sends it on the
// caller's thread and hands the sample and response reads to a job of the thread service
// (TUsbReadFunction); CompleteRead waits for that job with a time-out. At most one read is in
// progress in the process.
//
// Every read has a state of its own (TDCmdState: result, sample buffer, response, completion
// event), so a job that outlives its read's time-out finishes into its own state and can never
// complete a later read; and an exchange that did not end cleanly has the pipes reset before the
// next one, so that no late frame of it is taken for the next read's.
#pragma once

#include "VeltroCyUsbController/USB_Driver/SPCommand.h"
#include "VeltroCyUsbController/USB_Driver/UsbErrorCoder.h"
#include "VeltroCyUsbController/threads/Event.h"
#include "VeltroCyUsbController/threads/ThreadRequest.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace veltro {

inline constexpr std::size_t SampleTransferSize = 1024;
inline constexpr std::size_t SampleBufferReserve = 200000;
inline constexpr uint32_t CompleteReadTimeout = 5000; // ms, what the detector waits

// The state of one read.
struct TDCmdState {
    TDCmdState() { samples.reserve(SampleBufferReserve); }

    std::atomic<uint8_t> result{UsbOk};
    bool driverResult = true;            // the last transfer's success
    std::size_t lastCount = 0;           // bytes of the last transfer
    SPPacket packet;                     // the command as sent; the response is read into it
    DeviceHandle device;                 // the device the read uses
    std::vector<uint8_t> samples;        // the sample stream
    bool responded = false;              // packet holds a response
    std::atomic<bool> superseded{false}; // its read ended without it: it stops at the next step
    ManualEvent completion;
};

class TDetectorReadCommand : public TSPCommand {
public:
    TDetectorReadCommand();
    ~TDetectorReadCommand() override;

    // Sends the read with the data bytes after zeroCount zero bytes: 1 when the job is under way;
    // 4 for bad counts, 6 without a device or while another read is in progress, 9 when the
    // command pipe fails (nothing is under way then). Raises the thread service's shutdown
    // exception when it no longer takes jobs.
    uint8_t BeginRead(const uint8_t* data, int zeroCount, int dataCount);
    // Waits up to timeoutMs for the read begun last: its result code (11 when the time ran out,
    // 12 when no read was begun).
    uint8_t CompleteRead(uint32_t timeoutMs);

    // The channel counts of the last completed read (SampleStream.h).
    void ChannelCounts(std::span<uint32_t> counts);
    // The sample bytes of the last read.
    std::span<const uint8_t> Samples() const;
    // The last response this command received.
    const SPPacket& LastResponse() const { return m_lastResponse; }
    const UsbErrorCoder& ErrorCoder() const { return m_coder; }

private:
    std::shared_ptr<TDCmdState> freshState();

    std::shared_ptr<TDCmdState> m_state;
    SPPacket m_lastResponse;
    std::array<uint32_t, 256> m_counters{};
    UsbErrorCoder m_coder;
};

// The job of one read: the sample transfers until a short one, then the response.
class TUsbReadFunction : public ThreadRequest {
public:
    explicit TUsbReadFunction(std::shared_ptr<TDCmdState> state) : m_state(std::move(state)) {}
    void Run(std::uint32_t workerThreadId) override;

private:
    uint8_t readSamples(TDCmdState& state);
    uint8_t readResponse(TDCmdState& state);

    std::shared_ptr<TDCmdState> m_state;
};

// Whether a read is in progress in the process.
bool DetectorReadInProgress();

} // namespace veltro
