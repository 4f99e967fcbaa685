// Calendar conversions and month arithmetic, checked against tables made independently by
// Python's datetime, python3-convertdate and ICU (tests/tools/make_calendar_oracle.py).
#include "common/document/date_utils.h"

#include <gtest/gtest.h>

#include "tests/common/document/calendar_oracle.h"

namespace du = common::dateutils;

namespace {

// A calendar date as written, with the full year and the month counted from 1. It also carries
// impossible dates on purpose, such as 2024-4-31 or day 0, so nothing here normalises or checks
// its fields.
struct Ymd {
    int year, month, day;
};

// Undoes the tm conventions before comparing: 29 February 2024 is held as tm_year 124 and tm_mon
// 1. The last three checks fix a rule for the helpers, which leave hour, weekday and day of the
// year at zero, so callers cannot read a weekday from these results.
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
    // The index counts months from 0, so 1 is February, and the table holds the lengths of a
    // common year. An index outside 0 to 11 gives -1.
    EXPECT_EQ(du::getDaysByMonths(1), 28);
    EXPECT_EQ(du::getDaysByMonths(12), -1);
    EXPECT_EQ(du::getDaysByMonths(-1), -1);
    EXPECT_EQ(du::getPersianDaysByMonths(11), 29);
    EXPECT_EQ(du::getPersianDaysByMonths(12), -1);
    EXPECT_EQ(du::getDaysByMonths(), (std::vector<int16_t>{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}));
    EXPECT_EQ(du::getPersianDaysByMonths(),
              (std::vector<int16_t>{31, 31, 31, 31, 31, 31, 30, 30, 30, 30, 30, 29}));
    // Here the year does count, so February 2024 has 29 days although the plain table says 28.
    // Month 13 gives -1.
    EXPECT_EQ(du::daysInMonth(du::date(2024, 2, 1)), 29);
    EXPECT_EQ(du::daysInMonth(du::date(2024, 13, 1)), -1);
}

TEST(DateUtilsTest, Validity) {
    // 31 December 1899 is a real day and still invalid, because the accepted range starts with
    // 1900. The two February rows apply the century rule: 1900 is not a leap year, 2000 is.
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
        // Each oracle row is checked in both directions, date to day number and back. The fatal
        // assertion comes first, so the reverse check is not run once the day number is wrong.
        ASSERT_EQ(du::toJulianDate(du::date(g.year, g.month, g.day)), g.jdn);
        expectTm(du::fromJulianDate(g.jdn), {g.year, g.month, g.day});
    }
    EXPECT_EQ(du::toJulianDate(du::date(2000, 1, 1)), 2451545);
    // A date that does not exist gives day number 0, which is how toJulianDate reports a refusal.
    EXPECT_EQ(du::toJulianDate(du::date(2024, 4, 31)), 0);
}

TEST(DateUtilsTest, YearsBeyondTheDateLibraryAreRefusedWithoutThrowing) {
    EXPECT_EQ(du::toJulianDate(du::date(9999, 12, 31)), 5373484);
    EXPECT_EQ(du::toJulianDate(du::date(10000, 1, 1)), 0);
    // A refused day number comes back as a tm with all checked fields zero, which expectTm reads
    // as year 1900, month 1, day 0. The day 0 tells it apart from a real date. The accepted range
    // runs from 2232400 (1 January 1400) to 5373484 (31 December 9999).
    expectTm(du::fromJulianDate(2232399), {1900, 1, 0});
    expectTm(du::fromJulianDate(5373485), {1900, 1, 0});
    expectTm(du::fromJulianDate(2232400), {1400, 1, 1});
}

long fixedToday() {
    return 2460477;
}  // 15 June 2024

TEST(DateUtilsTest, TodayComesFromTheClockOrTheInstalledSource) {
    // The clock is read before the fixed source is installed, so that the last check has an
    // earlier reading to compare with.
    long const clock = du::todayJulianDate();
    EXPECT_GT(clock, 2460000);
    du::setTodayJulianDateSource(&fixedToday);
    EXPECT_EQ(du::todayJulianDate(), 2460477);
    // A null source brings the clock back. The installed source outlives the call that set it, so
    // without this reset later tests in the same process would see the fixed day. The check below
    // uses "at least" because midnight may pass between the two readings.
    du::setTodayJulianDateSource(nullptr);
    EXPECT_GE(du::todayJulianDate(), clock);
}

