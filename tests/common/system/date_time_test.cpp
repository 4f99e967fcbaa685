// Tests of the day number of YYMMDD dates (checked against Python's date arithmetic in several time
// zones) and of the two local time texts (checked against date(1)).
#include "common/system/date_time.h"

#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "common/system/run_command.h"
#include "support/tools.h"

namespace {

using common::system::getDaysFrom30121899ForYYMMDD;
using paravon_test::ScopedTimeZone;

// True when `text` has the shape of `pattern`, where "9" stands for any decimal digit.
bool hasShape(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool ok = pattern[i] == '9' ? (text[i] >= '0' && text[i] <= '9') : text[i] == pattern[i];
        if (!ok) {
            return false;
        }
    }
    return true;
}

const char* const kZones[] = {"UTC", "Asia/Tokyo", "America/New_York", "Etc/GMT-3", "Pacific/Kiritimati"};

TEST(DayNumber, SameInEveryTimeZone) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"200101", 43831},  // 2020-01-01
        {"000101", 36526}, {"991231", 73050},
        {"200100", 43830},  // day 00 is the last day of the month before
        {"200001", 43800},  // month 00 is December of the year before
        {"201301", 44197},  // month 13 is January of the next year
        {"200230", 43891},  // 30 February is 1 March
        {"abcdef", 36494},  // pairs without digits read as 0: 2000-00-00 is 1999-11-30
        {"20010", 0},      {"2001011", 0},
        {"", 0},
    };
    for (const char* zone : kZones) {
        ScopedTimeZone tz(zone);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + c.text);
            EXPECT_EQ(getDaysFrom30121899ForYYMMDD(c.text), c.expected);
        }
    }
}

TEST(DayNumber, AgreesWithPython) {
    bool ok = false;
    const std::string output = paravon_test::runCommand(
        "/usr/bin/python3 -c \"from datetime import date, timedelta\n"
        "d = date(2000, 1, 1)\n"
        "while d.year < 2100:\n"
        "    print(d.strftime('%y%m%d'), (d - date(1899, 12, 30)).days)\n"
        "    d += timedelta(days=13)\"",
        &ok);
    if (!ok) {
        GTEST_SKIP() << "/usr/bin/python3 is not available";
    }
    std::map<std::string, int> expected;
    std::istringstream lines(output);
    std::string text;
    for (int days; lines >> text >> days;) {
        expected[text] = days;
    }
    ASSERT_GT(expected.size(), 2800u);
    for (const char* zone : kZones) {
        ScopedTimeZone tz(zone);
        for (const auto& [yymmdd, days] : expected) {
            ASSERT_EQ(getDaysFrom30121899ForYYMMDD(yymmdd), days) << zone << " " << yymmdd;
        }
    }
}

TEST(LocalTimeTexts, MatchDate) {
    bool ok = false;
    const std::string before = paravon_test::runCommand("date +'%Y_%m_%d %H_%M_%S'", &ok);
    const std::string date = common::system::getCurrentDate();
    const std::string time = common::system::time_in_HH_MM_SS_MMM();
    const std::string after = paravon_test::runCommand("date +'%Y_%m_%d %H_%M_%S'");

    EXPECT_TRUE(hasShape(date, "9999_99_99 99_99_99")) << date;
    EXPECT_TRUE(hasShape(time, "99:99:99:999")) << time;
    if (!ok) {
        GTEST_SKIP() << "date(1) is not available";
    }
    // The fixed-width texts order as the times they show.
    EXPECT_LE(before.substr(0, 19), date);
    EXPECT_GE(after.substr(0, 19), date);
    std::string clock = time.substr(0, 8);
    std::replace(clock.begin(), clock.end(), ':', '_');
    if (before.substr(11, 8) <= after.substr(11, 8)) {  // not across midnight
        EXPECT_LE(before.substr(11, 8), clock);
        EXPECT_GE(after.substr(11, 8), clock);
    }
}

}  // namespace
