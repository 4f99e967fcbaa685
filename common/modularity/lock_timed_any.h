// A lock over the mutexes of one or more `threadSafe_ptr` objects that never blocks while it holds
// some of them: each mutex is tried a number of times at once and then for a short time budget,
// and a failed pass releases everything, pauses and starts over. Two threads taking the same
// mutexes in different orders therefore retry instead of deadlocking.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace common {

// `Tag` only tells instances apart; `Budget` is the timed phase of one try and the pause between
// passes, in `Duration` units; `Attempts` is the number of immediate tries.
template <std::size_t Tag, class Duration, std::size_t Budget, std::size_t Attempts>
class lock_timed_any {
public:
    template <class... Ptrs>
    requires(sizeof...(Ptrs) > 0) explicit lock_timed_any(Ptrs&... ptrs) {
        for (;;) {
            allLocked_ = true;
            (takeOne(ptrs.mutex()) && ...);
            if (allLocked_) {
                return;
            }
            locks_.clear();
            std::this_thread::sleep_for(budget());
        }
    }

    ~lock_timed_any() {
        for (auto& held : locks_) {
            held.reset();
        }
    }

    lock_timed_any(const lock_timed_any&) = delete;
    lock_timed_any& operator=(const lock_timed_any&) = delete;

    // A lock that owns `mutex` on success and does not own it when the budget ran out.
    template <class Mutex>
    std::unique_lock<Mutex> try_lock_one(Mutex& mutex) const {
        std::unique_lock<Mutex> lock(mutex, std::defer_lock);
        for (std::size_t attempt = 0; attempt < Attempts; ++attempt) {
            if (lock.try_lock()) {
                return lock;
            }
        }
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            if (lock.try_lock()) {
                return lock;
            }
            const auto left = start + budget() - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                return lock;
            }
            std::this_thread::sleep_for(left);
        }
    }

private:
    static constexpr Duration budget() { return Duration(static_cast<typename Duration::rep>(Budget)); }

    // Appends the lock of `mutex`; false (and the pass is failed) when it could not be taken.
    template <class Mutex>
    bool takeOne(Mutex& mutex) {
        auto lock = try_lock_one(mutex);
        const bool owned = lock.owns_lock();
        locks_.push_back(std::make_shared<std::unique_lock<Mutex>>(std::move(lock)));
        if (!owned) {
            allLocked_ = false;
        }
        return owned;
    }

    // Each element owns one lock; destroying it releases the mutex when the lock owns it.
    std::vector<std::shared_ptr<void>> locks_;
    bool allLocked_ = false;
};

// The timed lock the module bus uses: 100 immediate tries, then 100 µs.
using lock_timed = lock_timed_any<1ul, std::chrono::nanoseconds, 100000ul, 100ul>;

}  // namespace common
