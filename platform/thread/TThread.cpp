#include "platform/thread/TThread.h"

#include "platform/thread/SuspensionPoint.h"
#include "platform/trace/Trace.h"

#include <stdexcept>
#include <unistd.h>

namespace {

// The control of the TThread whose procedure runs on this thread, if any.
thread_local TThread::Control* runningControl = nullptr;

} // namespace

namespace thread::detail {

void suspensionPoint() {
    if (runningControl)
        runningControl->CheckTerminated();
}

} // namespace thread::detail

void TThread::Control::Terminate() {
    const std::lock_guard lock(m_mutex);
    m_terminated = true;
    m_resumed.notify_all();
}

bool TThread::Control::CheckTerminated() {
    std::unique_lock lock(m_mutex);
    m_resumed.wait(lock, [&] { return !m_suspended || m_terminated || m_abandoned; });
    return m_terminated;
}

std::uint32_t TThread::Control::ThreadID() const {
    const std::lock_guard lock(m_mutex);
    return m_threadId;
}

TThread::TThread(bool CreateSuspended) : m_createSuspended(CreateSuspended) {
    m_control->m_suspended = CreateSuspended;
}

TThread::~TThread() {
    bool wait;
    {
        const std::lock_guard lock(m_control->m_mutex);
        wait = m_control->m_started && !m_control->m_abandoned;
    }
    if (!m_thread.joinable())
        return;
    if (runningControl == m_control.get()) {
        m_thread.detach(); // freed by its own procedure (free-on-terminate)
        return;
    }
    if (wait) {
        if (!Finished())
            Terminate();
        Resume();
        m_control->m_ended.wait(std::nullopt, thread::Serve::Sends);
    }
    m_thread.join();
}

void TThread::AfterConstruction() {
    if (!m_createSuspended)
        Resume();
}

void TThread::Resume() {
    const std::lock_guard lock(m_control->m_mutex);
    if (m_control->m_abandoned)
        return;
    m_control->m_suspended = false;
    if (m_control->m_started) {
        m_control->m_resumed.notify_all();
        return;
    }
    m_control->m_started = true;
    // Under the lock, which the new thread takes first: m_thread is stored before it runs.
    m_thread = std::thread(threadProc, this, m_control);
}

void TThread::Suspend() {
    const std::lock_guard lock(m_control->m_mutex);
    if (m_control->m_started && !m_control->m_finished)
        m_control->m_suspended = true;
}

void TThread::Terminate() {
    m_control->Terminate();
}

std::uint32_t TThread::WaitFor() {
    return *waitForEnd(std::nullopt);
}

std::optional<std::uint32_t> TThread::WaitFor(thread::Duration limit) {
    return waitForEnd(limit);
}

std::optional<std::uint32_t> TThread::waitForEnd(std::optional<thread::Duration> limit) {
    if (runningControl == m_control.get())
        throw std::logic_error("TThread::WaitFor: a thread cannot wait for itself");
    {
        const std::lock_guard lock(m_control->m_mutex);
        if (!m_control->m_started)
            return m_control->m_exitCode;
    }
    if (!m_control->m_ended.wait(limit, thread::Serve::Sends))
        return std::nullopt;
    return ExitCode();
}

bool TThread::Abandon(std::uint32_t exitCode) {
    {
        const std::lock_guard lock(m_control->m_mutex);
        if (!m_control->m_started || m_control->m_finished || m_control->m_abandoned)
            return false;
        m_control->m_abandoned = true;
        m_control->m_exitCode = exitCode;
        m_control->m_terminated = true;
        m_control->m_suspended = false;
        m_control->m_resumed.notify_all();
    }
    m_thread.detach();
    m_control->m_ended.set();
    return true;
}

bool TThread::Terminated() const {
    // On the thread itself this is where a requested suspension takes effect.
    return runningControl == m_control.get() ? m_control->CheckTerminated()
                                             : m_control->Terminated();
}

bool TThread::Suspended() const {
    const std::lock_guard lock(m_control->m_mutex);
    return m_control->m_suspended;
}

bool TThread::Finished() const {
    const std::lock_guard lock(m_control->m_mutex);
    return m_control->m_finished;
}

bool TThread::FreeOnTerminate() const {
    const std::lock_guard lock(m_control->m_mutex);
    return m_control->m_freeOnTerminate;
}

void TThread::SetFreeOnTerminate(bool on) {
    const std::lock_guard lock(m_control->m_mutex);
    m_control->m_freeOnTerminate = on;
}

std::int32_t TThread::ReturnValue() const {
    const std::lock_guard lock(m_control->m_mutex);
    return m_control->m_returnValue;
}

void TThread::SetReturnValue(std::int32_t value) {
    const std::lock_guard lock(m_control->m_mutex);
    m_control->m_returnValue = value;
}

std::uint32_t TThread::ExitCode() const {
    const std::lock_guard lock(m_control->m_mutex);
    return m_control->m_exitCode;
}

void TThread::DoTerminate() {
    if (OnTerminate)
        Synchronize([this] { OnTerminate(this); });
}

void TThread::Synchronize(const std::function<void()>& method) {
    m_owner.send(method);
}

void TThread::threadProc(TThread* self, std::shared_ptr<Control> control) {
    runningControl = control.get();
    {
        const std::lock_guard lock(control->m_mutex);
        control->m_threadId = std::uint32_t(::gettid());
    }
    try {
        self->Execute();
    } catch (const std::exception& e) {
        trace::write(std::string("TThread: exception in Execute: ") + e.what());
    } catch (...) {
        trace::write("TThread: exception in Execute");
    }
    bool freeOnTerminate;
    {
        const std::lock_guard lock(control->m_mutex);
        if (control->m_abandoned) {
            runningControl = nullptr;
            return; // its object may be gone; nothing of it is touched again
        }
        freeOnTerminate = control->m_freeOnTerminate;
        control->m_exitCode = std::uint32_t(control->m_returnValue);
        control->m_finished = true;
    }
    try {
        self->DoTerminate();
    } catch (const std::exception& e) {
        trace::write(std::string("TThread: exception in DoTerminate: ") + e.what());
    }
    if (freeOnTerminate)
        delete self;
    runningControl = nullptr;
    control->m_ended.set();
}
