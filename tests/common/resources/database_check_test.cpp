// The database check and update: version order, the check's verdicts and log lines, the database
// information served to the result writers, the update that moves a new db.dat into place (and
// leaves the old one whole when the move fails), the download decision, and the listener that
// drops the ZIP cache after the modules-free command.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/container/jsoncpp_convert.h"
#include "common/modularity/module_orchestrator.h"
#include "common/resources/resource_lookup_details.h"
#include "common/resources/resource_test_support.h"

namespace {

using paravon_test::Bytes;
using paravon_test::dbJson;
using paravon_test::ResourceTest;
using paravon_test::zipOf;

// The tests write a db.dat with a chosen db.json into the data folder, run the check, the
// information readers or the update, and compare the status text, the log lines and the data
// served. Verdict, parsed information and opened archives are kept in process-wide state between
// calls, so the order of writing, resetting and calling matters. Some tests reset that state
// before each case; others leave old data in it on purpose, to show that the code under test
// replaces it. An empty status text stands for a database that passed the check.
constexpr const char* kCheckTag = "common::resources::checkDataBase()";

// Taken from the library, so the expected lines follow the core being tested; a string so that it
// can be joined to other text.
std::string coreVersion() {
    return common::resources::coreVersion;
}

// Only the fields both versions have are compared: 6.2 and 6.2.1 are not less than each other in
// either direction. The comparison is strict, so equal versions give false.
TEST(DatabaseVersionTest, VersionsCompareFieldByFieldAsNumbers) {
    struct Case {
        const char* a;
        const char* b;
        char separator;
        bool less;
    };
    // Fields compare as numbers, so 6.10 is above 6.9 although it sorts lower as text. A field
    // without digits is below 1, but an entirely empty version is not less than anything here.
    // With the wrong separator, 2-1 and 2-3 are single fields and do not count as different.
    const Case cases[] = {
        {"6.10", "6.9", '.', false},  {"6.9", "6.10", '.', true},   {"6..2", "6.3", '.', true},
        {"6.2", "6.2.1", '.', false}, {"6.2.1", "6.2", '.', false}, {"6.2", "6.2", '.', false},
        {"1.0.0", "1.0", '.', false}, {"0.9", "1.0", '.', true},    {"x", "1", '.', true},
        {"", "1", '.', false},        {"2-1", "2-3", '-', true},    {"2-1", "2-3", '.', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " < " + c.b);
        EXPECT_EQ(common::dbupdate::isALessB(c.a, c.b, c.separator), c.less);
    }
}

// An entry fits when it names a core version no higher than the given one. The result is an index
// into the list, or -1 when nothing fits.
TEST(DatabaseVersionTest, LastCompatibleEntry) {
    struct Case {
        const char* name;
        std::string versions;
        const char* core;
        int index;
    };
    // For core 2.0 in the first case, 1.0 fits, the empty version is passed over and 99.0 is too
    // high, so index 0 remains. Entries without the member, or that are not objects, are skipped
    // without an error.
    const Case cases[] = {
        {"1.0, empty, 99.0", R"([{"compatibleCoreVersion": "1.0"}, {"compatibleCoreVersion": ""},
                                 {"compatibleCoreVersion": "99.0"}])",
         "2.0", 0},
        {"the last that fits", R"([{"compatibleCoreVersion": "1.0"}, {"compatibleCoreVersion": "2.0"}])",
         "2.0", 1},
        {"none fits", R"([{"compatibleCoreVersion": "3.0"}, {}, 5])", "2.0", -1},
        {"not an array", R"({"compatibleCoreVersion": "1.0"})", "2.0", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value versions = common::container::jsoncpp::convert(c.versions);
        EXPECT_EQ(common_rc::getLastCompatibleCore(versions, c.core), c.index);
    }
}

