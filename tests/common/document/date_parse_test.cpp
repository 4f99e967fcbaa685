// Reading dates out of recognised text by field masks, with a small sub-field catalogue: day,
// month, year and two-digit year sub-fields, a month-name sub-field of 24 names (full names, then
// short ones), a Japanese era sub-field and free-text sub-fields; and the whole road from a
// catalogue read from JSON, whose digit sub-fields list no words, to the dates its masks read.
#include "common/document/date_parse/date_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/document/date_catalogue.h"
#include "legacy/field_mask.h"
#include "legacy/sub_field_catalogue.h"
#include "legacy/template_loader.h"

namespace du = common::dateutils;

namespace {

class ParseDateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { paravon_test::installDateCatalogue(); }
};

struct Expect {
    int code;
    int day, month, year;
    bool filled, monthDefaulted;
};

struct Case {
    char const* text;
    char const* mask;
    Expect want;
    int language = 0;
    int month = -1;  // what the caller sets beforehand
};

void check(Case const& c) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' by " << c.mask << " language " << c.language);
    std::string mask = c.mask;
    int day = -1, month = c.month, year = -1;
    bool filled = false, monthDefaulted = false;
    EXPECT_EQ(du::parseDate(c.text, mask, day, month, year, filled, monthDefaulted, c.language), c.want.code);
    EXPECT_EQ(day, c.want.day);
    EXPECT_EQ(month, c.want.month);
    EXPECT_EQ(year, c.want.year);
    EXPECT_EQ(filled, c.want.filled);
    EXPECT_EQ(monthDefaulted, c.want.monthDefaulted);
}

constexpr char kDotted[] = "{DAY}.{MONTH_DD}.{YEAR}";

TEST_F(ParseDateTest, DottedDates) {
    Case const cases[] = {
        {"12.05.2024", kDotted, {-1, 12, 5, 2024, false, false}},
        // The first pattern's match lies further in: the repair reads the filler as 01.
        {"<<.05.2024", kDotted, {-1, 1, 5, 2024, true, false}},
        {"2024", kDotted, {15, -1, -1, -1, false, false}},
        {"32.05.2024", kDotted, {-1, -1, 5, 2024, false, false}},
        {"XX.05.2024", kDotted, {-1, -1, 5, 2024, false, false}},
        {"12.00.2024", kDotted, {-1, 12, 1, 2024, false, true}},
        {"12.XX.2024", kDotted, {-1, 12, 1, 2024, false, true}},  // kept -1, then defaulted
        {"12.99.2024", kDotted, {-1, 12, 99, 2024, false, false}},
        {"12.13.2024", kDotted, {11, 12, 13, -1, false, false}},  // the day was read before the month failed
        // Trailing control bytes and bytes of 0x80 and above are not part of the date.
        {"12.05.2024\r\n\x01\x80\xFF", kDotted, {-1, 12, 5, 2024, false, false}},
        // Text left over: nothing is read.
        {"12.05.2024 x", kDotted, {15, -1, -1, -1, false, false}},
        // Blanks around the mask are trimmed before it is split.
        {"12.05.2024", "  {DAY}.{MONTH_DD}.{YEAR}  ", {-1, 12, 5, 2024, false, false}},
        {"12-05-2024", "{DAY}-{MONTH_DD}-{YEAR}", {-1, 12, 5, 2024, false, false}},
    };
    for (Case const& c : cases) {
        check(c);
    }
}

