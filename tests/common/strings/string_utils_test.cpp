// Tests of the general StringUtils members, the random names and the bounded copies. The replace-all
// rule is also checked against a plain, quadratic rendering of the rule on random inputs.
#include "common/strings/string_utils.h"

#include <climits>
#include <cstring>
#include <random>
#include <set>

#include <gtest/gtest.h>

namespace {

using common::StringUtils;

// Checks the string helpers mainly through tables of inputs and literal results, with a trace
// naming the failing row. Where a helper also takes wide text, several tests widen the same ASCII
// case and expect the same answer. Replace is checked twice, by hand-picked rows and against the
// slow model replaceReference. The later tests turn to ownership of copied strings, return codes
// of the bounded copies, and properties of random names. No test leaves state behind for another,
// so their order does not matter.
TEST(StringUtilsNumbers, ReadLeadingNumbers) {
    struct Case {
        const char* name;
        long long got;
        long long expected;
    };
    // The calls run while the table is being built, and results of different widths are kept as
    // long long so that one table holds them all.
    const Case cases[] = {
        {"digits then letters", StringUtils::toInt("12abc", 10), 12},
        {"no leading number", StringUtils::toInt("abc", 10), 0},
        {"white space and sign", StringUtils::toInt(" \t-42", 10), -42},
        {"base 16", StringUtils::toInt("ff", 16), 255},
        {"wide", StringUtils::toInt(L"  7x", 10), 7},
        {"int64 max", StringUtils::toInt64("9223372036854775807", 10), LLONG_MAX},
        {"digit char", StringUtils::toInt('7'), 7},
        {"letter char", StringUtils::toInt('a'), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
    // This value does not fit the signed column of the table, so it has a check of its own.
    EXPECT_EQ(StringUtils::toUInt64("18446744073709551615", 10), ULLONG_MAX);
    // A minus sign is accepted and the value wraps round in the unsigned type, so "-1" becomes the
    // largest size_t.
    EXPECT_EQ(StringUtils::toSize("-1", 10), SIZE_MAX);
    EXPECT_FLOAT_EQ(StringUtils::toFloat("1.5x"), 1.5f);
    EXPECT_FLOAT_EQ(StringUtils::toFloat(L"-2.25"), -2.25f);
    EXPECT_EQ(StringUtils::toWString(4294967295u), L"4294967295");
}

TEST(StringUtilsNumbers, IsDigitOnlyForTheTenDigits) {
    // The counter is an int because a char could never exceed CHAR_MAX and the loop would not end.
    // Where char is signed, the range includes the negative values too.
    for (int c = CHAR_MIN; c <= CHAR_MAX; ++c) {
        const bool expected = c >= '0' && c <= '9';
        EXPECT_EQ(StringUtils::isdigit(static_cast<char>(c)), expected) << "character " << c;
    }
}

TEST(StringUtilsCase, MapsAndComparesWithoutCase) {
    EXPECT_EQ(StringUtils::toUpper(std::string("abc-Xyz 1")), "ABC-XYZ 1");
    EXPECT_EQ(StringUtils::toLower(std::string("ABC-xYZ 1")), "abc-xyz 1");
    EXPECT_EQ(StringUtils::toUpper(std::wstring(L"mixed Case")), L"MIXED CASE");
    EXPECT_EQ(StringUtils::toLower(std::wstring(L"MIXED Case")), L"mixed case");
    EXPECT_EQ(StringUtils::toUpper('q'), 'Q');
    EXPECT_EQ(StringUtils::toLower(L'Q'), L'q');

    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"Hello", "hELLO", true}, {"Hello", "Hello!", false}, {"", "", true}, {"a1", "A2", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(StringUtils::iequal(std::string(c.a), std::string(c.b)), c.equal);
        // Copying char by char gives the right wide text only because the cases are plain ASCII.
        const std::wstring wa(c.a, c.a + std::strlen(c.a));
        const std::wstring wb(c.b, c.b + std::strlen(c.b));
        EXPECT_EQ(StringUtils::iequal(wa, wb), c.equal);
    }
}

TEST(StringUtilsTrim, DropsOuterWhiteSpaceOnly) {
    EXPECT_EQ(StringUtils::Trim(std::string("  inner  text\t")), "inner  text");
    EXPECT_EQ(StringUtils::Trim(std::string(" \t\r\n ")), "");
    EXPECT_EQ(StringUtils::Trim(std::string("x")), "x");
}

TEST(StringUtilsSplit, KeepsEmptyPieces) {
    using Pieces = std::vector<std::string>;
    struct Case {
        const char* text;
        Pieces expected;
    };
    // The number of pieces is the number of separators plus one: "a,,b," has three commas and
    // gives four pieces. The empty text is the exception and gives no piece at all.
    const Case cases[] = {
        {"a,,b,", {"a", "", "b", ""}},
        {"", {}},
        {",", {"", ""}},
        {"abc", {"abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StringUtils::Split(std::string(c.text), ','), c.expected);
        EXPECT_EQ(StringUtils::Split(std::string(c.text), std::string(",")), c.expected);
        const std::wstring wide(c.text, c.text + std::strlen(c.text));
        std::vector<std::wstring> wideExpected;
        for (const auto& piece : c.expected) {
            wideExpected.emplace_back(piece.begin(), piece.end());
        }
        EXPECT_EQ(StringUtils::Split(wide, L','), wideExpected);
        EXPECT_EQ(StringUtils::Split(wide, std::wstring(L",")), wideExpected);
    }
    EXPECT_EQ(StringUtils::Split(std::string("a::b::"), std::string("::")), (Pieces{"a", "b", ""}));
    // Hits are taken from the left, so the first two of the three colons form the separator and
    // the third stays with the next piece.
    EXPECT_EQ(StringUtils::Split(std::string("a:::b"), std::string("::")), (Pieces{"a", ":b"}));
    // An empty separator cuts nowhere, and the whole text comes back as one piece.
    EXPECT_EQ(StringUtils::Split(std::string("ab"), std::string()), (Pieces{"ab"}));
}

TEST(StringUtilsReplace, FollowsTheReplaceAllRule) {
    struct Case {
        const char* name;
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* expected;
    };
    // A shorter replacement can join the text behind it into a new hit. With "ab" to "a",
    // "abbbcab" goes through "abbcab", "abcab" and "acab" to "aca". The text before the hit is not
    // searched again: in "aab" the hit at index 1 leaves "ab", and the pair now starting at index
    // 0 stays.
    const Case cases[] = {
        {"runs of slashes fold", "a////b//c/", "//", "/", "a/b/c/"},
        {"longer replacement doubles once", "x/y/", "/", "//", "x//y//"},
        {"two letters by the first drops the run", "abbbcab", "ab", "a", "aca"},
        {"empty pattern", "abc", "", "x", "abc"},
        {"pattern equals replacement", "abc", "b", "b", "abc"},
        {"removal", "a.b.c", ".", "", "abc"},
        {"no hit", "abc", "zz", "y", "abc"},
        {"the search never goes back before the hit", "aab", "ab", "b", "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StringUtils::Replace(c.text, c.pattern, c.replacement), c.expected);
    }
    EXPECT_EQ(StringUtils::Replace(std::string("a.b.c"), '.', '-'), "a-b-c");
    EXPECT_EQ(StringUtils::Replace(std::string("a.b"), '.', '.'), "a.b");
}

// The rule as written: edit a copy in place and resume the search at the hit, or behind a longer
// replacement.
std::string replaceReference(std::string text, const std::string& pattern, const std::string& replacement) {
    // Both guards keep the loop finite. An empty pattern is found at every position, and a
    // replacement equal to the pattern would be found again at the same place.
    if (pattern.empty() || pattern == replacement) {
        return text;
    }
    for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at)) {
        text.replace(at, pattern.size(), replacement);
        // A longer replacement may contain the pattern, so it must be stepped over: with "/" to
        // "//" the search would otherwise hit the slash just written for ever. A shorter one
        // shrinks the text on each pass, and one of equal length differs from the pattern, so
        // neither can loop without end.
        if (replacement.size() > pattern.size()) {
            at += replacement.size();
        }
    }
    return text;
}

TEST(StringUtilsReplace, AgreesWithThePlainRuleOnRandomInput) {
    // The fixed seed repeats the same sequence of texts on each run, so a failure can be
    // reproduced.
    std::mt19937 random(12345);
    const auto randomText = [&random](std::size_t maxLength) {
        std::string text(std::uniform_int_distribution<std::size_t>(0, maxLength)(random), ' ');
        for (auto& c : text) {
            // Only three letters are used, so that short patterns hit often, overlap, and turn up
            // inside their own replacements.
            c = "ab/"[std::uniform_int_distribution<int>(0, 2)(random)];
        }
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string text = randomText(24);
        std::string pattern = randomText(3);
        // An empty pattern returns the text at once and would waste the round, so "a" takes its
        // place.
        if (pattern.empty()) {
            pattern = "a";
        }
        const std::string replacement = randomText(4);
        // ASSERT ends the test at the first difference instead of printing up to 20000 of them.
        ASSERT_EQ(StringUtils::Replace(text, pattern, replacement),
                  replaceReference(text, pattern, replacement))
            << "text '" << text << "' pattern '" << pattern << "' replacement '" << replacement << "'";
    }
}

TEST(StringUtilsReplace, SymbolsAndPunctuation) {
    EXPECT_EQ(StringUtils::ReplaceSymbols("a.b,c..d", ".,", "", false), "abcd");
    EXPECT_EQ(StringUtils::ReplaceSymbols("a.b,c..d", ".,", "", true), "abcd");
    EXPECT_EQ(StringUtils::ReplaceSymbols("a.b,c", ".,", "_", false), "a_b_c");
    EXPECT_EQ(StringUtils::ReplaceSymbols("a.b", "", "_", false), "a.b");
    // A replacement holding one of the symbols would grow the text on every pass; it stops after one.
    EXPECT_EQ(StringUtils::ReplaceSymbols("a.b", ".", "..", false), "a..b");

    const std::string punctuation = "A-1 [b]/c,d.e:f;g$h'i=j{k}l<m>n(o)p#q*r+s\\t";
    // The second argument lists characters to spare: with "-" the hyphen in "A-1" survives, and
    // without it the result starts with "A1". Blanks stay in both cases.
    EXPECT_EQ(StringUtils::RemoveExtraSymbols(punctuation, ""), "A1 bcdefghijklmnopqrst");
    EXPECT_EQ(StringUtils::RemoveExtraSymbols(punctuation, "-"), "A-1 bcdefghijklmnopqrst");
    // The wide form removes a smaller set: the hyphen and the square brackets remain, while the
    // other signs in this text go.
    EXPECT_EQ(StringUtils::RemoveExtraSymbols(std::wstring(L"A-1 [b]/c,d.e:f;g$h'i=j{k}l<m>n(o)p#q*r+s\\t")),
              L"A-1 [b]cdefghijklmnopqrst");
}

TEST(StringUtilsJoin, JoinsInOrder) {
    EXPECT_EQ(StringUtils::toString({1, -2, 3}, ", "), "1, -2, 3");
    EXPECT_EQ(StringUtils::toString({}, ", "), "");
    // The smallest int has no positive counterpart in int, so a conversion that negates first
    // would fail here.
    EXPECT_EQ(StringUtils::toString({INT_MIN}, ","), "-2147483648");
    EXPECT_EQ(StringUtils::fromVectorToString({"ab", "", "c"}), "abc");
}

TEST(StringUtilsDuplicate, OwnedCopies) {
    EXPECT_EQ(StringUtils::duplicateNullTerminatedString(nullptr), nullptr);
    // Without an owner argument the copy is the caller's to release. It is an array, so it needs
    // the array form of unique_ptr, which uses delete[].
    std::unique_ptr<char[]> plain(StringUtils::duplicateNullTerminatedString("abc"));
    EXPECT_STREQ(plain.get(), "abc");

    std::vector<std::unique_ptr<char[]>> owner;
    EXPECT_EQ(StringUtils::duplicateNullTerminatedString(std::string(), owner), nullptr);
    EXPECT_EQ(StringUtils::duplicateNullTerminatedString(static_cast<const char*>(nullptr), owner), nullptr);
    // A null result must not leave an entry in the owner list, otherwise the size checked further
    // down would be off.
    EXPECT_TRUE(owner.empty());

    // An empty C string is not a null pointer: it is copied.
    char* empty = StringUtils::duplicateNullTerminatedString("", owner);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    char* text = StringUtils::duplicateNullTerminatedString(std::string("xyz"), owner);
    // The empty C string and "xyz" each added one entry. The check is an ASSERT because back() on
    // an empty vector is undefined.
    ASSERT_EQ(owner.size(), 2u);
    // The returned pointer only borrows: the vector owns the array, and the pointer is valid as
    // long as that entry lives.
    EXPECT_EQ(text, owner.back().get());
    EXPECT_STREQ(text, "xyz");
}

TEST(BoundedCopies, RefuseSmallDestinations) {
    char destination[8];
    // The filler shows whether a refused copy wrote anything, even a terminator.
    std::memset(destination, 'Z', sizeof destination);
    EXPECT_EQ(strcpy_s(destination, 3, "abc"), 1);
    // The length is given because the buffer holds no terminator at this point.
    EXPECT_EQ(std::string(destination, 8), "ZZZZZZZZ");
    // "abc" needs four bytes with its terminator, so a size of 3 is refused and 4 is just enough.
    EXPECT_EQ(strcpy_s(destination, 4, "abc"), 0);
    EXPECT_STREQ(destination, "abc");

    wchar_t wide[4] = {L'Z', L'Z', L'Z', L'Z'};
    EXPECT_EQ(wcscpy_s(wide, 2, L"ab"), 1);
    EXPECT_EQ(wide[0], L'Z');
    // The size counts wide characters and not bytes: "ab" and its terminator take 3.
    EXPECT_EQ(wcscpy_s(wide, 3, L"ab"), 0);
    EXPECT_STREQ(wide, L"ab");

    unsigned char bytes[4] = {9, 9, 9, 9};
    const unsigned char source[5] = {1, 2, 3, 4, 5};
    // Five bytes into four are refused as a whole; the first byte keeps its 9 instead of receiving
    // a cut copy.
    EXPECT_EQ(memcpy_s(bytes, sizeof bytes, source, 5), 1);
    EXPECT_EQ(bytes[0], 9);
    EXPECT_EQ(memcpy_s(bytes, sizeof bytes, source, 4), 0);
    EXPECT_EQ(bytes[3], 4);
    // Copying nothing succeeds even from a null source.
    EXPECT_EQ(memcpy_s(bytes, sizeof bytes, nullptr, 0), 0);
}

TEST(RandomString, LowerCaseLettersOfTheAskedLength) {
    EXPECT_EQ(common::generateRandomString(0), "");
    const std::string eight = common::generateRandomString(8);
    EXPECT_EQ(eight.size(), 8u);
    const std::string many = common::generateRandomString(2000);
    // The set reduces the 2000 letters to the distinct ones, which serves both the range check and
    // the count.
    std::set<char> seen(many.begin(), many.end());
    for (char c : seen) {
        EXPECT_TRUE(c >= 'a' && c <= 'z') << c;
    }
    // 2000 uniform draws over 26 letters miss one only with negligible probability.
    EXPECT_EQ(seen.size(), 26u);
    // Two equal draws of 32 letters have a chance of 1 in 26 to the power of 32, so equality would
    // mean that the generator repeats itself.
    EXPECT_NE(common::generateRandomString(32), common::generateRandomString(32));
}

}  // namespace
