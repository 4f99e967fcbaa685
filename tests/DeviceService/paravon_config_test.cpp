// Tests of the configuration file: loading, typed reads and writes with their log lines, the
// compact rewrite, and that a failed save never damages the file that was there.
#include "DeviceService/paravon_config.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "support/tools.h"

namespace {

using paravon_test::LogCapture;
using paravon_test::readFile;
using paravon_test::TempDir;
using Texts = std::vector<std::string>;

// A configuration of its own for each test; the service itself only ever uses the one of get().
class FreshConfig : public ParavonConfig {
public:
    FreshConfig() = default;
};

class ConfigTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir_.file(name);
        paravon_test::writeFile(path, text);
        return path;
    }

    TempDir dir_;
    LogCapture log_;
    FreshConfig config_;
};

TEST_F(ConfigTest, InitAcceptsOneJsonObjectOnly) {
    struct Case {
        const char* name;
        const char* text;  // null: no file at all
        bool loaded;
        Texts lines;
    } cases[] = {
        {"missing file", nullptr, false, {"Can't open config file for read"}},
        {"empty object", "{}", true, {}},
        {"laid out by hand", "{\n  \"LibOrlith40\" : \"/x\"\n}\n", true, {}},
        {"empty file", "", false, {}},
        {"not JSON", "{\"a\": }", false, {}},
        {"trailing comma", "{\"a\": 1,}", false, {}},
        {"comment", "{} // note", false, {}},
        {"two values", "{} {}", false, {}},
        {"array", "[1, 2]", false, {}},
        {"string", "\"text\"", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshConfig config;
        log_.clear();
        const std::string path = c.text ? write("c.conf", c.text) : dir_.file("absent.conf");
        EXPECT_EQ(config.Init(path), c.loaded);
        EXPECT_EQ(log_.texts(), c.lines);
        std::filesystem::remove(path);
    }
}

TEST_F(ConfigTest, GettersTakeOnlyTheirOwnType) {
    ASSERT_TRUE(config_.Init(write("c.conf",
                                   R"({"flag": true, "count": -7, "path": "/opt/lib\u0000x.so", "half": 2.5,)"
                                   R"( "huge": 3000000000, "text7": "7", "twice": 1, "twice": 2})")));
    log_.clear();

    bool flag = false;
    EXPECT_TRUE(config_.GetBool("flag", flag));
    EXPECT_TRUE(flag);
    int count = 0;
    EXPECT_TRUE(config_.GetInt("count", count));
    EXPECT_EQ(count, -7);
    std::string path;
    EXPECT_TRUE(config_.GetString("path", path));
    EXPECT_EQ(path, std::string("/opt/lib\0x.so", 13));
    int twice = 0;
    EXPECT_TRUE(config_.GetInt("twice", twice));
    EXPECT_EQ(twice, 1) << "the first member of a name counts";
    // Asking whether a key is there logs nothing, whatever its type.
    EXPECT_TRUE(config_.Has("flag"));
    EXPECT_TRUE(config_.Has("half"));
    EXPECT_FALSE(config_.Has("absent"));
    EXPECT_FALSE(config_.Has("Flag"));
    EXPECT_TRUE(log_.texts().empty());

    // Failures leave the caller's value alone and log one line each.
    int unchanged = 42;
    bool unchangedFlag = true;
    std::string unchangedText = "keep";
    EXPECT_FALSE(config_.GetInt("half", unchanged));
    EXPECT_FALSE(config_.GetInt("huge", unchanged));
    EXPECT_FALSE(config_.GetInt("text7", unchanged));
    EXPECT_FALSE(config_.GetInt("absent", unchanged));
    EXPECT_FALSE(config_.GetBool("count", unchangedFlag));
    EXPECT_FALSE(config_.GetString("flag", unchangedText));
    EXPECT_EQ(unchanged, 42);
    EXPECT_TRUE(unchangedFlag);
    EXPECT_EQ(unchangedText, "keep");
    EXPECT_EQ(log_.texts(),
              (Texts{"Wrong INT property requested: half", "Wrong INT property requested: huge",
                     "Wrong INT property requested: text7", "Wrong INT property requested: absent",
                     "Wrong BOOL property requested: count", "Wrong STRING property requested: flag"}));
    for (const auto& line : log_.lines()) {
        EXPECT_EQ(line.level, el::Level::Error);
    }
}

TEST_F(ConfigTest, NothingWorksBeforeAFileIsLoaded) {
    bool flag = false;
    int number = 0;
    std::string text;
    EXPECT_FALSE(config_.GetBool("DoRFID", flag));
    EXPECT_FALSE(config_.GetInt("VideoMode", number));
    EXPECT_FALSE(config_.GetString("LibRFID", text));
    EXPECT_FALSE(config_.Has("DoRFID"));
    EXPECT_FALSE(config_.SetBool("DoRFID", true));
    EXPECT_FALSE(config_.SetInt("VideoMode", 1));
    EXPECT_FALSE(config_.SetString("LibRFID", "x"));
    EXPECT_FALSE(config_.SaveConfig());
    EXPECT_EQ(log_.texts(),
              (Texts{"Wrong BOOL property requested: DoRFID", "Wrong INT property requested: VideoMode",
                     "Wrong STRING property requested: LibRFID", "ParavonConfig was not initialized",
                     "ParavonConfig was not initialized", "ParavonConfig was not initialized",
                     "ParavonConfig was not initialized. Can't save"}));
}

TEST_F(ConfigTest, SaveRewritesTheDocumentCompactlyInMemberOrder) {
    const std::string path = write("paravon.conf",
                                   "{\n  \"LibOrlith40\": \"/usr/lib/orlith.so\",\n  \"VideoMode\": \"2\",\n"
                                   "  \"Other\": [1, {\"k\": null}],\n  \"DoRFID\": 1\n}\n");
    ASSERT_TRUE(config_.Init(path));
    EXPECT_TRUE(config_.SetInt("VideoMode", 3));  // was a string: one member, now an integer
    EXPECT_TRUE(config_.SetBool("DoRFID", false));
    EXPECT_TRUE(config_.SetInt("UVExp", -2));
    EXPECT_TRUE(config_.SetString("saveResultsPath", "/tmp/a \"b\"\\c\n"));
    EXPECT_TRUE(config_.SetString("saveResultsPath", "/tmp/x"));  // set twice: one member, last value
    EXPECT_TRUE(config_.SaveConfig());
    EXPECT_EQ(readFile(path),
              R"({"LibOrlith40":"/usr/lib/orlith.so","VideoMode":3,"Other":[1,{"k":null}],"DoRFID":false,)"
              R"("UVExp":-2,"saveResultsPath":"/tmp/x"})");

    // What was written reads back the same.
    FreshConfig again;
    ASSERT_TRUE(again.Init(path));
    int video = 0;
    std::string results;
    EXPECT_TRUE(again.GetInt("VideoMode", video));
    EXPECT_TRUE(again.GetString("saveResultsPath", results));
    EXPECT_EQ(video, 3);
    EXPECT_EQ(results, "/tmp/x");
}

TEST_F(ConfigTest, SaveEscapesStringsAsJsonRequires) {
    const std::string path = write("paravon.conf", "{}");
    ASSERT_TRUE(config_.Init(path));
    EXPECT_TRUE(config_.SetString("text", std::string("q\"b\\c\n\x01\0z/\xc3\xa9", 12)));
    EXPECT_TRUE(config_.SaveConfig());
    EXPECT_EQ(readFile(path), "{\"text\":\"q\\\"b\\\\c\\n\\u0001\\u0000z/\xc3\xa9\"}");
    // Python's JSON reader agrees on the value.
    const auto python = paravon_test::runTool(
        "/usr/bin/python3 -c 'import json,sys; "
        "print(ascii(json.load(open(sys.argv[1]))[\"text\"]))' '" +
        path + "'");
    ASSERT_TRUE(python.ok);
    EXPECT_EQ(python.output, "'q\"b\\\\c\\n\\x01\\x00z/\\xe9'\n");
}

TEST_F(ConfigTest, SaveKeepsModeAndLinks) {
    const std::string target = write("real.conf", "{}");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string link = dir_.file("paravon.conf");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

    ASSERT_TRUE(config_.Init(link));
    EXPECT_TRUE(config_.SetBool("AutoScan", true));
    EXPECT_TRUE(config_.SaveConfig());

    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays a link";
    EXPECT_EQ(readFile(target), R"({"AutoScan":true})");
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // Nothing but the two names is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
}

// The file's own permission decides, not the folder's: a file the service may not write keeps
// its content. Run by an unprivileged user (root may write anything) in a child process.
TEST_F(ConfigTest, SaveIntoAReadOnlyFileLeavesIt) {
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
    const std::string path = write("paravon.conf", "{\"a\":1}");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_TRUE(config_.Init(path));
    EXPECT_TRUE(config_.SetInt("a", 2));
    log_.clear();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(4);
        }
        const bool saved = config_.SaveConfig();
        ::_exit(saved ? 3 : log_.texts() == Texts{"Can't open config file for write"} ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: saved anyway, 5: other log lines";
    EXPECT_EQ(readFile(path), "{\"a\":1}");
}

// A save whose write fails half-way, here at the file size limit of the process, must leave the
// file that was there intact and no temporary file behind. It runs in a child process, which alone
// gets the limit.
TEST_F(ConfigTest, FailedSaveLeavesTheOldFileIntact) {
    const std::string original = "{\"LibOrlith40\": \"/usr/lib/orlith.so\", \"DoRFID\": true}";
    const std::string path = write("paravon.conf", original);
    ASSERT_TRUE(config_.Init(path));
    EXPECT_TRUE(config_.SetString("saveResultsPath", std::string(64 * 1024, 'x')));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(config_.SaveConfig() ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the failed save reports failure";
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);

    // The changes are still in memory, so a later save writes them.
    EXPECT_TRUE(config_.SaveConfig());
    EXPECT_NE(readFile(path).find("\"saveResultsPath\":\"xxx"), std::string::npos);
}

}  // namespace
