// Tests of the scope guard (runs once on every exit, not after a move) and of the joining thread
// (starts at construction with its arguments, joined by its destructor).
#include "common/async/jthread.h"
#include "common/type/final_action.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(FinalAction, RunsOnceOnEveryExit) {
    int runs = 0;
    {
        common::type::final_action guard([&runs] { ++runs; });
        EXPECT_EQ(runs, 0);
    }
    EXPECT_EQ(runs, 1);

    runs = 0;
    try {
        common::type::final_action guard([&runs] { ++runs; });
        throw std::runtime_error("leaving by exception");
    } catch (const std::runtime_error&) {
        EXPECT_EQ(runs, 1);
    }

    runs = 0;
    {
        common::type::final_action first([&runs] { ++runs; });
        {
            auto second = std::move(first);
            EXPECT_EQ(runs, 0);
        }
        EXPECT_EQ(runs, 1);
    }
    EXPECT_EQ(runs, 1);
}

TEST(JThread, StartsWithItsArgumentsAndJoinsOnDestruction) {
    std::atomic<int> result{0};
    std::atomic<bool> started{false};
    {
        common::async::jthread worker(
            [&](int a, int b) {
                started = true;
                std::this_thread::sleep_for(20ms);
                result = a + b;
            },
            2, 3);
        while (!started) {
            std::this_thread::yield();
        }
    }
    EXPECT_EQ(result.load(), 5);

    // Replacing the held thread joins the previous one, as the module initializer relies on.
    std::atomic<int> runs{0};
    auto slow = [&runs] {
        std::this_thread::sleep_for(10ms);
        ++runs;
    };
    auto held = std::make_unique<common::async::jthread>(slow);
    held = std::make_unique<common::async::jthread>(slow);
    EXPECT_GE(runs.load(), 1);
    held.reset();
    EXPECT_EQ(runs.load(), 2);
}

}  // namespace
