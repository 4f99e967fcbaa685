// The language resource tables: how each file's members become table entries, the root checks,
// the load-once rule (a missing file is looked for again, a loaded one kept until the store is
// reset) and the preloading of initUnicodes.
#include "common/strings/language/language_tables.h"

#include <gtest/gtest.h>

#include <json/value.h>

#include "language_test_support.h"

namespace {

using paravon_test::LanguageTablesTest;

TEST_F(LanguageTablesTest, FixtureTablesReadIntoTheirEntries) {
    serveFixtures({"LanguageNames.json", "ConvertCase.json", "IcaoConvert.json", "DLCategories.json",
                   "CountriesUtils.json", "ChinaUnicodes.json", "ROUAddress.json", "ChineseMapConvert.json"});

    EXPECT_EQ(common::unicodeconvert::getLanguageName(1049), "ru_RU.UTF-8");  // member "0419"
    EXPECT_EQ(common::unicodeconvert::getLanguageName(0x41f), "tr_TR.UTF-8");
    EXPECT_EQ(common::unicodeconvert::getLanguageName(1025), "");

    auto const& cases = common::unicodeconvert::getConvertCaseMap();
    EXPECT_EQ(cases, (std::map<wchar_t, wchar_t>{{L'i', L'I'}, {0x430, 0x410}}));

    auto const& icao = common::getIcaoConvert();
    EXPECT_EQ(icao.at(1065), "SHCH");
    EXPECT_EQ(icao.at(1058 * 65536 + 1043), "H");

    // "p0,p1,p2" fills the record with p1, p2, p0; other piece counts leave the member out.
    auto const& categories = common::getDLCategoriesType();
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories.at("B").first, 2);
    EXPECT_EQ(categories.at("B").second, 3);
    EXPECT_EQ(categories.at("B").third, 1);

    EXPECT_EQ(common::getNumericCountryCodes(),
              (std::map<std::string, std::string>{{"RUS", "643"}, {"TUR", "792"}}));

    auto const& unicodes = common::getChinaUnicodes();
    ASSERT_EQ(unicodes.size(), 1u);  // the empty inner table is left out
    EXPECT_EQ(unicodes.at("common"), (std::map<std::string, unsigned>{{"guo", 0x56FD}, {"zhong", 0x4E2D}}));

    auto const& addresses = common::getROUAddresses();
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses.at(L"Bucure\u015Fti").at(L"Sector 2"), "B2");

    auto const& syllables = common::unicodeutils::getChineseMapConvert();
    EXPECT_EQ(syllables.at("zhong"), (std::vector<unsigned short>{20013, 31181}));
}

TEST_F(LanguageTablesTest, MissingTableIsLookedForAgainAndLoadedOneKept) {
    EXPECT_EQ(common::unicodeconvert::getLanguageName(1049), "");
    EXPECT_TRUE(common::getIcaoConvert().empty());

    serveFixtures({"LanguageNames.json"});
    EXPECT_EQ(common::unicodeconvert::getLanguageName(1049), "ru_RU.UTF-8");

    // Another file served later is not read while the table holds entries...
    serve({{"LanguageNames.json", R"({"0419": "other"})"}});
    EXPECT_EQ(common::unicodeconvert::getLanguageName(1049), "ru_RU.UTF-8");
    // ...until the store is reset.
    global::resetGlobalStore();
    EXPECT_EQ(common::unicodeconvert::getLanguageName(1049), "other");
}

TEST_F(LanguageTablesTest, LaterMemberNameOfTheSameNumberWins) {
    // Names are taken in ascending order: "0419" before "419", both 1049.
    serve({{"LanguageNames.json", R"({"419": "second", "0419": "first"})"}});
    EXPECT_EQ(common::unicodeconvert::getLanguageName(1049), "second");
}

TEST_F(LanguageTablesTest, RootChecksAndWrongTypes) {
    serve({{"CountriesUtils.json", R"({"Other": {"RUS": "643"}})"},
           {"DLCategories.json", R"(["1,2,3"])"},
           {"LanguageNames.json", R"(["ru_RU.UTF-8"])"},
           {"IcaoConvert.json", R"({"1040": "A", "1041": {"nested": 1}})"}});
    EXPECT_TRUE(common::getNumericCountryCodes().empty());
    EXPECT_TRUE(common::getDLCategoriesType().empty());
    // Tables without a root check hand jsoncpp's complaint to the caller.
    EXPECT_THROW(common::unicodeconvert::getLanguageName(1049), Json::LogicError);
    EXPECT_THROW(common::getIcaoConvert(), Json::LogicError);
    // The pairs read before the bad value stay, so the table is not read again.
    EXPECT_EQ(common::getIcaoConvert(), (std::map<int, std::string>{{1040, "A"}}));
}

TEST_F(LanguageTablesTest, InitUnicodesLoadsTablesBeforeUse) {
    serveFixtures({"LanguageNames.json", "IcaoConvert.json", "ConvertCase.json", "ChinaUnicodes.json",
                   "CountriesUtils.json", "DLCategories.json", "ChineseMapConvert.json"});
    common::initUnicodes();
    stopServing();

    EXPECT_EQ(common::unicodeconvert::getLanguageName(1049), "ru_RU.UTF-8");
    EXPECT_FALSE(common::getIcaoConvert().empty());
    EXPECT_FALSE(common::unicodeconvert::getConvertCaseMap().empty());
    EXPECT_FALSE(common::getChinaUnicodes().empty());
    EXPECT_FALSE(common::getNumericCountryCodes().empty());
    EXPECT_FALSE(common::getDLCategoriesType().empty());
    // Not among the preloaded tables.
    EXPECT_TRUE(common::unicodeutils::getChineseMapConvert().empty());
}

}  // namespace
