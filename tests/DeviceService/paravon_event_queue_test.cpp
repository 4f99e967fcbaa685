// The order of notifications and ends of processing: steps run at once while nothing waits before
// them, behind an end of processing on the queue's thread otherwise, always in their order; which
// callers wait for their steps and which go on; turns taken with a decision and filled later; the
// bounded backlog, who waits for room in it and for how long; and stopping.
#include "DeviceService/paravon_event_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/events.h"
#include "support/tools.h"

namespace paravon {

struct EventQueueInspector {
    // How many steps were handed to the queue's thread so far.
    static uint64_t queued(EventQueue& queue) {
        std::lock_guard<std::mutex> lock(queue.mutex_);
        return queue.queued_;
    }
    // How many steps wait for their turn now, and the most that ever did.
    static std::size_t waiting(EventQueue& queue) {
        std::lock_guard<std::mutex> lock(queue.mutex_);
        return queue.queue_.size();
    }
    static std::size_t mostWaiting(EventQueue& queue) {
        std::lock_guard<std::mutex> lock(queue.mutex_);
        return queue.mostWaiting_;
    }
    // The most ends of processing ever queued or under way at once.
    static int mostEnds(EventQueue& queue) {
        std::lock_guard<std::mutex> lock(queue.mutex_);
        return queue.mostEnds_;
    }
    // How many callers wait for room now.
    static int roomWaiters(EventQueue& queue) {
        std::lock_guard<std::mutex> lock(queue.mutex_);
        return queue.roomWaiters_;
    }
    // How often the thread found a queued step that it could not start yet.
    static uint64_t heldBack(EventQueue& queue) {
        std::lock_guard<std::mutex> lock(queue.mutex_);
        return queue.heldBack_;
    }
};

}  // namespace paravon

namespace {

using paravon::EventQueue;
using paravon::EventQueueInspector;

// What the steps did, in order, across threads.
using Done = paravon_test::Events;

// A step that waits, on whatever thread runs it, until it is let go.
class Gate {
public:
    EventQueue::Step step(Done& done, std::string name) {
        return [this, &done, name] {
            entered_.set_value();
            open_.wait();
            done.add(name);
        };
    }
    bool entered() { return entered_.get_future().wait_for(kBound) == std::future_status::ready; }
    void open() { release_.set_value(); }

