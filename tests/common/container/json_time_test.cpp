// Time texts of the result JSON, checked against Python's calendar.timegm and datetime and against
// coreutils' date under several time zones (with and without daylight saving, half-hour offsets):
// the instants must not depend on the zone the process runs in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/container/json/json_time.h"
#include "support/tools.h"

namespace {

using namespace common::container::json;

// Converts times between text and instants in both directions and compares the results with what
// outside tools print. The fixture tests build a shell command, run it once for all values, split
// its output into lines and match line i with input i, so the order of the arguments is the order
// of the answers. They repeat the comparison with the process switched to each zone, and one test
// proves that the switch really reaches the C library. The plain JsonTime tests need no tools and
// pin down accepted shapes, refused texts and extreme values.
constexpr const char* kPython = "/usr/bin/python3";

// Lord Howe moves its clocks by only half an hour in summer, and in Berlin 2021-10-31 02:30 occurs
// twice, so a conversion that passed through local time would show up here.
const char* const kZones[] = {"UTC", "Europe/Berlin", "Asia/Kolkata", "Australia/Lord_Howe",
                              "America/New_York"};

// Texts whose instant Python computes; summer and winter dates, leap day, the 2038 boundary.
const char* const kTexts[] = {
    "1970-01-01T00:00:00Z", "2000-02-29T12:00:00Z", "2038-01-19T03:14:08Z",
    "2021-07-04T05:06:07Z", "2021-01-15T10:00:00Z", "2021-10-31T02:30:00Z",
    "1969-12-31T23:59:59Z", "9999-12-31T23:59:59Z", "1901-12-13T20:45:52Z",
};

// A final newline adds no empty entry, so the number of lines equals the number of values printed.
// The callers compare sizes on that basis.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        out.push_back(line);
    }
    return out;
}

// The UTC instants of the texts (their first 19 characters), as Python computes them with the
// time zone set to `zone`.
std::vector<std::string> pythonInstants(const char* zone) {
    // The TZ prefix changes only the child process. The slice drops the Z before strptime, and
    // timegm reads the fields as UTC. The script holds a real line break because a for statement
    // cannot follow an import on the same line.
    std::string command =
        std::string("TZ=") + zone + " " + kPython +
        " -c 'import calendar,sys,time\n"
        "for s in sys.argv[1:]: print(calendar.timegm(time.strptime(s[:19], \"%Y-%m-%dT%H:%M:%S\")))'";
    for (const char* text : kTexts) {
        command += std::string(" '") + text + "'";
    }
    const auto result = paravon_test::runTool(command);
    // ASSERT needs a void function, so a failed run is only recorded here; the caller's size check
    // then stops the test.
    EXPECT_TRUE(result.ok) << command;
    return lines(result.output);
}

class JsonTimeAgainstPython : public ::testing::Test {
protected:
    void SetUp() override {
        if (!paravon_test::haveTool(kPython)) {
            GTEST_SKIP() << kPython << " is not installed";
        }
    }
};

TEST_F(JsonTimeAgainstPython, TextToInstantIsTheSameInEveryZone) {
    for (const char* zone : kZones) {
        SCOPED_TRACE(zone);
        const std::vector<std::string> expected = pythonInstants(zone);
        // Must hold before expected[i] is read below.
        ASSERT_EQ(expected.size(), std::size(kTexts));
        paravon_test::ScopedTimeZone scoped(zone);
        for (size_t i = 0; i < std::size(kTexts); ++i) {
            SCOPED_TRACE(kTexts[i]);
            // The first text stands for instant 0, so starting from 0 would hide a call that
            // stored nothing.
            time_t instant = 12345;
            ASSERT_TRUE(timeFromString(kTexts[i], instant));
            EXPECT_EQ(std::to_string(instant), expected[i]);
            // The other accepted shapes of the same moment.
            std::string spaced = kTexts[i];
            // Index 10 is the T between date and time, and the last character is the Z:
            // 1970-01-01T00:00:00Z becomes 1970-01-01 00:00:00. Without a zone mark the text must
            // still be read as UTC.
            spaced[10] = ' ';
            spaced.pop_back();
            time_t other = 0;
            ASSERT_TRUE(timeFromString(spaced, other));
            EXPECT_EQ(other, instant);
        }
    }
}

TEST_F(JsonTimeAgainstPython, ZoneSwitchTakesEffect) {
    // Without this the test above could pass only because TZ was never read.
    paravon_test::ScopedTimeZone berlin("Europe/Berlin");
    tm july{};
    ASSERT_TRUE(tmFromString("2021-07-04T05:06:07Z", july));
    tm local = july;
    // -1 lets mktime decide whether summer time applies. With 0 it would take the fields as winter
    // time and the difference would be 3600.
    local.tm_isdst = -1;
    time_t utc = 0;
    ASSERT_TRUE(timeFromString("2021-07-04T05:06:07Z", utc));
    // 05:06:07 on a Berlin clock in July is 03:06:07 UTC, so mktime gives the smaller number. If
    // the process still ran in UTC, the difference would be 0.
    EXPECT_EQ(utc - std::mktime(&local), 7200) << "Berlin runs two hours ahead of UTC in July";
}

