// Dates as documents print them: conversions from the Persian, Hijri, Ethiopian, Hebrew, Thai
// and Japanese calendars to Gregorian through the Julian day number, and Gregorian month arithmetic
// on C `tm` values (only year, month and day are read or written).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace common {

enum eJapaneseEra : int {
    eJapaneseEra_None = 0,
    eJapaneseEra_Taisho = 1,
    eJapaneseEra_Showa = 2,
    eJapaneseEra_Heisei = 3,
    eJapaneseEra_Reiwa = 4
};

namespace dateutils {

bool isleapyear(int year);
int getDaysByMonths(int monthIndex);
std::vector<int16_t> getDaysByMonths();
int getPersianDaysByMonths(int monthIndex);
std::vector<int16_t> getPersianDaysByMonths();
int daysInMonth(tm const& t);
bool isValid(tm const& t);

// 0 for a date that fails isValid or lies beyond 9999 (no throw).
long toJulianDate(tm const& t);
// All-zero tm (and one logged line) for a day number outside 1 Jan 1400 .. 31 Dec 9999.
tm fromJulianDate(long jdn);
long todayJulianDate();
// Replaces the source of "today" (for tests); nullptr restores the local date of the clock.
void setTodayJulianDateSource(long (*source)());

tm date(int year, int month, int day);
int addMonths(tm& t, int months);
int diffMonth(tm const& from, tm const& to);

// The converters return 0 on success and -1 on a refused input or a Gregorian result outside
// 1400..9999, leaving the arguments unchanged on failure.
int fromIranianToGregorianDate(int& year, int& month, int& day);
int fromIslamicToGregorianDate(int& year, int& month, int& day);
int fromAmharicToGregorianDate(int& year, int& month, int& day);
long hebrewToJulianDate(int year, int month, int day);

// Hijri years 1318-1500 follow the Umm al-Qura table, other years the arithmetic calendar; 0 when
// refused.
long hijriToJulianDate(int year, int month, int day);
// A copy of the Umm al-Qura table: each month's first day number minus 2,400,000.
std::vector<int> getUmData();

namespace hebrew {
bool isLeapYear(int year);
int monthsInYear(int year);
long elapsedDays(int year);
int daysInYear(int year);
long delay1(int year);
int delay2(int year);
int daysInMonth(int year, int month);
}  // namespace hebrew

int convertThaiYear(int& year);
common::eJapaneseEra getJapaneseEra(std::string const& name);
int convertJapaneseYear(int year, common::eJapaneseEra era);

}  // namespace dateutils
}  // namespace common
