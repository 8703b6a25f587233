#include "VeltroCyUsbController/threads/PostThread.h"

#include "common/DebugTrace.h"
#include "common/Exception.h"
#include "platform/thread/Clock.h"

#include <cstdint>
#include <utility>

namespace {

unsigned windowId(const void* object) {
    return unsigned(reinterpret_cast<std::uintptr_t>(object));
}

} // namespace

TPostThread::TPostThread(bool CreateSuspended) : TThread(CreateSuspended) {
    common::debugTrace("TPostThread window %x created\n", windowId(this));
}

TPostThread::~TPostThread() {
    if (!Finished() && !Suspended()) {
        Terminate();
        WaitFor();
    }
    for (std::size_t i = m_window.queued(); i > 0; --i)
        common::debugTrace(
            "TPostThread destructor: PeekMessage removed message from queue of hidden window\n");
    m_window.revoke();
    const std::lock_guard lock(m_lock);
    m_queue.clear();
}

void TPostThread::Synchronize(const std::function<void()>& method) {
    m_method = method;
    m_synchronizeException = nullptr;
    if (!m_window.send([this] { sendProc(); }))
        common::debugTrace("TPostThread::Synchronize: the hidden window %x is gone\n",
                           windowId(this));
    if (m_synchronizeException)
        std::rethrow_exception(std::exchange(m_synchronizeException, nullptr));
}

void TPostThread::sendProc() {
    common::debugTrace("TPostThread::PostThreadWndProc processing CM_SENDPROC hwnd %x\n",
                       windowId(this));
    m_synchronizeException = nullptr;
    if (!m_method)
        return;
    try {
        m_method();
    } catch (...) {
        m_synchronizeException = std::current_exception(); // raised again in the engine thread
    }
}

bool TPostThread::PostMethod(std::int32_t argument, std::function<void(std::int32_t)> method) {
    const std::lock_guard lock(m_lock);
    m_queue.push_back(PostEntry{std::move(method), argument});
    const bool posted = m_window.post([this, window = m_window.ref()] { execProc(this, window); });
    common::debugTrace("TPostThread::PostMethod %s at %x", posted ? "succeeded" : "failed",
                       thread::tickCount());
    return posted;
}

// A call may destroy its own object: the window's live mark, which outlives the object, is
// looked at before the object is touched again.
void TPostThread::execProc(TPostThread* self, const thread::LiveMarkRef& window) {
    common::debugTrace("TPostThread::PostThreadWndProc processing CM_EXECPROC hwnd %x\n",
                       windowId(self));
    for (;;) {
        if (!window.alive()) {
            common::debugTrace("TPostThread::PostThreadWndProc: bad flag in hwnd\n");
            return;
        }
        PostEntry entry;
        {
            const std::lock_guard lock(self->m_lock);
            if (self->m_queue.empty())
                return;
            entry = std::move(self->m_queue.front());
            self->m_queue.pop_front();
        }
        if (!entry.method)
            continue;
        try {
            entry.method(entry.argument);
        } catch (const Exception& e) {
            // The rest wait for the next message; other exceptions pass on.
            common::debugTrace("TPostThread WndProc Error: %s", e.what());
            return;
        }
    }
}

void TPostThread::ProcessMessages() {
    for (std::size_t i = m_window.queued(); i > 0; --i)
        common::debugTrace("TPostThread ProcessMessages: PeekMessage removed message from queue "
                           "and dispatched\n");
    m_window.pumpPosted();
}

void TPostThread::DoTerminate() {
    if (OnTerminate)
        Synchronize([this] { OnTerminate(this); });
}
