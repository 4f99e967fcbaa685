// The current-time text against date(1) and with a fixed time, dates read after a mask (a case
// table and Python's strptime on random dates), and the stopwatch on a hand-moved clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <sstream>

#include "common/strings/string_utils.h"
#include "common/strings/timer.h"
#include "support/tools.h"

namespace {

// Checks time text, date parsing and the stopwatch, taking the real clock out of play where exact
// results are needed. The current-time text is first bracketed by two runs of date, then built
// from a given second and nanosecond count under a set time zone. convertDate goes through fixed
// rows and then through dates produced by Python. The stopwatch reads fakeNow through
// readFakeClock, so its test must set that variable before it creates the timer; a last test uses
// the default clock.
TEST(StringUtilsTime, CurrentTimeStringFollowsDate) {
    // A second may turn between the two readings; then the next attempt lies within one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string before = paravon_test::runCommand("date +%Y.%m.%d-%H.%M.%S");
        const std::string text = common::StringUtils::getCurrentTimeString();
        const std::string after = paravon_test::runCommand("date +%Y.%m.%d-%H.%M.%S");
        // The text has 19 characters, as in "2023.11.14-22.13.20", and date adds a line break.
        ASSERT_EQ(before.size(), 20u);
        // Equal readings on both sides prove that the text was made within that same second;
        // otherwise nothing can be said and the attempt is repeated.
        if (before != after) {
            continue;
        }
        // The shortest valid text is 21 long: 19 characters, the dot and one digit.
        ASSERT_GT(text.size(), 20u) << text;
        EXPECT_EQ(text.substr(0, 19), before.substr(0, 19));
        EXPECT_EQ(text[19], '.');
        const std::string fraction = text.substr(20);
        // Nanoseconds within a second stay below 1000000000, so nine digits are the most.
        EXPECT_LE(fraction.size(), 9u);
        EXPECT_EQ(fraction.find_first_not_of("0123456789"), std::string::npos) << text;
        EXPECT_TRUE(fraction == "0" || fraction[0] != '0') << text;  // no leading zeros
        return;
    }
    FAIL() << "the clock turned a second during every attempt";
}

}  // namespace

namespace {

using common::StringUtils;

TEST(StringUtilsTime, FractionIsTheNanosecondsWithinTheSecond) {
    // The text is in local time, so the zone must be fixed or the result would depend on the
    // machine.
    paravon_test::ScopedTimeZone utc("UTC");
    const std::time_t second = 1700000000;  // 2023-11-14 22:13:20 UTC
    // The long long factors keep the product, about 1.7e18, from overflowing a narrower type.
    const long long epochNs = 1700000000LL * 1000000000LL;
    // The part after the last dot is a plain count without padding: 5 nanoseconds give ".5", which
    // must not be read as half a second.
    EXPECT_EQ(common::details::currentTimeString(second, epochNs + 5), "2023.11.14-22.13.20.5");
    EXPECT_EQ(common::details::currentTimeString(second, epochNs), "2023.11.14-22.13.20.0");
    EXPECT_EQ(common::details::currentTimeString(second, epochNs + 999999999),
              "2023.11.14-22.13.20.999999999");
    // Tokyo is nine hours ahead of UTC, so 22:13:20 turns into 07:13:20 on the next day. This
    // guard is destroyed before the UTC one, as scopes unwind in reverse.
    paravon_test::ScopedTimeZone tokyo("Asia/Tokyo");
    EXPECT_EQ(common::details::currentTimeString(second, epochNs + 120), "2023.11.15-07.13.20.120");
}

TEST(ConvertDate, MasksAndFields) {
    const struct Case {
        const char* name;
        const char* date;
        const char* mask;
        bool lenient;
        const char* expected;
    } cases[] = {
        {"full date", "01.02.2020", "dd.mm.yyyy", false, "2020-02-01"},
        {"one-digit fields, lenient", "1.2.2020", "dd.mm.yyyy", true, "2020-02-01"},
        {"one-digit fields, strict", "1.2.2020", "dd.mm.yyyy", false, "2020--"},
        {"upper-case letters", "01.02.2020", "DD.MM.YYYY", false, "2020-02-01"},
        {"upper-case literal matches the lower-case letter", "01t02t2020", "ddTmmTyyyy", false, "2020-02-01"},
        {"upper-case literal refuses the upper-case letter", "01T02T2020", "ddTmmTyyyy", true, ""},
        {"two-digit year 48", "01.02.48", "dd.mm.yy", false, "2048-02-01"},
        {"two-digit year 49", "01.02.49", "dd.mm.yy", true, "1949-02-01"},
        {"two-digit year 00", "31/12/00", "dd/mm/yy", false, "2000-12-31"},
        {"month first", "12/31/1999", "mm/dd/yyyy", false, "1999-12-31"},
        {"year first", "2021-07-04", "yyyy-mm-dd", true, "2021-07-04"},
        {"day 32", "32.01.2020", "dd.mm.yyyy", false, ""},
        {"month 13", "01.13.2020", "dd.mm.yyyy", true, ""},
        {"zero day and month pass", "00.00.2020", "dd.mm.yyyy", false, "2020-00-00"},
        {"time after the date", "01.02.2020 10:00", "dd.mm.yyyy", false, ""},
        {"date ends before the year", "01.02.", "dd.mm.yyyy", false, "-02-01"},
        {"other separator", "01-02-2020", "dd.mm.yyyy", false, ""},
        {"mask without separators", "01022020", "ddmmyyyy", true, "--01"},
        {"field letter takes all digits", "001.02.2020", "d.mm.yyyy", true, "2020-02-00"},
        {"field with no digits", "..2020", "dd.mm.yyyy", true, "2020--"},
        {"mask runs out first", "01.02.2020", "dd.mm", false, ""},
        {"empty mask", "01.02.2020", "", true, ""},
        {"empty date", "", "dd.mm.yyyy", true, "--"},
        {"both empty", "", "", false, "--"},
    };
    // A refused date gives an empty text, but an accepted one may leave fields blank between the
    // hyphens, as "2020--" shows. Callers therefore cannot take a non-empty result for a complete
    // date.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StringUtils::convertDate(c.date, c.mask, c.lenient), c.expected);
    }
}

