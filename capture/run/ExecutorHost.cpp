#include "capture/run/ExecutorHost.h"

#include "platform/com/OleDate.h"

#include <chrono>
#include <thread>

namespace capture::run {

DATE ExecutorHost::Now() {
    return com::now();
}

void ExecutorHost::WaitWithoutEvents(int32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {

ExecutorHost& idleHost() {
    static ExecutorHost host;
    return host;
}

ExecutorHost*& installedHost() {
    static ExecutorHost* host = nullptr;
    return host;
}

} // namespace

ExecutorHost& executorHost() {
    ExecutorHost* host = installedHost();
    return host ? *host : idleHost();
}

ExecutorHost* SetExecutorHost(ExecutorHost* host) {
    ExecutorHost* previous = installedHost();
    installedHost() = host;
    return previous;
}

} // namespace capture::run