// Two conditions must hold: the build is at least 147935, and the running core is not below the
// version the database asks for. Both versions are logged even when the first one already decides
// the verdict.
TEST_F(ResourceTest, CheckJudgesBuildAndCoreVersion) {
    struct Case {
        const char* name;
        std::string json;  // empty: no db.json in the database
        const char* status;
        std::vector<std::string> lines;
    };
    // The common start of the second log line; each case adds the version its database asks for
    // and the closing bracket.
    const std::string core = "current core version: " + coreVersion() + " (min version need: ";
    // Builds 147934 and 147935 lie on either side of the limit. Text that is not JSON counts as
    // build 0 with an empty core version and is judged incorrect, not absent. Versions given as
    // JSON numbers are accepted like strings.
    const Case cases[] = {
        {"no db.json", "", "db.dat is absent", {"absent db.dat info file"}},
        {"build too old",
         dbJson("147934", "1.0"),
         "db.dat is incorrect",
         {"current db.dat version: 147934 (min version need: 147935)", core + "1.0)",
          "incorrect db.dat file"}},
        {"oldest build, old enough core",
         dbJson("147935", "1.0"),
         "",
         {"current db.dat version: 147935 (min version need: 147935)", core + "1.0)", "db.dat file correct"}},
        {"exactly this core",
         dbJson("200000", coreVersion()),
         "",
         {"current db.dat version: 200000 (min version need: 147935)", core + coreVersion() + ")",
          "db.dat file correct"}},
        {"core too old",
         dbJson("147935", "99.0"),
         "db.dat is incorrect",
         {"current db.dat version: 147935 (min version need: 147935)", core + "99.0)",
          "incorrect db.dat file"}},
        {"not JSON",
         "version 200000",
         "db.dat is incorrect",
         {"current db.dat version: 0 (min version need: 147935)", core + ")", "incorrect db.dat file"}},
        {"numbers as numbers",
         R"({"version": 147935, "compatibleCoreVersion": 1})",
         "",
         {"current db.dat version: 147935 (min version need: 147935)", core + "1)", "db.dat file correct"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The verdict and the databaseChecked flag are global, so without a reset a case would
        // start from the result of the one before.
        paravon_test::resetResourceState();
        // In the first case the archive exists and only db.json is missing from it, and the
        // verdict is still that db.dat is absent.
        put(inAppData("db.dat"),
            c.json.empty() ? zipOf({{"other.json", "{}"}}) : zipOf({{"db.json", c.json}}));
        // Cleared after the setup, so the lines compared below come from this check alone.
        writer_->clear();
        common::resources::checkDataBase();
        EXPECT_TRUE(global::getStore().databaseChecked);
        EXPECT_EQ(common::resources::getDBUnpackStatus(), c.status);
        EXPECT_EQ(info(kCheckTag), c.lines);
    }
}

TEST_F(ResourceTest, DatabaseInformationForTheResultWriters) {
    put(inAppData("db.dat"),
        zipOf({{"db.json", R"({"version": "150000", "compatibleCoreVersion": "1.0", "id": 7,
                              "description": "test base", "export_date": "2024-01-02"})"}}));
    // Maps a name in db.json to the name it gets in the output. A name that db.json lacks is still
    // written, with an empty string.
    const std::map<std::string, std::string> keys = {{"id", "ID"},
                                                     {"version", "Version"},
                                                     {"description", "Description"},
                                                     {"export_date", "ExportDate"},
                                                     {"missing", "Missing"}};
    Json::Value out(Json::objectValue);
    // Set beforehand to show that filling adds to the object and does not replace it.
    out["kept"] = 1;
    common::resources::fillFromDBInfo(keys, out);
    // The number 7 is served as the string "7". The members come out sorted by name, with capitals
    // ahead of lower case, and not in the order in which they were filled.
    EXPECT_EQ(
        common::container::jsoncpp::convert(out),
        R"({"Description":"test base","ExportDate":"2024-01-02","ID":"7","Missing":"","Version":"150000","kept":1})");
    EXPECT_EQ(common::resources::getDBVersion(), "150000");
    EXPECT_EQ(common::resources::getMinCompatibleCoreVersion(), "1.0");
    EXPECT_EQ(common::resources::getFromDBInfo("nothing"), "");

    // Read once and kept until reset, although db.json changed.
    const Json::Value info = common::resources::getDBInfo(false);
    EXPECT_EQ(info["documets_database"]["version"].asString(), "150000");
    put(inAppData("db.dat"), zipOf({{"db.json", dbJson("160000", "1.0")}}));
    // With the archive cache dropped, the old answer below can only come from the stored
    // information itself.
    common::resources::dropZipCache();
    EXPECT_EQ(common::resources::getDBInfo(false), info);
    // Passing true forgets the stored information and returns null; it does not read. The next
    // call with false reads the file and finds 160000.
    EXPECT_TRUE(common::resources::getDBInfo(true).isNull());
    EXPECT_EQ(common::resources::getDBInfo(false)["documets_database"]["version"].asString(), "160000");
}

TEST_F(ResourceTest, NoDatabaseInformationWhileTheDatabaseIsNotCorrect) {
    put(inAppData("db.dat"), zipOf({{"db.json", dbJson("147934", "1.0")}}));
    // The check has to run first, because its verdict is what withholds the information below.
    common::resources::checkDataBase();
    ASSERT_EQ(common::resources::getDBUnpackStatus(), "db.dat is incorrect");
    Json::Value out(Json::objectValue);
    out["kept"] = 1;
    // Nothing is added, not even an empty Version; a missing name gets an empty string only when
    // the database is correct.
    common::resources::fillFromDBInfo({{"version", "Version"}}, out);
    EXPECT_EQ(common::container::jsoncpp::convert(out), R"({"kept":1})");
    EXPECT_TRUE(common::resources::getDBInfo(false).isNull());

    // Without db.json: null once, then an object whose database member is null, not read again.
    paravon_test::resetResourceState();
    std::filesystem::remove(inAppData("db.dat"));
    // The empty status that follows does not mean a good database here, since there is no file at
    // all.
    EXPECT_TRUE(common::resources::getDBInfo(false).isNull());
    EXPECT_EQ(common::resources::getDBUnpackStatus(), "");
    EXPECT_FALSE(global::getStore().databaseChecked);  // the read's own check runs again later
    put(inAppData("db.dat"), zipOf({{"db.json", dbJson("150000", "1.0")}}));
    // The file is correct by now, but the failed read was stored as an object with a null member,
    // so this call returns that object without opening the file.
    const Json::Value again = common::resources::getDBInfo(false);
    ASSERT_TRUE(again.isObject());
    EXPECT_TRUE(again["documets_database"].isNull());
    // The stored object is not null, but its database member is, and filling must treat that like
    // having no information.
    common::resources::fillFromDBInfo({{"version", "Version"}}, out);
    EXPECT_EQ(common::container::jsoncpp::convert(out), R"({"kept":1})");
}

class DatabaseUpdateTest : public ResourceTest {
protected:
    // The update is expected in a subfolder of the data folder and moves up one level to replace
    // the installed file.
    std::string incoming() const { return inAppData("update/db.dat"); }
    std::string installed() const { return inAppData("db.dat"); }
};

TEST_F(DatabaseUpdateTest, MovesTheNewDatabaseIntoPlaceAndChecksAgain) {
    const Bytes older = zipOf({{"db.json", dbJson("147934", "1.0")}});
    const Bytes newer = zipOf({{"db.json", dbJson("150000", "1.0")}});
    put(installed(), older);
    put(incoming(), newer);
    // Puts the old verdict in place and opens the old archive. Without this, the test could not
    // show that the update gets rid of what was kept from the old file.
    common::resources::checkDataBase();
    ASSERT_EQ(common::resources::getDBUnpackStatus(), "db.dat is incorrect");
    writer_->clear();

    // The test does not call the check again; the new verdict and the log line compared at the end
    // come from the update itself.
    common::dbupdate::updateDB();
    EXPECT_EQ(paravon_test::readFile(installed()), std::string(newer.begin(), newer.end()));
    // The file must be moved and not copied, or the next run would find the same update again.
    EXPECT_FALSE(std::filesystem::exists(incoming()));
    EXPECT_EQ(info("common::dbupdate::updateDB()"),
              std::vector<std::string>{"move new db.dat to upper folder"});
    // The check read the new file, although the old one had been read into the ZIP cache.
    EXPECT_EQ(common::resources::getDBUnpackStatus(), "");
    EXPECT_EQ(info(kCheckTag).back(), "db.dat file correct");
}

// The same path as for a ZIP database, but with a compound file, whose opened storage must also
// give way to the new file.
TEST_F(DatabaseUpdateTest, CompoundFileDatabaseIsReopenedAfterTheMove) {
    put(installed(), paravon_test::oleOf({{"db.json", dbJson("147934", "1.0")}}));
    put(incoming(), paravon_test::oleOf({{"db.json", dbJson("150000", "1.0")}, {"new.json", "new"}}));
    common::resources::checkDataBase();
    ASSERT_EQ(common::resources::getDBUnpackStatus(), "db.dat is incorrect");
    common::dbupdate::updateDB();
    EXPECT_EQ(common::resources::getDBUnpackStatus(), "");
    std::string text;
    // Only the new database contains this entry, so reading it proves that the old file is no
    // longer being used.
    common::resources::getFile("new.json", text);
    EXPECT_EQ(text, "new");
}

TEST_F(DatabaseUpdateTest, EmptyOrMissingUpdateChangesNothing) {
    const Bytes older = zipOf({{"db.json", dbJson("147934", "1.0")}});
    put(installed(), older);
    common::resources::checkDataBase();
    // The missing case has to come first, because the second pass leaves an empty file in the
    // update folder.
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "empty" : "missing");
        if (present) {
            put(incoming(), Bytes());
        }
        writer_->clear();
        common::dbupdate::updateDB();
        EXPECT_EQ(paravon_test::readFile(installed()), std::string(older.begin(), older.end()));
        // An empty update is ignored and stays where it is; it is neither moved nor deleted.
        EXPECT_EQ(std::filesystem::exists(incoming()), present);
        // No line at all means that the check did not run again either, so the verdict below is
        // still the one from before the loop.
        EXPECT_TRUE(writer_->lines().empty());
        EXPECT_EQ(common::resources::getDBUnpackStatus(), "db.dat is incorrect");
    }
}

TEST_F(DatabaseUpdateTest, FailedMoveLeavesTheInstalledDatabaseWhole) {
    // The update folder lies on another file system, so the move copies; the copy fails half way
    // in a child that may write no file larger than 64 KiB.
    if (!std::filesystem::is_directory("/dev/shm")) {
        GTEST_SKIP() << "no /dev/shm: no second file system to move across";
    }
    paravon_test::TempDir other("/dev/shm");
    ASSERT_FALSE(other.path().empty());
    struct stat a {};
    struct stat b {};
    ASSERT_EQ(::stat(other.path().c_str(), &a), 0);
    ASSERT_EQ(::stat(appData().c_str(), &b), 0);
    // On one device the move would be a plain rename that writes no data, and the size limit could
    // not make it fail.
    if (a.st_dev == b.st_dev) {
        GTEST_SKIP() << "/dev/shm and the data folder are on one device";
    }
    // The link keeps the usual update path while its contents lie on the other file system.
    std::filesystem::create_symlink(other.path(), inAppData("update"));
    const Bytes older = zipOf({{"db.json", dbJson("147934", "1.0")}});
    // Both entries are stored uncompressed, so the 1 MiB of pattern (1048576 bytes) keeps its size
    // and goes far beyond the limit of 65536 bytes. Compression might shrink it below that.
    const Bytes newer = paravon_test::buildZip(
        {paravon_test::ZipEntrySpec::stored("db.json", paravon_test::bytesOf(dbJson("150000", "1.0"))),
         paravon_test::ZipEntrySpec::stored("big.bin", paravon_test::patternBytes(1 << 20, 5))});
    put(installed(), older);
    put(incoming(), newer);

    // The verdict changes only in the child's memory, so it comes back as the exit status: 0 when
    // the old database was judged again, 3 otherwise. The files are on disk and are compared in
    // the parent.
    const int status = paravon_test::runWithFileSizeLimit(1 << 16, [] {
        common::dbupdate::updateDB();
        return common::resources::getDBUnpackStatus() == "db.dat is incorrect" ? 0 : 3;
    });
    EXPECT_EQ(status, 0) << "the move did not fail, or the check after it did not read the old database";

    EXPECT_EQ(paravon_test::readFile(installed()), std::string(older.begin(), older.end()));
    EXPECT_EQ(paravon_test::readFile(incoming()), std::string(newer.begin(), newer.end()));
    // Searching backwards from position 0 can only match at the start of the name, so a result of
    // 0 means that the name begins with this prefix.
    for (const auto& entry : std::filesystem::directory_iterator(appData())) {
        EXPECT_NE(entry.path().filename().string().rfind(".paravon-move", 0), 0u) << "temporary copy left";
    }
}

// A module that answers the database download command.
class DownloadModule : public moduleprocessgl::IProcessFunction {
public:
    // Listing the command is what matters: the download decision depends on whether some module
    // takes it.
    DownloadModule() { commands = {ePC_ResourceDatabase_Check}; }
    int process(int, void*, char*, void**, char**) override { return 0; }
};

// The answer is either the chosen entry of the server's list or an object with downloadDbJson. An
// entry is chosen only if it fits the core, is newer than the installed build and is not below
// 147935.
TEST_F(ResourceTest, DownloadDecision) {
    std::string answer;
    // No module takes the download command yet, so the answer is false although the server offers
    // a much newer build.
    common::dbupdate::checkDB(R"({"versions": [{"version": "999999", "compatibleCoreVersion": "1.0"}]})",
                              answer);
    EXPECT_EQ(answer, R"({"downloadDbJson":false})");

    constexpr unsigned long kId = 0x2512;
    ASSERT_TRUE(common::modularity::getOrchestrator().internalAddModule(std::make_shared<DownloadModule>(),
                                                                        kId, "DownloadModule", {}));
    struct Case {
        const char* name;
        const char* installed;  // version of the installed database; null for none
        std::string server;
        std::string answer;
    };
    // Written compactly and with sorted members, the form in which the answer is serialized, so
    // the texts can be compared directly.
    const std::string entry = R"({"compatibleCoreVersion":"1.0","url":"u","version":"150000"})";
    // A list without a suitable entry gives false even for the old build 100. Without any list,
    // the answer depends on the installed database alone: true when it is missing or below 147935,
    // false from 147935 on. A server text that is not JSON counts as having no list.
    const Case cases[] = {
        {"newer compatible entry", "147935", R"({"versions": [)" + entry + "]}", entry},
        {"no database installed", nullptr, R"({"versions": [)" + entry + "]}", entry},
        {"the installed one is as new", "150000", R"({"versions": [)" + entry + "]}",
         R"({"downloadDbJson":false})"},
        {"exactly the oldest build", "100",
         R"({"versions": [{"version": "147935", "compatibleCoreVersion": "1.0"}]})",
         R"({"compatibleCoreVersion":"1.0","version":"147935"})"},
        {"below the oldest build", "100",
         R"({"versions": [{"version": "147934", "compatibleCoreVersion": "1.0"}]})",
         R"({"downloadDbJson":false})"},
        {"no compatible entry", "100",
         R"({"versions": [{"version": "150000", "compatibleCoreVersion": "99"}]})",
         R"({"downloadDbJson":false})"},
        {"no list, old database", "147934", "{}", R"({"downloadDbJson":true})"},
        {"no list, no database", nullptr, "{}", R"({"downloadDbJson":true})"},
        {"no list, current database", "147935", "not json", R"({"downloadDbJson":false})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paravon_test::resetResourceState();
        // Removes the database of the previous case, so that a null version really means none is
        // installed; removing a missing file is no error.
        std::filesystem::remove(inAppData("db.dat"));
        if (c.installed != nullptr) {
            put(inAppData("db.dat"), zipOf({{"db.json", dbJson(c.installed, "1.0")}}));
        }
        common::dbupdate::checkDB(c.server, answer);
        EXPECT_EQ(answer, c.answer);
    }
    // The orchestrator is shared by the whole process, so a module left in it would change the
    // result of later tests.
    common::modularity::getOrchestrator().dropModule(kId);
}

TEST_F(ResourceTest, ModulesFreeCommandDropsTheZipCache) {
    put(inAppData("db.dat"), zipOf({{"t.json", "first"}}));
    std::string text;
    common::resources::getFile("t.json", text);
    ASSERT_EQ(text, "first");
    put(inAppData("db.dat"), zipOf({{"t.json", "second"}}));

    auto& orchestrator = common::modularity::getOrchestrator();
    // Any other command leaves the cache.
    EXPECT_EQ(orchestrator.callCommand(ePC_ProcessingTime_Check, nullptr, nullptr, nullptr, nullptr),
              ePCR_NotHandled);
    common::resources::getFile("t.json", text);
    EXPECT_EQ(text, "second");  // a file written over is read anew
    {
        // The lock is held only inside this block, so it is free again before the calls below work
        // with the same cache.
        const std::lock_guard<std::mutex> lock(common_rc::details::zipArchivesCacheMutex);
        EXPECT_FALSE(common_rc::details::zipArchivesCache.empty());
    }

    writer_->clear();
    // The listener does its work although the result says that the command was not handled, so
    // that result must not be read as nothing having happened.
    EXPECT_EQ(orchestrator.callCommand(ePC_ModulesFree, nullptr, nullptr, nullptr, nullptr), ePCR_NotHandled);
    // Nothing is registered as held by modules at this point, so the command must not report a
    // fatal error.
    EXPECT_TRUE(lines(common::log::level::FatalError).empty());
    {
        const std::lock_guard<std::mutex> lock(common_rc::details::zipArchivesCacheMutex);
        EXPECT_TRUE(common_rc::details::zipArchivesCache.empty());
    }
    // Reading still works after the drop; the archive is simply opened again.
    common::resources::getFile("t.json", text);
    EXPECT_EQ(text, "second");
}

TEST_F(ResourceTest, ModulesFreeCommandReportsWhatModulesStillHold) {
    auto& store = global::getStore();
    {
        std::lock_guard<std::mutex> lock(store.tablesMutex);
        // Entered in reverse order, because the report is expected sorted by name. The numbers do
        // not appear in it.
        store.moduleItems = {{"zeta", 1}, {"alpha", 2}};
    }
    // Also an orchestrator built after the listener was registered gets it.
    common::modularity::ModuleOrchestrator orchestrator{ePC_Initializer_Priority};
    orchestrator.callCommand(ePC_ModulesFree, nullptr, nullptr, nullptr, nullptr);
    {
        // The store outlives the test, so these entries are removed again, or a later modules-free
        // command would report them.
        std::lock_guard<std::mutex> lock(store.tablesMutex);
        store.moduleItems.clear();
    }
    EXPECT_EQ(lines(common::log::level::FatalError),
              (std::vector<std::string>{"Not all NN freed after call ModulesFree:", "    - 'alpha'",
                                        "    - 'zeta'"}));
}

}  // namespace
