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

bool nothingToWaitFor(const std::chrono::milliseconds& timeout,
                      const std::vector<std::reference_wrapper<async_event>>& events) {
    return events.empty() || timeout < std::chrono::milliseconds(1);
}

// now + timeout, held at the clock's end for time-outs that would run past it.
clock::time_point deadlineAfter(const std::chrono::milliseconds& timeout) {
    const auto now = clock::now();
    const auto left = clock::time_point::max() - now;
    if (std::chrono::duration_cast<std::chrono::milliseconds>(left) <= timeout) {
        return clock::time_point::max();
    }
    return now + timeout;
}

// What the wait callbacks of one waiting call share with it. The callbacks change it under
// `mutex` before they wake the waiter, so a firing between the waiter's check and its sleep is
// not lost.
struct wait_state {
    std::mutex mutex;
    std::condition_variable wake;
    // waitAny: firings seen; waitAll: entries still to fire.
    std::size_t count = 0;
};

// Installs `callback` on every event, runs `action`, and waits until `done` holds or the deadline
// has passed. The callbacks are removed on every exit, after the waiter's lock is released (a
// firing thread holds an event's mutex while it takes the waiter's).
template <class Done>
int waitFor(const std::chrono::milliseconds& timeout,
            const std::vector<std::reference_wrapper<async_event>>& events,
            const std::function<void()>& action, wait_state& state, const std::function<void()>& callback,
            Done done) {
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
    std::unique_lock<std::mutex> lock(state.mutex);
    const bool satisfied = state.wake.wait_until(lock, deadlineAfter(timeout), done);
    return satisfied ? 0 : 2;
}

}  // namespace

int waitAny(const std::chrono::milliseconds& timeout,
            const std::vector<std::reference_wrapper<async_event>>& events,
            const std::function<void()>& action) {
    if (nothingToWaitFor(timeout, events)) {
        return 1;
    }
    wait_state state;
    const std::function<void()> fired = [&state] {
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            ++state.count;
        }
        state.wake.notify_one();
    };
    return waitFor(timeout, events, action, state, fired, [&state] { return state.count > 0; });
}

int waitAll(const std::chrono::milliseconds& timeout,
            const std::vector<std::reference_wrapper<async_event>>& events,
            const std::function<void()>& action) {
    if (nothingToWaitFor(timeout, events)) {
        return 1;
    }
    wait_state state;
    // Each firing of any listed event counts one; an event listed twice must fire twice. Firings
    // beyond the number of entries change nothing.
    state.count = events.size();
    const std::function<void()> fired = [&state] {
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            if (state.count > 0) {
                --state.count;
            }
        }
        state.wake.notify_one();
    };
    return waitFor(timeout, events, action, state, fired, [&state] { return state.count == 0; });
}

}  // namespace common::event
