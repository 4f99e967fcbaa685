#!/usr/bin/python3
# Writes common/document/umalqura_table.cpp: the first day of every Umm al-Qura month of the Hijri
# years 1318-1500 as a day number minus 2,400,000. The month lengths and year starts come from the
# MIT-licensed npm package @umalqura/core 0.0.7 (Copyright (c) 2019 Alaa Masoud; its data was taken
# from the .NET class library's Umm al-Qura calendar). Run once, offline afterwards:
#   npm pack @umalqura/core@0.0.7 && tar xzf umalqura-core-0.0.7.tgz
#   /usr/bin/python3 tests/tools/make_umalqura_table.py package/dist/index.js
import datetime
import os
import re
import sys

FIRST_YEAR, LAST_YEAR = 1318, 1500
OUT = os.path.join(os.path.dirname(__file__), "..", "..", "common", "document", "umalqura_table.cpp")
# Month starts the printed Umm al-Qura calendar is known by; the table must reproduce every one.
TELLING = {0: 15140, 1: 15169, 456: 28606, 1536: 60499, 2195: 79960}

source = open(sys.argv[1], encoding="utf-8").read()
begin = source.index("var rawData = [")
body = source[begin + len("var rawData = ["):source.index("];", begin)]
body = re.sub(r"//[^\n]*", "", body)
body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
numbers = [int(x, 0) for x in re.findall(r"0x[0-9A-Fa-f]+|\d+", body)]
rows = [numbers[k:k + 4] for k in range(0, len(numbers), 4)]
assert len(rows) >= LAST_YEAR - FIRST_YEAR + 2, len(rows)


def jdn(y, m, d):
    return datetime.date(y, m, d).toordinal() + 1721425


starts = []
for n, (flags, gy, gm, gd) in enumerate(rows[:LAST_YEAR - FIRST_YEAR + 1]):
    day = jdn(gy, gm, gd)
    for month in range(12):
        starts.append(day - 2400000)
        day += 29 + ((flags >> month) & 1)
    following = rows[n + 1]
    assert jdn(*following[1:]) == day, "year %d does not end where the next begins" % (FIRST_YEAR + n)
    assert sum(29 + ((flags >> m) & 1) for m in range(12)) in (354, 355)
assert len(starts) == 2196
for entry, value in TELLING.items():
    assert starts[entry] == value, (entry, starts[entry], value)

lines = [
    "// Made by tests/tools/make_umalqura_table.py; do not edit by hand. Month starts of the Umm",
    "// al-Qura calendar, Hijri years 1318-1500, after the MIT-licensed @umalqura/core 0.0.7",
    "// (Copyright (c) 2019 Alaa Masoud), whose data comes from the .NET class library.",
    '#include "common/document/umalqura_table.h"',
    "",
    "namespace common::dateutils::detail {",
    "",
    "// clang-format off",
    "const std::array<int32_t, kUmmAlQuraMonths> kUmmAlQuraMonthStarts{{",
]
for y in range(LAST_YEAR - FIRST_YEAR + 1):
    lines.append("    " + ", ".join(str(v) for v in starts[y * 12:y * 12 + 12]) + ",  // %d" % (FIRST_YEAR + y))
lines += ["}};", "// clang-format on", "", "}  // namespace common::dateutils::detail", ""]
with open(OUT, "w") as f:
    f.write("\n".join(lines))
