// Calendar conversions and month arithmetic, checked against tables made independently by
// Python's datetime and python3-convertdate (tests/tools/make_calendar_oracle.py).
#include "common/document/date_utils.h"

#include <gtest/gtest.h>

#include "tests/common/document/calendar_oracle.h"

namespace du = common::dateutils;

namespace {

struct Ymd {
    int year, month, day;
};

void expectTm(tm const& t, Ymd want) {
    EXPECT_EQ(t.tm_year + 1900, want.year);
    EXPECT_EQ(t.tm_mon + 1, want.month);
    EXPECT_EQ(t.tm_mday, want.day);
    EXPECT_EQ(t.tm_hour, 0);
    EXPECT_EQ(t.tm_wday, 0);
    EXPECT_EQ(t.tm_yday, 0);
}

TEST(DateUtilsTest, GregorianHelpers) {
    EXPECT_TRUE(du::isleapyear(2000));
    EXPECT_FALSE(du::isleapyear(1900));
    EXPECT_TRUE(du::isleapyear(2024));
    EXPECT_FALSE(du::isleapyear(2023));
    EXPECT_EQ(du::getDaysByMonths(1), 28);
    EXPECT_EQ(du::getDaysByMonths(12), -1);
    EXPECT_EQ(du::getDaysByMonths(-1), -1);
    EXPECT_EQ(du::getPersianDaysByMonths(11), 29);
    EXPECT_EQ(du::getPersianDaysByMonths(12), -1);
    EXPECT_EQ(du::getDaysByMonths(), (std::vector<int16_t>{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}));
    EXPECT_EQ(du::getPersianDaysByMonths(),
              (std::vector<int16_t>{31, 31, 31, 31, 31, 31, 30, 30, 30, 30, 30, 29}));
    EXPECT_EQ(du::daysInMonth(du::date(2024, 2, 1)), 29);
    EXPECT_EQ(du::daysInMonth(du::date(2024, 13, 1)), -1);
}

TEST(DateUtilsTest, Validity) {
    struct Case {
        Ymd date;
        bool valid;
    } const cases[] = {{{1900, 2, 29}, false}, {{2000, 2, 29}, true},  {{1899, 12, 31}, false},
                       {{2024, 4, 31}, false}, {{2024, 12, 31}, true}, {{2024, 1, 0}, false},
                       {{2024, 0, 1}, false}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date.year << "-" << c.date.month << "-" << c.date.day);
        EXPECT_EQ(du::isValid(du::date(c.date.year, c.date.month, c.date.day)), c.valid);
    }
}

TEST(DateUtilsTest, JulianDatesMatchPythonDatetime) {
    for (auto const& g : calendar_oracle::kGregorian) {
        SCOPED_TRACE(testing::Message() << g.year << "-" << g.month << "-" << g.day);
        ASSERT_EQ(du::toJulianDate(du::date(g.year, g.month, g.day)), g.jdn);
        expectTm(du::fromJulianDate(g.jdn), {g.year, g.month, g.day});
    }
    EXPECT_EQ(du::toJulianDate(du::date(2000, 1, 1)), 2451545);
    EXPECT_EQ(du::toJulianDate(du::date(2024, 4, 31)), 0);
}

TEST(DateUtilsTest, YearsBeyondTheDateLibraryAreRefusedWithoutThrowing) {
    EXPECT_EQ(du::toJulianDate(du::date(9999, 12, 31)), 5373484);
    EXPECT_EQ(du::toJulianDate(du::date(10000, 1, 1)), 0);
    expectTm(du::fromJulianDate(2232399), {1900, 1, 0});
    expectTm(du::fromJulianDate(5373485), {1900, 1, 0});
    expectTm(du::fromJulianDate(2232400), {1400, 1, 1});
}

long fixedToday() {
    return 2460477;
}  // 15 June 2024

TEST(DateUtilsTest, TodayComesFromTheClockOrTheInstalledSource) {
    long const clock = du::todayJulianDate();
    EXPECT_GT(clock, 2460000);
    du::setTodayJulianDateSource(&fixedToday);
    EXPECT_EQ(du::todayJulianDate(), 2460477);
    du::setTodayJulianDateSource(nullptr);
    EXPECT_GE(du::todayJulianDate(), clock);
}

