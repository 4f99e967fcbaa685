// The built-in code-page tables against Python's codecs (every cell of the ten pages and of
// KOI8-R), the LCID lookups, and the Cyrillic repair of text whose page bytes were carried as
// Latin-1 characters, with inputs made by Python's and iconv's own conversions.
#include "common/strings/code_pages.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/tools.h"

namespace {

using common::unicodeconvert::ansiToUnicode;
using common::unicodeconvert::getCodePageByUnicode;
namespace uc = common::unicode_convert;
namespace uu = common::unicodeutils;

constexpr const char* kPython = "/usr/bin/python3";

// Runs `script` with Debian's Python and returns what it printed.
std::string runPython(const std::string& script) {
    paravon_test::TempDir dir;
    paravon_test::writeFile(dir.file("script.py"), script);
    const auto result = paravon_test::runTool(std::string(kPython) + " " + dir.file("script.py"));
    // A non-fatal check, because the ASSERT macros work only in functions that return void. After
    // a failed run the caller still gets the output and has to check what it reads from it, as the
    // cell count below does.
    EXPECT_TRUE(result.ok) << result.output;
    return result.output;
}

bool havePython() {
    return paravon_test::haveTool(kPython);
}

// Lines of "<table> <byte> <code point>" in decimal.
std::map<std::pair<std::string, int>, long> readCells(const std::string& text) {
    // Keyed by the table's name as text, because koi8r stands beside the page numbers: byte 0x98
    // of page 1251 is found under {"1251", 152}.
    std::map<std::pair<std::string, int>, long> cells;
    std::istringstream lines(text);
    std::string table;
    int byte = 0;
    long codePoint = 0;
    // Reading ends at the first line that does not parse, so other text, such as a Python error,
    // gives few cells or none. A later line for the same cell replaces the earlier one.
    while (lines >> table >> byte >> codePoint) {
        cells[{table, byte}] = codePoint;
    }
    return cells;
}

// Pages 1250-1258 as Python decodes them (undefined bytes give U+FFFD), KOI8-R, and page 1259
// from the Unicode names of the Georgian capitals and letters, taken in code order.
constexpr const char* kTablesScript = R"(import unicodedata
for page in range(1250, 1259):
    for b in range(0x80, 0x100):
        print(page, b, ord(bytes([b]).decode('cp%d' % page, 'replace')))
for b in range(0x80, 0x100):
    print('koi8r', b, ord(bytes([b]).decode('koi8_r')))
def named(prefix):
    return [c for c in range(0x10A0, 0x1100) if unicodedata.name(chr(c), '').startswith(prefix)]
capitals = named('GEORGIAN CAPITAL LETTER ')[:38]
letters = named('GEORGIAN LETTER ')[:39]
for b in range(0x80, 0x100):
    if b <= 0xA5:
        c = capitals[b - 0x80]
    elif 0xB0 <= b <= 0xD6:
        c = letters[b - 0xB0]
    else:
        c = 0xFFFD
    print(1259, b, c)
)";

TEST(CodePages, EveryCellMatchesPythonCodecsExceptTheThreeChangedOnes) {
    if (!havePython()) {
        GTEST_SKIP() << kPython << " is not installed";
    }
    auto expected = readCells(runPython(kTablesScript));
    // Eleven tables (ten pages and KOI8-R) of 128 upper bytes make 1408 cells. This has to stop
    // the test, because operator[] below would quietly create a missing cell with the value 0.
    ASSERT_EQ(expected.size(), 11u * 128u);
    // Where our pages differ from the published ones.
    const struct Change {
        int page;
        int byte;
        long published;
        long ours;
    } changes[] = {{1252, 0xAC, 0x00AC, 0x06EC}, {1254, 0x8D, 0xFFFD, 0x04D8}, {1254, 0x9D, 0xFFFD, 0x04D9}};
    for (const auto& change : changes) {
        auto& cell = expected[{std::to_string(change.page), change.byte}];
        // The published value is checked before it is replaced, so an exception that Python's
        // table does not bear out is reported. For byte 0x8D of page 1254 the cell goes from
        // 0xFFFD, an undefined byte, to 0x04D8.
        EXPECT_EQ(cell, change.published) << change.page << " " << change.byte;
        cell = change.ours;
    }

    for (int page = 1250; page <= 1259; ++page) {
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            // The extra parentheses around the map lookup keep the macro from splitting its
            // arguments at the comma inside the braces.
            ASSERT_EQ(static_cast<long>(ansiToUnicode(static_cast<unsigned char>(byte), page)),
                      (expected[{std::to_string(page), byte}]))
                << "page " << page << " byte " << byte;
        }
    }
    const auto& koi8r = uu::koi8rTable();
    ASSERT_EQ(koi8r.size(), 128u);
    for (const auto& [byte, character] : koi8r) {
        EXPECT_EQ(static_cast<long>(character), (expected[{"koi8r", byte}])) << "byte " << int(byte);
    }
    const auto& win1251 = uu::win1251Table();
    // 127 entries and not 128, because byte 0x98 has no character in page 1251. This table leaves
    // it out, whereas ansiToUnicode gives U+FFFD for it, as the next test shows.
    ASSERT_EQ(win1251.size(), 127u);
    EXPECT_EQ(win1251.count(0x98), 0u);
    for (const auto& [byte, character] : win1251) {
        EXPECT_EQ(static_cast<long>(character), (expected[{"1251", byte}])) << "byte " << int(byte);
    }
}

