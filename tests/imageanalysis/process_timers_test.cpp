// Stopwatch counters, the module error-code checks, and the static objects that every program
// linking the image analysis carries even when it never names them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>

#include "imageanalysis/process_timers.h"
#include "support/tools.h"

namespace {

TEST(ProcessTimer, CounterRunsAndRestarts) {
    ProcessTimer::StartCounter("first");
    double const early = ProcessTimer::GetCounter("first");
    EXPECT_GE(early, 0.0);
    // Reading does not reset: a later read is not smaller.
    double const later = ProcessTimer::GetCounter("first");
    EXPECT_GE(later, early);
    // Wait on the clock itself rather than sleeping: until a fresh start is visibly later.
    auto const begin = std::chrono::steady_clock::now();
    while (ProcessTimer::GetCounter("first") < 2.0 &&
           std::chrono::steady_clock::now() - begin < std::chrono::seconds(30)) {
    }
    double const before = ProcessTimer::GetCounter("first");
    ASSERT_GE(before, 2.0);
    ProcessTimer::StartCounter("first");
    EXPECT_LT(ProcessTimer::GetCounter("first"), before) << "a second start restarts the counter";
}

TEST(ProcessTimer, UnknownNameCountsFromTheEpoch) {
    double const sinceEpoch = ProcessTimer::GetCounter("never started");
    double const expected =
        std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    EXPECT_NEAR(sinceEpoch, expected, 60000.0);
    EXPECT_GT(sinceEpoch, 1.6e12) << "milliseconds since 1970, not since the first read";
}

TEST(CheckCodeError, RangesTable) {
    struct Case {
        char const* name;
        int (*check)(int);
        int code;
        int expected;
    };
    Case const cases[] = {
        {"bounds inside", BoundsNS::Error::checkCodeError, -20650, -20650},
        {"bounds low end", BoundsNS::Error::checkCodeError, -20699, -20699},
        {"bounds below", BoundsNS::Error::checkCodeError, -20700, -20600},
        {"bounds foreign", BoundsNS::Error::checkCodeError, -5, -20600},
        {"bounds 0", BoundsNS::Error::checkCodeError, 0, 0},
        {"bounds 1", BoundsNS::Error::checkCodeError, 1, 1},
        {"segmentation upper end", ImSegNS::Error::checkCodeError, -3000, -3000},
        {"segmentation inside", ImSegNS::Error::checkCodeError, -3999, -3999},
        {"segmentation below", ImSegNS::Error::checkCodeError, -4000, -3000},
        {"segmentation positive", ImSegNS::Error::checkCodeError, 2, -3000},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.check(c.code), c.expected);
    }
    EXPECT_EQ(checkCodeErrorForRange(5, -10, -1, -1), -1);
    EXPECT_EQ(checkCodeErrorForRange(-5, -10, -1, -1), -5);
    EXPECT_EQ(checkCodeErrorForRange(1, -10, -1, -1), 1);
    EXPECT_EQ(checkCodeErrorForRange(0, 5, 9, 7), 0);
}

// This program names neither object, yet the symbol table of the running binary holds both.
TEST(StaticObjects, StopwatchTableAndModuleLoaderSurviveTheLink) {
    if (!paravon_test::haveTool("nm")) {
        GTEST_SKIP() << "nm is not installed";
    }
    char self[PATH_MAX] = {};
    ssize_t const n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    paravon_test::CommandResult const symbols =
        paravon_test::runTool("nm -C --defined-only '" + std::string(self, static_cast<size_t>(n)) + "'");
    ASSERT_TRUE(symbols.ok);
    EXPECT_NE(symbols.output.find(" DllLoader::m_DllLoader\n"), std::string::npos);
    EXPECT_NE(symbols.output.find(" ProcessTimer::m_obj\n"), std::string::npos);
}

}  // namespace