    static constexpr auto kBound = std::chrono::seconds(20);

private:
    std::promise<void> entered_;
    std::promise<void> release_;
    std::shared_future<void> open_ = release_.get_future().share();
};

// Runs `work` on a thread of its own; true when it ended within a generous while.
bool endsSoon(const std::function<void()>& work) {
    return std::async(std::launch::async, work).wait_for(Gate::kBound) == std::future_status::ready;
}

TEST(EventQueue, WithNothingBeforeThemStepsRunAtOnceOnTheCallersThread) {
    EventQueue queue;
    const auto caller = std::this_thread::get_id();
    struct Case {
        const char* name;
        EventQueue::Kind kind;
    } cases[] = {{"light", EventQueue::Light}, {"heavy from a thread that may wait", EventQueue::Heavy}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::thread::id ranOn;
        queue.Run([&] { ranOn = std::this_thread::get_id(); }, c.kind, true);
        EXPECT_EQ(ranOn, caller);
    }
}

// A library's thread hands an end of processing over and goes on; what comes after the end, from
// any thread, runs after it and in its order, and a step that the end runs runs at once.
TEST(EventQueue, AnEndHandedOverKeepsEverythingAfterItInOrder) {
    EventQueue queue;
    Done done;
    Gate end;
    ASSERT_TRUE(endsSoon([&] {
        queue.Run(
            [&] {
                end.step(done, "end")();
                queue.Run([&] { done.add("the end's notification"); }, EventQueue::Light, true);
            },
            EventQueue::Heavy, false);
    })) << "the thread that may not wait waited";
    ASSERT_TRUE(end.entered());
    ASSERT_TRUE(endsSoon([&] {
        queue.Run([&] { done.add("next start"); }, EventQueue::Light, true);
        queue.Run([&] { done.add("next end"); }, EventQueue::Heavy, false);
    })) << "a step behind an end of processing waited for it";
    auto later = std::async(std::launch::async, [&] {
        queue.Run([&] { done.add("from a thread that may wait"); }, EventQueue::Light, true);
    });
    EXPECT_TRUE(done.all().empty());
    end.open();
    later.get();
    queue.WaitForQueued();
    EXPECT_EQ(done.all(), (std::vector<std::string>{"end", "the end's notification", "next start", "next end",
                                                    "from a thread that may wait"}));
}

// A library's thread that holds a lock of the library's own waits for its notification queued behind
// other notifications, but never for an end of processing that came after it: that end waits for the
// lock.
TEST(EventQueue, ANotificationsCallerNeverWaitsForAnEndQueuedBehindIt) {
    EventQueue queue;
    Done done;
    Gate first;
    Gate notification;
    std::mutex libraryLock;
    // The queue's thread busy with a notification, the end of processing before it done.
    Gate endBefore;
    queue.Run(endBefore.step(done, "end before"), EventQueue::Heavy, false);
    ASSERT_TRUE(endBefore.entered());
    queue.Run(first.step(done, "first notification"), EventQueue::Light, false);
    endBefore.open();
    ASSERT_TRUE(first.entered());
    const uint64_t before = EventQueueInspector::queued(queue);
    auto callback = std::async(std::launch::async, [&] {
        const std::lock_guard<std::mutex> held(libraryLock);
        queue.Run([&] { done.add("callback's notification"); }, EventQueue::Light, true);
    });
    ASSERT_TRUE(paravon_test::waitUntil([&] { return EventQueueInspector::queued(queue) > before; }));
    queue.Run(
        [&] {
            const std::lock_guard<std::mutex> held(libraryLock);
            done.add("end after");
        },
        EventQueue::Heavy, false);
    first.open();
    if (callback.wait_for(Gate::kBound) != std::future_status::ready) {
        // The callback and the end wait for each other: nothing ends them, so the program ends here.
        ADD_FAILURE() << "the callback waited for the end";
        std::fflush(stdout);
        std::_Exit(1);
    }
    queue.WaitForQueued();
    EXPECT_EQ(done.all(), (std::vector<std::string>{"end before", "first notification",
                                                    "callback's notification", "end after"}));
}

// The caller of an end that may wait waits for it, and for what the end's work queued behind it.
TEST(EventQueue, AnEndsCallerWaitsForTheEndAndWhatItStarted) {
    EventQueue queue;
    Done done;
    queue.Run(
        [&] {
            done.add("end");
            std::thread([&] {
                queue.Run([&] { done.add("next start"); }, EventQueue::Light, true);
                queue.Run([&] { done.add("next end"); }, EventQueue::Heavy, true);
            }).join();
        },
        EventQueue::Heavy, true);
    EXPECT_EQ(done.all(), (std::vector<std::string>{"end", "next start", "next end"}));
}

TEST(EventQueue, StoppingRunsWhatIsQueuedThenStepsRunAtOnce) {
    Done done;
    {
        EventQueue queue;
        Gate end;
        queue.Run(end.step(done, "end"), EventQueue::Heavy, false);
        ASSERT_TRUE(end.entered());
        queue.Run([&] { done.add("queued"); }, EventQueue::Light, false);
        std::thread stopping([&] { queue.Stop(); });
        end.open();
        stopping.join();
        EXPECT_EQ(done.all(), (std::vector<std::string>{"end", "queued"}));
        const auto caller = std::this_thread::get_id();
        std::thread::id ranOn;
        queue.Run([&] { ranOn = std::this_thread::get_id(); }, EventQueue::Heavy, false);
        EXPECT_EQ(ranOn, caller);
    }
}

// The libraries as the queue knows them: by an address of their own.
const char kLibrary = 0;
const char kOtherLibrary = 0;

constexpr std::size_t kMaxWaiting = EventQueue::kMaxWaitingSteps;

// The queue's thread busy with an end of processing that waits until let go: everything else queues.
void holdTheThread(EventQueue& queue, Done& done, Gate& end) {
    queue.Run(end.step(done, "end"), EventQueue::Heavy, false);
    ASSERT_TRUE(end.entered());
}

// "end", then the steps named `prefix` 0 .. count - 1.
std::vector<std::string> endThen(const std::string& prefix, std::size_t count) {
    std::vector<std::string> names{"end"};
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back(prefix + std::to_string(i));
    }
    return names;
}