TEST_F(ParseDateTest, PartsByKind) {
    Case const cases[] = {
        {"1a.05.2024", "{DAY_ANY}.{MONTH_DD}.{YEAR}", {11, -1, -1, -1, false, false}},
        {"12.05.20a4", "{DAY}.{MONTH_DD}.{YEAR_ANY}", {11, 12, 5, -1, false, false}},
        {"12.05.2X24", "{DAY}.{MONTH_DD}.{YEAR_ANY}", {11, 12, 5, -1, false, false}},
        // Month names: full and short names of a 24-name list; the 14th name is February.
        {"05 FEB 2024", "{DAY} {MONTH} {YEAR}", {-1, 5, 2, 2024, false, false}},
        {"05 FEBRUARY 2024", "{DAY} {MONTH} {YEAR}", {-1, 5, 2, 2024, false, false}},
        {"05 DEC 2024", "{DAY} {MONTH} {YEAR}", {-1, 5, 12, 2024, false, false}},
        // Thai Buddhist years beyond 2643 are refused only for the Thai language.
        {"12.05.2644", kDotted, {-1, 12, 5, -1, false, false}, 1054},
        {"12.05.2643", kDotted, {-1, 12, 5, 2643, false, false}, 1054},
        {"12.05.2644", kDotted, {-1, 12, 5, 2644, false, false}, 0},
        // A Japanese era name turns the era year into the Gregorian year.
        {"\xE4\xBB\xA4\xE5\x92\x8C"
         "06.05.12",
         "{ERA}{YEAR_DD}.{MONTH_DD}.{DAY}",
         {-1, 12, 5, 2024, false, false}},
        {"\xE5\xB9\xB3\xE6\x88\x90"
         "31.04.30",
         "{ERA}{YEAR_DD}.{MONTH_DD}.{DAY}",
         {-1, 30, 4, 2019, false, false}},
        {"\xE5\xB9\xB3\xE6\x88\x90"
         "32.04.30",
         "{ERA}{YEAR_DD}.{MONTH_DD}.{DAY}",
         {-1, 30, 4, 32, false, false}},
        // Single placeholders the split accepts as they are.
        {"2024", "{YEAR}", {-1, -1, -1, 2024, false, false}},
        {"24", "{YEAR_DD}", {-1, -1, -1, 24, false, false}},
        {"07", "{MONTH_DD}", {-1, -1, 7, -1, false, false}},
    };
    for (Case const& c : cases) {
        check(c);
    }
}

TEST_F(ParseDateTest, MonthNameMatchingNoVariant) {
    // With the caller's month 0 an unknown name fails; with -1 it falls to the default month.
    Case const cases[] = {
        {"05 FOO 2024", "{DAY} {MONTH_ANY} {YEAR}", {11, 5, 0, -1, false, false}, 0, 0},
        {"05 FOO 2024", "{DAY} {MONTH_ANY} {YEAR}", {-1, 5, 1, 2024, false, true}, 0, -1},
        {"05 FOO 2024", "{DAY} {MONTH_ANY} {YEAR}", {-1, 5, 7, 2024, false, false}, 0, 7},
        // An unknown name under the name list's own pattern does not split at all.
        {"05 FOO 2024", "{DAY} {MONTH} {YEAR}", {15, -1, 0, -1, false, false}, 0, 0},
    };
    for (Case const& c : cases) {
        check(c);
    }
}

TEST_F(ParseDateTest, RepairsAndFreeText) {
    Case const cases[] = {
        // A mask beginning with the year and a text beginning with filler.
        {"<<.05", "{YEAR}.{MONTH_DD}", {12, -1, -1, -1, false, false}},
        {"<<<<.05", "{YEAR}.{MONTH_DD}", {12, -1, -1, -1, false, false}},
        // A single placeholder other than the year and month ones needs the repair.
        {"12", "{DAY}", {15, -1, -1, -1, false, false}},
        {"<<", "{DAY}", {-1, 1, -1, -1, true, false}},
        // "XX" serves as filler when the text holds no "<<".
        {"XX", "{DAY}", {-1, 1, -1, -1, true, false}},
        {"XX", "{YEAR_DD}", {12, -1, -1, -1, false, false}},
        {"XX.05.2024", "{YEAR}.{MONTH_DD}.{DAY}", {12, -1, -1, -1, false, false}},
        // The repaired text still splits into too few parts.
        {"<<", kDotted, {11, -1, -1, -1, false, false}},
        // Free text masks.
        {"abc", "{DAY} {TEXT}", {0, -1, -1, -1, false, false}},
        {"abc", "{DAY} {STRINGS_DEF}", {15, -1, -1, -1, false, false}},
        {"abc", kDotted, {15, -1, -1, -1, false, false}},
        {"", kDotted, {15, -1, -1, -1, false, false}},
        // A placeholder the catalogue does not hold leaves no patterns.
        {"12.05.2024", "{DAY}.{NOSUCH}.{YEAR}", {15, -1, -1, -1, false, false}},
    };
    for (Case const& c : cases) {
        check(c);
    }
}

TEST_F(ParseDateTest, TrimsTheMaskInPlace) {
    std::string mask = "  {DAY}.{MONTH_DD}.{YEAR} ";
    int day = -1, month = -1, year = -1;
    bool filled = false, monthDefaulted = false;
    EXPECT_EQ(du::parseDate("01.02.2003", mask, day, month, year, filled, monthDefaulted, 0), -1);
    EXPECT_EQ(mask, kDotted);
}

