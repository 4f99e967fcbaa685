// Multicast events with persistent and one-shot listeners, and the waits on one or all of a set of
// events. The module bus fires its registry and call events through them; the wait callback of
// `async_event` is the hook through which `waitAny` and `waitAll` learn that an event fired.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace common::event {

// One listener: the callable takes the event's arguments with their top-level const removed.
template <class... Args>
struct handler {
    using callable = std::function<void(std::remove_const_t<Args>...)>;

    callable function;
    std::int64_t id = 0;
    bool once = false;
};

class async_event;

namespace details {
// The waits' access to the wait callback of an event (event.cpp).
struct wait_hooks;
}  // namespace details

// Results of both waits: 0 satisfied, 1 nothing to wait for, 2 timed out.
int waitAny(const std::chrono::milliseconds& timeout,
            const std::vector<std::reference_wrapper<async_event>>& events,
            const std::function<void()>& action);
int waitAll(const std::chrono::milliseconds& timeout,
            const std::vector<std::reference_wrapper<async_event>>& events,
            const std::function<void()>& action);

// The part of every event that the waits use: its mutex and the wait callback, which a firing
// calls after its listeners.
class async_event {
public:
    async_event() = default;
    async_event(const async_event&) = delete;
    async_event& operator=(const async_event&) = delete;

    // Replaces the wait callback; an empty function is refused (false) and changes nothing.
    bool setWait(std::function<void()> wait);

protected:
    ~async_event() = default;

    // Serialises the listener list and the wait callback; held while listeners run.
    std::mutex mutex_;
    std::function<void()> wait_;

private:
    friend struct details::wait_hooks;

    // Drops the wait callback under the mutex; only the waits that installed it do this.
    void clearWait();
};

template <class... Args>
class event : public async_event {
public:
    using handler_type = handler<Args...>;
    using listener = typename handler_type::callable;

    event() = default;

    // Appends a listener under the mutex. Ids are not keys: duplicates and empty callables are
    // accepted, and an empty callable is dropped at the next firing.
    std::pair<event&, long> addListener(listener&& function, long id, bool once) {
        std::lock_guard<std::mutex> lock(mutex_);
        handlers_.push_back(handler_type{std::move(function), id, once});
        return {*this, id};
    }

    // Adds a persistent listener whose id is the address of the callable passed in.
    template <class F>
    event& operator+=(F&& function) {
        const auto id = static_cast<long>(reinterpret_cast<std::intptr_t>(std::addressof(function)));
        addListener(listener(std::forward<F>(function)), id, false);
        return *this;
    }

    // Calls every listener in the order of addition, then drops the one-shot and empty ones,
    // then calls the wait callback. A listener that throws ends the firing: nothing is dropped
    // and the wait callback is not called. Listeners must not fire or change this same event.
    void operator()(Args... args) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (auto& h : handlers_) {
            if (h.function) {
                h.function(args...);
            }
        }
        erase([](const handler_type& h) { return !h.function || h.once; });
        lock.unlock();
        lock.lock();
        if (wait_) {
            wait_();
        }
    }

    // Removes the handlers for which `predicate` is true, keeping the order of the others. Takes no
    // lock: the firing calls it with the mutex held.
    template <class Predicate>
    void erase(Predicate predicate) {
        std::erase_if(handlers_, predicate);
    }

private:
    std::vector<handler_type> handlers_;
};

}  // namespace common::event
