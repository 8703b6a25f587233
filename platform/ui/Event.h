// An event of a window's control as a list of subscriptions: a handler added with subscribe runs
// at every fire until its Subscription ends. The handlers are kept by chart::EventList (firing
// runs them in the order they were added, from a snapshot, so a handler may subscribe or end
// subscriptions); a Subscription that outlives its event ends without effect.
//
//   const ui::Subscription clicks = bar.OnClick.subscribe([&](ui::Tool& tool) { ... });
#pragma once

#include "platform/chart/EventList.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace ui {

// One handler's subscription to an event; ends (the handler is removed) when destroyed or reset.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> end) : end_(std::move(end)) {}
    Subscription(Subscription&& other) noexcept : end_(std::exchange(other.end_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            end_ = std::exchange(other.end_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    bool active() const { return end_ != nullptr; }
    void reset() {
        if (auto end = std::exchange(end_, nullptr))
            end();
    }

private:
    std::function<void()> end_;
};

template <typename... Args> class Event {
public:
    using Handler = typename chart::EventList<Args...>::Handler;

    Subscription subscribe(Handler handler) {
        const std::size_t cookie = handlers_->add(std::move(handler));
        return Subscription([weak = std::weak_ptr(handlers_), cookie] {
            if (const auto handlers = weak.lock())
                handlers->remove(cookie);
        });
    }
    std::size_t size() const { return handlers_->size(); }
    void fire(Args... args) const { handlers_->fire(args...); }

private:
    std::shared_ptr<chart::EventList<Args...>> handlers_ =
        std::make_shared<chart::EventList<Args...>>();
};

} // namespace ui
