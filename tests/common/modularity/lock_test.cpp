// Tests of the thread-safe pointer (shared object and mutex, the lock held per access), the timed
// multi-lock (immediate tries, the timed phase, retries while another thread holds a mutex,
// recursive re-entry, opposite lock orders) and the ordered set difference.
#include "common/modularity/lock_timed_any.h"

#include <atomic>
#include <chrono>
#include <map>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/modularity/set_difference.h"
#include "common/modularity/thread_safe_ptr.h"

namespace {

using namespace std::chrono_literals;

// True when another thread cannot take `mutex` now.
template <class Mutex>
bool heldElsewhere(Mutex& mutex) {
    // The try has to come from a second thread: the owner of a recursive mutex would succeed, and
    // for a std::mutex trying again on the owning thread is undefined. Joining before the return
    // makes the read of this flag free of a race.
    bool taken = false;
    std::thread([&] {
        if (mutex.try_lock()) {
            taken = true;
            mutex.unlock();
        }
    }).join();
    return !taken;
}

TEST(ThreadSafePtr, CopiesShareObjectAndMutex) {
    common::threadSafe_ptr<std::map<int, std::string>> first;
    auto second = first;
    second->emplace(1, "one");
    EXPECT_EQ(first->size(), 1u);
    EXPECT_EQ(&first.mutex(), &second.mutex());

    // Constructor arguments are passed on to the held object, here the vector constructor taking a
    // count and a value, which gives three sevens.
    common::threadSafe_ptr<std::vector<int>> built(3u, 7);
    EXPECT_EQ(*built.lock(), (std::vector<int>{7, 7, 7}));
}

// The arrow operator yields a temporary that keeps the lock until the full expression ends.
// Probe::check runs inside that expression and so sees the mutex held, while the next statement
// finds it free. Calling mutex() by itself takes no lock.
TEST(ThreadSafePtr, EveryAccessHoldsTheMutexUntilTheExpressionEnds) {
    struct Probe {
        bool check(std::recursive_mutex& m) const { return heldElsewhere(m); }
    };
    common::threadSafe_ptr<Probe> ptr;
    EXPECT_TRUE(ptr->check(ptr.mutex()));
    EXPECT_FALSE(heldElsewhere(ptr.mutex()));
    {
        auto held = ptr.lock();
        EXPECT_TRUE(heldElsewhere(ptr.mutex()));
        // Recursive: the same thread may go on using the ordinary access.
        EXPECT_TRUE(ptr->check(ptr.mutex()));
    }
    EXPECT_FALSE(heldElsewhere(ptr.mutex()));
}

TEST(ThreadSafePtr, ConstAccessTakesTheConstLockType) {
    using Shared = common::threadSafe_ptr<int, std::shared_mutex, std::unique_lock<std::shared_mutex>,
                                          std::shared_lock<std::shared_mutex>>;
    Shared ptr(5);
    // Going through a const reference selects the const lock(), which takes the shared lock type
    // instead of the exclusive one.
    const Shared& reader = ptr;
    auto readHold = reader.lock();
    EXPECT_EQ(*readHold, 5);
    bool sharedTaken = false;
    bool exclusiveTaken = false;
    // With a shared hold in place, another thread may still share the mutex but not take it
    // exclusively. The tries run on a second thread because trying a std::shared_mutex already
    // held by the same thread is undefined.
    std::thread([&] {
        if (ptr.mutex().try_lock_shared()) {
            sharedTaken = true;
            ptr.mutex().unlock_shared();
        }
        exclusiveTaken = ptr.mutex().try_lock();
        if (exclusiveTaken) {
            ptr.mutex().unlock();
        }
    }).join();
    EXPECT_TRUE(sharedTaken);
    EXPECT_FALSE(exclusiveTaken);
}

TEST(ThreadSafePtr, ConcurrentUpdatesAreSerialised) {
    common::threadSafe_ptr<std::map<int, int>> counts;
    {
        // The inner scope joins the threads before the totals are read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&counts, t] {
                for (int i = 0; i < 1000; ++i) {
                    // Lookup, insertion of a missing key and increment happen in one expression,
                    // so one lock covers them all. Each thread hits each of the ten keys 100
                    // times, which gives 4 * 1000 = 4000 in total.
                    ++(*counts.lock())[i % 10];
                    // emplace leaves an existing key alone, so each thread adds a single entry
                    // however often it calls. That makes 10 counters plus 4 thread keys, 14
                    // entries.
                    counts->emplace(100 + t, i);
                }
            });
        }
    }
    int total = 0;
    for (int key = 0; key < 10; ++key) {
        total += counts->at(key);
    }
    EXPECT_EQ(total, 4000);
    EXPECT_EQ(counts->size(), 14u);
}

// Fails its first `failures` tries, then succeeds; counts the tries.
struct ScriptedMutex {
    int failures = 0;
    int tries = 0;
    // With 60 failures scripted, tries 1 to 60 fail and try 61 succeeds.
    bool try_lock() { return ++tries > failures; }
    void lock() { ++tries; }
    void unlock() {}
};