// A step running at once on its caller's thread came before everything queued meanwhile: the queue's
// thread, which sees the queued step, starts it only once that step is done.
TEST(EventQueue, TheThreadStartsNothingWhileAStepRunsOnItsCallersThread) {
    struct Case {
        const char* name;
        EventQueue::Kind atOnce;
        EventQueue::Kind queued;
    } cases[] = {
        {"an end run by a thread that may wait, a notification behind it", EventQueue::Heavy,
         EventQueue::Light},
        {"a notification pushed at once, an end behind it", EventQueue::Light, EventQueue::Heavy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventQueue queue;
        Done done;
        Gate here;
        auto caller =
            std::async(std::launch::async, [&] { queue.Run(here.step(done, "at once"), c.atOnce, true); });
        ASSERT_TRUE(here.entered());
        ASSERT_TRUE(endsSoon([&] { queue.Run([&] { done.add("queued"); }, c.queued, false); }));
        // The thread has looked at the queued step: it held it back, or ran it.
        ASSERT_TRUE(paravon_test::waitUntil(
            [&] { return EventQueueInspector::heldBack(queue) > 0 || !done.all().empty(); }));
        here.open();
        caller.get();
        queue.WaitForQueued();
        EXPECT_EQ(done.all(), (std::vector<std::string>{"at once", "queued"}));
    }
}

// A turn taken when a step was decided comes before every step handed over after it, however late its
// own step is handed over; a turn dropped without a step lets the others go on.
TEST(EventQueue, ATurnTakenWithADecisionKeepsItsPlace) {
    struct Case {
        const char* name;
        bool busy;  // an end of processing holds the queue's thread meanwhile
        EventQueue::Kind kind;
        bool filled;  // the turn's step is handed over
        std::vector<std::string> expected;
    } cases[] = {
        {"idle queue, an end decided first", false, EventQueue::Heavy, true, {"decided first", "later"}},
        {"idle queue, a start decided first", false, EventQueue::Light, true, {"decided first", "later"}},
        {"busy queue, an end decided first",
         true,
         EventQueue::Heavy,
         true,
         {"end", "decided first", "later"}},
        {"idle queue, the turn dropped", false, EventQueue::Heavy, false, {"later"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventQueue queue;
        Done done;
        Gate end;
        if (c.busy) {
            holdTheThread(queue, done, end);
        }
        std::optional<EventQueue::Place> turn;
        {
            EventQueue::Room room =
                queue.MakeRoom(c.kind == EventQueue::Light ? 1 : 0, c.kind == EventQueue::Heavy ? 1 : 0);
            turn.emplace(queue.TakePlace(room, c.kind));
        }
        // Another thread hands its step over before the turn's step comes: it waits behind the turn.
        ASSERT_TRUE(endsSoon([&] { queue.Run([&] { done.add("later"); }, EventQueue::Light, false); }));
        EXPECT_TRUE(done.all().empty()) << "a step handed over after the turn was taken ran before it";
        if (c.filled) {
            queue.Run(
                std::move(*turn), [&] { done.add("decided first"); }, !c.busy);
        }
        turn.reset();
        end.open();
        queue.WaitForQueued();
        EXPECT_EQ(done.all(), c.expected);
    }
}

// The backlog behind a step under way is bounded: a library's thread that finds it full, in steps or
// in ends of processing, waits until there is room, then goes on; nothing is dropped, and everything
// runs in its order.
TEST(EventQueue, ALibrarysThreadWaitsForRoomOnceTheBacklogIsFull) {
    struct Case {
        const char* name;
        EventQueue::Kind kind;
        // How many of the library's steps go in before it waits: the end under way counts as one end.
        std::size_t room;
    } cases[] = {
        {"notifications", EventQueue::Light, kMaxWaiting},
        {"ends of processing", EventQueue::Heavy, static_cast<std::size_t>(EventQueue::kMaxEnds - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Long enough that only room ends the wait.
        EventQueue queue(std::chrono::hours(1));
        Done done;
        Gate end;
        holdTheThread(queue, done, end);
        std::atomic<std::size_t> handed{0};
        auto library = std::async(std::launch::async, [&] {
            const EventQueue::LibraryThread onLibrary(&kLibrary);
            for (std::size_t i = 0; i <= c.room; ++i) {
                queue.Run([&done, i] { done.add("step " + std::to_string(i)); }, c.kind, false);
                ++handed;
            }
        });
        const bool waited = paravon_test::waitUntil(
            [&] { return EventQueueInspector::roomWaiters(queue) == 1 || handed > c.room; });
        EXPECT_TRUE(waited);
        EXPECT_EQ(handed, c.room) << "the library's thread went on past the bound";
        EXPECT_EQ(EventQueueInspector::waiting(queue), c.room);
        end.open();
        library.get();
        queue.WaitForQueued();
        EXPECT_EQ(done.all(), endThen("step ", c.room + 1));
        EXPECT_EQ(EventQueueInspector::mostWaiting(queue), c.room);
        EXPECT_LE(EventQueueInspector::mostEnds(queue), EventQueue::kMaxEnds);
    }
}

// Room claimed ahead of a decision is kept for the steps decided: another library's thread finds the
// backlog full meanwhile; room claimed and not taken goes back when it is dropped.
TEST(EventQueue, RoomClaimedAheadOfADecisionIsKeptForIt) {
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "the room taken by the decision" : "the room dropped");
        EventQueue queue(std::chrono::hours(1));
        Done done;
        Gate end;
        holdTheThread(queue, done, end);
        for (std::size_t i = 0; i + 1 < kMaxWaiting; ++i) {
            queue.Run([&done, i] { done.add("step " + std::to_string(i)); }, EventQueue::Light, false);
        }
        const EventQueue::LibraryThread onLibrary(&kLibrary);
        std::optional<EventQueue::Room> room;
        room.emplace(queue.MakeRoom(1, 0));
        std::atomic<bool> handed{false};
        auto other = std::async(std::launch::async, [&] {
            const EventQueue::LibraryThread onOther(&kOtherLibrary);
            queue.Run([&done] { done.add("other"); }, EventQueue::Light, true);
            handed = true;
        });
        EXPECT_TRUE(
            paravon_test::waitUntil([&] { return EventQueueInspector::roomWaiters(queue) == 1 || handed; }));
        EXPECT_FALSE(handed) << "the claimed room went to another thread";
        if (taken) {
            queue.Run(
                queue.TakePlace(*room, EventQueue::Light), [&done] { done.add("decided"); }, true);
            room.reset();
            end.open();
        } else {
            room.reset();
            EXPECT_TRUE(paravon_test::waitUntil([&] { return handed.load(); }))
                << "the dropped room did not go back";
            end.open();
        }
        other.get();
        queue.WaitForQueued();
        std::vector<std::string> expected = endThen("step ", kMaxWaiting - 1);
        if (taken) {
            expected.push_back("decided");
        }
        expected.push_back("other");
        EXPECT_EQ(done.all(), expected);
    }
}

// Only a library's thread waits for room. The service's own threads hand over one report's steps at a
// time and a step may be waiting for them; a step's own steps run at once anyway.
TEST(EventQueue, TheServicesThreadsAndStepsNeverWaitForRoom) {
    constexpr std::size_t kSteps = kMaxWaiting + 5;
    {
        SCOPED_TRACE("a thread of the service");
        EventQueue queue(std::chrono::hours(1));
        Done done;
        Gate end;
        holdTheThread(queue, done, end);
        auto service = std::async(std::launch::async, [&] {
            for (std::size_t i = 0; i < kSteps; ++i) {
                queue.Run([&done, i] { done.add("step " + std::to_string(i)); },
                          i % 40 == 0 ? EventQueue::Heavy : EventQueue::Light, false);
            }
        });
        const bool wentOn = service.wait_for(Gate::kBound) == std::future_status::ready;
        EXPECT_TRUE(wentOn) << "a thread of the service waited for room";
        EXPECT_EQ(EventQueueInspector::waiting(queue), wentOn ? kSteps : kMaxWaiting);
        end.open();
        service.get();
        queue.WaitForQueued();
        EXPECT_EQ(done.all(), endThen("step ", kSteps));
    }
    {
        SCOPED_TRACE("a step's steps on a library's thread");
        EventQueue queue(std::chrono::hours(1));
        Done done;
        Gate end;
        holdTheThread(queue, done, end);
        // A library's callback that the end's work made on the queue's own thread.
        queue.Run(
            [&] {
                const EventQueue::LibraryThread onLibrary(&kLibrary);
                for (std::size_t i = 0; i < kSteps; ++i) {
                    queue.Run([&done, i] { done.add("step " + std::to_string(i)); }, EventQueue::Light, true);
                }
            },
            EventQueue::Heavy, false);
        end.open();
        queue.WaitForQueued();
        EXPECT_EQ(done.all(), endThen("step ", kSteps));
    }
}

// A library's thread waits for room no longer than the queue's bound (the client's acknowledgement
// time in the service), then queues its step anyway, past the bound: a lock of the library's own that
// it holds meanwhile can keep the step under way waiting no longer than that.
TEST(EventQueue, AWaitForRoomEndsAfterTheQueuesBound) {
    EventQueue queue(std::chrono::milliseconds(200));
    Done done;
    Gate end;
    holdTheThread(queue, done, end);
    auto library = std::async(std::launch::async, [&] {
        const EventQueue::LibraryThread onLibrary(&kLibrary);
        for (std::size_t i = 0; i <= kMaxWaiting; ++i) {
            queue.Run([&done, i] { done.add("step " + std::to_string(i)); }, EventQueue::Light, true);
        }
    });
    const bool ended = library.wait_for(Gate::kBound) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the wait for room did not end";
    EXPECT_EQ(EventQueueInspector::waiting(queue), ended ? kMaxWaiting + 1 : kMaxWaiting);
    end.open();
    library.get();
    queue.WaitForQueued();
    EXPECT_EQ(done.all(), endThen("step ", kMaxWaiting + 1));
}

// While a step under way is inside a library (or waits to enter it), that library's threads wait for
// no room: the library may hold a lock of its own around the callback that would wait, and the step
// waits for that lock. Another library's threads still wait.
TEST(EventQueue, ALibrarysThreadWaitsForNoRoomWhileAStepIsInsideThatLibrary) {
    EventQueue queue(std::chrono::hours(1));
    Done done;
    // The library's own lock, held around its callbacks and taken by its calls.
    std::mutex libraryLock;
    Gate inside;
    queue.Run(
        [&] {
            const EventQueue::InLibrary entered(&kLibrary);
            inside.step(done, "end in the library")();
            const std::lock_guard<std::mutex> call(libraryLock);
            done.add("end's call into the library");
        },
        EventQueue::Heavy, false);
    ASSERT_TRUE(inside.entered());
    // The other library's thread fills the backlog, and then waits for room.
    std::atomic<std::size_t> handed{0};
    auto other = std::async(std::launch::async, [&] {
        const EventQueue::LibraryThread onOther(&kOtherLibrary);
        for (std::size_t i = 0; i <= kMaxWaiting; ++i) {
            queue.Run([&done, i] { done.add("other " + std::to_string(i)); }, EventQueue::Light, true);
            ++handed;
        }
    });
    EXPECT_TRUE(paravon_test::waitUntil(
        [&] { return EventQueueInspector::roomWaiters(queue) == 1 || handed > kMaxWaiting; }));
    EXPECT_EQ(handed, kMaxWaiting) << "the other library's thread went on past the bound";
    // The library's thread, in a callback under the library's lock, hands a notification over.
    auto callback = std::async(std::launch::async, [&] {
        const EventQueue::LibraryThread onLibrary(&kLibrary);
        const std::lock_guard<std::mutex> held(libraryLock);
        queue.Run([&done] { done.add("callback"); }, EventQueue::Light, true);
    });
    if (callback.wait_for(Gate::kBound) != std::future_status::ready) {
        // The callback waits for room that the end, waiting for its lock, would make: nothing ends
        // them, so the program ends here.
        ADD_FAILURE() << "the library's thread waited for room while the end was inside its library";
        std::fflush(stdout);
        std::_Exit(1);
    }
    EXPECT_EQ(EventQueueInspector::waiting(queue), kMaxWaiting + 1);
    inside.open();
    other.get();
    queue.WaitForQueued();
    std::vector<std::string> expected{"end in the library", "end's call into the library"};
    for (std::size_t i = 0; i < kMaxWaiting; ++i) {
        expected.push_back("other " + std::to_string(i));
    }
    expected.push_back("callback");
    expected.push_back("other " + std::to_string(kMaxWaiting));
    EXPECT_EQ(done.all(), expected);
}

// Two libraries' threads flood the queue with notifications and ends of processing while the ends
// take their time: the backlog never grows past its bounds, nothing is lost, and each thread's steps
// run in the order it handed them over.
TEST(EventQueue, FloodingLibrariesNeverGrowTheBacklogPastItsBound) {
    EventQueue queue(std::chrono::hours(1));
    constexpr int kPerThread = 1500;
    std::mutex ranMutex;
    std::vector<int> ran[2];
    const auto flood = [&](int which, const void* library) {
        const EventQueue::LibraryThread onLibrary(library);
        for (int i = 0; i < kPerThread; ++i) {
            const bool end = i % 100 == 99;
            queue.Run(
                [&, which, i, end] {
                    if (end) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                    const std::lock_guard<std::mutex> lock(ranMutex);
                    ran[which].push_back(i);
                },
                end ? EventQueue::Heavy : EventQueue::Light, true);
        }
    };
    std::thread first(flood, 0, &kLibrary);
    std::thread second(flood, 1, &kOtherLibrary);
    first.join();
    second.join();
    queue.WaitForQueued();
    for (const auto& steps : ran) {
        ASSERT_EQ(steps.size(), static_cast<std::size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i) {
            ASSERT_EQ(steps[static_cast<std::size_t>(i)], i);
        }
    }
    EXPECT_LE(EventQueueInspector::mostWaiting(queue), kMaxWaiting);
    EXPECT_LE(EventQueueInspector::mostEnds(queue), EventQueue::kMaxEnds);
}

}  // namespace