// The regex matcher recurses once per repeated character, so a long run of blanks would exhaust
// the stack: texts far longer than any date do not fit.
TEST_F(ParseDateTest, OverlongTextDoesNotFit) {
    struct Long {
        std::size_t blanks;
        int code;
    } const cases[] = {{200, -1}, {246, -1}, {247, 15}, {200000, 15}};
    for (Long const& c : cases) {
        SCOPED_TRACE(c.blanks);
        std::string mask = kDotted;
        int day = -1, month = -1, year = -1;
        bool filled = false, monthDefaulted = false;
        std::string const text = "12" + std::string(c.blanks, ' ') + ".05.2024";
        EXPECT_EQ(du::parseDate(text, mask, day, month, year, filled, monthDefaulted, 0), c.code);
        EXPECT_EQ(day, c.code == -1 ? 12 : -1);
        EXPECT_EQ(mask, kDotted);
    }
}

// The literal text of a mask is a pattern as written: separators spelt as a class or as an
// optional character still read. A literal that stacks quantifiers or repeats a group would make
// the matcher backtrack for minutes over a two-letter text; such a mask does not fit at once.
TEST_F(ParseDateTest, LiteralTextOfTheMask) {
    Case const cases[] = {
        {"12/05/2024", "{DAY}[./-]{MONTH_DD}[./-]{YEAR}", {-1, 12, 5, 2024, false, false}},
        {"12-05-2024", "{DAY}[./-]{MONTH_DD}[./-]{YEAR}", {-1, 12, 5, 2024, false, false}},
        {"12-05-2024", "{DAY}-?{MONTH_DD}-?{YEAR}", {-1, 12, 5, 2024, false, false}},
        {"12 de 05 de 2024", "{DAY} de {MONTH_DD} de {YEAR}", {-1, 12, 5, 2024, false, false}},
        {"12 .05 . 2024", "{DAY} . {MONTH_DD} . {YEAR}", {-1, 12, 5, 2024, false, false}},
        {"XX", "++++++\"\xbb\xbb\xbb\xbb\xbb\xbb\xbb\xbb\xbb\xbb\xbb\xbb\xbb{ERA}", {15, -1, -1, -1, false, false}},
        {"XX.05.2024", "{DAY}( *)+.{MONTH_DD}.{YEAR}", {15, -1, -1, -1, false, false}},
        // Texts these masks would read if they were matched: the refusal comes before matching. A
        // run of spaces is written " *", so "( )+" is the repeated group "( *)+" and "( *)+" also
        // stacks two quantifiers.
        {"12 .05.2024", "{DAY}( )+.{MONTH_DD}.{YEAR}", {15, -1, -1, -1, false, false}},
        {"12 .05.2024", "{DAY}( )*.{MONTH_DD}.{YEAR}", {15, -1, -1, -1, false, false}},
        {"12-.05.2024", "{DAY}(-)+.{MONTH_DD}.{YEAR}", {15, -1, -1, -1, false, false}},
        {"12 .05.2024", "{DAY}( *)+.{MONTH_DD}.{YEAR}", {15, -1, -1, -1, false, false}},
        // The same texts with the group written once are read.
        {"12 .05.2024", "{DAY}( ).{MONTH_DD}.{YEAR}", {-1, 12, 5, 2024, false, false}},
        {"12-.05.2024", "{DAY}(-).{MONTH_DD}.{YEAR}", {-1, 12, 5, 2024, false, false}},
        {"XX.05.2024", "{DAY}.*+.{MONTH_DD}.{YEAR}", {15, -1, -1, -1, false, false}},
        {"12.05.2024", "{DAY}. . . .{MONTH_DD}.{YEAR}", {15, -1, -1, -1, false, false}},
        // An empty class is closed by its first "]": what follows is no class, here a back-reference
        // whose number no integer holds.
        {"12.05.2024", "{DAY}[]x\\5821414748364805748364805.{MONTH_DD}.{YEAR}", {15, -1, -1, -1, false, false}},
        {"12.05.2024", "{DAY}[\\58214147483648057483648]{MONTH_DD}.{YEAR}", {15, -1, -1, -1, false, false}},
    };
    for (Case const& c : cases) {
        check(c);
    }
}

// A catalogue pattern that is no valid regex makes the text not fit instead of throwing.
TEST(ParseDateBadPattern, InvalidRegexGivesFifteen) {
    ListSubField list;
    list.resize(1);
    paravon_test::setSubField(list[0], "BROKEN", 105, 0, "", nullptr, {"(", "[", "A"});
    QSubFieldManager::init(list);
    std::string mask = "{BROKEN}";
    int day = -1, month = -1, year = -1;
    bool filled = false, monthDefaulted = false;
    EXPECT_EQ(du::parseDate("A", mask, day, month, year, filled, monthDefaulted, 0), 15);
    EXPECT_EQ(day, -1);
    ListSubField empty;
    QSubFieldManager::init(empty);
}

