// A list of handlers of one chart event; firing runs them in the order they were added.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace chart {

// A handler added to an event list for as long as the subscription lives; the list outlives it.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> end) : end_(std::move(end)) {}
    Subscription(Subscription&& other) noexcept : end_(std::exchange(other.end_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            end_ = std::exchange(other.end_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() {
        if (const auto end = std::exchange(end_, {}))
            end();
    }

private:
    std::function<void()> end_;
};

template <typename... Args> class EventList {
public:
    using Handler = std::function<void(Args...)>;

    // Adds a handler and returns the cookie that removes it.
    std::size_t add(Handler handler) {
        handlers_.emplace_back(++lastCookie_, std::move(handler));
        return lastCookie_;
    }
    bool remove(std::size_t cookie) {
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
            if (it->first == cookie) {
                handlers_.erase(it);
                return true;
            }
        }
        return false;
    }
    [[nodiscard]] Subscription subscribe(Handler handler) {
        const std::size_t cookie = add(std::move(handler));
        return Subscription([this, cookie] { remove(cookie); });
    }
    std::size_t size() const { return handlers_.size(); }

    // Arguments passed by reference (a label text, say) reach every handler in turn, so a later
    // handler sees what an earlier one wrote.
    void fire(Args... args) const {
        const auto snapshot = handlers_; // a handler may add or remove handlers
        for (const auto& [cookie, handler] : snapshot)
            handler(args...);
    }

private:
    std::vector<std::pair<std::size_t, Handler>> handlers_;
    std::size_t lastCookie_ = 0;
};

} // namespace chart
