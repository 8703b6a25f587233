// Helpers of the thread layer's tests.
#pragma once

#include <atomic>
#include <thread>
#include <utility>

namespace threadtest {

// Runs a body on a thread of its own, joined by join() or at the end of the scope.
class Worker {
public:
    template <class F> explicit Worker(F body) : m_thread(std::move(body)) {}
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() { join(); }
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

// Counts its own destruction: tells whether the state of a discarded call was freed.
struct Token {
    explicit Token(std::atomic<int>& counter) : destroyed(counter) {}
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token() { ++destroyed; }
    std::atomic<int>& destroyed;
};

} // namespace threadtest
