#!/usr/bin/python3
# Writes tests/common/document/calendar_oracle.h: Gregorian day numbers from Python's datetime,
# Hebrew month starts from python3-convertdate, and Persian, Ethiopian, Umm al-Qura month starts and
# Japanese and Thai Buddhist years from ICU (python3-icu), as independent references for the
# calendar conversions. ICU's Hebrew calendar is a day off in a few years, so convertdate serves
# there. Run: /usr/bin/python3 tests/tools/make_calendar_oracle.py
import calendar
import datetime
import os

import icu
from convertdate import hebrew

OUT = os.path.join(os.path.dirname(__file__), "..", "common", "document", "calendar_oracle.h")


def jdn(d):
    return d.toordinal() + 1721425


lines = ["// Made by tests/tools/make_calendar_oracle.py; do not edit by hand.", "#pragma once", "",
         "#include <array>", "", "namespace calendar_oracle {", ""]

greg = []
for y in list(range(1900, 2101)) + [2400, 2800, 9999]:
    for m in range(1, 13):
        for d in (1, calendar.monthrange(y, m)[1]):
            greg.append((y, m, d, jdn(datetime.date(y, m, d))))
lines.append("struct GregorianDay { int year, month, day; long jdn; };")
lines.append("inline constexpr std::array<GregorianDay, %d> kGregorian{{" % len(greg))
lines += ["    {%d, %d, %d, %d}," % g for g in greg]
lines += ["}};", ""]

# Month starts per Hebrew year, months 1..13 (0 for month 13 of a common year).
heb = []
for y in range(5000, 6001):
    months = hebrew.year_months(y)
    heb.append([y] + [int(hebrew.to_jd(y, m, 1) + 0.5) if m <= months else 0 for m in range(1, 14)])
lines.append("struct HebrewYear { int year; std::array<long, 13> monthStart; };")
lines.append("inline constexpr std::array<HebrewYear, %d> kHebrew{{" % len(heb))
lines += ["    {%d, {%s}}," % (r[0], ", ".join(str(v) for v in r[1:])) for r in heb]
lines += ["}};", ""]
F = icu.UCalendarDateFields


def icu_calendar(name):
    cal = icu.Calendar.createInstance(icu.Locale("en@calendar=" + name))
    cal.setTimeZone(icu.TimeZone.getGMT())
    return cal


def icu_month_start(cal, year, month):
    cal.clear()
    cal.set(F.EXTENDED_YEAR, year)
    cal.set(F.MONTH, month - 1)
    cal.set(F.DATE, 1)
    return cal.get(F.JULIAN_DAY)


def month_table(name, struct, calname, first, last, months):
    cal = icu_calendar(calname)
    rows = [[y] + [icu_month_start(cal, y, m) for m in range(1, months + 1)] for y in range(first, last + 1)]
    out = ["struct %s { int year; std::array<long, %d> monthStart; };" % (struct, months),
           "inline constexpr std::array<%s, %d> %s{{" % (struct, len(rows), name)]
    out += ["    {%d, {%s}}," % (r[0], ", ".join(str(v) for v in r[1:])) for r in rows]
    return out + ["}};", ""]


lines += month_table("kPersian", "PersianYear", "persian", 1, 1500, 12)
# ICU counts Ethiopian years in the Amete Mihret era as its extended year; month 13 is Pagume.
lines += month_table("kEthiopian", "EthiopianYear", "ethiopic", 1, 2100, 13)
# The Umm al-Qura years the conversion keeps a table for; ICU's own data differs by a day or two
# before 1420 and after 1450, so the test compares exactly only inside that span.
lines += month_table("kIcuUmmAlQura", "HijriYear", "islamic-umalqura", 1318, 1500, 12)

# Japanese eras: the Gregorian year of every era year, up to the last year the era reached.
japanese = icu_calendar("japanese")
era_format = icu.SimpleDateFormat("GGGG", icu.Locale("ja_JP@calendar=japanese"))
era_format.setTimeZone(icu.TimeZone.getGMT())
eras = []
for era_code, first_day in ((1, (1912, 7, 30)), (2, (1926, 12, 25)), (3, (1989, 1, 8)), (4, (2019, 5, 1))):
    japanese.clear()
    japanese.set(F.YEAR, 1)
    greg = icu_calendar("gregorian")
    greg.clear()
    greg.set(first_day[0], first_day[1] - 1, first_day[2])
    japanese.setTime(greg.getTime())
    icu_era = japanese.get(F.ERA)
    era_name = era_format.format(greg.getTime())
    # the era year of the day before the next era begins (Reiwa: its hundredth year)
    last_year = japanese.getActualMaximum(F.YEAR) if era_code < 4 else 100
    years = []
    for y in range(1, last_year + 1):
        japanese.clear()
        japanese.set(F.ERA, icu_era)
        japanese.set(F.YEAR, y)
        japanese.set(F.MONTH, 11 if y == 1 else 0)
        japanese.set(F.DATE, 31 if y == 1 else 1)
        greg.setTime(japanese.getTime())
        years.append(greg.get(F.YEAR))
    eras.append((era_code, era_name, years))
lines.append("struct JapaneseEra { int era; const char* name; int lastYear; int years[100]; };")
lines.append("inline constexpr std::array<JapaneseEra, %d> kJapanese{{" % len(eras))
for code, name, years in eras:
    escaped = "".join("\\x%02X" % b for b in name.encode("utf-8"))
    lines.append('    {%d, "%s", %d, {%s}},' % (code, escaped, len(years), ", ".join(str(v) for v in years)))
lines += ["}};", ""]

buddhist = icu_calendar("buddhist")
thai = []
for gy in range(1900, 2101):
    buddhist.clear()
    greg = icu_calendar("gregorian")
    greg.clear()
    greg.set(gy, 5, 1)
    buddhist.setTime(greg.getTime())
    thai.append((buddhist.get(F.YEAR), gy))
lines.append("struct ThaiYear { int buddhist, gregorian; };")
lines.append("inline constexpr std::array<ThaiYear, %d> kThai{{" % len(thai))
lines += ["    {%d, %d}," % t for t in thai]
lines += ["}};", ""]

lines += ["}  // namespace calendar_oracle", ""]

with open(OUT, "w") as f:
    f.write("\n".join(lines))