// Random valid dates written by Python's strftime read back as Python's own ISO date. Two-digit
// years stay in 1970-2048, where Python's century rule and ours agree.
TEST(ConvertDate, AgreesWithPythonOnRandomDates) {
    // A machine without Python skips the test instead of failing it.
    if (!paravon_test::haveTool("/usr/bin/python3")) {
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    }
    const auto result = paravon_test::runTool(
        "/usr/bin/python3 -c \""
        "import datetime, random\n"
        "random.seed(7)\n"
        "masks = [('dd.mm.yyyy', '%d.%m.%Y'), ('mm/dd/yy', '%m/%d/%y'), ('yyyy-mm-dd', '%Y-%m-%d')]\n"
        "start = datetime.date(1970, 1, 1).toordinal()\n"
        "end = datetime.date(2048, 12, 31).toordinal()\n"
        "for i in range(1000):\n"
        "    mask, pattern = masks[i % 3]\n"
        "    day = datetime.date.fromordinal(random.randint(start, end))\n"
        "    text = day.strftime(pattern)\n"
        "    print(text, mask, datetime.datetime.strptime(text, pattern).date().isoformat())\n"
        "\"");
    ASSERT_TRUE(result.ok);
    std::istringstream lines(result.output);
    std::string date, mask, expected;
    int count = 0;
    // Neither the dates nor the masks contain blanks, so three plain extractions read one printed
    // line.
    while (lines >> date >> mask >> expected) {
        ++count;
        EXPECT_EQ(StringUtils::convertDate(date, mask, false), expected) << date << " " << mask;
        // These dates have all their digits, so the lenient flag must make no difference.
        EXPECT_EQ(StringUtils::convertDate(date, mask, true), expected) << date << " " << mask;
    }
    // Without this count, empty or cut-off output would pass with few or no comparisons.
    EXPECT_EQ(count, 1000);
}

// A clock the test moves by hand.
std::chrono::system_clock::time_point fakeNow;
// The timer receives the address of this function, so the time it returns has to live outside the
// test body.
std::chrono::system_clock::time_point readFakeClock() {
    return fakeNow;
}

TEST(Timer, AccumulatesRuns) {
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    // The timer runs from its construction, so the start time must be set first.
    fakeNow = std::chrono::system_clock::time_point(std::chrono::seconds(1000));
    common::Timer timer("decode", &readFakeClock);
    EXPECT_EQ(timer.getTimeDeltaMs(), 0);

    fakeNow += milliseconds(1500);
    EXPECT_EQ(timer.getTimeDeltaMs(), 1500);  // still running
    timer.stop();
    fakeNow += milliseconds(700);
    EXPECT_EQ(timer.getTimeDeltaMs(), 1500);  // stopped: time passes unseen
    // A second stop adds nothing, although 700 ms have passed since the first.
    timer.stop();
    EXPECT_EQ(timer.getTimeDeltaMs(), 1500);

    // Starting again continues the old total: 1500 ms plus 12.999 ms is cut to 1512.
    timer.start();
    fakeNow += microseconds(12999);  // whole milliseconds only, truncated
    EXPECT_EQ(timer.getTimeDeltaMs(), 1512);
    timer.stop();
    EXPECT_EQ(timer.toString(), "decode 1512ms");

    // Clearing a stopped timer zeroes the total and leaves it stopped, so the next 50 ms do not
    // count.
    timer.clear();
    fakeNow += milliseconds(50);
    EXPECT_EQ(timer.getTimeDeltaMs(), 0);
    EXPECT_EQ(timer.toString(), "decode 0ms");

    timer.start();
    fakeNow += milliseconds(30);
    // Unlike clear above, reset needs no new start here: the 30 ms are dropped and the following
    // 12 ms count.
    timer.reset();
    fakeNow += milliseconds(12);
    EXPECT_EQ(timer.toString(), "decode 12ms");

    // A clock set back gives a negative run.
    fakeNow -= milliseconds(40);
    // The 12 ms run so far minus 40 gives -28; the result is not held at zero.
    EXPECT_EQ(timer.getTimeDeltaMs(), -28);
}

TEST(Timer, RunsOnTheSystemClock) {
    const common::Timer timer("x");
    EXPECT_GE(timer.getTimeDeltaMs(), 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(timer.toString().rfind("x ", 0), 0u);
}

}  // namespace