// The catalogue as the resource database holds it: JSON sub-fields, most of them without "enum"
// (or with an empty one), read by the template loader and built into the process-wide catalogue.
// Such a sub-field has no variants, so its lengths and alphabets come from its mask, its pattern is
// its mask's, and a static mask expands it; the dates its masks describe are then read.
TEST(DateFromJsonCatalogue, SubFieldsWithoutWordsReadByTheirMasks) {
    std::string text = R"({"subfields": [
        {"caption": "DAY", "fieldType": 105, "mask": "DD", "alphabet": {"68": "x"}},
        {"caption": "MONTH_DD", "fieldType": 106, "mask": "DD", "alphabet": {"68": "x"}, "enum": ""},
        {"caption": "YEAR", "fieldType": 107, "mask": "DDDD", "alphabet": {"68": "x"}},
        {"caption": "MONTH", "fieldType": 106, "mask": "",
         "enum": "JANUARY|FEBRUARY|MARCH|APRIL|MAY|JUNE|JULY|AUGUST|SEPTEMBER|OCTOBER|NOVEMBER|DECEMBER"},
        {"caption": "N", "mask": "CCD", "alphabet": {"67": "x", "68": "x"}, "enum": ""}
    ]})";
    ListSubField loaded;
    ASSERT_EQ(legacycommonlib::jsoncpp::convert(text, loaded), 0);
    ASSERT_EQ(loaded.count(), 5);
    ASSERT_EQ(QSubFieldManager::init(loaded), 0);
    ListSubField& catalogue = *QSubFieldManager::subFields();

    struct Sub {
        char const* name;
        int variants;
        int minLen;
        int maxLen;
        char const* pattern;  // of the mask "{name}"
    };
    Sub const subs[] = {
        {"DAY", 0, 2, 2, "[0123456789]{2}"},
        {"MONTH_DD", 0, 2, 2, "[0123456789]{2}"},
        {"YEAR", 0, 4, 4, "[0123456789]{4}"},
        {"MONTH", 12, 3, 9, "SEPTEMBER|FEBRUARY|JANUARY|MARCH|APRIL|MAY|JUNE|JULY|AUGUST|OCTOBER|NOVEMBER|DECEMBER"},
        {"N", 0, 3, 3, "[ABCDEFGHIJKLMNOPQRSTUVWXYZ]{2}[0123456789]{1}"},
    };
    for (Sub const& sub : subs) {
        SCOPED_TRACE(sub.name);
        int const index = catalogue.indexOf(sub.name);
        ASSERT_GE(index, 0);
        CVisualSubField const& record = catalogue[index];
        EXPECT_EQ(record.variantCount, sub.variants);
        EXPECT_EQ(record.variants == nullptr, sub.variants == 0);
        EXPECT_EQ(record.minLen(), sub.minLen);
        EXPECT_EQ(record.maxLen(), sub.maxLen);
        std::string mask = std::string("{") + sub.name + "}";
        std::vector<std::string> parts;
        std::vector<int> indices;
        ASSERT_EQ(FieldMaskEx::convertSubFieldMask(mask, catalogue, parts, indices), 0);
        EXPECT_EQ(parts, std::vector<std::string>{sub.pattern});
    }
    // The digit alphabet loaded with the day stays in the catalogue's entry for it.
    auto const& names = QSubFieldManager::getName2SubfieldMap();
    auto const day = names.find(L"DAY");
    ASSERT_NE(day, names.end());
    auto const digits = day->second.getAlphabets().find(L'D');
    ASSERT_NE(digits, day->second.getAlphabets().end());
    EXPECT_EQ(digits->second.size(), 10u);
    // A static mask expands a sub-field without words into one simple sub-field per letter.
    EXPECT_EQ(FieldMaskEx::convertToSimpleSubFields("N"), "{C}{C}{D}");

    Case const cases[] = {
        {"12.05.2024", kDotted, {-1, 12, 5, 2024, false, false}},
        {"07 MARCH 2021", "{DAY} {MONTH} {YEAR}", {-1, 7, 3, 2021, false, false}},
        {"31-12-1999", "{DAY}-{MONTH_DD}-{YEAR}", {-1, 31, 12, 1999, false, false}},
        {"1.05.2024", kDotted, {15, -1, -1, -1, false, false}},
    };
    for (Case const& c : cases) {
        check(c);
    }
}

}  // namespace
