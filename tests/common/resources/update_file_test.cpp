// The update overlay: removals by member path, the merge, the compact rewrite, files it leaves
// alone, where it is loaded from (each loading case in a fresh process, as the overlay loads once
// per process), and that only the overlaid read of the lookup applies it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <json/value.h>

#include "common/container/jsoncpp_convert.h"
#include "common/resources/resource_test_support.h"
#include "support/fresh_process.h"

namespace {

using paravon_test::zipOf;

// Checks what an overlay does to JSON text and where a process takes its overlay from. The table
// cases hand updateFileData an overlay of their own and compare the resulting string exactly, so
// spacing and member order count too. The loading cases write a db.dat, set or clear
// CONFIG_UPDATE_FILE, and read T.json through the lookup. They run in a fresh process because the
// overlay, once loaded, stays for the life of the process. Their bodies return an empty string on
// success and otherwise a text that says which read went wrong.
Json::Value parsed(const std::string& text) {
    Json::Value value;
    EXPECT_EQ(common::container::jsoncpp::convert(text, value), 0) << text;
    return value;
}

// Expected texts are compact and have their members in key order, since the rewrite goes through a
// Json::Value. An entry that changes nothing therefore still alters the text: members b and a on
// separate lines come back as {"a":2,"b":1}.
TEST(UpdateFileDataTest, RemovesMergesAndRewrites) {
    const std::string options = "{\"options\": {\"debug\": true, \"level\": 2}, \"name\": \"x\"}";
    struct Case {
        const char* name;
        std::string file;
        std::string entry;  // the overlay's entry for "T.json"
        std::string expected;
    };
    // A colon in a removal path steps into a member, so "options:debug" drops debug and keeps
    // level. In "removal before merge" options goes first and the update then brings it back with
    // level 3 alone; the other order would leave just {"name":"x"}.
    const Case cases[] = {
        {"nested removal", options, R"({"remove": ["options:debug"]})",
         R"({"name":"x","options":{"level":2}})"},
        {"top-level removal", options, R"({"remove": ["name"]})", R"({"options":{"debug":true,"level":2}})"},
        {"nested merge", options, R"({"update": {"options": {"level": 3}}})",
         R"({"name":"x","options":{"debug":true,"level":3}})"},
        {"removal before merge", options, R"({"remove": ["options"], "update": {"options": {"level": 3}}})",
         R"({"name":"x","options":{"level":3}})"},
        {"arrays are replaced whole", R"({"list": [1, 2, 3], "x": 1})", R"({"update": {"list": [4]}})",
         R"({"list":[4],"x":1})"},
        {"a missing path removes nothing", R"({ "z" : 1, "y" : "\u00e9" })", R"({"remove": ["a:b"]})",
         R"({"y":"\u00e9","z":1})"},
        {"a path through an array removes nothing", R"({"a": [1], "b": 2})", R"({"remove": ["a:0", "", 5]})",
         R"({"a":[1],"b":2})"},
        {"an empty entry still rewrites", "{\n  \"b\": 1,\n  \"a\": 2\n}", "{}", R"({"a":2,"b":1})"},
        {"an entry that is no object still rewrites", R"({"b": 1})", "7", R"({"b":1})"},
        {"an array file takes no members", R"([1, 2])", R"({"remove": ["x"], "update": {"x": 1}})", "[1,2]"},
        {"non-ASCII is escaped", "{\"t\": \"\xc3\xa9\"}", R"({"update": {"u": "\u00fc"}})",
         R"({"t":"\u00e9","u":"\u00fc"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value overlay(Json::objectValue);
        // The entry is parsed as the one element of an array, so the parser gets an array document
        // even where the entry is the bare number 7.
        overlay["T.json"] = parsed("[" + c.entry + "]")[0];
        std::string text = c.file;
        common::resources::updateFileData("T.json", text, overlay);
        EXPECT_EQ(text, c.expected);

        // The same with the overlay as text.
        std::string overlayText = common::container::jsoncpp::convert(overlay);
        // The first call rewrote text in place. Without this reset the second form would start
        // from finished output, and a removal that did nothing would still pass.
        text = c.file;
        common::resources::updateFileData("T.json", text, overlayText);
        EXPECT_EQ(text, c.expected);
    }
}

// Here the text must come back byte for byte. The uneven spacing and the final newline of spaced
// would show a needless parse and rewrite, which gives {"keep":[1,2]}.
TEST(UpdateFileDataTest, LeavesTextItDoesNotApplyTo) {
    const std::string spaced = "{ \"keep\" : [ 1, 2 ] }\n";
    struct Case {
        const char* name;
        std::string fileName;
        std::string text;
        std::string overlay;
    };
    // The last row is the surprising one: an empty object stays "{}" although the overlay names
    // the file and has a member to merge into it.
    const Case cases[] = {
        {"file not named", "Other.json", spaced, R"({"T.json": {"remove": ["keep"]}})"},
        {"empty overlay", "T.json", spaced, "{}"},
        {"overlay that is no object", "T.json", spaced, "[1]"},
        {"text that is not JSON", "T.json", "plain words", R"({"T.json": {"update": {"a": 1}}})"},
        {"broken JSON", "T.json", "{\"a\": }", R"({"T.json": {"update": {"a": 1}}})"},
        {"empty text", "T.json", "", R"({"T.json": {"update": {"a": 1}}})"},
        {"empty object", "T.json", "{}", R"({"T.json": {"update": {"a": 1}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value overlay = parsed(c.overlay);
        std::string text = c.text;
        common::resources::updateFileData(c.fileName, text, overlay);
        EXPECT_EQ(text, c.text);
    }
}

// Runs `body` in a fresh copy of this test program, where nothing has loaded the overlay yet;
// `body` returns an empty text on success, or what went wrong.
template <class Body>
void inFreshProcess(Body body) {
    paravon_test::inFreshProcess([&body] { EXPECT_EQ(body(), ""); });
}

// Derives from the plain test class, as the SetUp of ResourceTest loads the overlay itself, before
// prepare() could have put a db.dat in place.
class OverlayLoadingTest : public ::testing::Test {
protected:
    // A data folder whose db.dat holds a ConfigUpdate.json that sets "from" to "database", and
    // T.json itself.
    std::string prepare() {
        const std::string appData = folder_.file("appdata/");
        // The root path is process-wide state, so prepare() is called inside the fresh process and
        // before the first lookup there.
        common::QuorvexConfig::SetRootPath(appData);
        paravon_test::writeFile(
            appData + "db.dat",
            zipOf({{"ConfigUpdate.json", R"({"T.json": {"update": {"from": "database"}}})"},
                   {"T.json", "{\"a\": 1}"}}));
        return appData;
    }
    paravon_test::TempDir folder_;
};

TEST_F(OverlayLoadingTest, FileNamedByTheEnvironmentWins) {
    inFreshProcess([this] {
        prepare();
        const std::string file = folder_.file("update.json");
        // Both sources now set the same member of T.json, so its value tells which one was loaded.
        paravon_test::writeFile(file,
                                paravon_test::bytesOf(R"({"T.json": {"update": {"from": "environment"}}})"));
        ::setenv("CONFIG_UPDATE_FILE", file.c_str(), 1);
        std::string text;
        common::resources::getFile("T.json", text);
        return text == R"({"a":1,"from":"environment"})" ? std::string() : "got " + text;
    });
}

TEST_F(OverlayLoadingTest, MissingOrEmptyEnvironmentFileFallsBackToTheDatabase) {
    for (const char* which : {"missing", "empty", "unset"}) {
        SCOPED_TRACE(which);
        // Each variant needs its own process, because the first getFile settles the overlay for
        // all later reads.
        inFreshProcess([this, which] {
            prepare();
            const std::string file = folder_.file("update.json");
            if (std::string(which) == "empty") {
                paravon_test::writeFile(file, std::string());
            }
            // "missing" and "empty" point the variable at the same path and differ in whether a
            // file of zero bytes is there. "unset" clears it, so that a value inherited from the
            // caller's environment cannot decide the result.
            if (std::string(which) != "unset") {
                ::setenv("CONFIG_UPDATE_FILE", file.c_str(), 1);
            } else {
                ::unsetenv("CONFIG_UPDATE_FILE");
            }
            std::string text;
            common::resources::getFile("T.json", text);
            return text == R"({"a":1,"from":"database"})" ? std::string() : "got " + text;
        });
    }
}

TEST_F(OverlayLoadingTest, LoadedOnceAndOnlyTheOverlaidReadAppliesIt) {
    inFreshProcess([this] {
        const std::string appData = prepare();
        ::unsetenv("CONFIG_UPDATE_FILE");
        std::string original;
        common::resources::getFileOriginal(nullptr, "T.json", original);
        // The space after the colon matters: it shows that this read skipped the compact rewrite
        // as well as the merge.
        if (original != "{\"a\": 1}") {
            return "original: " + original;
        }
        std::string text;
        unsigned char* data = nullptr;
        std::size_t size = 0;
        common::resources::getFile(nullptr, "T.json", &data, size, text);
        // The pointer and size must describe the buffer of text itself, so they hold only until
        // text is changed or destroyed.
        if (text != R"({"a":1,"from":"database"})" || data != reinterpret_cast<unsigned char*>(text.data()) ||
            size != text.size()) {
            return "overlaid: " + text;
        }
        // A later change of the database does not reload it.
        paravon_test::writeFile(appData + "db.dat",
                                zipOf({{"ConfigUpdate.json", "{}"}, {"T.json", "{\"a\": 2}"}}));
        // With the cached archive dropped, the next read gives a as 2 and so comes from the new
        // db.dat. That "from" is still there shows that the old overlay was kept, as the new
        // ConfigUpdate.json is empty.
        common::resources::dropZipCache();
        common::resources::getFile("T.json", text);
        if (text != R"({"a":2,"from":"database"})") {
            return "after the change: " + text;
        }
        // Replacing it does; an empty value is ignored.
        Json::Value replacement(Json::objectValue);
        // Indexing creates the missing members and append turns the null "remove" into an array,
        // which gives {"T.json":{"remove":["a"]}}.
        replacement["T.json"]["remove"].append("a");
        common::updatefile::setUpdateFileData(replacement);
        // Had this empty value been taken, the next read would still show a. The expected "{}"
        // means that a was removed and that the former update of "from" is gone.
        common::updatefile::setUpdateFileData(Json::Value(Json::objectValue));
        common::resources::getFile("T.json", text);
        return text == "{}" ? std::string() : "replaced: " + text;
    });
}

}  // namespace