TEST(DateUtilsTest, AddMonthsClampsTheDay) {
    struct Case {
        Ymd from;
        int months;
        Ymd want;
    } const cases[] = {
        {{2023, 1, 31}, 1, {2023, 2, 28}},    {{2024, 3, 31}, -1, {2024, 2, 29}},
        {{2024, 3, 1}, -13, {2023, 2, 1}},    {{2024, 3, 31}, -13, {2023, 2, 28}},
        {{2023, 12, 15}, 1, {2024, 1, 15}},   {{2024, 1, 15}, -1, {2023, 12, 15}},
        {{2020, 2, 29}, 12, {2021, 2, 28}},   {{2020, 5, 10}, 25, {2022, 6, 10}},
        {{2020, 5, 10}, -29, {2017, 12, 10}}, {{2020, 5, 10}, 0, {2020, 5, 10}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.from.year << "-" << c.from.month << "-" << c.from.day << " + " << c.months);
        tm t = du::date(c.from.year, c.from.month, c.from.day);
        EXPECT_EQ(du::addMonths(t, c.months), 0);
        expectTm(t, c.want);
    }
}

TEST(DateUtilsTest, DiffMonthIgnoresTheDay) {
    EXPECT_EQ(du::diffMonth(du::date(2023, 12, 31), du::date(2024, 1, 1)), 1);
    EXPECT_EQ(du::diffMonth(du::date(2024, 1, 1), du::date(2023, 12, 31)), -1);
    EXPECT_EQ(du::diffMonth(du::date(2020, 5, 1), du::date(2024, 3, 31)), 46);
    EXPECT_EQ(du::diffMonth(du::date(2024, 2, 30), du::date(2024, 3, 1)), -1);
    EXPECT_EQ(du::diffMonth(du::date(2024, 3, 1), du::date(2023, 2, 29)), -1);
}