TEST(CodePages, BytesOutsideTheUpperHalvesAndOtherPages) {
    // Page 1251 gives letters to some control bytes, such as 0x01, 0x11 and 0x1F, while 0x10, and
    // 0x01 under page 1250, keep their value. Page numbers just outside 1250 to 1259, and -1, give
    // the byte value back unchanged: 0x80 becomes U+0080.
    const struct Case {
        unsigned char byte;
        int page;
        wchar_t expected;
    } cases[] = {
        {0xC0, 1251, L'\u0410'}, {0x01, 1251, L'\u04D8'}, {0x11, 1251, L'\u04D9'}, {0x1F, 1251, L'\u04AF'},
        {0x00, 1251, L'\0'},     {0x10, 1251, L'\x10'},   {0x20, 1251, L' '},      {0x01, 1250, L'\x01'},
        {0x80, 1260, L'\x80'},   {0x80, 1249, L'\x80'},   {0x98, 1251, L'\uFFFD'}, {0xAC, 1252, L'\u06EC'},
        {0x8D, 1254, L'\u04D8'}, {0xB0, 1259, L'\u10D0'}, {0x41, 1252, L'A'},      {0xFF, -1, L'\xFF'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << int(c.byte) << " page " << c.page);
        EXPECT_EQ(ansiToUnicode(c.byte, c.page), c.expected);
    }
    EXPECT_EQ(ansiToUnicode(std::string("\x01\xC0z", 3), 1251), L"\u04D8\u0410z");
}

TEST(CodePages, ReverseSearchTakesTheFirstPageHoldingTheCharacter) {
    EXPECT_EQ(getCodePageByUnicode(L'\u0410'), 1251);
    // Undefined bytes are stored as U+FFFD, so the search finds that character in page 1250, the
    // first page with such a byte.
    EXPECT_EQ(getCodePageByUnicode(L'\uFFFD'), 1250);
    EXPECT_EQ(getCodePageByUnicode(L'\u20AC'), 1250);  // the euro sign is in every Windows page
    EXPECT_EQ(getCodePageByUnicode(L'\u05D0'), 1255);
    EXPECT_EQ(getCodePageByUnicode(L'\u10F6'), 1259);
    // 0 means that no page was found. ASCII characters count as belonging to no page, although
    // each page can represent them.
    EXPECT_EQ(getCodePageByUnicode(L'A'), 0);
    EXPECT_EQ(getCodePageByUnicode(L'\u4E00'), 0);
}

TEST(CodePages, LanguageIdentifiersAndPages) {
    const std::map<int, int> pages = common::getCodePages();
    EXPECT_EQ(pages.size(), 117u);
    std::map<int, int> perPage;
    for (const auto& [lcid, page] : pages) {
        // Counts languages per page, so that the comparison below also fails when a language moves
        // to another page while the total stays 117.
        ++perPage[page];
        EXPECT_EQ(uc::codePage(lcid), page) << lcid;
    }
    EXPECT_EQ(perPage, (std::map<int, int>{{1250, 9},
                                           {1251, 13},
                                           {1252, 67},
                                           {1253, 1},
                                           {1254, 3},
                                           {1255, 1},
                                           {1256, 18},
                                           {1257, 3},
                                           {1258, 1},
                                           {1259, 1}}));
    EXPECT_EQ(uc::codePage(1049), 1251);
    EXPECT_EQ(uc::codePage(0), 1252);
    // -1 means that the identifier has no page. 0 could not be confused with that answer as an
    // input: it is an identifier itself, with page 1252.
    EXPECT_EQ(uc::codePage(1042), -1);
    EXPECT_EQ(uc::codePage(1079), 1259);
    EXPECT_EQ(uc::codePage(-5), -1);

    // Several languages share a page, so lcid cannot simply undo codePage; it gives the smallest
    // identifier. The array is indexed by page - 1250, and page 1252 gets 0 because identifier 0
    // belongs to it.
    const int smallest[] = {1029, 1026, 0, 1032, 1055, 1037, 1025, 1061, 1066, 1079};
    for (int page = 1250; page <= 1259; ++page) {
        EXPECT_EQ(uc::lcid(page), smallest[page - 1250]) << page;
    }
    EXPECT_EQ(uc::lcid(1260), -1);
    EXPECT_EQ(uc::lcid(866), -1);
}

