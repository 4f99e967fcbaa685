// Tests of the module interface's shared numbers and of the host callback holder.
#include "common/modularity/notify_function.h"
#include "common/modularity/process_function.h"

#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Checked at compile time, so a changed enum width or an interface that could be instantiated
// stops the build instead of failing a test.
static_assert(sizeof(eProcessGlCommands) == 4 && sizeof(eProcessCommandsResult) == 4);
static_assert(std::is_abstract_v<moduleprocessgl::IProcessFunction>);

// A global, because the callbacks are plain function pointers and recordCall can't capture a
// fixture. SetUp clears it, so each test counts from zero.
std::vector<std::pair<long, long>> g_calls;

void recordCall(long a, long b) {
    g_calls.emplace_back(a, b);
}

// Puts the process-wide callbacks back to null after each test.
class NotifyFunctionTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    void TearDown() override {
        NotifyFunction::setNotify(nullptr);
        NotifyFunction::setLog(nullptr);
    }
};

TEST_F(NotifyFunctionTest, WithoutCallbackReturnsTheSecondArgument) {
    EXPECT_EQ(NotifyFunction::Notify(5, 7), 7);
    EXPECT_EQ(NotifyFunction::Log(5, 7), 7);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(NotifyFunctionTest, CallbacksAreCalledAndKept) {
    EXPECT_EQ(_SetNotifyFunction(&recordCall), 0);
    EXPECT_EQ(NotifyFunction::pNotify(), &recordCall);
    // The two callbacks are held apart: setting the notify one leaves the log one null, so Log(1,
    // 2) below returns 2 and adds no pair to g_calls.
    EXPECT_EQ(NotifyFunction::pLog(), nullptr);
    EXPECT_EQ(NotifyFunction::Notify(5, 7), 7);
    EXPECT_EQ(NotifyFunction::Log(1, 2), 2);  // no log callback yet

    EXPECT_EQ(_SetLogFunction(&recordCall), 0);
    EXPECT_EQ(NotifyFunction::g_pLogFunc, &recordCall);
    EXPECT_EQ(NotifyFunction::Log(-3, 9), 9);
    EXPECT_EQ(g_calls, (std::vector<std::pair<long, long>>{{5, 7}, {-3, 9}}));
}

}  // namespace
