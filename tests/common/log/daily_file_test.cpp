// Tests of the daily log file writer, the posix default writer and the process-wide logger, with
// an injected clock and a data folder under a temporary folder.
#include "common/log/daily_file.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "common/log/logger.h"
#include "common/system/quorvex_config.h"
#include "log_test_support.h"
#include "support/tools.h"

namespace {

using common::log::level;
using common::log::message;
namespace writer = common::log::writer;

std::chrono::system_clock::time_point g_now;
std::chrono::system_clock::time_point fakeNow() {
    return g_now;
}

std::chrono::system_clock::time_point utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return std::chrono::system_clock::from_time_t(::timegm(&parts));
}

std::size_t zeroMemory() {
    return 0;
}

message lineAt(std::chrono::system_clock::time_point time, const char* text, level lvl = level::Info) {
    message m(time, "tag", lvl, text);
    m.threadHash = 4711;
    return m;
}

class DailyFile : public ::testing::Test {
protected:
    void SetUp() override {
        previousRoot_ = common::QuorvexConfig::SetRootPath(temp_.file("data/"));
        logs_ = temp_.file("data/logs");
    }
    void TearDown() override { common::QuorvexConfig::SetRootPath(previousRoot_); }

    std::shared_ptr<writer::daily_file<std::mutex>> makeWriter() {
        auto w = std::make_shared<writer::daily_file<std::mutex>>(&fakeNow);
        w->formatter(std::make_unique<common::log::default_formatter>(true, &zeroMemory));
        return w;
    }

    paravon_test::ScopedTimeZone zone_{"UTC"};
    paravon_test::TempDir temp_;
    std::string previousRoot_;
    std::string logs_;
};

TEST_F(DailyFile, FirstLineMakesTheFolderAndTodaysFile) {
    g_now = utc(2024, 3, 7, 14, 3, 7);
    auto w = makeWriter();
    EXPECT_EQ(w->folder().string(), logs_);
    EXPECT_FALSE(std::filesystem::exists(logs_));
    w->write(lineAt(g_now + std::chrono::milliseconds(42), "text"));
    w->flush();
    EXPECT_EQ(paravon_test::readFile(logs_ + "/2024-03-07.log"),
              "[14:03:07.042] (047110) {            0} I tag: text\n");
}

TEST_F(DailyFile, AppendsToAnExistingFile) {
    std::filesystem::create_directories(logs_);
    paravon_test::writeFile(logs_ + "/2024-03-07.log", std::string("earlier run\n"));
    g_now = utc(2024, 3, 7, 9, 0, 0);
    auto w = makeWriter();
    w->write(lineAt(g_now, "a"));
    w->write(lineAt(g_now, "b"));
    w->flush();
    EXPECT_EQ(paravon_test::readFile(logs_ + "/2024-03-07.log"),
              "earlier run\n[09:00:00.000] (047110) {            0} I tag: a\n"
              "[09:00:00.000] (047110) {            0} I tag: b\n");
}

// Log lines may hold what the library traces of a document: a new day's file is readable by its
// owner and group only, whatever the umask allows; a file that exists keeps the mode it has.
TEST_F(DailyFile, NewFilesAreReadableByOwnerAndGroupOnly) {
    std::filesystem::create_directories(logs_);
    paravon_test::writeFile(logs_ + "/2024-03-07.log", std::string("earlier run\n"));
    ASSERT_EQ(::chmod((logs_ + "/2024-03-07.log").c_str(), 0644), 0);
    auto w = makeWriter();
    for (const int day : {7, 8}) {
        g_now = utc(2024, 3, day, 9, 0, 0);
        w->write(lineAt(g_now, "a"));
    }
    w->flush();
    struct stat kept {};
    struct stat made {};
    ASSERT_EQ(::stat((logs_ + "/2024-03-07.log").c_str(), &kept), 0);
    ASSERT_EQ(::stat((logs_ + "/2024-03-08.log").c_str(), &made), 0);
    EXPECT_EQ(kept.st_mode & 07777, 0644u);
    EXPECT_EQ(made.st_mode & 07777 & ~0640u, 0u) << std::oct << (made.st_mode & 07777);
    EXPECT_EQ(paravon_test::readFile(logs_ + "/2024-03-08.log"),
              "[09:00:00.000] (047110) {            0} I tag: a\n");
}

TEST_F(DailyFile, DateChangeMovesToTheNewDaysFile) {
    // The new day's file exists already: lines still move to it rather than staying in
    // yesterday's file.
    std::filesystem::create_directories(logs_);
    paravon_test::writeFile(logs_ + "/2025-01-01.log", std::string("other process\n"));
    const auto beforeMidnight = utc(2024, 12, 31, 23, 59, 59);
    g_now = beforeMidnight;
    auto w = makeWriter();
    w->write(lineAt(beforeMidnight, "old year"));
    g_now = utc(2025, 1, 1, 0, 0, 1);
    // The first line after midnight may carry the former day's time; the clock picks the file.
    w->write(lineAt(beforeMidnight + std::chrono::milliseconds(999), "late"));
    w->write(lineAt(g_now, "new year"));
    w->flush();
    EXPECT_EQ(paravon_test::readFile(logs_ + "/2024-12-31.log"),
              "[23:59:59.000] (047110) {            0} I tag: old year\n");
    EXPECT_EQ(paravon_test::readFile(logs_ + "/2025-01-01.log"),
              "other process\n[23:59:59.999] (047110) {            0} I tag: late\n"
              "[00:00:01.000] (047110) {            0} I tag: new year\n");
}