TEST(CodePages, WideningByLanguage) {
    const std::string bytes("\xCF\xF0\xE8\x01", 4);
    EXPECT_EQ(uc::ansiToWStr(bytes, 1049), L"\u041F\u0440\u0438\u04D8");
    EXPECT_EQ(uc::ansiToWStr(bytes, 0), L"\u00CF\u00F0\u00E8\x01");     // page 1252
    EXPECT_EQ(uc::ansiToWStr(bytes, 1042), L"\u00CF\u00F0\u00E8\x01");  // no page: byte values
    // The explicit length keeps the NUL inside the string. Here it must come through, whereas the
    // repair functions tested below stop at it.
    EXPECT_EQ(uc::ansiToWStr(std::string("a\0b", 3), 1049), std::wstring(L"a\0b", 3));
    EXPECT_EQ(uc::wstrToAnsi(L"abc", 1049), std::string(3, '\0'));
    EXPECT_EQ(uc::wstrToAnsi(L"", 1049), "");
    EXPECT_TRUE(common::IsWindowsVersionOrGreater(10, 0, 0));
}

TEST(CyrillicRepair, FixedCases) {
    // Some literals are split before a or b, because those letters are hex digits and would be
    // read as part of the escape before them. In the first case C3 8F is U+00CF, which stands for
    // page byte 0xCF and becomes U+041F, written D0 9F. A three-byte character turns into two
    // blanks, which vanish at the ends of the text.
    const struct Case {
        const char* name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"Latin-1 carriers of 1251 bytes", "\xC3\x8F\xC3\xB0\xC3\xA8", "\xD0\x9F\xD1\x80\xD0\xB8"},
        {"Cyrillic already in UTF-8", "\xD0\x9F\xD1\x80", "\xD0\x9F\xD1\x80"},
        {"no-break space of 1251", "\xC2\xA0x", "\xC2\xA0x"},
        {"byte 0x98 has no character",
         "a\xC2\x98"
         "b",
         "a b"},
        {"a three-byte character",
         "a\xE2\x80\x94"
         "b",
         "a  b"},
        {"blanks at both ends trimmed",
         "\xE2\x80\x94"
         "ab\xE2\x80\x94",
         "ab"},
        {"U+0402 kept", "\xD0\x82", "\xD0\x82"},
        {"other two-byte character", "\xD5\x80x", "x"},
        {"lead byte at the end", "x\xC3", "x\xD0\x90"},
        {"stops at NUL", std::string("a\0b", 3), "a"},
        {"nothing left", "\xE2\x80\x94", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(uu::Win1251ToUtf8(c.input), c.expected);
    }
    // KOI8-R 0xE1 is U+0410; carried as Latin-1 it is C3 A1.
    EXPECT_EQ(uu::KOI8RToUtf8("\xC3\xA1"), "\xD0\x90");
    EXPECT_EQ(uu::KOI8RToUtf8(std::string("a\0b", 3)), "a");
}

// The repair undoes what a Latin-1 reading of page 1251 and KOI8-R text does; iconv writes the
// Cyrillic the repaired text must hold.
TEST(CyrillicRepair, UndoesLatin1ReadingOfIconvText) {
    if (!havePython() || !paravon_test::haveTool("iconv")) {
        GTEST_SKIP() << "needs " << kPython << " and iconv";
    }
    const std::string cyrillic =
        "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB5\xD1\x89\xD1\x91 "
        "\xD1\x8D\xD1\x82\xD0\xB8\xD1\x85 \xD0\x81\xD0\x96";  // "Съешь ещё этих ЁЖ"
    paravon_test::TempDir dir;
    paravon_test::writeFile(dir.file("text"), cyrillic);
    for (const char* page : {"CP1251", "KOI8-R"}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(paravon_test::runTool("iconv -f UTF-8 -t " + std::string(page) + " " + dir.file("text") +
                                          " > " + dir.file(page))
                        .ok);
        // Makes the garbled text: read as Latin-1, each page byte becomes the character of the
        // same number, which is then written as UTF-8. The first letter, U+0421, is byte D1 in
        // page 1251 and is carried as C3 91. Writing to sys.stdout.buffer keeps Python's own
        // output encoding out of it.
        const auto carried = paravon_test::runTool(std::string(kPython) +
                                                   " -c \"import sys; sys.stdout.buffer.write("
                                                   "open('" +
                                                   dir.file(page) +
                                                   "', 'rb').read().decode('latin-1')"
                                                   ".encode('utf-8'))\"");
        ASSERT_TRUE(carried.ok);
        const std::string repaired = std::string(page) == "CP1251" ? uu::Win1251ToUtf8(carried.output)
                                                                   : uu::KOI8RToUtf8(carried.output);
        EXPECT_EQ(repaired, cyrillic);
    }
}

TEST(CyrillicRepair, Koi8rWidening) {
    EXPECT_EQ(uu::ansiKOI8RToWstr("\x41\x20\xE1"), L"A \u0410");
    // 0x01 gives U+04D8 as it does under page 1251, 0x7F keeps its value, and 0xFF reads the last
    // cell of the KOI8-R table.
    EXPECT_EQ(uu::ansiKOI8RToWstr(std::string("\x01\x7F\xFF", 3)), L"\u04D8\x7F\u042A");
}

}  // namespace
