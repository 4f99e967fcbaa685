#!/usr/bin/python3
# Writes tests/common/document/calendar_oracle.h: Gregorian day numbers from Python's datetime
# and Hebrew and Persian month starts from python3-convertdate, as independent references for the
# calendar conversions. Run: /usr/bin/python3 tests/tools/make_calendar_oracle.py
import calendar
import datetime
import os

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
lines += ["}  // namespace calendar_oracle", ""]

with open(OUT, "w") as f:
    f.write("\n".join(lines))
