// Tests of the multicast events (listener order, one-shot and empty listeners, ids, failures of a
// listener) and of the waits on one or all of a set of events, from one thread and from several.
#include "common/modularity/event.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "common/modularity/process_function.h"

namespace {

using common::event::async_event;
using common::event::event;
using common::event::waitAll;
using common::event::waitAny;
using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

// An event that tells whether a wait callback is installed.
template <class... Args>
struct probe_event : event<Args...> {
    // Reading the callback takes the event's own mutex, so this must not be called by code that
    // already holds it: std::mutex cannot be locked twice by one thread.
    bool hasWait() {
        std::lock_guard<std::mutex> lock(this->mutex_);
        return static_cast<bool>(this->wait_);
    }
};

// Lists the ids of the current handlers in the order erase visits them. The predicate answers
// false for each handler, so erase serves as a plain traversal and removes nothing.
template <class... Args>
std::vector<std::int64_t> handlerIds(event<Args...>& e) {
    std::vector<std::int64_t> ids;
    e.erase([&ids](const auto& h) {
        ids.push_back(h.id);
        return false;
    });
    return ids;
}

// Listener signatures drop a top-level const from arguments passed by value, so unsigned long
// const becomes unsigned long. A const behind a reference is part of the type and stays, as the
// second assertion shows.
static_assert(std::is_same_v<event<eProcessGlCommands const, unsigned long const>::listener,
                             std::function<void(eProcessGlCommands, unsigned long)>>);
static_assert(std::is_same_v<event<unsigned long const, std::string const&>::listener,
                             std::function<void(unsigned long, std::string const&)>>);

// Each row fires a fresh event with 1 and then with 2, and a recorder appends its tag and the
// value, so listener A yields A1 and A2. The ids are compared after both firings: handlers that
// have to go must be gone after the first, and the second must change nothing.
TEST(Event, ListenersAcrossTwoFirings) {
    struct Case {
        const char* name;
        std::function<void(event<int>&, Calls&)> setup;
        Calls first;
        Calls second;
        std::vector<std::int64_t> idsAfter;
    };
    // The returned listener refers to the call list but owns its copy of the tag, because the tag
    // parameter is gone once recorder returns.
    auto recorder = [](Calls& calls, std::string tag) {
        return [&calls, tag](int value) { calls.push_back(tag + std::to_string(value)); };
    };
    const Case cases[] = {
        {"order of addition",
         [&](event<int>& e, Calls& c) {
             e.addListener(recorder(c, "A"), 1, false);
             e.addListener(recorder(c, "B"), 2, false);
             e.addListener(recorder(c, "C"), 3, false);
         },
         {"A1", "B1", "C1"},
         {"A2", "B2", "C2"},
         {1, 2, 3}},
        {"one-shot runs once; survivors keep their order",
         [&](event<int>& e, Calls& c) {
             e.addListener(recorder(c, "A"), 1, false);
             e.addListener(recorder(c, "B"), 2, true);
             e.addListener(recorder(c, "C"), 3, false);
         },
         {"A1", "B1", "C1"},
         {"A2", "C2"},
         {1, 3}},
        {"empty callable is never called and disappears",
         [&](event<int>& e, Calls& c) {
             e.addListener(recorder(c, "A"), 1, false);
             // Calling an empty std::function would throw std::bad_function_call, so the firing
             // has to skip this entry. It is dropped in the first firing although it was not added
             // as one-shot.
             e.addListener(nullptr, 2, false);
             e.addListener(recorder(c, "B"), 3, false);
         },
         {"A1", "B1"},
         {"A2", "B2"},
         {1, 3}},
        {"duplicate ids are both kept and called",
         [&](event<int>& e, Calls& c) {
             // Ids are labels chosen by the caller, not unique keys: the second listener with id 7
             // does not replace the first.
             e.addListener(recorder(c, "A"), 7, false);
             e.addListener(recorder(c, "B"), 7, false);
         },
         {"A1", "B1"},
         {"A2", "B2"},
         {7, 7}},
        {"no listeners", [](event<int>&, Calls&) {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        event<int> e;
        Calls calls;
        c.setup(e, calls);
        e(1);
        EXPECT_EQ(calls, c.first);
        EXPECT_EQ(handlerIds(e), c.idsAfter);
        calls.clear();
        e(2);
        EXPECT_EQ(calls, c.second);
        EXPECT_EQ(handlerIds(e), c.idsAfter);
    }
}

// The id comes from the address of the object handed to +=, so adding the same named lambda twice
// gives two handlers with one id. Both run, and firing with 5 yields 10.
TEST(Event, PlusEqualsUsesTheCallableAddressAsId) {
    event<int> e;
    int total = 0;
    auto add = [&total](int value) { total += value; };
    e += add;
    e += add;
    const auto id = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&add));
    EXPECT_EQ(handlerIds(e), (std::vector<std::int64_t>{id, id}));
    e(5);
    EXPECT_EQ(total, 10);
}

// Ids may be negative. The returned pair refers to the event itself and not to a copy, which the
// address comparison proves.
TEST(Event, AddListenerReturnsTheEventAndId) {
    event<> e;
    auto added = e.addListener([] {}, -4, true);
    EXPECT_EQ(&added.first, &e);
    EXPECT_EQ(added.second, -4);
}

// Comparing addresses rather than text shows that no copy of the string is made on the way to
// either listener.
TEST(Event, ReferenceArgumentsReachListenersAsTheSameObject) {
    event<unsigned long const, std::string const&> e;
    const std::string name = "Alpha";
    std::vector<const std::string*> seen;
    e += [&seen](unsigned long, const std::string& text) { seen.push_back(&text); };
    e += [&seen](unsigned long, const std::string& text) { seen.push_back(&text); };
    e(42, name);
    EXPECT_EQ(seen, (std::vector<const std::string*>{&name, &name}));
}

TEST(Event, WaitCallbackRunsAfterTheListeners) {
    probe_event<int> e;
    Calls calls;
    // An empty callback is refused with false and leaves nothing installed.
    EXPECT_FALSE(e.setWait(nullptr));
    EXPECT_FALSE(e.hasWait());
    e += [&calls](int) { calls.push_back("listener"); };
    EXPECT_TRUE(e.setWait([&calls] { calls.push_back("wait"); }));
    // An event holds one wait callback: the second call also returns true but replaces the first,
    // so "wait" never appears in the record.
    EXPECT_TRUE(e.setWait([&calls] { calls.push_back("second wait"); }));
    e(1);
    EXPECT_EQ(calls, (Calls{"listener", "second wait"}));
}

// One-shot handlers are removed after the listeners have run, so an exception from the second
// listener skips the removal along with the third listener and the wait callback. All three ids
// are still there afterwards, including that of the one-shot listener that did run.
TEST(Event, ThrowingListenerEndsTheFiringWithoutRemovals) {
    event<int> e;
    Calls calls;
    // The second listener captures this flag by reference, so clearing it later repairs the
    // listener in place without adding it again.
    bool fail = true;
    e.addListener([&calls](int) { calls.push_back("once"); }, 1, true);
    e.addListener(
        [&](int) {
            if (fail) {
                throw std::runtime_error("listener failed");
            }
        },
        2, false);
    e.addListener([&calls](int) { calls.push_back("later"); }, 3, false);
    e.setWait([&calls] { calls.push_back("wait"); });

    EXPECT_THROW(e(1), std::runtime_error);
    EXPECT_EQ(calls, (Calls{"once"}));
    EXPECT_EQ(handlerIds(e), (std::vector<std::int64_t>{1, 2, 3}));

    // The mutex was released: the event can be fired again, and the one-shot listener that ran
    // before the failure runs once more.
    fail = false;
    calls.clear();
    e(2);
    EXPECT_EQ(calls, (Calls{"once", "later", "wait"}));
    EXPECT_EQ(handlerIds(e), (std::vector<std::int64_t>{2, 3}));
}

enum class Wait { any, all };

// The waits answer 0 when satisfied, 1 when refused before the action runs (a time-out of zero or
// less, or an empty list), and 2 when the time-out passes first.
TEST(EventWait, Results) {
    struct Case {
        const char* name;
        Wait kind;
        std::chrono::milliseconds timeout;
        std::vector<int> listed;  // indices into three events; repeats allowed
        std::vector<int> fired;   // what the action fires, in order
        int expected;
        bool actionRuns;
    };
    // waitAll counts firings against the number of list entries and does not check which event
    // fired. With {0, 1} listed, two firings of event 1 satisfy it; with {0, 0} listed, one firing
    // makes one of two and times out. Extra firings do no harm. The row with milliseconds::max()
    // covers a time-out that would overflow if simply added to the current time.
    const Case cases[] = {
        {"any, 0 ms", Wait::any, 0ms, {0}, {0}, 1, false},
        {"any, negative time-out", Wait::any, -5ms, {0}, {0}, 1, false},
        {"any, empty list", Wait::any, 10s, {}, {0}, 1, false},
        {"all, 0 ms", Wait::all, 0ms, {0, 1}, {0, 1}, 1, false},
        {"all, empty list", Wait::all, 10s, {}, {}, 1, false},
        {"any, the action fires one", Wait::any, 60s, {0, 1, 2}, {1}, 0, true},
        {"any, the longest time-out", Wait::any, std::chrono::milliseconds::max(), {0}, {0}, 0, true},
        {"any, nothing fires", Wait::any, 20ms, {0, 1}, {}, 2, true},
        {"any, an unlisted event fires", Wait::any, 20ms, {0}, {2}, 2, true},
        {"all, two of three fire", Wait::all, 20ms, {0, 1, 2}, {0, 2}, 2, true},
        {"all, every event fires", Wait::all, 60s, {0, 1, 2}, {2, 0, 1}, 0, true},
        {"all, one of two fires twice", Wait::all, 60s, {0, 1}, {1, 1}, 0, true},
        {"all, an event listed twice fires twice", Wait::all, 60s, {0, 0}, {0, 0}, 0, true},
        {"all, an event listed twice fires once", Wait::all, 20ms, {0, 0}, {0}, 2, true},
        {"all, more firings than entries", Wait::all, 60s, {0, 1}, {0, 0, 0, 1}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New events for each row keep a callback or firing of one row from reaching the next.
        // Three exist even when fewer are listed, so that a row can fire an unlisted one.
        probe_event<> events[3];
        std::vector<std::reference_wrapper<async_event>> listed;
        for (int index : c.listed) {
            listed.emplace_back(events[index]);
        }
        bool ran = false;
        // The action fires on the waiting thread, before the wait can block, so firings made that
        // early must be remembered and counted.
        auto action = [&] {
            ran = true;
            for (int index : c.fired) {
                events[index]();
            }
        };
        const auto start = std::chrono::steady_clock::now();
        const int result =
            c.kind == Wait::any ? waitAny(c.timeout, listed, action) : waitAll(c.timeout, listed, action);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(ran, c.actionRuns);
        if (c.expected == 2) {
            // A time-out may be reported late but not early.
            EXPECT_GE(elapsed, c.timeout);
        } else {
            // The satisfied rows allow 60 s or more, so the 30 s bound tells a prompt return from
            // one that waited to the end and still answered 0.
            EXPECT_LT(elapsed, 30s) << "a satisfied wait must not sit out its time-out";
        }
        for (auto& e : events) {
            EXPECT_FALSE(e.hasWait());
            e();  // with a callback left behind this would call into the finished wait
        }
    }
}

// An exception from the action leaves through the wait, which must take its callbacks back first.
// Otherwise a later firing would call into a wait that no longer exists.
TEST(EventWait, ThrowingActionClearsTheCallbacks) {
    for (Wait kind : {Wait::any, Wait::all}) {
        SCOPED_TRACE(kind == Wait::any ? "any" : "all");
        probe_event<int> a;
        probe_event<int> b;
        std::vector<std::reference_wrapper<async_event>> listed{a, b};
        auto action = [&] {
            // Both callbacks are in place before the action starts, so no firing inside it can be
            // missed. Asking here also shows that the wait does not hold the events' mutexes while
            // the action runs.
            EXPECT_TRUE(a.hasWait());
            EXPECT_TRUE(b.hasWait());
            throw std::runtime_error("action failed");
        };
        if (kind == Wait::any) {
            EXPECT_THROW(waitAny(1s, listed, action), std::runtime_error);
        } else {
            EXPECT_THROW(waitAll(1s, listed, action), std::runtime_error);
        }
        EXPECT_FALSE(a.hasWait());
        EXPECT_FALSE(b.hasWait());
    }
}

TEST(EventWait, WakesOnFiringsFromOtherThreads) {
    event<int> a;
    event<std::string const&> b;
    event<> c;
    // Events with different argument lists can share one wait because they are listed through
    // their common base, async_event.
    const std::vector<std::reference_wrapper<async_event>> listed{a, b, c};

    // Declared after the events, so the threads are joined before the events are destroyed.
    // Keeping the threads outside the action lets it return while they still run; joining them
    // inside it would make each firing happen before the wait blocks.
    std::vector<std::jthread> firers;
    const int all = waitAll(60s, listed, [&] {
        firers.emplace_back([&a] { a(1); });
        firers.emplace_back([&b] { b("text"); });
        firers.emplace_back([&c] {
            std::this_thread::sleep_for(5ms);
            c();
        });
    });
    EXPECT_EQ(all, 0);
    // Clearing joins the threads, so none is still inside an event when the next wait installs its
    // callbacks.
    firers.clear();

    const auto start = std::chrono::steady_clock::now();
    // One of the three events is enough here. The delay makes it likely that the wait is already
    // blocked when b fires.
    const int any = waitAny(60s, listed, [&] {
        firers.emplace_back([&b] {
            std::this_thread::sleep_for(5ms);
            b("late");
        });
    });
    EXPECT_EQ(any, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

// Four threads each fire 200 times and add a one-shot listener after each firing. The loop index
// serves as id, so each id is used by four listeners, which must still be called and removed
// separately.
TEST(Event, ConcurrentFiringAndAdding) {
    event<int> e;
    std::atomic<long> total{0};
    std::atomic<int> onceCalls{0};
    e += [&total](int value) { total += value; };
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                e(1);
                e.addListener([&onceCalls](int) { ++onceCalls; }, i, true);
            }
        });
    }
    threads.clear();
    // This firing runs the one-shot listeners added after the last e(1). Its value 0 leaves the
    // total at 4 * 200 = 800.
    e(0);
    // 800 persistent calls; every one-shot listener ran exactly once, at the latest in the last firing.
    EXPECT_EQ(total.load(), 800);
    EXPECT_EQ(onceCalls.load(), 800);
    // The handler left over is the persistent one added with +=.
    EXPECT_EQ(handlerIds(e).size(), 1u);
}

}  // namespace