TEST(DateUtilsTest, AddMonthsClampsTheDay) {
    // The sum is easiest to follow as a count of months. For 10 May 2020 and -29, 2020 * 12 + 4 is
    // 24244, less 29 is 24215, which is 2017 * 12 + 11, so December 2017. The day is kept unless
    // the target month is shorter: 31 March 2024 less 13 months becomes 28 February 2023.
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
        // The date is changed in place and the return value only reports success, so a zero shift
        // must also return 0 and leave the date as it was.
        EXPECT_EQ(du::addMonths(t, c.months), 0);
        expectTm(t, c.want);
    }
}

TEST(DateUtilsTest, DiffMonthIgnoresTheDay) {
    EXPECT_EQ(du::diffMonth(du::date(2023, 12, 31), du::date(2024, 1, 1)), 1);
    EXPECT_EQ(du::diffMonth(du::date(2024, 1, 1), du::date(2023, 12, 31)), -1);
    // The result is the second date minus the first in whole months: 4 years make 48, and March
    // against May takes 2 away. The days 1 and 31 play no part.
    EXPECT_EQ(du::diffMonth(du::date(2020, 5, 1), du::date(2024, 3, 31)), 46);
    // 30 February does not exist, so -1 here is the refusal; by months alone the answer would be
    // 1. The next check has the bad date second, where the months alone would give -13. Since -1
    // is also the true result for one month back, the value by itself does not say which case
    // occurred.
    EXPECT_EQ(du::diffMonth(du::date(2024, 2, 30), du::date(2024, 3, 1)), -1);
    EXPECT_EQ(du::diffMonth(du::date(2024, 3, 1), du::date(2023, 2, 29)), -1);
}

// Day count of a proleptic Gregorian date (days from civil), for dates the date library refuses.
long civilDays(int y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the very end of a year. That keeps it out of the month formula below.
    y -= m <= 2 ? 1 : 0;
    // Rounds down for negative years as well. Year -1 gives (-1 - 399) / 400 = -1, where plain
    // integer division would give 0 and make the year of the era negative.
    long const era = (y >= 0 ? y : y - 399) / 400;
    long const yoe = y - era * 400;
    // Day of the March-based year. March has index 0 and April index 1, and (153 * 1 + 2) / 5 = 31
    // is the number of days before 1 April. For 20 March the result is 0 + 20 - 1 = 19.
    long const doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long const doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 Gregorian years always have 146097 days. Day 0 of this count is 1 March of year 0, so
    // the value is only useful as a difference or after jdnOf has shifted it.
    return era * 146097 + doe;
}

// Every Persian month of years 1-1500 starts exactly one month length after the previous one, and
// Esfand has 29 or 30 days: the year-start arithmetic must be consistent for the early years too.
TEST(DateUtilsTest, PersianMonthsFollowEachOther) {
    // Zero means that there is no earlier month yet. The Persian calendar starts in the year 622,
    // so no month start in this loop has the day count 0 itself.
    long previous = 0;
    for (int y = 1; y <= 1500; ++y) {
        for (int m = 1; m <= 12; ++m) {
            SCOPED_TRACE(testing::Message() << "Persian " << y << "/" << m);
            // The converter overwrites its arguments with the Gregorian date, so it gets copies
            // and the loop counters stay Persian.
            int year = y, month = m, day = 1;
            ASSERT_EQ(du::fromIranianToGregorianDate(year, month, day), 0);
            ASSERT_GE(day, 1);
            long const start = civilDays(year, month, day);
            if (previous != 0) {
                long const length = start - previous;
                // At month 1 the length just measured is that of the previous year's Esfand. The
                // table always gives it 29 days, so a leap year can only be allowed for here.
                if (m == 1) {
                    ASSERT_TRUE(length == 29 || length == 30);
                } else {
                    // The measured length belongs to month m - 1, and the table counts from 0,
                    // hence m - 2. At m = 2 that is entry 0, the 31 days of the first month.
                    ASSERT_EQ(length, du::getPersianDaysByMonths(m - 2));
                }
            }
            previous = start;
        }
    }
    // The loop compares only neighbouring months, so a calendar shifted as a whole by some days
    // would pass it. This one known new year fixes the absolute position.
    int y = 1403, m = 1, d = 1;
    ASSERT_EQ(du::fromIranianToGregorianDate(y, m, d), 0);
    EXPECT_EQ(civilDays(y, m, d), civilDays(2024, 3, 20));
}