TEST_F(DailyFile, FileNamesAreYearMonthDay) {
    struct Case {
        int year, month, day;
        const char* name;
    };
    const Case cases[] = {{2025, 1, 1, "2025-01-01.log"},
                          {2024, 3, 7, "2024-03-07.log"},
                          {2024, 12, 31, "2024-12-31.log"},
                          {2000, 2, 29, "2000-02-29.log"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_now = utc(c.year, c.month, c.day, 12, 0, 0);
        auto w = makeWriter();
        w->write(lineAt(g_now, "x"));
        w->flush();
        EXPECT_TRUE(std::filesystem::is_regular_file(logs_ + "/" + c.name));
    }
}

TEST_F(DailyFile, FolderThatCannotBeMadeFailsEveryLine) {
    // A file where the data folder should be: no folder can be made below it, even for root.
    paravon_test::writeFile(temp_.file("blocked"), std::string("x"));
    common::QuorvexConfig::SetRootPath(temp_.file("blocked/"));
    g_now = utc(2024, 3, 7, 12, 0, 0);
    auto w = makeWriter();
    const std::string expected = "Failed creale log directory on path: '" + temp_.file("blocked/logs") + "'";
    for (int i = 0; i < 2; ++i) {
        try {
            w->write(lineAt(g_now, "x"));
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }

    // Through the logger, each line becomes one report.
    common::log::logger log(std::make_shared<writer::posix<std::mutex>>(&fakeNow));
    log.enable(true);
    testing::internal::CaptureStderr();
    log.log_internal("t", level::Info, "x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed write log line: " + expected + " \n");
}

TEST_F(DailyFile, FileThatCannotBeOpenedLosesThatDayOnly) {
    // A folder in place of the day's file.
    std::filesystem::create_directories(logs_ + "/2024-03-07.log");
    g_now = utc(2024, 3, 7, 12, 0, 0);
    auto w = makeWriter();
    testing::internal::CaptureStderr();
    w->write(lineAt(g_now, "lost"));
    w->flush();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    g_now = utc(2024, 3, 8, 0, 0, 0);
    w->write(lineAt(g_now, "kept"));
    w->flush();
    EXPECT_EQ(paravon_test::readFile(logs_ + "/2024-03-08.log"),
              "[00:00:00.000] (047110) {            0} I tag: kept\n");
}

TEST_F(DailyFile, PosixPassesByTheFilesLevel) {
    g_now = utc(2024, 3, 7, 12, 0, 0);
    writer::posix<std::mutex> posix(&fakeNow);
    posix.lvl(level::Debug);
    posix.write(lineAt(g_now, "shown", level::Info));
    posix.write(lineAt(g_now, "detail", level::Debug));
    posix.flush();
    const std::string text = paravon_test::readFile(logs_ + "/2024-03-07.log");
    EXPECT_NE(text.find("} I tag: shown\n"), std::string::npos);
    EXPECT_EQ(text.find("detail"), std::string::npos);
}

TEST(GlobalWriters, BufferedWriterStartsPassive) {
    const auto buffered = common::log::globalBufferedWriter();
    EXPECT_EQ(buffered, common::log::globalBufferedWriter());
    EXPECT_EQ(buffered->lvl(), level::Info);
    EXPECT_FALSE(buffered->isEnabled());
    EXPECT_EQ(buffered->text(), "");
}

// The process-wide logger: its initial state, and with "QUORVEX_LOG" present, lines in today's
// file under the data folder the test program set (see support/data_folder_environment.cpp). The
// logger is put back as it was, its switch unlocked, for a next run of the test in this process.
TEST(GlobalWriters, ProcessWideLogger) {
    const paravon_test::KeptProcessWideLogger kept;
    const auto log = common::log::logger::instance();
    EXPECT_EQ(log, common::log::logger::instance());
    EXPECT_FALSE(log->isEnabled());
    EXPECT_FALSE(log->isEnableLocked());
    EXPECT_FALSE(log->isDepersonalized());
    EXPECT_EQ(log->lvl(), level::Info);
    EXPECT_EQ(log->flushLevel(), level::Info);
    EXPECT_EQ(log->getDefaultWriter()->lvl(), level::Debug);

    const std::string root = common::QuorvexConfig::GetAppDataPath();
    ASSERT_NE(root.rfind("/root", 0), 0u);
    {
        paravon_test::ScopedEnv variable("QUORVEX_LOG", "");
        if (common::log::isEnvironmentLogForce()) {
            log->enableLocked(true);
        }
    }
    common::logLine("Common", "fixed {{text}}");
    log->log_internal("Common", level::Debug, "dropped");

    std::time_t now = std::time(nullptr);
    std::tm today{};
    ::localtime_r(&now, &today);
    char name[32];
    std::strftime(name, sizeof name, "%Y-%m-%d.log", &today);
    const std::string text = paravon_test::readFile(root + "logs/" + name);
    EXPECT_NE(text.find("} I Common: fixed {text}\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("dropped"), std::string::npos);

    // A replacement field in a fixed text is a format error.
    testing::internal::CaptureStderr();
    common::logLine("Common", "value {}");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed format string 'value {}'\nFailed write log line: argument not found \n");
}

}  // namespace