// Far more failures than a test can use up, yet small enough for the counter to stay within int.
constexpr int kNever = 1 << 30;

TEST(LockTimedAny, TryLockOne) {
    struct Case {
        const char* name;
        int failures;
        // A range rather than one number, because the timed phase makes one or two tries depending
        // on how late the thread is scheduled.
        int minTries;
        int maxTries;
        bool owns;
        bool sleeps;
    };
    // 100 immediate tries, then a timed phase of 100 µs: one try, a sleep for the rest of the
    // budget, one last try. A try that is late by the whole budget makes the second one unneeded.
    const Case cases[] = {
        {"free mutex: first try", 0, 1, 1, true, false},
        {"taken during the immediate tries", 60, 61, 61, true, false},
        {"taken on the last immediate try", 99, 100, 100, true, false},
        {"taken on the first timed try", 100, 101, 101, true, false},
        {"never free: gives up after the budget", kNever, 101, 102, false, true},
    };
    // Needed just to construct the locker. The tries counted below go to the scripted mutex passed
    // to try_lock_one.
    common::threadSafe_ptr<int> unused;
    const common::lock_timed locker(unused);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMutex mutex{c.failures, 0};
        const auto start = std::chrono::steady_clock::now();
        auto lock = locker.try_lock_one(mutex);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(lock.owns_lock(), c.owns);
        EXPECT_GE(mutex.tries, c.minTries);
        EXPECT_LE(mutex.tries, c.maxTries);
        if (c.sleeps) {
            // The upper end is left open, since a sleep may last longer than asked.
            EXPECT_GE(elapsed, 100us);
        }
    }
}

// The mutex stays held for about 1 ms, longer than the 100 µs timed phase, so the constructor has
// to keep retrying until it gets the lock.
TEST(LockTimedAny, WaitsForAMutexHeldByAnotherThread) {
    common::threadSafe_ptr<std::vector<int>> ptr;
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    std::jthread holder([&] {
        auto hold = ptr.lock();
        hold->push_back(1);
        holding = true;
        std::this_thread::sleep_for(1ms);
        // Set while the lock is still held, because hold is destroyed after this statement.
        // Whoever gets the mutex next must therefore see true.
        released = true;
    });
    // Without this wait the main thread could take the mutex first and find released still false.
    while (!holding) {
        std::this_thread::yield();
    }
    common::lock_timed lock(ptr);
    EXPECT_TRUE(released.load());
    EXPECT_EQ(ptr->size(), 1u);
}

// The pointer's default mutex is recursive, so locking again on the owning thread succeeds at
// once. The time bound would expose an attempt to wait for itself.
TEST(LockTimedAny, ReentersAMutexThisThreadHolds) {
    common::threadSafe_ptr<std::vector<int>> ptr;
    auto hold = ptr.lock();
    const auto start = std::chrono::steady_clock::now();
    {
        common::lock_timed lock(ptr);
        ptr->push_back(2);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    EXPECT_EQ(hold->size(), 1u);
}

// Two threads lock the same pair in opposite orders, where plain blocking locks could each hold
// one mutex and wait for the other. Inside the multi-lock, the ordinary accesses lock the same
// mutexes again recursively.
TEST(LockTimedAny, OppositeOrdersDoNotDeadlock) {
    common::threadSafe_ptr<int> first(0);
    common::threadSafe_ptr<int> second(0);
    {
        std::jthread forward([&] {
            for (int i = 0; i < 300; ++i) {
                common::lock_timed lock(first, second);
                ++*first.lock();
                ++*second.lock();
            }
        });
        std::jthread backward([&] {
            for (int i = 0; i < 300; ++i) {
                common::lock_timed lock(second, first);
                --*second.lock();
                ++*first.lock();
            }
        });
    }
    // Both threads add 1 to the first value, 2 * 300 = 600, while their changes to the second
    // cancel out.
    EXPECT_EQ(*first.lock(), 600);
    EXPECT_EQ(*second.lock(), 0);
    // A recursive mutex is free after as many unlocks as locks, so this shows that no retry left a
    // hold behind.
    EXPECT_FALSE(heldElsewhere(first.mutex()));
    EXPECT_FALSE(heldElsewhere(second.mutex()));
}

// The result is sorted and free of repeats although neither input need be sorted. One occurrence
// in the second list removes all equal values from the first: {2, 2, 9} without {9, 2, 7} is
// empty.
TEST(Substract, OrderedDifference) {
    struct Case {
        const char* name;
        std::vector<unsigned int> a;
        std::vector<unsigned int> b;
        std::vector<unsigned int> expected;
    };
    const Case cases[] = {
        {"repeats and order", {3, 1, 3, 2}, {2}, {1, 3}},
        {"empty second: sorted, no repeats", {5, 4, 5, 1}, {}, {1, 4, 5}},
        {"empty first", {}, {1, 2}, {}},
        {"all removed", {2, 2, 9}, {9, 2, 7}, {}},
        {"values absent from the first", {10, 20}, {15, 25}, {10, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(common::substract(c.a, c.b), c.expected);
    }
}

}  // namespace
