// Language-bound digit conversions, Arabic presentation forms B against Python's unicodedata,
// and the Cyrillic letter list.
#include "common/strings/language/fixed_conversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "support/tools.h"

namespace {

using common::unicodeconvert::convertArabicNumerals;
using common::unicodeconvert::convertKhmerNumerals;

// Holds character conversions and a letter list against fixed values and a second source. The
// digit conversions take a character and a language id: a listed language turns ASCII digits into
// its own, id 0 turns them back, and in the other cases tried the character comes back unchanged.
// For the presentation forms the expected text is worked out at test time by the Python
// interpreter named here, and that test is skipped where the interpreter is not installed.
constexpr const char* kPython = "/usr/bin/python3";

TEST(FixedConversions, Digits) {
    struct Case {
        const char* name;
        int (*convert)(int, int);
        int ch;
        int lcid;
        int out;
    };
    // A digit lands at the start of the target range plus its value: '7' gives 0x0660 + 7 = 0x0667
    // for 1025 and 0x06F0 + 7 = 0x06F7 for 1065.
    const Case cases[] = {
        {"Arabic", convertArabicNumerals, '7', 1025, 0x0667},
        {"Arabic zero", convertArabicNumerals, '0', 16385, 0x0660},
        {"listed 4096", convertArabicNumerals, '9', 4096, 0x0669},
        {"unlisted 9217", convertArabicNumerals, '7', 9217, '7'},
        {"Farsi", convertArabicNumerals, '7', 1065, 0x06F7},
        {"Urdu", convertArabicNumerals, '0', 1056, 0x06F0},
        {"Arabic letter kept", convertArabicNumerals, 'A', 1025, 'A'},
        {"extended to ASCII", convertArabicNumerals, 0x06F7, 0, '7'},
        {"Arabic-Indic to ASCII", convertArabicNumerals, 0x0669, 0, '9'},
        {"ASCII kept for 0", convertArabicNumerals, '7', 0, '7'},
        {"other language", convertArabicNumerals, '7', 1049, '7'},
        {"Khmer", convertKhmerNumerals, '3', 1107, 0x17E3},
        {"Khmer to ASCII", convertKhmerNumerals, 0x17E3, 0, '3'},
        {"Khmer other language", convertKhmerNumerals, 0x17E3, 1049, 0x17E3},
        {"Khmer letter kept", convertKhmerNumerals, 'x', 1107, 'x'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.convert(c.ch, c.lcid), c.out);
    }
}

TEST(FixedConversions, ArabicFormBMatchesUnicodeDecompositions) {
    if (!paravon_test::haveTool(kPython)) {
        GTEST_SKIP() << "no " << kPython;
    }
    // For every code point of the block (and its neighbours): the nominal letter of a single-letter
    // compatibility decomposition in U+FE80..U+FEF4, else the character itself.
    const auto result =
        paravon_test::runTool(std::string(kPython) +
                              " -c '"
                              "import unicodedata\n"
                              "for c in range(0xFE70, 0xFF00):\n"
                              "    d = unicodedata.decomposition(chr(c)).split()\n"
                              "    n = int(d[1], 16) if 0xFE80 <= c <= 0xFEF4 and len(d) == 2 else c\n"
                              "    print(c, n)\n'");
    ASSERT_TRUE(result.ok);
    std::wstring in;
    std::wstring expected;
    std::istringstream lines(result.output);
    int code = 0;
    int nominal = 0;
    while (lines >> code >> nominal) {
        in += static_cast<wchar_t>(code);
        expected += static_cast<wchar_t>(nominal);
    }
    // The script prints one line for each of the 0x90 code points; without this check a shorter
    // output could let a partial comparison pass for a full one.
    ASSERT_EQ(in.size(), 0xFF00u - 0xFE70u);
    EXPECT_EQ(common::unicode_convert::convertFromArabicFormB(in), expected);
    // U+FEF5 stands for two letters, so it has no single nominal letter and is kept.
    EXPECT_EQ(common::unicode_convert::convertFromArabicFormB(L"\uFE8E\uFEDF\uFEF5"), L"\u0627\u0644\uFEF5");
}

TEST(FixedConversions, CyrillicLetters) {
    auto const letters = common::unicodeconvert::getCyrillicUnicodes();
    // 64 letters from 0x0410 to 0x044F plus six outside that range make 70, and letters[63] is
    // 0x0410 + 63 = 0x044F. The check is fatal because the indexing and end() - 6 below rely on
    // the size.
    ASSERT_EQ(letters.size(), 70u);
    EXPECT_EQ(letters.front(), 0x0410);
    EXPECT_EQ(letters[63], 0x044F);
    EXPECT_EQ(std::count(letters.begin(), letters.end(), 0x042F), 1);
    EXPECT_EQ(std::vector<wchar_t>(letters.end() - 6, letters.end()),
              (std::vector<wchar_t>{0x0401, 0x0451, 0x0406, 0x0456, 0x040E, 0x045E}));
}

}  // namespace
