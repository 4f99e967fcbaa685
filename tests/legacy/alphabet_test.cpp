// Alphabet records, the fixed character sets and the sorting of code points into capitals, small
// letters, digits and other characters by language. The language sorting is held against Python's
// own cp1251 decoder and Unicode categories, and must leave the process's locale as it found it.
#include "legacy/alphabet.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <locale.h>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/strings/language_test_support.h"
#include "common/strings/unicode_utils.h"
#include "support/tools.h"

namespace {

// The tests push character codes through the alphabet types in the order a caller would: bytes are
// decoded by CAlphabetF, gathered in a CAlphabetContainer, and split by CAlphabetManager::convert
// into four records, for capitals, small letters, digits and the rest in that order. The early
// tests pin the text and apName rules of a single record, on which the group conversions rely. The
// last test compares a whole code page with classes worked out by Python, and is skipped where
// Python or the Russian locale is not installed.
constexpr unsigned short kRussian = 1049;

// Reads up to the first zero byte, so anything left behind a terminator in the record stays out of
// sight.
std::string text(const CAlphabet& alphabet) {
    return std::string(alphabet.apValues);
}

TEST(AlphabetFilter, MaskSortsDigitsFromEverythingElse) {
    EXPECT_EQ(CAlphabetFilter::mask('7'), 'D');
    EXPECT_EQ(CAlphabetFilter::mask('0'), 'D');
    EXPECT_EQ(CAlphabetFilter::mask('9'), 'D');
    EXPECT_EQ(CAlphabetFilter::mask('A'), 'S');
    EXPECT_EQ(CAlphabetFilter::mask('-'), 'S');
    EXPECT_EQ(CAlphabetFilter::mask('\0'), 'S');
    EXPECT_STREQ(CAlphabetFilter::numbers(), "0123456789");
    EXPECT_STREQ(CAlphabetFilter::special(), "-*,./()<#+'\xB9");
}

TEST(AlphabetCheck, CharacterTypes) {
    struct Case {
        int ch;
        char type;
        bool expected;
    };
    // The 'S' rows show that only the low byte counts there: 0x12D passes like 0x2D, while 0x2116,
    // with low byte 0x16, fails. An unknown type such as 'x' refuses every character tried, but
    // 's' accepts even -5.
    const Case cases[] = {
        {0xDF, 'C', true},    {0x1E9E, 'C', true}, {'A', 'C', true},      {'a', 'C', false},
        {'a', 'c', true},     {'A', 'c', false},   {'5', 'D', true},      {'A', 'D', false},
        {'A', 'W', true},     {'5', 'W', true},    {0x2D, 'W', true},     {'a', 'W', false},
        {0xDF, 'W', false},   {0x2D, 'S', true},   {0x12D, 'S', true},    {0xB9, 'S', true},
        {0x2116, 'S', false}, {'A', 'S', false},   {0x10FFFF, 's', true}, {-5, 's', true},
        {'A', 'x', false},    {'5', 'x', false},   {0x2D, 'x', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ch " << c.ch << " type " << c.type);
        EXPECT_EQ(CAlphabetManager::check(c.ch, c.type), c.expected);
    }
}

TEST(Alphabet, InitAddAndReset) {
    CAlphabet a;
    EXPECT_EQ(a.apName, 0u);
    EXPECT_EQ(text(a), "");

    // The explicit length of 3 keeps the zero byte inside the string, so the terminator is part of
    // what init is given.
    a.init(std::string("CA\0", 3));
    EXPECT_EQ(a.apName, 1u);
    EXPECT_EQ(text(a), "CA");
    a.add("BA");
    EXPECT_EQ(text(a), "ABC");
    EXPECT_EQ(a.apName, 1u);

    // A value other than 0 and 1 shows that add leaves a name already set alone, for empty and
    // non-empty text alike.
    a.apName = 67;
    a.add("");
    EXPECT_EQ(text(a), "ABC");
    EXPECT_EQ(a.apName, 67u);
    a.add("\xD0\x91\xD0\x90 A");  // "БА A": merged, sorted by code point, each once
    EXPECT_EQ(text(a), " ABC\xD0\x90\xD0\x91");
    EXPECT_EQ(a.apName, 67u);

    // An empty text clears apName only; the characters stay.
    a.init("");
    EXPECT_EQ(a.apName, 0u);
    EXPECT_EQ(text(a), " ABC\xD0\x90\xD0\x91");

    // No terminator is added: the shorter text overwrites the start only.
    a.init("xy");
    EXPECT_EQ(a.apName, 1u);
    EXPECT_EQ(text(a), "xyBC\xD0\x90\xD0\x91");

    a.reset();
    EXPECT_EQ(a.apName, 0u);
    // Walks the raw bytes because text() would stop at the first zero and miss leftovers behind
    // it.
    for (char byte : a.apValues) {
        ASSERT_EQ(byte, 0);
    }
}

TEST(Alphabet, LongTextsStayInsideTheRecordOnACharacterBoundary) {
    std::string cyrillic;
    for (int i = 0; i < 200; ++i) {
        cyrillic += "\xD0\x96";  // Ж, two bytes each
    }
    CAlphabet a;
    a.init(cyrillic);
    // 400 bytes are offered. 255 would fit before the final zero but would cut a letter in half,
    // so 127 letters, 254 bytes, are kept.
    EXPECT_EQ(std::strlen(a.apValues), 254u);
    EXPECT_EQ(a.apValues[255], '\0');

    // 300 distinct two-byte letters merged: the kept text ends on a whole character.
    std::wstring wide;
    for (int i = 0; i < 300; ++i) {
        // The last letter is 0x52B, still below 0x800, so each one takes exactly two bytes in the
        // hand encoding below.
        wide.push_back(static_cast<wchar_t>(0x400 + i));
    }
    CAlphabet b;
    std::string utf8;
    for (wchar_t ch : wide) {
        utf8 += static_cast<char>(0xC0 | (ch >> 6));
        utf8 += static_cast<char>(0x80 | (ch & 0x3F));
    }
    b.add(utf8);
    EXPECT_EQ(std::strlen(b.apValues), 254u);
    // Byte 253 is the last one kept; the bit pattern 10xxxxxx marks it as the second half of a
    // letter.
    EXPECT_EQ(b.apValues[253] & 0xC0, 0x80);
}

TEST(AlphabetContainer, KeepsEachCodeOnceInOrder) {
    CAlphabetContainer c;
    std::vector<unsigned char> bytes = {0xC0, 'b', 'a', 'b'};
    std::vector<int> codes = {0x1C0, 'a', -3};
    c.append(bytes);
    c.append(codes);
    EXPECT_EQ(c.size(), 5u);
    EXPECT_EQ(c.get(), (std::vector<int>{-3, 'a', 'b', 0xC0, 0x1C0}));
    // Seven entries go in and five come out, so get replaces the vector instead of writing over
    // its start.
    std::vector<unsigned char> low = {1, 2, 3, 4, 5, 6, 7};
    c.get(low);
    // Codes are cut to their low byte after sorting: -3 becomes 0xFD yet stays first, and 0xC0 and
    // 0x1C0 both give 0xC0, so this form can hold duplicates.
    EXPECT_EQ(low, (std::vector<unsigned char>{0xFD, 'a', 'b', 0xC0, 0xC0}));
    std::vector<int> all = {42};
    c.get(all);
    EXPECT_EQ(all, c.get());
    c.clear();
    EXPECT_EQ(c.size(), 0u);
}

TEST(AlphabetManager, EmptyContainerGivesFourNamedEmptyClasses) {
    CAlphabetContainer empty;
    CAlphabet group[4];
    // Old text in one record proves that convert clears the group even when there is nothing to
    // sort.
    std::strcpy(group[1].apValues, "old");
    CAlphabetManager::convert(empty, kRussian, group);
    // The character codes of 'C', 'c', 'D' and 'S', set even on empty classes.
    const unsigned names[4] = {67, 99, 68, 83};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(group[k].apName, names[k]);
        EXPECT_EQ(text(group[k]), "");
    }
}

TEST(AlphabetManager, ReadsAndFlagsGroups) {
    CAlphabet group[4];
    group[0].init(std::string("B\xD0\x90\0", 4));
    group[2].init(std::string("12\0", 3));
    std::strcpy(group[3].apValues, "ignored");  // apName 0: not part of the group
    // The 7 must vanish, since convert replaces the output, whereas add below appends four more
    // codes to make eight.
    std::vector<int> out = {7};
    CAlphabetManager::convert(group, out);
    EXPECT_EQ(out, (std::vector<int>{'B', 0x410, '1', '2'}));
    CAlphabetManager::add(group, out);
    EXPECT_EQ(out.size(), 8u);
    EXPECT_EQ(CAlphabetManager::convert(group, 2), (std::vector<int>{'1', '2'}));
    EXPECT_TRUE(CAlphabetManager::convert(group, 3).empty());

    // Records 0 and 2 are in use and raise their flags; 1 and 3 are not, yet keep the 1 they had,
    // so flags are only ever raised here.
    std::vector<unsigned char> flags = {0, 1, 0, 1};
    CAlphabetManager::updatePartsStatus(group, flags);
    EXPECT_EQ(flags, (std::vector<unsigned char>{1, 1, 1, 1}));
}

TEST(AlphabetF, AnsiBytesThroughTheLanguageCodePage) {
    CAlphabetF f;
    // 0x1C0 is reduced to byte 0xC0 before decoding, so it gives the same letter; unlike the
    // container, duplicates and order are kept.
    std::vector<int> codes = {0xC0, 0x1C0, 'A', 0xB9};
    f.initByAscii(codes, kRussian);
    EXPECT_EQ(f.codes(), (std::vector<int>{0x410, 0x410, 'A', 0x2116}));
    f.initByAscii(codes, 0x7FFF);  // no code page: each byte stands for itself
    EXPECT_EQ(f.codes(), (std::vector<int>{0xC0, 0xC0, 'A', 0xB9}));
    std::vector<int> none;
    f.initByAscii(none, kRussian);
    EXPECT_TRUE(f.codes().empty());
    f.initByUnicode({1, -2, 0x10FFFF});
    EXPECT_EQ(f.codes(), (std::vector<int>{1, -2, 0x10FFFF}));
}

class AlphabetLanguage : public paravon_test::LanguageTablesTest {
protected:
    void SetUp() override {
        LanguageTablesTest::SetUp();
        serve({{"LanguageNames.json",
                paravon_test::readFile(PARAVON_SOURCE_DIR
                                       "/tests/common/strings/data/resources/LanguageNames.json")}});
    }
};

// Byte 0x20-0xFF of cp1251 decoded and classed by Python: "<code point> <class letter>" per line.
std::string pythonClasses() {
    return paravon_test::runTool(
               "/usr/bin/python3 -c \"import unicodedata\n"
               "for b in range(0x20, 0x100):\n"
               "    if b == 0x98: continue\n"
               "    ch = bytes([b]).decode('cp1251')\n"
               "    cat = unicodedata.category(ch)\n"
               "    print(ord(ch), {'Lu': 'C', 'Ll': 'c', 'Nd': 'D'}.get(cat, 'S'))\"")
        .output;
}

TEST_F(AlphabetLanguage, RussianLettersAgreeWithUnicodeCategories) {
    if (!paravon_test::haveTool("/usr/bin/python3")) {
        GTEST_SKIP() << "/usr/bin/python3 is not installed; the independent classes need it";
    }
    // Only probes whether the locale exists; it is never made current and is freed at once.
    locale_t const russian = newlocale(LC_CTYPE_MASK, "ru_RU.UTF-8", nullptr);
    if (russian == nullptr) {
        GTEST_SKIP() << "the ru_RU.UTF-8 locale is not installed (scripts/install-deps.sh installs it)";
    }
    freelocale(russian);
    std::vector<int> bytes;
    std::istringstream in(pythonClasses());
    int code = 0;
    char cls = 0;
    std::wstring classes[4];
    while (in >> code >> cls) {
        int const k = cls == 'C' ? 0 : cls == 'c' ? 1 : cls == 'D' ? 2 : 3;
        classes[k].push_back(static_cast<wchar_t>(code));
    }
    // Guards against empty or cut-off tool output, which would leave nothing meaningful to
    // compare.
    ASSERT_GT(classes[0].size(), 32u);
    ASSERT_GT(classes[1].size(), 32u);
    for (int b = 0x20; b < 0x100; ++b) {
        if (b != 0x98) {
            bytes.push_back(b);
        }
    }
    CAlphabetF ansi;
    ansi.initByAscii(bytes, kRussian);
    CAlphabetContainer container;
    std::vector<int> codes = ansi.codes();
    container.append(codes);

    // Copied into a string because a later setlocale call may overwrite the buffer the pointer
    // refers to.
    std::string const before = std::setlocale(LC_CTYPE, nullptr);
    CAlphabet group[4];
    CAlphabetManager::convert(container, kRussian, group);
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);

    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        std::vector<int> got = CAlphabetManager::convert(group, k);
        // Python printed in byte order, which is not code point order: byte 0x80 is 0x402 but byte
        // 0xA8 is 0x401.
        std::sort(classes[k].begin(), classes[k].end());
        std::string limited = common::UnicodeUtils::WStrToUtf8(classes[k]);
        // A class longer than the record holds keeps its first characters.
        std::wstring const expectedWide = common::UnicodeUtils::Utf8ToWStr(text(group[k]));
        EXPECT_EQ(std::vector<int>(expectedWide.begin(), expectedWide.end()), got);
        if (limited.size() <= 255) {
            EXPECT_EQ(text(group[k]), limited);
        } else {
            EXPECT_EQ(limited.substr(0, std::strlen(group[k].apValues)), text(group[k]));
        }
    }
    // Ё is 0x401, outside the unbroken run from А to Я, so a plain range test would miss it.
    EXPECT_NE(text(group[0]).find("\xD0\x81"), std::string::npos);  // Ё among capitals
    EXPECT_NE(text(group[1]).find("\xD1\x8F"), std::string::npos);  // я among small letters
    EXPECT_EQ(text(group[2]), "0123456789");
}

}  // namespace
