// Calendar conversions and Gregorian date arithmetic. Boost.Date_Time validates Gregorian dates
// and turns day numbers into dates; the other calendars are computed here through the day number.
#include "common/document/date_utils.h"

#include <boost/date_time/gregorian/gregorian.hpp>

#include <array>
#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include "common/document/umalqura_table.h"
#include "common/log/provider.h"

namespace common::dateutils {
namespace {

// Converts dates of other calendars to Gregorian and does month arithmetic on `tm` values. The
// Hijri and Ethiopian converters compute a day number and pass it to `storeGregorian`, which
// checks the range and writes the caller's arguments. The Persian converter does its own
// arithmetic down to year, month and day, and the Hebrew one stops at the day number. Thai and
// Japanese years need only an offset. The one piece of shared mutable state is the replaceable
// source of today's day number; everything else depends on its arguments alone.
constexpr std::array<int16_t, 12> kGregorianMonths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::array<int16_t, 12> kPersianMonths{31, 31, 31, 31, 31, 31, 30, 30, 30, 30, 30, 29};

// The range Boost.Date_Time accepts: 1 January 1400 .. 31 December 9999.
constexpr long kFirstJdn = 2232400;
constexpr long kLastJdn = 5373484;

// Null stands for the system clock. The pointer is atomic, so one thread may swap the source while
// others ask for today's date.
std::atomic<long (*)()> todaySource{nullptr};

// Rounds towards minus infinity, where plain `/` rounds towards zero: -1 / 33 is 0, but
// floorDiv(-1, 33) is -1. The quotient is lowered only when there is a remainder and the signs
// differ.
long floorDiv(long a, long b) {
    long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// Takes the sign of `b`, so with a positive divisor the result lies in 0..b-1: floorMod(-1, 33) is
// 32. The calendar cycles below rely on that for years before their starting point.
long floorMod(long a, long b) {
    return a - floorDiv(a, b) * b;
}

bool jdnInRange(long jdn) {
    return jdn >= kFirstJdn && jdn <= kLastJdn;
}

// Stores the Gregorian date of a day number; refuses (arguments unchanged) when the day lies
// outside what the date library can represent, so an impossible date is never reported.
int storeGregorian(long jdn, int& year, int& month, int& day) {
    if (!jdnInRange(jdn)) {
        fromJulianDate(jdn);  // keeps the one log line for the refused day number
        return -1;
    }
    tm const t = fromJulianDate(jdn);
    year = t.tm_year + 1900;
    month = t.tm_mon + 1;
    day = t.tm_mday;
    return 0;
}

}  // namespace

bool isleapyear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Counts months from 0, as `tm_mon` does, and gives February 28 days in every year; the leap day
// is added by `daysInMonth`.
int getDaysByMonths(int monthIndex) {
    if (monthIndex < 0 || monthIndex > 11) {
        return -1;
    }
    return kGregorianMonths[static_cast<size_t>(monthIndex)];
}

std::vector<int16_t> getDaysByMonths() {
    return {kGregorianMonths.begin(), kGregorianMonths.end()};
}

// The twelfth month is reported as 29 days whatever the year, since no year is passed in.
int getPersianDaysByMonths(int monthIndex) {
    if (monthIndex < 0 || monthIndex > 11) {
        return -1;
    }
    return kPersianMonths[static_cast<size_t>(monthIndex)];
}

std::vector<int16_t> getPersianDaysByMonths() {
    return {kPersianMonths.begin(), kPersianMonths.end()};
}

int daysInMonth(tm const& t) {
    int const length = getDaysByMonths(t.tm_mon);
    if (length < 0) {
        return -1;
    }
    return (t.tm_mon == 1 && isleapyear(t.tm_year + 1900)) ? 29 : length;
}

// `tm_year` counts from 1900, so earlier dates are invalid here and are refused by `toJulianDate`
// and `diffMonth` too. The month is checked before `daysInMonth` is asked, so its -1 cannot reach
// the comparison.
bool isValid(tm const& t) {
    if (t.tm_year < 0 || t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31) {
        return false;
    }
    return t.tm_mday <= daysInMonth(t);
}

long toJulianDate(tm const& t) {
    // A five-digit year read from a document must not throw out of the date checks.
    if (!isValid(t) || t.tm_year > 8099) {
        return 0;
    }
    // The date constructor throws on impossible values. The checks above leave only real dates of
    // 1900..9999, which also fit the narrowing casts.
    boost::gregorian::date const d(static_cast<unsigned short>(t.tm_year + 1900),
                                   static_cast<unsigned short>(t.tm_mon + 1),
                                   static_cast<unsigned short>(t.tm_mday));
    return static_cast<long>(d.julian_day());
}

tm fromJulianDate(long jdn) {
    tm result{};
    try {
        // The range is tested before the cast to the library's day type, so a negative number
        // cannot turn into a large valid-looking one. Throwing inside the `try` sends a refused
        // day through the same log line and all-zero result as a library error. That result has
        // day 0 and so fails `isValid`.
        if (!jdnInRange(jdn)) {
            throw boost::gregorian::bad_year();
        }
        auto const ymd = boost::gregorian::gregorian_calendar::from_day_number(
            static_cast<boost::gregorian::gregorian_calendar::date_int_type>(jdn));
        boost::gregorian::date const d(ymd.year, ymd.month, ymd.day);
        result.tm_year = static_cast<int>(d.year()) - 1900;
        result.tm_mon = static_cast<int>(d.month()) - 1;
        result.tm_mday = static_cast<int>(d.day());
    } catch (std::exception const& e) {
        common::log::quiet_provider scope("DateUtils");
        scope.print(common::log::level::Info, "EXCEPTION!!! fromJulianDate: invalid gregorian date: {}",
                    e.what());
        result = tm{};
    }
    return result;
}

long todayJulianDate() {
    // The pointer is loaded once and then called, so a concurrent reset to null cannot fall
    // between the test and the call.
    if (long (*const source)() = todaySource.load()) {
        return source();
    }
    return static_cast<long>(boost::gregorian::day_clock::local_day().julian_day());
}

void setTodayJulianDateSource(long (*source)()) {
    todaySource.store(source);
}

// Only shifts the fields to the `tm` offsets and checks nothing: date(2024, 2, 30) gives a value
// that `isValid` rejects.
tm date(int year, int month, int day) {
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    return t;
}

// The day is kept unless the target month is shorter, and then becomes its last day: 31 January
// 2024 plus 1 month is 29 February 2024. Going back a month gives 29 January, so the steps are not
// reversible.
int addMonths(tm& t, int months) {
    int n = months;
    // Whole years come off first, and the rest keeps the sign of `months`. For January 2024 and
    // -14, the year drops to 2023 and n is -2; the borrow below makes it 2022 with n = 10, which
    // is November.
    if (std::abs(n) >= 12) {
        t.tm_year += n / 12;
        n %= 12;
    }
    if (t.tm_mon + n > 11) {
        t.tm_year += 1;
        n -= 12;
    } else if (t.tm_mon + n < 0) {
        t.tm_year -= 1;
        n += 12;
    }
    t.tm_mon += n;
    // The length must be taken after year and month are final, because February depends on the new
    // year.
    int const length = daysInMonth(t);
    if (length > 0 && t.tm_mday > length) {
        t.tm_mday = length;
    }
    return 0;
}

// Days are ignored: from 31 January to 1 February counts as one month. The result is negative when
// `to` lies in an earlier month.
int diffMonth(tm const& from, tm const& to) {
    if (!isValid(from) || !isValid(to)) {
        return -1;
    }
    return (to.tm_year - from.tm_year) * 12 + (to.tm_mon - from.tm_mon);
}

int fromIranianToGregorianDate(int& year, int& month, int& day) {
    if (year < 1 || year > 1500 || month < 1 || month > 12 || day < 1 || day > 31) {
        return -1;
    }
    // Floor division throughout, so the years before 979 come out right as well.
    long const jy = year - 979;
    // Counts days from the start of Persian year 979, with 8 leap days in each 33-year cycle. For
    // 1 / 1 / 1403, jy is 424 and days is 154760 + 96 + 7 = 154863.
    long days = 365 * jy + 8 * floorDiv(jy, 33) + floorDiv(floorMod(jy, 33) + 3, 4);
    for (int m = 0; m < month - 1; ++m) {
        days += kPersianMonths[static_cast<size_t>(m)];
    }
    // Moves the count to days since 1 January 1600, zero-based. The example gives 154942, which is
    // one 400-year block of 146097 days and 8845 over, so gy becomes 2000.
    long g = days + day + 78;
    long gy = 1600 + 400 * floorDiv(g, 146097);
    g = floorMod(g, 146097);
    bool leap = true;
    // The first century of a 400-year block has 36525 days and the others 36524, hence the step
    // back before dividing. Within a later century, the first year has no leap day: g below 365 is
    // that year itself, and beyond it the step is undone so that the four-year division fits
    // again.
    if (g >= 36525) {
        --g;
        gy += 100 * floorDiv(g, 36524);
        g = floorMod(g, 36524);
        if (g >= 365) {
            ++g;
        } else {
            leap = false;
        }
    }
    gy += 4 * floorDiv(g, 1461);
    g = floorMod(g, 1461);
    // The first year of a four-year group has 366 days and the rest 365. In the example 8845
    // leaves 6 groups and g = 79, so the year is 2024 and still leap; the month loop then ends on
    // 20 March.
    if (g >= 366) {
        leap = false;
        --g;
        gy += floorDiv(g, 365);
        g = floorMod(g, 365);
    }
    int gm = 0;
    for (; gm < 12; ++gm) {
        long const length = kGregorianMonths[static_cast<size_t>(gm)] + ((gm == 1 && leap) ? 1 : 0);
        if (g < length) {
            break;
        }
        g -= length;
    }
    year = static_cast<int>(gy);
    month = gm + 1;
    day = static_cast<int>(g + 1);
    return 0;
}

long hijriToJulianDate(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return 0;
    }
    if (year >= detail::kUmmAlQuraFirstYear && year <= detail::kUmmAlQuraLastYear) {
        // Twelve entries per year, starting with month 1 of the first table year. An entry is the
        // day number of the month's first day minus 2,400,000, so adding day + 2399999 makes day 1
        // fall exactly on it.
        auto const entry = static_cast<std::size_t>((year - detail::kUmmAlQuraFirstYear) * 12 + month - 1);
        return detail::kUmmAlQuraMonthStarts[entry] + day + 2399999L;
    }
    if (year < -5499 || (year == -5499 && (month < 8 || (month == 8 && day < 18)))) {
        return 0;
    }
    // Years are counted from a point far enough back to keep the division below non-negative. The
    // extra 1 for negative years puts year -1 directly before year 1 (5519 and 5520).
    long const cycleYear = year + 5519L + (year < 0 ? 1 : 0);
    long const cycles = cycleYear / 30;
    long const inCycle = cycleYear % 30;
    // Both products are truncated, so the month offsets run 0, 29, 59, 88, ... as printed
    // calendars of this kind have them.
    auto const monthDays = static_cast<long>((month - 1) * 29.5);
    // The fraction spreads 11 leap days over the 30 years of 10631 days: the offsets run 0, 354,
    // 708, 1063, so the third year of a cycle has 355 days.
    auto const yearDays = static_cast<long>(static_cast<double>(inCycle) * 354.36667);
    return day + 10631L * cycles + monthDays + yearDays - 7666;
}

std::vector<int> getUmData() {
    return {detail::kUmmAlQuraMonthStarts.begin(), detail::kUmmAlQuraMonthStarts.end()};
}

int fromIslamicToGregorianDate(int& year, int& month, int& day) {
    // A narrower year range than `hijriToJulianDate` takes. Early years that pass here still fail
    // in `storeGregorian` when their day falls before 1400.
    if (year < 100 || year > 1500 || month < 1 || month > 12 || day < 1 || day > 31) {
        return -1;
    }
    long const jdn = hijriToJulianDate(year, month, day);
    if (jdn <= 0) {
        return -1;
    }
    return storeGregorian(jdn, year, month, day);
}

int fromAmharicToGregorianDate(int& year, int& month, int& day) {
    // Twelve months of 30 days and a short thirteenth, with a leap day every fourth year. For 1 /
    // 1 / 2000 the sum is 730000 + 500 + 30 + 1 + 1723825 = 2454356, which is 12 September 2007.
    // Only the resulting day number is checked, not the single fields.
    long const jdn = 365L * year + year / 4 + 30L * month + day + 1723825L;
    return storeGregorian(jdn, year, month, day);
}

namespace hebrew {

bool isLeapYear(int year) {
    // Marks 7 leap years in each cycle of 19: 5784 gives remainder 0 and is leap, 5785 gives 7 and
    // is not.
    return floorMod(7L * year + 1, 19) < 7;
}

int monthsInYear(int year) {
    return isLeapYear(year) ? 13 : 12;
}

// Finds the day on which the year begins, counted from the calendar's epoch. It takes the months
// elapsed before the year (235 in 19 years), adds up 29 days, 12 hours and 793 parts for each, and
// then applies the postponement rules. An hour has 1080 parts.
long elapsedDays(int year) {
    long const me = floorDiv(235L * year - 234, 19);
    long const pe = 204 + 793 * floorMod(me, 1080);
    long const he = 5 + 12 * me + 793 * floorDiv(me, 1080) + floorDiv(pe, 1080);
    long const cd = 1 + 29 * me + floorDiv(he, 24);
    long const cp = 1080 * floorMod(he, 24) + floorMod(pe, 1080);
    long ad = cd;
    // Moves the start a day on when the new moon comes at 18 hours (19440 parts) or later, or past
    // the limits for a Tuesday in a common year and a Monday after a leap year.
    if (cp >= 19440 || (floorMod(cd, 7) == 2 && cp >= 9924 && !isLeapYear(year)) ||
        (floorMod(cd, 7) == 1 && cp >= 16789 && isLeapYear(year - 1))) {
        ad = cd + 1;
    }
    // Weekday 0 is Sunday. A year may not begin on Sunday, Wednesday or Friday, so such a start
    // moves one more day.
    long const weekday = floorMod(ad, 7);
    return (weekday == 0 || weekday == 3 || weekday == 5) ? ad + 1 : ad;
}

int daysInYear(int year) {
    return static_cast<int>(elapsedDays(year + 1) - elapsedDays(year));
}

// Gives the same year start by a shorter route, without the two rules that depend on year length;
// `delay2` supplies those. 25920 is the parts in a day, and the initial 12084 includes 6 extra
// hours, so a new moon at 18 hours spills into the next day by itself.
long delay1(int year) {
    long const me = floorDiv(235L * year - 234, 19);
    long const parts = 12084 + 13753 * me;
    long const d = 29 * me + floorDiv(parts, 25920);
    return floorMod(3 * (d + 1), 7) < 3 ? d + 1 : d;
}

// A year of 356 days or a preceding one of 382 cannot exist, so the start moves by 2 days or 1 to
// bring the lengths back into range.
int delay2(int year) {
    if (delay1(year + 1) - delay1(year) == 356) {
        return 2;
    }
    if (delay1(year) - delay1(year - 1) == 382) {
        return 1;
    }
    return 0;
}

int daysInMonth(int year, int month) {
    switch (month) {
        case 1:
        case 3:
        case 5:
        case 7:
        case 11:
            return 30;
        case 8:
            // Months 8 and 9 absorb the variation in year length. Lengths ending in 5 (355, 385)
            // lengthen month 8, those ending in 3 (353, 383) shorten month 9, and those ending in
            // 4 change neither.
            return daysInYear(year) % 10 == 5 ? 30 : 29;
        case 9:
            return daysInYear(year) % 10 == 3 ? 29 : 30;
        case 12:
            return isLeapYear(year) ? 30 : 29;
        case 2:
        case 4:
        case 6:
        case 10:
        case 13:
            return 29;
        default:
            return 0;
    }
}

}  // namespace hebrew

long hebrewToJulianDate(int year, int month, int day) {
    if (year < 5000 || month < 1 || month > 13 || day < 1 || day > 30) {
        return 0;
    }
    // Start of the year plus the day; full months are added below. For 1 / 7 / 5785 this is 1 +
    // 2112589 + 0 + 347997 = 2460587, which is 3 October 2024.
    long jdn = day + hebrew::delay1(year) + hebrew::delay2(year) + 347997;
    // The year number changes at month 7, so months run 7 to 12 or 13 and then 1 to 6. A month
    // before 7 therefore has the whole first stretch behind it.
    if (month >= 7) {
        for (int m = 7; m < month; ++m) {
            jdn += hebrew::daysInMonth(year, m);
        }
    } else {
        int const last = hebrew::monthsInYear(year);
        for (int m = 7; m <= last; ++m) {
            jdn += hebrew::daysInMonth(year, m);
        }
        for (int m = 1; m < month; ++m) {
            jdn += hebrew::daysInMonth(year, m);
        }
    }
    return jdn;
}

// Changes the argument and also returns it: 2567 becomes 2024. Years below 544 stay as they are.
// Call it once per year value, since a second call would subtract again.
int convertThaiYear(int& year) {
    if (year >= 544) {
        year -= 543;
    }
    return year;
}

// Compares the whole string byte for byte, so surrounding blanks or another encoding give
// `eJapaneseEra_None`.
common::eJapaneseEra getJapaneseEra(std::string const& name) {
    if (name == "\xE5\xA4\xA7\xE6\xAD\xA3") {  // Taisho
        return common::eJapaneseEra_Taisho;
    }
    if (name == "\xE6\x98\xAD\xE5\x92\x8C") {  // Showa
        return common::eJapaneseEra_Showa;
    }
    if (name == "\xE5\xB9\xB3\xE6\x88\x90") {  // Heisei
        return common::eJapaneseEra_Heisei;
    }
    if (name == "\xE4\xBB\xA4\xE5\x92\x8C") {  // Reiwa
        return common::eJapaneseEra_Reiwa;
    }
    return common::eJapaneseEra_None;
}

// Era years count from 1, hence the -1: Reiwa 6 is 6 + 2019 - 1 = 2024. `lastYear` is an era year,
// not a Gregorian one. A year beyond it, a year below 1 or an unknown era returns the number
// unchanged, so Heisei 32 stays 32.
int convertJapaneseYear(int year, common::eJapaneseEra era) {
    struct Era {
        common::eJapaneseEra era;
        int firstYear;
        int lastYear;
    };
    static constexpr std::array<Era, 4> kEras{{{common::eJapaneseEra_Taisho, 1912, 15},
                                               {common::eJapaneseEra_Showa, 1926, 64},
                                               {common::eJapaneseEra_Heisei, 1989, 31},
                                               {common::eJapaneseEra_Reiwa, 2019, 9998}}};
    if (year <= 0) {
        return year;
    }
    for (Era const& e : kEras) {
        if (e.era == era && year <= e.lastYear) {
            return year + e.firstYear - 1;
        }
    }
    return year;
}

}  // namespace common::dateutils