// Shifts the civil count so that 1 January 2000 gets day number 2451545. It gives expected values
// that do not depend on the code under test, also for days before 1900, which toJulianDate does
// not take.
long jdnOf(int y, int m, int d) {
    return civilDays(y, m, d) - civilDays(2000, 1, 1) + 2451545;
}

// A Gregorian result out of a converter as a day number, or 0 when the converter refused.
template <class Convert>
long convertedJdn(Convert convert, int year, int month, int day) {
    int y = year, m = month, d = day;
    if (convert(y, m, d) != 0) {
        // A refusal must leave all three arguments as they were. Checking it here covers every
        // caller of this helper, and the 0 returned afterwards stands for "refused".
        EXPECT_EQ(y, year);
        EXPECT_EQ(m, month);
        EXPECT_EQ(d, day);
        return 0;
    }
    if (y >= 1900) {  // the range the Gregorian day numbers take
        EXPECT_EQ(du::toJulianDate(du::date(y, m, d)), jdnOf(y, m, d));
    }
    return jdnOf(y, m, d);
}

TEST(DateUtilsTest, PersianMonthStartsMatchIcu) {
    for (auto const& y : calendar_oracle::kPersian) {
        SCOPED_TRACE(testing::Message() << "Persian " << y.year);
        for (int m = 1; m <= 12; ++m) {
            SCOPED_TRACE(m);
            ASSERT_EQ(convertedJdn(du::fromIranianToGregorianDate, y.year, m, 1),
                      y.monthStart[static_cast<size_t>(m - 1)]);
        }
    }
    // Known new years, independent of the ICU table. Persian 1403 began on 20 March 2024 and 1404
    // on 21 March 2025, 366 days later, so these dates also show the leap day at the end of 1403.
    struct Case {
        int year;
        Ymd gregorian;
    } const rows[] = {{1404, {2025, 3, 21}}, {1399, {2020, 3, 20}}, {1375, {1996, 3, 20}}};
    for (Case const& c : rows) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(convertedJdn(du::fromIranianToGregorianDate, c.year, 1, 1),
                  jdnOf(c.gregorian.year, c.gregorian.month, c.gregorian.day));
    }
}

