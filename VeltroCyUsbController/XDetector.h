// The idle detector: Detector with a thread of its own that takes a client's single reads
// (ReadData of IDetector). StartRead sets the dwell in the electronics and wakes the thread,
// which waits out a resolution settle, reads, and sends the completion to the owner thread,
// where the controller's handler raises OnReadComplete.
#pragma once

#include "VeltroCyUsbController/Detector.h"
#include "platform/thread/Event.h"

#include <functional>
#include <mutex>

namespace veltro {

class XDetector : public Detector {
public:
    // (owner, detector, result, the 128 counts, ReadID); result 0 for a good read, else
    // E_UNEXPECTED.
    using ReadCompleteHandler = std::function<void(void* owner, Detector* detector, HRESULT result,
                                                   const uint32_t* counts, int32_t readId)>;

    // Created running.
    XDetector();
    // Terminates the thread and waits for it, letting sent calls through.
    ~XDetector() override;

    // Begins a single read: 2 when it is under way, 255 when the supply timing failed (the
    // last result then holds its code).
    uint8_t StartRead(int32_t ReadID);
    // Sets the terminated flag and wakes the thread.
    void Terminate();
    void SetReadCompleteHandler(ReadCompleteHandler handler, void* owner);
    // The counts of the last good single read.
    std::array<uint32_t, 128> LastCounts();

protected:
    void Execute() override;

private:
    void readOnce();
    void complete(int32_t readId);

    std::mutex m_lock;
    thread::Event m_wakeUp{false, false};
    bool m_pending = false;
    ReadCompleteHandler m_handler;
    void* m_owner = nullptr;
};

} // namespace veltro
