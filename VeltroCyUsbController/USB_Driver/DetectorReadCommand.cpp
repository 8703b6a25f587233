#include "VeltroCyUsbController/USB_Driver/DetectorReadCommand.h"

#include "VeltroCyUsbController/USB_Driver/SampleStream.h"
#include "VeltroCyUsbController/USB_Driver/SpectrometerState.h"
#include "VeltroCyUsbController/threads/ThreadService.h"
#include "common/Assert.h"
#include "common/DebugTrace.h"

#include <mutex>

namespace veltro {

namespace {

// The process-wide read lock and the reading flag it guards.
std::mutex& readLock() {
    static std::mutex lock;
    return lock;
}
bool reading = false;

} // namespace

bool DetectorReadInProgress() {
    const std::lock_guard lock(readLock());
    return reading;
}

TDetectorReadCommand::TDetectorReadCommand() : m_state(std::make_shared<TDCmdState>()) {
    m_packet.SetCode(DetectorReadCommand);
}

TDetectorReadCommand::~TDetectorReadCommand() {
    m_state->superseded = true; // a job still running finishes into a state nobody reads
}

std::shared_ptr<TDCmdState> TDetectorReadCommand::freshState() {
    // The last read's state serves again once no job holds it; otherwise the new read gets one
    // of its own.
    if (m_state.use_count() == 1 && !m_state->superseded) {
        m_state->result = UsbOk;
        m_state->driverResult = true;
        m_state->lastCount = 0;
        m_state->samples.clear();
        m_state->responded = false;
        m_state->completion.reset();
        return m_state;
    }
    return std::make_shared<TDCmdState>();
}

uint8_t TDetectorReadCommand::BeginRead(const uint8_t* data, int zeroCount, int dataCount) {
    const std::lock_guard lock(readLock());
    m_coder.Reset();
    if (reading) {
        m_coder.Set(UsbCannotOpen, "", true);
        return UsbCannotOpen;
    }
    if (zeroCount < 0 || dataCount < 0 || zeroCount + dataCount > int(DacAreaSize))
        return UsbSettingError;

    FillDacArea(m_packet, data, zeroCount, dataCount);
    m_packet.SetTag(TakeNextTag());
    m_state = freshState();
    TDCmdState& state = *m_state;
    state.packet = m_packet;
    state.device = m_handle.Get();
    auto& manager = AdapterHandleManagerImplementation::Instance();
    if (!state.device) {
        const std::error_code error = manager.LastOpenError();
        char text[512];
        std::snprintf(text, sizeof text,
                      "TDetectorReadCommand::BeginRead CreateFile Error(0x%x): %s for path '%s'",
                      unsigned(error.value()), error.message().c_str(), DevicePath().c_str());
        common::debugTrace("%s", text);
        m_coder.Set(UsbCannotOpen, text, true);
        return UsbCannotOpen;
    }
    state.lastCount = 0;
    MIRL_ASSERTE_TEXT(m_packet.DacIndex() == 0, "pkt->Payload.Supply.DAC_Index==0");
    MIRL_ASSERTE_TEXT(m_packet.DacLength() == 8, "pkt->Payload.Supply.DAC_Length==8");

    manager.SettlePipes(state.device);
    SPPacket sent = m_packet;
    const usb::TransferResult written =
        state.device->bulkTransfer(usb::CommandPipe, sent.bytes, DriverTransferTimeout);
    if (!written || written.transferred != PacketSize) {
        manager.PipesUnsettled();
        m_coder.Set(UsbCommandWriteError, "", true);
        return UsbCommandWriteError;
    }
    state.completion.reset();
    reading = true;
    try {
        TGlobalThreadService::Instance().Service().Submit(
            std::make_unique<TUsbReadFunction>(m_state));
    } catch (...) {
        reading = false; // no job reads for it: the next read may begin
        m_state->superseded = true;
        manager.PipesUnsettled();
        throw;
    }
    return UsbOk;
}

uint8_t TDetectorReadCommand::CompleteRead(uint32_t timeoutMs) {
    {
        const std::lock_guard lock(readLock());
        if (!reading) {
            m_coder.Set(UsbNotReading,
                        "TDetectorReadCommand::CompleteRead() called when not reading", true);
            return UsbNotReading;
        }
    }
    TDCmdState& state = *m_state;
    const bool completed = state.completion.handle().wait(thread::Duration(timeoutMs));
    uint8_t result = state.result;
    if (result != UsbOk) {
        m_coder.Set(result, "Error occurred during USB read background thread execution", true);
        m_coder.Reset();
    }
    if (!completed) {
        // The job may still finish later: into this read's state, which no later read uses.
        state.superseded = true;
        AdapterHandleManagerImplementation::Instance().PipesUnsettled();
        result = UsbTimeout;
        m_coder.Set(UsbTimeout, "TDetectorReadCommand::CompleteRead()", true);
    } else if (state.responded) {
        m_lastResponse = state.packet;
    }
    state.result = result;
    {
        const std::lock_guard lock(readLock());
        reading = false;
    }
    return result;
}

void TDetectorReadCommand::ChannelCounts(std::span<uint32_t> counts) {
    ChannelCountsOf(m_state->samples, m_counters, counts);
}

std::span<const uint8_t> TDetectorReadCommand::Samples() const {
    return m_state->samples;
}

uint8_t TUsbReadFunction::readSamples(TDCmdState& state) {
    std::array<uint8_t, SampleTransferSize> buffer;
    for (;;) {
        if (state.superseded)
            return UsbSampleReadError;
        const usb::TransferResult got =
            state.device->bulkTransfer(usb::SamplePipe, buffer, DriverTransferTimeout);
        state.samples.insert(state.samples.end(), buffer.begin(),
                             buffer.begin() + std::ptrdiff_t(got.transferred));
        state.driverResult = bool(got);
        state.lastCount = got.transferred;
        if (!got) {
            common::debugTrace("Error reading from sample port (0x%x): %s",
                               unsigned(got.error.value()), got.error.message().c_str());
            return UsbSampleReadError;
        }
        if (got.transferred != SampleTransferSize)
            return UsbOk;
    }
}

uint8_t TUsbReadFunction::readResponse(TDCmdState& state) {
    if (state.superseded)
        return UsbResponseReadError;
    const uint16_t tag = state.packet.Tag();
    const usb::TransferResult got =
        state.device->bulkTransfer(usb::ResponsePipe, state.packet.bytes, DriverTransferTimeout);
    state.driverResult = bool(got);
    state.lastCount = got.transferred;
    if (!got || got.transferred != PacketSize) {
        common::debugTrace(
            "TUsbReadFunction -- Error reading response packet after sample read(0x%x): %s",
            unsigned(got.error.value()), got.error.message().c_str());
        return UsbResponseReadError;
    }
    state.responded = true;
    if (!state.superseded)
        StoreSpectrometerState(state.packet);
    if (state.packet.Tag() != tag)
        return UsbTagMismatch;
    if (state.samples.size() != state.packet.LengthWord())
        return UsbLengthMismatch;
    return UsbOk;
}

void TUsbReadFunction::Run(std::uint32_t) {
    TDCmdState& state = *m_state;
    try {
        uint8_t status = readSamples(state);
        if (status == UsbOk)
            status = readResponse(state);
        if (status != UsbOk)
            AdapterHandleManagerImplementation::Instance().PipesUnsettled();
        state.result = status;
    } catch (...) {
        state.result = UsbUndefined;
    }
    state.completion.set();
}

} // namespace veltro
