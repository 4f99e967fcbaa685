// Transliterations: Latin to Cyrillic over the built-in table, ICAO Latin over a table holding
// the ICAO Doc 9303 Cyrillic rows, and Chinese syllables.
#include "common/strings/language/transliteration.h"

#include <gtest/gtest.h>

#include <clocale>

#include "language_test_support.h"

namespace {

using common::unicode_convert::icao;
using common::unicode_convert::toCyrillic;
using common::unicodeutils::chineseToLatin;
using paravon_test::LanguageTablesTest;

TEST(Transliteration, LatinToCyrillic) {
    struct Case {
        std::wstring latin;
        std::wstring cyrillic;
    };
    const Case cases[] = {
        {L"IVAN", L"\u0418\u0412\u0410\u041D"},
        {L"SHCHUKA", L"\u0429\u0423\u041A\u0410"},
        {L"SCHA", L"\u0428\u0410"},  // the three-letter key SCH
        {L"KHAN", L"\u0425\u0410\u041D"},
        {L"ZZZ", L"\u0426\u0417"},  // ZZ first, then Z
        {L"YAKOV", L"\u042F\u041A\u041E\u0412"},
        {L"ivan", L""},  // lower-case letters find no key
        {L"A-B", L"\u0410-\u0411"},
        {L"A 1\u0416", L"\u0410 1\u0416"},  // signs, digits and Cyrillic stay
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.latin.begin(), c.latin.end()));
        EXPECT_EQ(toCyrillic(c.latin), c.cyrillic);
    }
    EXPECT_EQ(common::getCyrillivConvertTable().size(), 44u);
}

TEST_F(LanguageTablesTest, IcaoTransliteration) {
    serveFixtures({"IcaoConvert.json"});
    struct Case {
        int lcid;
        std::wstring text;
        std::string latin;
    };
    const Case cases[] = {
        {1049, L"\u0429\u0423\u041A\u0418\u041D", "SHCHUKIN"},
        {1049, L"\u0413\u0410\u041B\u042F", "GALIA"},
        {1058, L"\u0413\u0410\u041B\u042F", "HALIA"},  // the Ukrainian row wins over the general one
        {1049, L"\u00C5 \u4E2D", "* *"},               // no entry: "*" above U+007F
        {1049, L"A-1", "A-1"},                         // no entry below U+0080: the character itself
        {1042, L"\u0418\u0412\u0410\u041D", ""},       // Korean gives nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latin);
        EXPECT_EQ(icao(c.lcid, c.text), c.latin);
    }
    EXPECT_EQ(icao(1049, std::string("\xD0\x98\xD0\x92\xD0\x90\xD0\x9D")), "IVAN");
}

TEST_F(LanguageTablesTest, IcaoLowersEntriesOfLowerCaseLetters) {
    serveFixtures({"IcaoConvert.json"});
    // Lower case is told by the process's character-type locale.
    std::string const former = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "ru_RU.UTF-8") == nullptr) {
        GTEST_SKIP() << "ru_RU.UTF-8 is not installed (scripts/install-deps.sh generates it)";
    }
    std::string const latin = icao(1049, L"\u0429\u0443\u043A\u0438\u043D");
    std::setlocale(LC_CTYPE, former.c_str());
    EXPECT_EQ(latin, "SHCHukin");
}

TEST_F(LanguageTablesTest, ChineseSyllables) {
    serveFixtures({"ChineseMapConvert.json"});
    struct Case {
        std::wstring text;
        std::string latin;
    };
    const Case cases[] = {
        {L"\u4E2D\u56FD", "zhong guo"},
        {L"\u4E2D\u00C5", "zhong *"},
        {L"\u00C5\u4E2D", "*zhong"},
        {L"\u79CD", "zhong"},  // second code of the same syllable
        {L"\u00C5\u00C6", ""},
        {L"", ""},
        {std::wstring(1, static_cast<wchar_t>(0x10000 + 0x4E2D)), ""},  // above U+FFFF never matches
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latin);
        EXPECT_EQ(chineseToLatin(c.text), c.latin);
    }
}

}  // namespace