// Day count of a proleptic Gregorian date (days from civil), for dates the date library refuses.
long civilDays(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    long const era = (y >= 0 ? y : y - 399) / 400;
    long const yoe = y - era * 400;
    long const doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long const doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

// Every Persian month of years 1-1500 starts exactly one month length after the previous one, and
// Esfand has 29 or 30 days: the year-start arithmetic must be consistent for the early years too.
TEST(DateUtilsTest, PersianMonthsFollowEachOther) {
    long previous = 0;
    for (int y = 1; y <= 1500; ++y) {
        for (int m = 1; m <= 12; ++m) {
            SCOPED_TRACE(testing::Message() << "Persian " << y << "/" << m);
            int year = y, month = m, day = 1;
            ASSERT_EQ(du::fromIranianToGregorianDate(year, month, day), 0);
            ASSERT_GE(day, 1);
            long const start = civilDays(year, month, day);
            if (previous != 0) {
                long const length = start - previous;
                if (m == 1) {
                    ASSERT_TRUE(length == 29 || length == 30);
                } else {
                    ASSERT_EQ(length, du::getPersianDaysByMonths(m - 2));
                }
            }
            previous = start;
        }
    }
    int y = 1403, m = 1, d = 1;
    ASSERT_EQ(du::fromIranianToGregorianDate(y, m, d), 0);
    EXPECT_EQ(civilDays(y, m, d), civilDays(2024, 3, 20));
}

TEST(DateUtilsTest, PersianEdges) {
    int y = 1402, m = 10, d = 11;
    EXPECT_EQ(du::fromIranianToGregorianDate(y, m, d), 0);
    EXPECT_EQ(y, 2024);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(d, 1);
    struct Case {
        int year, month, day;
    } const refused[] = {{0, 1, 1}, {1501, 1, 1}, {1403, 0, 1}, {1403, 13, 1}, {1403, 1, 0}, {1403, 1, 32}};
    for (Case const& c : refused) {
        SCOPED_TRACE(testing::Message() << c.year << "/" << c.month << "/" << c.day);
        int yy = c.year, mm = c.month, dd = c.day;
        EXPECT_EQ(du::fromIranianToGregorianDate(yy, mm, dd), -1);
        EXPECT_EQ(yy, c.year);
        EXPECT_EQ(mm, c.month);
        EXPECT_EQ(dd, c.day);
    }
}

TEST(DateUtilsTest, Ethiopian) {
    int y = 2017, m = 1, d = 1;
    EXPECT_EQ(du::fromAmharicToGregorianDate(y, m, d), 0);
    EXPECT_EQ(y, 2024);
    EXPECT_EQ(m, 9);
    EXPECT_EQ(d, 11);
    // Pagume (month 13) of 2015 ends on the day before the year 2016 starts, 11 September 2023.
    y = 2015, m = 13, d = 6;
    EXPECT_EQ(du::fromAmharicToGregorianDate(y, m, d), 0);
    EXPECT_EQ(y, 2023);
    EXPECT_EQ(m, 9);
    EXPECT_EQ(d, 11);
    // Year 1 lies before what the date library represents: refused, arguments unchanged.
    y = 1, m = 1, d = 1;
    EXPECT_EQ(du::fromAmharicToGregorianDate(y, m, d), -1);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(d, 1);
}

TEST(DateUtilsTest, HebrewMonthStartsMatchConvertdate) {
    for (auto const& y : calendar_oracle::kHebrew) {
        SCOPED_TRACE(testing::Message() << "Hebrew " << y.year);
        int const months = du::hebrew::monthsInYear(y.year);
        ASSERT_EQ(months == 13, y.monthStart[12] != 0);
        for (int m = 1; m <= months; ++m) {
            SCOPED_TRACE(m);
            ASSERT_EQ(du::hebrewToJulianDate(y.year, m, 1), y.monthStart[static_cast<size_t>(m - 1)]);
        }
        int const length = du::hebrew::daysInYear(y.year);
        ASSERT_TRUE(length == 353 || length == 354 || length == 355 || length == 383 || length == 384 ||
                    length == 385);
    }
}

TEST(DateUtilsTest, HebrewEdges) {
    EXPECT_EQ(du::hebrewToJulianDate(5785, 7, 1), 2460587);
    EXPECT_EQ(du::hebrewToJulianDate(5784, 1, 15), 2460424);
    EXPECT_EQ(du::hebrew::daysInYear(5765), 383);
    EXPECT_EQ(du::hebrew::daysInYear(5785), 355);
    EXPECT_EQ(du::hebrewToJulianDate(4999, 7, 1), 0);
    EXPECT_EQ(du::hebrewToJulianDate(5785, 14, 1), 0);
    EXPECT_EQ(du::hebrewToJulianDate(5785, 7, 31), 0);
    EXPECT_EQ(du::hebrew::daysInMonth(5785, 0), 0);
    EXPECT_EQ(du::hebrew::monthsInYear(5784), 13);
    EXPECT_EQ(du::hebrew::monthsInYear(5785), 12);
}

TEST(DateUtilsTest, ThaiAndJapaneseYears) {
    int y = 2567;
    EXPECT_EQ(du::convertThaiYear(y), 2024);
    EXPECT_EQ(y, 2024);
    y = 543;
    EXPECT_EQ(du::convertThaiYear(y), 543);
    EXPECT_EQ(y, 543);

    EXPECT_EQ(du::getJapaneseEra("\xE5\xA4\xA7\xE6\xAD\xA3"), common::eJapaneseEra_Taisho);
    EXPECT_EQ(du::getJapaneseEra("\xE6\x98\xAD\xE5\x92\x8C"), common::eJapaneseEra_Showa);
    EXPECT_EQ(du::getJapaneseEra("\xE5\xB9\xB3\xE6\x88\x90"), common::eJapaneseEra_Heisei);
    EXPECT_EQ(du::getJapaneseEra("\xE4\xBB\xA4\xE5\x92\x8C"), common::eJapaneseEra_Reiwa);
    EXPECT_EQ(du::getJapaneseEra("\xE4\xBB\xA4\xE5\x92\x8C "), common::eJapaneseEra_None);
    EXPECT_EQ(du::getJapaneseEra(""), common::eJapaneseEra_None);

    EXPECT_EQ(du::convertJapaneseYear(6, common::eJapaneseEra_Reiwa), 2024);
    EXPECT_EQ(du::convertJapaneseYear(31, common::eJapaneseEra_Heisei), 2019);
    EXPECT_EQ(du::convertJapaneseYear(32, common::eJapaneseEra_Heisei), 32);
    EXPECT_EQ(du::convertJapaneseYear(0, common::eJapaneseEra_Showa), 0);
    EXPECT_EQ(du::convertJapaneseYear(1, common::eJapaneseEra_Taisho), 1912);
    EXPECT_EQ(du::convertJapaneseYear(64, common::eJapaneseEra_Showa), 1989);
    EXPECT_EQ(du::convertJapaneseYear(5, common::eJapaneseEra_None), 5);
}

}  // namespace
