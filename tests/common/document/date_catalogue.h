// A small sub-field catalogue for reading dates, installed as the process-wide one: day, month and
// year and two-digit year sub-fields, a month-name sub-field of 24 names (full names, then short
// ones), a Japanese era sub-field, free-text sub-fields and loose parts as OCR may deliver them.
// Shared by the date reader's tests and its fuzz harness.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "legacy/sub_field_catalogue.h"

namespace paravon_test {

inline void setSubField(CVisualSubField& record, char const* name, int16_t kind, uint16_t lcid,
                        char const* mask, char const* alphabet,
                        std::vector<std::string> const& variants = {}) {
    std::strcpy(record.name, name);
    std::strcpy(record.mask, mask);
    record.fieldType = kind;
    record.lcid = lcid;
    record.free();
    record.variantCount = static_cast<int32_t>(variants.size());
    if (!variants.empty()) {
        record.variants = new char[variants.size()][256]();
        for (std::size_t i = 0; i < variants.size(); ++i) {
            std::strcpy(record.variants[i], variants[i].c_str());
        }
    }
    if (alphabet != nullptr) {
        record.alphabets[0].apName = 'D';
        std::strcpy(record.alphabets[0].apValues, alphabet);
    }
}

inline void installDateCatalogue() {
    ListSubField list;
    list.resize(11);
    setSubField(list[0], "DAY", 105, 0, "DD", "0123456789X");
    setSubField(list[1], "MONTH_DD", 106, 0, "DD", "0123456789X");
    setSubField(list[2], "YEAR", 107, 0, "DDDD", "0123456789");
    setSubField(list[3], "YEAR_DD", 107, 0, "DD", "0123456789");
    setSubField(list[4], "MONTH", 106, 0, "", nullptr,
                {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",    "MAY", "JUNE", "JULY", "AUGUST",
                 "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER", "JAN", "FEB",  "MAR",  "APR",
                 "MAY",       "JUN",      "JUL",      "AUG",      "SEP", "OCT",  "NOV",  "DEC"});
    setSubField(list[5], "ERA", 0, 1041, "", nullptr,
                {"\xE5\xA4\xA7\xE6\xAD\xA3", "\xE6\x98\xAD\xE5\x92\x8C", "\xE5\xB9\xB3\xE6\x88\x90",
                 "\xE4\xBB\xA4\xE5\x92\x8C"});
    setSubField(list[6], "DAY_ANY", 105, 0, "DD", "0123456789abcX");
    setSubField(list[7], "YEAR_ANY", 107, 0, "DDDD", "0123456789abcX");
    setSubField(list[8], "TEXT", 0, 0, "TEXT", nullptr);
    setSubField(list[9], "STRINGS_DEF", 0, 0, "TEXT", nullptr);
    setSubField(list[10], "MONTH_ANY", 106, 0, "DDD", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QSubFieldManager::init(list);
}

}  // namespace paravon_test
