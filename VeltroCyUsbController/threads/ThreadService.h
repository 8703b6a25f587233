// The thread service: jobs run on one worker thread, one at a time in the order they were
// submitted, with room for two waiting jobs; a submitter waits while both places are taken. The
// detector read hands its sample and response reads to it, so that the caller can wait for them
// with a time-out. The process-wide service lives in TGlobalThreadService.
#pragma once

#include "VeltroCyUsbController/threads/ThreadRequest.h"
#include "common/Exception.h"
#include "platform/thread/TThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace PrivateThreadPool {

// Raised by Submit when the service does not accept jobs.
class ThreadPoolShutdownException : public Exception {
public:
    ThreadPoolShutdownException() : Exception("Thowing ThreadPoolShutdownException") {}
};

// Declared for ending the worker from a job; a job that raises it ends the worker.
class SuicideException : public Exception {
public:
    SuicideException() : Exception("") {}
};

// The job that Stop queues behind the others: it calls its method (the end of the worker).
class SuicidePill : public ThreadRequest {
public:
    explicit SuicidePill(std::function<void()> method) : m_method(std::move(method)) {}
    void Run(std::uint32_t) override {
        if (m_method)
            m_method();
    }

private:
    std::function<void()> m_method;
};

} // namespace PrivateThreadPool

// The run-time library's thread priorities. Threads on Linux run at the process's priority; the
// service is made with tpNormal.
enum class TThreadPriority {
    tpIdle,
    tpLowest,
    tpLower,
    tpNormal,
    tpHigher,
    tpHighest,
    tpTimeCritical
};

class TThreadService final : public TThread {
public:
    // Starts the worker, which waits for jobs; jobs are accepted after Start.
    TThreadService(std::int32_t semaphoreMaximum, TThreadPriority priority);
    // Stops the service; jobs still queued are destroyed without running.
    ~TThreadService() override;

    // Begins accepting jobs; false when the service accepts already or has been stopped.
    bool Start();
    // Queues a job, waiting while two jobs wait. Raises ThreadPoolShutdownException when the
    // service does not accept jobs, or stops while the submitter waits; the job then stays the
    // caller's.
    void Submit(std::unique_ptr<ThreadRequest>&& job);
    // Stops accepting and ends the worker after the jobs queued so far, waiting at most 5000 ms
    // (letting sent calls through) without waiting for room in the queue; a worker that has not
    // ended by then is abandoned with exit code 1 and the jobs behind it are not run. Returns the
    // worker's return value; a service that does not accept jobs returns at once.
    std::int32_t Stop();

    static constexpr std::int32_t Capacity = 2;
    static constexpr thread::Duration StopLimit{5000};

protected:
    void Execute() override;

private:
    // What the worker uses: shared, since an abandoned worker outlives the service.
    struct Shared;
    static void work(std::shared_ptr<Shared> shared, std::shared_ptr<Control> control);
    void enqueue(std::unique_ptr<ThreadRequest> job);

    std::atomic<bool> m_accepting{false};
    std::shared_ptr<Shared> m_shared;
};

// The process-wide holder of the one thread service: made on first use, destroyed (the service
// stopped) when the server unloads.
class TGlobalThreadService {
public:
    TGlobalThreadService() = default;
    TGlobalThreadService(const TGlobalThreadService&) = delete;
    TGlobalThreadService& operator=(const TGlobalThreadService&) = delete;
    ~TGlobalThreadService();

    // The service; the first call makes one (semaphore maximum 2, normal priority) and starts it.
    TThreadService& Service();

    // The process's holder, made on first use.
    static TGlobalThreadService& Instance();
    // Destroys the process's holder, and with it the service (the server's unload).
    static void Destroy();

private:
    std::mutex m_mutex;
    std::unique_ptr<TThreadService> m_service;
};
