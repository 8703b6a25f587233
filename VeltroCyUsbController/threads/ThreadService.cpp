#include "VeltroCyUsbController/threads/ThreadService.h"

#include "VeltroCyUsbController/threads/CriticalSection.h"
#include "VeltroCyUsbController/threads/Event.h"
#include "VeltroCyUsbController/threads/Semaphore.h"

#include <deque>

using PrivateThreadPool::SuicideException;
using PrivateThreadPool::SuicidePill;
using PrivateThreadPool::ThreadPoolShutdownException;

// The queue of jobs, the job semaphore (it counts queued jobs; one count more than the capacity,
// for the stop's pill), the queue lock and the room event (signalled while the queue has room).
struct TThreadService::Shared {
    explicit Shared(std::int32_t semaphoreMaximum) : jobs(0, semaphoreMaximum + 1) {}
    std::deque<std::unique_ptr<ThreadRequest>> queue;
    Semaphore jobs;
    CriticalSection lock;
    ManualEvent room;
};

TThreadService::TThreadService(std::int32_t semaphoreMaximum, TThreadPriority)
    : TThread(false), m_shared(std::make_shared<Shared>(semaphoreMaximum)) {
    AfterConstruction();
}

TThreadService::~TThreadService() {
    Stop();
    const Guard guard(m_shared->lock);
    m_shared->queue.clear();
}

bool TThreadService::Start() {
    if (m_accepting || control()->Terminated())
        return false;
    m_accepting = true;
    m_shared->room.set();
    Resume();
    return true;
}

void TThreadService::Submit(std::unique_ptr<ThreadRequest>&& job) {
    if (!m_accepting)
        throw ThreadPoolShutdownException();
    m_shared->room.handle().wait();
    if (!m_accepting) // stopped while this submitter waited for room
        throw ThreadPoolShutdownException();
    enqueue(std::move(job));
}

void TThreadService::enqueue(std::unique_ptr<ThreadRequest> job) {
    const Guard guard(m_shared->lock);
    m_shared->queue.push_back(std::move(job));
    if (m_shared->queue.size() >= std::size_t(Capacity))
        m_shared->room.reset();
    m_shared->jobs.release(1);
}

std::int32_t TThreadService::Stop() {
    if (!m_accepting)
        return ReturnValue();
    // The pill goes behind the queued jobs without waiting for room.
    enqueue(std::make_unique<SuicidePill>([control = control()] { control->Terminate(); }));
    m_accepting = false;
    m_shared->room.set(); // a submitter waiting for room finds the service stopped
    if (!WaitFor(StopLimit))
        Abandon(1);
    return ReturnValue();
}

void TThreadService::Execute() {
    work(m_shared, control());
}

// Holds its own references to the shared state, and uses nothing else: after an abandonment the
// service may be gone when a job returns.
void TThreadService::work(std::shared_ptr<Shared> shared, std::shared_ptr<Control> control) {
    while (!control->Terminated()) {
        shared->jobs.wait();
        std::unique_ptr<ThreadRequest> job;
        {
            const Guard guard(shared->lock);
            if (shared->queue.empty())
                continue;
            if (control->Terminated()) // abandoned: the jobs behind are not run
                break;
            job = std::move(shared->queue.front());
            shared->queue.pop_front();
            shared->room.set();
        }
        try {
            job->Run(control->ThreadID());
        } catch (const SuicideException&) {
            break;
        } catch (...) {
            // a failing job does not stop the worker
        }
    }
}

TGlobalThreadService::~TGlobalThreadService() {
    m_service.reset();
}

TThreadService& TGlobalThreadService::Service() {
    const std::lock_guard lock(m_mutex);
    if (!m_service) {
        m_service =
            std::make_unique<TThreadService>(TThreadService::Capacity, TThreadPriority::tpNormal);
        m_service->Start();
    }
    return *m_service;
}

namespace {

struct HolderSlot {
    std::mutex mutex;
    std::unique_ptr<TGlobalThreadService> holder;
};

HolderSlot& holderSlot() {
    static HolderSlot slot;
    return slot;
}

} // namespace

TGlobalThreadService& TGlobalThreadService::Instance() {
    HolderSlot& slot = holderSlot();
    const std::lock_guard lock(slot.mutex);
    if (!slot.holder)
        slot.holder = std::make_unique<TGlobalThreadService>();
    return *slot.holder;
}

void TGlobalThreadService::Destroy() {
    std::unique_ptr<TGlobalThreadService> holder;
    {
        HolderSlot& slot = holderSlot();
        const std::lock_guard lock(slot.mutex);
        holder = std::move(slot.holder);
    }
}