// ICU counts the Ethiopian day numbers from 1 Meskerem 1 on; the conversion refuses every day the
// date library cannot hold (before 1400), so those rows expect a refusal.
TEST(DateUtilsTest, EthiopianMonthStartsMatchIcu) {
    // Counts the refusals, so that the test fails if the oracle ever loses its early rows and the
    // refusal branch is no longer reached.
    int refused = 0;
    for (auto const& y : calendar_oracle::kEthiopian) {
        SCOPED_TRACE(testing::Message() << "Ethiopian " << y.year);
        for (int m = 1; m <= 13; ++m) {
            SCOPED_TRACE(m);
            long const want = y.monthStart[static_cast<size_t>(m - 1)];
            long const got = convertedJdn(du::fromAmharicToGregorianDate, y.year, m, 1);
            // 2232400 is 1 January 1400, the first day fromJulianDate accepts. The oracle still
            // has a day number for earlier months, but the converter must refuse them, which
            // convertedJdn reports as 0.
            if (want < 2232400) {
                ASSERT_EQ(got, 0);
                ++refused;
            } else {
                ASSERT_EQ(got, want);
            }
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(calendar_oracle::kEthiopian[0].monthStart[0], 1724221);
}

TEST(DateUtilsTest, UmmAlQuraTableInvariants) {
    std::vector<int> const table = du::getUmData();
    // 183 years of 12 months, from 1318 to 1500, with one entry for the first day of each month.
    ASSERT_EQ(table.size(), 2196u);
    for (size_t k = 1; k < table.size(); ++k) {
        SCOPED_TRACE(k);
        int const length = table[k] - table[k - 1];
        ASSERT_TRUE(length == 29 || length == 30);
    }
    // A year's length needs the start of the following year, so the last year, 1500, has no length
    // to check here.
    for (size_t year = 0; year + 1 < 183; ++year) {
        SCOPED_TRACE(1318 + year);
        int const length = table[(year + 1) * 12] - table[year * 12];
        ASSERT_TRUE(length == 354 || length == 355);
    }
    // Entries are day numbers less 2400000. Entry 1536 is 128 * 12 + 0, so it is month 1 of 1318 +
    // 128 = 1446, and 2460499 is 7 July 2024. The first and last rows pin both ends of the table.
    struct Row {
        size_t entry;
        int value;
        Ymd gregorian;
    } const rows[] = {{0, 15140, {1900, 4, 30}},
                      {1, 15169, {1900, 5, 29}},
                      {456, 28606, {1937, 3, 13}},
                      {1536, 60499, {2024, 7, 7}},
                      {2195, 79960, {2077, 10, 18}}};
    for (Row const& r : rows) {
        SCOPED_TRACE(r.entry);
        EXPECT_EQ(table[r.entry], r.value);
        EXPECT_EQ(r.value + 2400000L, jdnOf(r.gregorian.year, r.gregorian.month, r.gregorian.day));
        int y = 1318 + static_cast<int>(r.entry / 12), m = static_cast<int>(r.entry % 12) + 1, d = 1;
        ASSERT_EQ(du::fromIslamicToGregorianDate(y, m, d), 0);
        EXPECT_EQ(y, r.gregorian.year);
        EXPECT_EQ(m, r.gregorian.month);
        EXPECT_EQ(d, r.gregorian.day);
    }
}

// ICU keeps its own Umm al-Qura data; the two agree to the day over 1420-1450, the years of the
// calendar as it is printed today, and elsewhere ICU's months never start before the table's nor
// more than two days after.
TEST(DateUtilsTest, UmmAlQuraAgainstIcu) {
    for (auto const& y : calendar_oracle::kIcuUmmAlQura) {
        SCOPED_TRACE(testing::Message() << "Hijri " << y.year);
        for (int m = 1; m <= 12; ++m) {
            SCOPED_TRACE(m);
            long const icu = y.monthStart[static_cast<size_t>(m - 1)];
            long const ours = du::hijriToJulianDate(y.year, m, 1);
            if (y.year >= 1420 && y.year <= 1450) {
                ASSERT_EQ(ours, icu);
            } else {
                ASSERT_GE(icu - ours, 0);
                ASSERT_LE(icu - ours, 2);
            }
        }
    }
    // 1 Ramadan 1445 as announced: 11 March 2024.
    EXPECT_EQ(du::hijriToJulianDate(1445, 9, 1), jdnOf(2024, 3, 11));
}

TEST(DateUtilsTest, HijriEdges) {
    EXPECT_EQ(du::hijriToJulianDate(1, 1, 1), 1948439);
    // 1317 is the last year before the table and is computed by arithmetic. The table's first
    // entry is day 2415140, which is 355 days later, so the two methods meet with a year of
    // ordinary length.
    EXPECT_EQ(du::hijriToJulianDate(1317, 1, 1), 2414785);
    EXPECT_EQ(du::hijriToJulianDate(1317, 1, 1), jdnOf(1899, 5, 10));
    EXPECT_EQ(du::hijriToJulianDate(1446, 1, 1), jdnOf(2024, 7, 7));
    // The arithmetic months keep their truncated offsets: 0, 29, 59, 88, ...
    long const first = du::hijriToJulianDate(1600, 1, 1);
    // These are the multiples of 29.5 with the fraction dropped: month 4 starts at 3 * 29.5 =
    // 88.5, so 88. Year 1600 lies past the table's end at 1500, so the arithmetic is what gets
    // tested.
    int const offsets[] = {0, 29, 59, 88, 118, 147, 177, 206, 236, 265, 295, 324};
    for (int m = 1; m <= 12; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(du::hijriToJulianDate(1600, m, 1) - first, offsets[m - 1]);
    }
    // Day 31 runs one past day 30, in the table as in the arithmetic years.
    EXPECT_EQ(du::hijriToJulianDate(1446, 1, 31), du::hijriToJulianDate(1446, 1, 30) + 1);
    EXPECT_EQ(du::hijriToJulianDate(1200, 3, 31), du::hijriToJulianDate(1200, 3, 30) + 1);
    struct Refused {
        int year, month, day;
    } const zero[] = {{1446, 0, 1},   {1446, 13, 1},  {1446, 1, 0},  {1446, 1, 32},
                      {-5499, 7, 30}, {-5499, 8, 17}, {-5500, 12, 1}};
    for (Refused const& r : zero) {
        SCOPED_TRACE(testing::Message() << r.year << "/" << r.month << "/" << r.day);
        EXPECT_EQ(du::hijriToJulianDate(r.year, r.month, r.day), 0);
    }
    // The first date computed rather than refused; its day number is the formula's, below zero.
    EXPECT_EQ(du::hijriToJulianDate(-5499, 8, 18), -1);
    // One day after -1, so this 0 is a computed day number and not a refusal, although the value
    // is the same.
    EXPECT_EQ(du::hijriToJulianDate(-5499, 8, 19), 0);

    // 27 Rabi II 802 is 1 January 1400, the earliest day that can be returned. The day before it
    // is among the refused dates below. This converter also takes fewer years than
    // hijriToJulianDate, which computes years 1 and 1600.
    int y = 802, m = 4, d = 27;
    EXPECT_EQ(du::fromIslamicToGregorianDate(y, m, d), 0);
    EXPECT_EQ(y, 1400);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(d, 1);
    y = 1317, m = 1, d = 1;
    EXPECT_EQ(du::fromIslamicToGregorianDate(y, m, d), 0);
    EXPECT_EQ(y, 1899);
    EXPECT_EQ(m, 5);
    EXPECT_EQ(d, 10);
    // Refused outright, or before what the date library holds: -1 with the arguments unchanged.
    Refused const failed[] = {{99, 1, 1},    {1501, 1, 1}, {1446, 13, 1},
                              {1446, 1, 32}, {802, 4, 26}, {100, 1, 1}};
    for (Refused const& r : failed) {
        SCOPED_TRACE(testing::Message() << r.year << "/" << r.month << "/" << r.day);
        int yy = r.year, mm = r.month, dd = r.day;
        EXPECT_EQ(du::fromIslamicToGregorianDate(yy, mm, dd), -1);
        EXPECT_EQ(yy, r.year);
        EXPECT_EQ(mm, r.month);
        EXPECT_EQ(dd, r.day);
    }
}

TEST(DateUtilsTest, PersianEdges) {
    // A Persian date whose Gregorian year has already moved on. From 11 Dey 1402 it is 20 + 30 +
    // 29 = 79 days to the new year of 1403 on 20 March 2024, which leads back to 1 January 2024.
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
        // The oracle always has room for 13 months and holds 0 in the last place for a year of 12,
        // so that zero has to agree with monthsInYear.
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
    // Months are numbered from Nisan, but the year number changes at month 7. So 15 Nisan 5784 in
    // the next check falls 163 days before 1 Tishri 5785.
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

TEST(DateUtilsTest, JapaneseAndThaiYearsMatchIcu) {
    for (auto const& era : calendar_oracle::kJapanese) {
        SCOPED_TRACE(era.era);
        auto const code = static_cast<common::eJapaneseEra>(era.era);
        EXPECT_EQ(du::getJapaneseEra(era.name), code);
        for (int y = 1; y <= era.lastYear; ++y) {
            SCOPED_TRACE(y);
            ASSERT_EQ(du::convertJapaneseYear(y, code), era.years[y - 1]);
        }
        // One year past the end of a closed era is returned unchanged instead of converted. Reiwa
        // is left out because the last year in the oracle is not the end of that era.
        if (code != common::eJapaneseEra_Reiwa) {
            EXPECT_EQ(du::convertJapaneseYear(era.lastYear + 1, code), era.lastYear + 1);
        }
    }
    for (auto const& t : calendar_oracle::kThai) {
        SCOPED_TRACE(t.buddhist);
        int y = t.buddhist;
        // The year is passed by reference, so the converted value comes back twice, as the result
        // and in the argument, and both are checked.
        ASSERT_EQ(du::convertThaiYear(y), t.gregorian);
        ASSERT_EQ(y, t.gregorian);
    }
}

TEST(DateUtilsTest, ThaiAndJapaneseYears) {
    int y = 2567;
    EXPECT_EQ(du::convertThaiYear(y), 2024);
    EXPECT_EQ(y, 2024);
    // Subtracting 543 would give year 0, so this value is returned as it is, while 2567 becomes
    // 2024.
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
    // Heisei counts from 1988, so 31 is 2019, its last year. Year 32 does not exist and comes back
    // unchanged, as do year 0 and a year without an era.
    EXPECT_EQ(du::convertJapaneseYear(31, common::eJapaneseEra_Heisei), 2019);
    EXPECT_EQ(du::convertJapaneseYear(32, common::eJapaneseEra_Heisei), 32);
    EXPECT_EQ(du::convertJapaneseYear(0, common::eJapaneseEra_Showa), 0);
    EXPECT_EQ(du::convertJapaneseYear(1, common::eJapaneseEra_Taisho), 1912);
    EXPECT_EQ(du::convertJapaneseYear(64, common::eJapaneseEra_Showa), 1989);
    EXPECT_EQ(du::convertJapaneseYear(5, common::eJapaneseEra_None), 5);
}

}  // namespace
