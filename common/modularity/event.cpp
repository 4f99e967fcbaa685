// The waits on events: each listed event gets a wait callback that reports its firings to the
// waiting call, which blocks until one (waitAny) or all (waitAll) have fired or the time-out has
// passed. Deadlines run on the steady clock, so setting the wall clock neither shortens nor
// stretches a wait.
#include "common/modularity/event.h"

#include <condition_variable>

#include "common/type/final_action.h"

namespace common::event {

bool async_event::setWait(std::function<void()> wait) {
    if (!wait) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    wait_ = std::move(wait);
    return true;
}

void async_event::clearWait() {
    std::lock_guard<std::mutex> lock(mutex_);
    wait_ = nullptr;
}

namespace details {

struct wait_hooks {
    static void clear(async_event& e) { e.clearWait(); }
};

}  // namespace details

namespace {

using clock = std::chrono::steady_clock;

// now + timeout, held at the clock's end for time-outs that would run past it.
clock::time_point deadlineAfter(const std::chrono::milliseconds& timeout) {
    const auto now = clock::now();
    const auto left = clock::time_point::max() - now;
    if (std::chrono::duration_cast<std::chrono::milliseconds>(left) <= timeout) {
        return clock::time_point::max();
    }
    return now + timeout;
}

// Installs on every event a wait callback that counts its firings, runs `action`, and waits until
// `needed` firings have been counted or the deadline has passed. The callbacks count under the
// waiter's mutex before they wake it, so a firing between the waiter's check and its sleep is not
// lost. They are removed on every exit, after the waiter's lock is released (a firing thread holds
// an event's mutex while it takes the waiter's).
int waitForFirings(const std::chrono::milliseconds& timeout,
                   const std::vector<std::reference_wrapper<async_event>>& events,
                   const std::function<void()>& action, std::size_t needed) {
    if (events.empty() || timeout < std::chrono::milliseconds(1)) {
        return 1;
    }
    std::mutex mutex;
    std::condition_variable wake;
    std::size_t fired = 0;
    const std::function<void()> callback = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++fired;
        }
        wake.notify_one();
    };

    common::type::final_action clearCallbacks([&events] {
        for (auto& e : events) {
            details::wait_hooks::clear(e.get());
        }
    });
    for (auto& e : events) {
        e.get().setWait(callback);
    }
    if (action) {
        action();
    }
    std::unique_lock<std::mutex> lock(mutex);
    const bool satisfied = wake.wait_until(lock, deadlineAfter(timeout), [&] { return fired >= needed; });
    return satisfied ? 0 : 2;
}

}  // namespace

int waitAny(const std::chrono::milliseconds& timeout,
            const std::vector<std::reference_wrapper<async_event>>& events,
            const std::function<void()>& action) {
    return waitForFirings(timeout, events, action, 1);
}

// Each firing of any listed event counts one, so an event listed twice must fire twice, and any
// firings beyond the number of entries still satisfy the wait.
int waitAll(const std::chrono::milliseconds& timeout,
            const std::vector<std::reference_wrapper<async_event>>& events,
            const std::function<void()>& action) {
    return waitForFirings(timeout, events, action, events.size());
}

}  // namespace common::event
