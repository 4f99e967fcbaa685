// The order of notifications and ends of processing: steps run at once while nothing waits before
// them, behind an end of processing on the queue's thread otherwise, always in their order; which
// callers wait for their steps and which go on; and stopping.
#include "DeviceService/paravon_event_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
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

}  // namespace