TEST_F(JsonTimeAgainstPython, InstantToTextMatchesPythonAndDate) {
    // The epoch, noon on a leap day, the first second past the signed 32-bit range, the second
    // before the epoch, the lowest 32-bit value, the last second of year 9999 and a summer date.
    const std::vector<long long> instants = {
        0, 951825600, 2147483648LL, -1, -2147483648LL, 253402300799LL, 1625375167};
    std::string command =
        std::string(kPython) +
        " -c 'import datetime,sys\n"
        "for n in sys.argv[1:]: print((datetime.datetime(1970,1,1,tzinfo=datetime.timezone.utc)"
        " + datetime.timedelta(seconds=int(n))).strftime(\"%Y-%m-%dT%H:%M:%SZ\"))'";
    for (const long long n : instants) {
        // Negative values need no escaping: Python stops reading its own options after -c and
        // hands -1 to the script.
        command += " " + std::to_string(n);
    }
    const auto python = paravon_test::runTool(command);
    ASSERT_TRUE(python.ok) << command;
    const std::vector<std::string> expected = lines(python.output);
    ASSERT_EQ(expected.size(), instants.size());
    const bool haveDate = paravon_test::haveTool("date");
    for (const char* zone : kZones) {
        SCOPED_TRACE(zone);
        paravon_test::ScopedTimeZone scoped(zone);
        for (size_t i = 0; i < instants.size(); ++i) {
            SCOPED_TRACE(instants[i]);
            const time_t instant = instants[i];
            EXPECT_EQ(ToString(instant), expected[i]);
            if (haveDate) {
                // The -u makes date print UTC even though the child may see the switched zone.
                const auto date = paravon_test::runTool("date -u -d @" + std::to_string(instants[i]) +
                                                        " +%Y-%m-%dT%H:%M:%SZ");
                EXPECT_EQ(ToString(instant) + "\n", date.output);
            }
        }
    }
}

TEST(JsonTime, LargestInstantHasAFixedText) {
    // With a 64-bit time_t both ends fall in years that tm_year, an int, cannot hold. The maximum
    // gets the same text as 253402300799, so reading that text back does not return the maximum.
    EXPECT_EQ(ToString(std::numeric_limits<time_t>::max()), "9999-12-31T23:59:59Z");
    EXPECT_EQ(ToString(std::numeric_limits<time_t>::min()), "")
        << "another value the C library cannot convert";
}

TEST(JsonTime, BrokenDownTimesAreWrittenAsTheyStand) {
    tm value{};
    // tm counts years from 1900 and months from 0, so 121 and 2 mean March 2021; _SYSTEMTIME below
    // holds 2021 and 3 directly.
    value.tm_year = 121;
    value.tm_mon = 2;
    value.tm_mday = 4;
    value.tm_hour = 5;
    value.tm_min = 6;
    value.tm_sec = 7;
    // The summer time flag must not move the hour.
    value.tm_isdst = 1;
    EXPECT_EQ(ToString(value), "2021-03-04T05:06:07Z");
    // The first 4 is the weekday, the second the day. The 999 milliseconds are dropped, not
    // rounded up to second 08.
    const _SYSTEMTIME system{2021, 3, 4, 4, 5, 6, 7, 999};
    EXPECT_EQ(ToString(system), "2021-03-04T05:06:07Z");
}

TEST(JsonTime, TextShapes) {
    struct Case {
        const char* name;
        std::string text;
        bool result;
        // Kept apart from the result because a refused text can still fill the tm, so callers must
        // go by the return value.
        bool stored;
        int year, month, day, hour, minute, second;  // as the tm holds them
    };
    // In abcd-ef-gh each number reads as 0, which gives year 0 - 1900 = -1900 and month 0 - 1 =
    // -1. The twelve-byte text is longer than a date but too short for a full time, and leaves the
    // tm alone.
    const Case cases[] = {
        {"ISO with Z", "2021-03-04T05:06:07Z", true, true, 121, 2, 4, 5, 6, 7},
        {"space, no zone", "2021-03-04 05:06:07", true, true, 121, 2, 4, 5, 6, 7},
        {"any separator", "2021-03-04x05:06:07", true, true, 121, 2, 4, 5, 6, 7},
        {"trailing text ignored", "2021-03-04T05:06:07.123+02:00", true, true, 121, 2, 4, 5, 6, 7},
        {"date only", "2021-03-04", true, true, 121, 2, 4, 0, 0, 0},
        {"date of 1900 stored but refused", "1900-05-06", false, true, 0, 4, 6, 0, 0, 0},
        {"no digits read 0", "abcd-ef-gh", false, true, -1900, -1, 0, 0, 0, 0},
        {"twelve bytes", "2021-03-04T0", false, false, 0, 0, 0, 0, 0, 0},
        {"empty", "", false, false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tm value{};
        value.tm_wday = 5;  // never touched
        EXPECT_EQ(tmFromString(c.text, value), c.result);
        if (c.stored) {
            EXPECT_EQ(value.tm_year, c.year);
            EXPECT_EQ(value.tm_mon, c.month);
            EXPECT_EQ(value.tm_mday, c.day);
            EXPECT_EQ(value.tm_hour, c.hour);
            EXPECT_EQ(value.tm_min, c.minute);
            EXPECT_EQ(value.tm_sec, c.second);
        } else {
            EXPECT_EQ(value.tm_year, 0);
            EXPECT_EQ(value.tm_mday, 0);
        }
        EXPECT_EQ(value.tm_wday, 5);

        time_t instant = 42;
        EXPECT_EQ(timeFromString(c.text, instant), c.result);
        if (!c.result) {
            EXPECT_EQ(instant, 42) << "a refused text leaves the instant unchanged";
        }
    }
}

TEST(JsonTime, HugeNumbersDoNotOverflow) {
    tm value{};
    // Only acceptance is checked: the digits exceed even 64 bits, and the stored numbers are left
    // open. The second text also shows that month, day and hour 99 are not refused.
    EXPECT_TRUE(tmFromString("-99999999999999999999-03-04T05:06:07", value));
    time_t instant = 0;
    EXPECT_TRUE(timeFromString("99999999999999999999-99-99T99:99:99", instant));
}

}  // namespace
