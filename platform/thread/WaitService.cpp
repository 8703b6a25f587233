#include "platform/thread/WaitService.h"

#include <utility>

namespace thread {

namespace {

struct Service {
    std::function<void()> run;
    std::chrono::milliseconds interval{0};
    bool running = false;
};

Service& threadService() {
    thread_local Service service;
    return service;
}

} // namespace

ScopedWaitService::ScopedWaitService(std::function<void()> service,
                                     std::chrono::milliseconds interval)
    : m_previous(std::exchange(threadService().run, std::move(service))),
      m_previousInterval(std::exchange(threadService().interval, interval)) {}

ScopedWaitService::~ScopedWaitService() {
    threadService().run = std::move(m_previous);
    threadService().interval = m_previousInterval;
}

namespace detail {

std::optional<SystemTime> waitServiceDue() {
    const Service& service = threadService();
    if (!service.run || service.running)
        return std::nullopt;
    return std::chrono::steady_clock::now() + service.interval;
}

void runWaitService() {
    Service& service = threadService();
    const std::function<void()> run = service.run; // it may put another in its place
    service.running = true;
    try {
        run();
    } catch (...) {
        service.running = false;
        throw;
    }
    service.running = false;
}

} // namespace detail

} // namespace thread
