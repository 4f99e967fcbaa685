// The gate of a vendor library: nested uses on one thread, sole use against shared ones on other
// threads, and callback threads, which are refused rather than wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceService/paravon_library_use.h"
#include "support/events.h"

namespace {

using paravon::LibraryUse;

// Whether a use on a callback thread is granted now, from a thread of its own.
bool callbackGranted(LibraryUse& gate) {
    return std::async(std::launch::async,
                      [&gate] {
                          const LibraryUse::Callback inCallback;
                          const LibraryUse::Call call(gate);
                          return static_cast<bool>(call);
                      })
        .get();
}

// Waits a generous while for `done`.
bool waitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

using paravon_test::Events;

TEST(LibraryUse, UsesNestOnOneThreadWithoutWaiting) {
    LibraryUse gate;
    LibraryUse other;
    EXPECT_FALSE(gate.HeldHere());
    {
        const LibraryUse::Call sole(gate, LibraryUse::Sole);
        ASSERT_TRUE(sole);
        const LibraryUse::Call soleAgain(gate, LibraryUse::Sole);
        const LibraryUse::Call shared(gate);
        EXPECT_TRUE(soleAgain);
        EXPECT_TRUE(shared);
        EXPECT_TRUE(gate.HeldHere());
        EXPECT_FALSE(other.HeldHere());
        // Another gate is another library.
        const LibraryUse::Call otherShared(other);
        EXPECT_TRUE(other.HeldHere());
        // Held sole: a callback thread is refused.
        EXPECT_FALSE(callbackGranted(gate));
        EXPECT_TRUE(callbackGranted(other));
    }
    EXPECT_FALSE(gate.HeldHere());
    {
        const LibraryUse::Call shared(gate);
        const LibraryUse::Call sharedAgain(gate);
        EXPECT_TRUE(sharedAgain);
        // Shared uses leave room for a callback's.
        EXPECT_TRUE(callbackGranted(gate));
    }
    EXPECT_TRUE(callbackGranted(gate));
}

TEST(LibraryUse, SoleWaitsForTheSharedUsesAndKeepsNewOnesOut) {
    LibraryUse gate;
    Events events;
    std::promise<void> release;
    std::promise<void> held;
    std::thread reader([&] {
        const LibraryUse::Call shared(gate);
        held.set_value();
        release.get_future().wait();
        events.add("reader done");
    });
    held.get_future().wait();
    std::atomic<bool> soleHeld{false};
    std::promise<void> releaseSole;
    std::thread dropper([&] {
        const LibraryUse::Call sole(gate, LibraryUse::Sole);
        events.add("sole");
        soleHeld = true;
        releaseSole.get_future().wait();
        events.add("sole done");
    });
    // Once the sole use is asked for, callback threads are refused, though the reader still holds the
    // gate: the dropper waits.
    ASSERT_TRUE(waitUntil([&] { return !callbackGranted(gate); }));
    EXPECT_FALSE(soleHeld);
    release.set_value();
    reader.join();
    ASSERT_TRUE(waitUntil([&] { return soleHeld.load(); }));
    // A new shared use waits for the sole one to end.
    std::thread late([&] {
        const LibraryUse::Call shared(gate);
        events.add("late reader");
    });
    EXPECT_FALSE(callbackGranted(gate));
    releaseSole.set_value();
    dropper.join();
    late.join();
    EXPECT_EQ(events.all(), (std::vector<std::string>{"reader done", "sole", "sole done", "late reader"}));
    EXPECT_TRUE(callbackGranted(gate));
}

TEST(LibraryUse, ACallbackIsRefusedWhileSoleUseIsHeldAndSoIsEverythingUnderIt) {
    LibraryUse gate;
    std::promise<void> release;
    std::promise<void> held;
    std::thread dropper([&] {
        const LibraryUse::Call sole(gate, LibraryUse::Sole);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    std::async(std::launch::async, [&] {
        const LibraryUse::Callback inCallback;
        for (const LibraryUse::Kind kind : {LibraryUse::Shared, LibraryUse::Sole}) {
            const LibraryUse::Call call(gate, kind);
            EXPECT_FALSE(call);
            EXPECT_FALSE(gate.HeldHere());
            const LibraryUse::Call nested(gate);
            EXPECT_FALSE(nested);
        }
    }).get();
    release.set_value();
    dropper.join();
    EXPECT_TRUE(callbackGranted(gate));
    // A callback has sole use only when no other thread uses the gate.
    const auto callbackSole = [&gate] {
        return std::async(std::launch::async,
                          [&gate] {
                              const LibraryUse::Callback inCallback;
                              const LibraryUse::Call sole(gate, LibraryUse::Sole);
                              return static_cast<bool>(sole) && gate.HeldHere();
                          })
            .get();
    };
    EXPECT_TRUE(callbackSole());
    const LibraryUse::Call shared(gate);
    EXPECT_FALSE(callbackSole());
}

TEST(LibraryUseDeathTest, SoleUseAskedForUnderASharedOneEndsTheProgram) {
    EXPECT_DEATH(
        {
            LibraryUse gate;
            const LibraryUse::Call shared(gate);
            const LibraryUse::Call sole(gate, LibraryUse::Sole);
        },
        "asked for sole use of a library it uses shared");
}

}  // namespace
