#include "VeltroCyUsbController/XDetector.h"

#include "common/DebugTrace.h"
#include "platform/thread/Clock.h"

namespace veltro {

namespace {

constexpr uint8_t ReadUnderWay = 2;
constexpr thread::Duration IdleWait{2000};
constexpr int32_t SettleCheck = 20; // ms between looks at the settle deadline

} // namespace

XDetector::XDetector() : Detector(false) {
    AfterConstruction();
}

XDetector::~XDetector() {
    Terminate();
    WaitFor();
}

void XDetector::Terminate() {
    TThread::Terminate();
    m_wakeUp.set();
}

void XDetector::SetReadCompleteHandler(ReadCompleteHandler handler, void* owner) {
    const std::lock_guard lock(m_lock);
    m_handler = std::move(handler);
    m_owner = owner;
}

std::array<uint32_t, 128> XDetector::LastCounts() {
    const std::lock_guard lock(m_lock);
    return m_records[0].counts;
}

uint8_t XDetector::StartRead(int32_t ReadID) {
    const ExchangeGuard exchange(ExchangeLock());
    const std::lock_guard lock(m_lock);
    m_bufferIndex = 0;
    int32_t dwell = 0;
    GetDwellTime(&dwell);
    m_records[0].readId = ReadID;
    m_records[0].settle = 1;
    m_records[0].dwell = dwell;
    const uint8_t result = TSupplyCommand(1, uint32_t(dwell) * 4).Execute();
    if (result != UsbOk) {
        m_pending = false;
        m_lastResult = result;
        return ReadFailed;
    }
    m_pending = true;
    m_wakeUp.set();
    return ReadUnderWay;
}

void XDetector::Execute() {
    try {
        while (!Terminated()) {
            bool pending = false;
            {
                const std::lock_guard lock(m_lock);
                pending = m_pending;
            }
            if (pending)
                readOnce();
            else
                m_wakeUp.wait(IdleWait);
        }
    } catch (const std::exception& e) {
        common::debugTrace("Exception in Execute method of XDetector: \n%s", e.what());
        const std::lock_guard lock(m_lock);
        m_readState = ReadFailed;
    }
    const std::lock_guard lock(m_lock);
    m_pending = false;
}

void XDetector::readOnce() {
    while (!thread::tickPassed(SettleDeadline()) && !Terminated())
        thread::sleep(SettleCheck);
    if (Terminated())
        return;
    uint8_t result = UsbOk;
    int32_t readId = 0;
    std::unique_lock exchange(ExchangeLock()); // no setter crosses the read
    {
        const std::lock_guard lock(m_lock);
        readId = m_records[0].readId;
        result = m_commands[0].BeginRead(m_block.data() + 2, 0, 8);
    }
    if (result == UsbOk)
        result = m_commands[0].CompleteRead(CompleteReadTimeout);
    exchange.unlock();
    {
        const std::lock_guard lock(m_lock);
        m_pending = false;
        if (result == UsbOk) {
            m_commands[0].ChannelCounts(m_records[0].counts);
            m_readState = 0;
            m_lastResult = 0;
        } else {
            m_readState = ReadFailed;
            m_lastResult = result;
        }
    }
    complete(readId);
}

void XDetector::complete(int32_t readId) {
    {
        const std::lock_guard lock(m_lock);
        if (!m_handler)
            return;
    }
    Synchronize([this, readId] {
        // The handler runs without the lock: it may start the next read.
        ReadCompleteHandler handler;
        void* owner = nullptr;
        std::array<uint32_t, 128> counts{};
        HRESULT result = E_UNEXPECTED;
        {
            const std::lock_guard lock(m_lock);
            handler = m_handler;
            owner = m_owner;
            counts = m_records[0].counts;
            result = m_readState == 0 || m_readState == 1 ? S_OK : E_UNEXPECTED;
        }
        if (handler)
            handler(owner, this, result, counts.data(), readId);
    });
}

} // namespace veltro
