// The language resource tables: how each file's members become table entries, the root checks,
// the load-once rule (a missing file is looked for again, a loaded one kept until the store is
// reset) and the preloading of initUnicodes.
#include "common/strings/language/language_tables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <json/value.h>

#include "common/log/logger.h"
#include "common/resources/resource_lookup.h"
#include "common/system/quorvex_config.h"
#include "language_test_support.h"

namespace {

using paravon_test::buildZip;
using paravon_test::Bytes;
using paravon_test::fixtureTable;
using paravon_test::LanguageTablesTest;
using paravon_test::writeFile;
using paravon_test::ZipEntrySpec;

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

// A table missing from a data folder of its own, with logging off: the lookup then answers from
// its memory, and the table's miss is remembered between uses.
class MissingTableTest : public LanguageTablesTest {
protected:
    void SetUp() override {
        LanguageTablesTest::SetUp();
        ASSERT_FALSE(folder_.path().empty());
        formerRoot_ = common::QuorvexConfig::SetRootPath(dataFolder());
        logger_ = common::log::logger::instance();
        wasEnabled_ = logger_->isEnabled();
        switchLogger(false);
        ASSERT_FALSE(logger_->isEnabled());
        common::resources::resetResources();
    }
    void TearDown() override {
        switchLogger(wasEnabled_);
        common::QuorvexConfig::SetRootPath(formerRoot_);
        common::resources::resetResources();
        common::resources::dropZipCache();
        LanguageTablesTest::TearDown();
    }

    std::string dataFolder() const { return folder_.file("appdata/"); }
    // An archive holding the fixture's language names, written at `path`.
    static void putNames(std::string const& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::string const table = fixtureTable("LanguageNames.json");
        writeFile(
            path,
            buildZip({ZipEntrySpec::deflated("LanguageNames.json", Bytes(table.begin(), table.end()))}));
    }
    // Two uses that find nothing: the second is answered by the remembered miss.
    static void expectMissing() {
        EXPECT_EQ(common::unicodeconvert::getLanguageName(1049), "");
        EXPECT_EQ(common::unicodeconvert::getLanguageName(1049), "");
        // The lookup reports the miss with a stamp, so the uses above could rely on it.
        std::string out;
        std::uint64_t missedAt = 0;
        common::resources::getFile("LanguageNames.json", out, missedAt);
        EXPECT_NE(missedAt, 0u);
    }

    paravon_test::TempDir folder_;

private:
    void switchLogger(bool on) {
        if (logger_->isEnableLocked()) {
            logger_->enableLocked(on);
        } else {
            logger_->enable(on);
        }
    }

    std::string formerRoot_;
    std::shared_ptr<common::log::logger> logger_;
    bool wasEnabled_ = false;
};

TEST_F(MissingTableTest, TableMadeAvailableThroughTheLibraryIsFoundByTheNextUse) {
    struct Case {
        char const* what;
        std::function<void()> make;  // makes the table available
        std::function<void()> undo;
    };
    Case const cases[] = {
        {"archive dropped into the data folder, archive cache dropped as an update does",
         [this] {
             putNames(dataFolder() + "db.dat");
             common::resources::dropZipCache();
         },
         [this] {
             std::filesystem::remove(dataFolder() + "db.dat");
             common::resources::dropZipCache();
         }},
        {"another database folder",
         [this] {
             putNames(folder_.file("database/db.dat"));
             common::resources::setDbPath(folder_.file("database"));
         },
         [] { common::resources::setDbPath(""); }},
        {"another data folder",
         [this] {
             putNames(folder_.file("other/db.dat"));
             common::QuorvexConfig::SetRootPath(folder_.file("other/"));
         },
         [this] { common::QuorvexConfig::SetRootPath(dataFolder()); }},
        {"archive name added",
         [this] {
             putNames(dataFolder() + "names.dat");
             common::resources::addResourceName("names.dat");
         },
         [] { common::resources::removeResourceName("names.dat"); }},
        {"resource list", [this] { serveFixtures({"LanguageNames.json"}); }, [this] { stopServing(); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        global::resetGlobalStore();
        expectMissing();
        c.make();
        EXPECT_EQ(common::unicodeconvert::getLanguageName(1049), "ru_RU.UTF-8");
        c.undo();
    }
    global::resetGlobalStore();
    expectMissing();
}

TEST_F(MissingTableTest, TableCopiedInByAnotherProcessIsFoundWithinABoundedWait) {
    putNames(folder_.file("source/db.dat"));
    expectMissing();
    // Copied under another name and renamed, as an updater drops a file, so no use reads half of it.
    std::string const target = dataFolder() + "db.dat";
    std::string const command = "cp '" + folder_.file("source/db.dat") + "' '" + target + ".part' && mv '" +
                                target + ".part' '" + target + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string name = common::unicodeconvert::getLanguageName(1049);
    while (name.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        name = common::unicodeconvert::getLanguageName(1049);
    }
    EXPECT_EQ(name, "ru_RU.UTF-8") << "the table copied in was not found within 30 s";
}

}  // namespace
