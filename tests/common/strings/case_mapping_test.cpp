// Case and character classes by language. The language rules come from the C library's locale
// data (Turkish dotted capital I, Cyrillic pairs), so matching them proves that the language's
// locale was applied; the process's own LC_CTYPE must stay as it was, also with two threads
// mapping two languages at once.
#include "common/strings/language/case_mapping.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>

#include "language_test_support.h"

namespace {

// What the environment's rules give (for an unknown language, or without a language table) is
// English in these tests, whatever locale the user running them has (a Turkish one maps 'i' to
// 'İ'): the whole program runs under en_US.UTF-8 (scripts/install-deps.sh installs it), set before
// any test and so before the environment's locale is first read.
class EnglishEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ::setenv("LC_ALL", "en_US.UTF-8", 1); }
};

const auto* const kEnglishEnvironment = ::testing::AddGlobalTestEnvironment(new EnglishEnvironment);

using namespace common::unicode_convert;
using paravon_test::LanguageTablesTest;

constexpr int kRussian = 1049;
constexpr int kTurkish = 1055;
constexpr int kVietnamese = 1066;
constexpr int kArabic = 1025;
constexpr int kNotInstalled = 0x0410;  // named in the table, but no such locale exists

// Switches the process's LC_CTYPE for one test and puts the former one back.
class ScopedCtype {
public:
    explicit ScopedCtype(const char* name) : former_(std::setlocale(LC_CTYPE, nullptr)) {
        switched_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~ScopedCtype() { std::setlocale(LC_CTYPE, former_.c_str()); }
    bool switched() const { return switched_; }

private:
    std::string former_;
    bool switched_ = false;
};

std::string currentCtype() {
    return std::setlocale(LC_CTYPE, nullptr);
}

class CaseMapping : public LanguageTablesTest {
protected:
    void SetUp() override {
        LanguageTablesTest::SetUp();
        serveFixtures({"LanguageNames.json"});
    }
};

TEST_F(CaseMapping, CharactersFollowTheirLanguage) {
    struct Case {
        const char* name;
        wchar_t (*map)(wchar_t, int);
        wchar_t in;
        int lcid;
        wchar_t out;
    };
    const Case cases[] = {
        {"Russian upper", toUpper, 0x0430, kRussian, 0x0410},
        {"Russian lower", toLower, 0x042F, kRussian, 0x044F},
        {"Russian yo", toUpper, 0x0451, kRussian, 0x0401},
        {"Turkish dotted capital", toUpper, L'i', kTurkish, 0x0130},
        {"Turkish dotless small", toLower, L'I', kTurkish, 0x0131},
        {"Turkish dotless to capital", toUpper, 0x0131, kTurkish, L'I'},
        {"Russian i stays Latin", toUpper, L'i', kRussian, L'I'},
        {"unknown locale falls back", toUpper, L'i', kNotInstalled, L'I'},
        {"Vietnamese i grave", toUpper, 0x00EC, kVietnamese, 0x00CC},
        {"Vietnamese o horn", toUpper, 0x01A1, kVietnamese, 0x01A0},
        {"digit unchanged", toUpper, L'7', kTurkish, L'7'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<int>(c.map(c.in, c.lcid)), static_cast<int>(c.out));
    }
}

TEST_F(CaseMapping, TextsAndClasses) {
    EXPECT_EQ(toUpper(std::wstring(L"istanbul"), kTurkish), L"\u0130STANBUL");
    EXPECT_EQ(toLower(std::wstring(L"ISPARTA"), kTurkish), L"\u0131sparta");
    EXPECT_EQ(toUpper(std::wstring(L"\u043c\u043e\u0441\u043a\u0432\u0430"), kRussian),
              L"\u041c\u041e\u0421\u041a\u0412\u0410");
    EXPECT_EQ(toUpper(std::wstring(L"th\u00ecn"), kVietnamese), L"TH\u00ccN");
    EXPECT_EQ(toUpper(std::wstring(), kRussian), L"");

    EXPECT_TRUE(isUpper(0x0410, kRussian));
    EXPECT_FALSE(isUpper(0x0430, kRussian));
    EXPECT_TRUE(isLower(0x0131, kTurkish));
    EXPECT_TRUE(isAlpha(0x0436, kRussian));
    EXPECT_FALSE(isAlpha(0x0627, kArabic));  // a letter of a script without case
    EXPECT_FALSE(isAlpha(L'5', kRussian));

    struct Case {
        std::wstring text;
        std::wstring allowed;
        bool upper;
    };
    const Case strings[] = {
        {L"AB7", L"7", true},    {L"AB7", L"", false},     {L"", L"", true},
        {L"\u0130Z", L"", true}, {L"\u0130z", L"", false},
    };
    for (const Case& c : strings) {
        EXPECT_EQ(isUpperStr(c.text, kTurkish, c.allowed), c.upper);
    }
}

TEST_F(CaseMapping, ProcessLocaleIsNeverSwitched) {
    ScopedCtype ctype("de_DE.UTF-8");
    if (!ctype.switched()) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/install-deps.sh generates it)";
    }
    std::string const before = currentCtype();

    EXPECT_EQ(toUpper(L'i', kTurkish), 0x0130);
    EXPECT_EQ(toLower(L'I', kTurkish), 0x0131);
    EXPECT_TRUE(isUpper(0x0410, kRussian));
    EXPECT_TRUE(isLower(0x0430, kRussian));
    EXPECT_TRUE(isAlpha(0x0430, kRussian));
    EXPECT_TRUE(isUpperStr(L"\u0130", kTurkish, L""));
    EXPECT_EQ(toUpper(std::wstring(L"i"), kTurkish), L"\u0130");
    EXPECT_EQ(toUpper(L'i', kNotInstalled), L'I');

    EXPECT_EQ(currentCtype(), before);
    // The process's own rules are still German ones.
    EXPECT_EQ(towupper(L'i'), static_cast<wint_t>(L'I'));
}

TEST_F(CaseMapping, TwoThreadsMapTwoLanguagesAtOnce) {
    std::string const before = currentCtype();
    // Warm both locales first, so the threads race on the mapping itself.
    ASSERT_EQ(toUpper(L'i', kTurkish), 0x0130);
    ASSERT_EQ(toUpper(0x0430, kRussian), 0x0410);

    constexpr int kRounds = 20000;
    int turkishWrong = 0;
    int russianWrong = 0;
    std::thread turkish([&] {
        for (int i = 0; i < kRounds; ++i) {
            turkishWrong += toUpper(std::wstring(L"istanbul"), kTurkish) != L"\u0130STANBUL";
            turkishWrong += toLower(L'I', kTurkish) != 0x0131;
        }
    });
    std::thread russian([&] {
        for (int i = 0; i < kRounds; ++i) {
            russianWrong += toUpper(std::wstring(L"i\u0436"), kRussian) != L"I\u0416";
            russianWrong += toLower(L'I', kRussian) != L'i';
        }
    });
    turkish.join();
    russian.join();
    EXPECT_EQ(turkishWrong, 0);
    EXPECT_EQ(russianWrong, 0);
    EXPECT_EQ(currentCtype(), before);
}

TEST_F(LanguageTablesTest, WithoutLanguageTableTheEnvironmentRules) {
    EXPECT_EQ(toUpper(0x00EC, kVietnamese), 0x00CC);
    EXPECT_EQ(toUpper(L'i', kTurkish), L'I');
    EXPECT_EQ(toLower(L'I', kTurkish), L'i');
}

}  // namespace
