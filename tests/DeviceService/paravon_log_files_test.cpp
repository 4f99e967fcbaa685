// The log files the service's logging writes: made before the logging library opens them, readable
// by owner and group only, under the names the library then writes to.
#include "DeviceService/paravon_log_files.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include <easylogging++.h>
#include <gtest/gtest.h>

#include "support/tools.h"

namespace {

// A failed stat gives 07777, every mode bit set, so a missing path fails the mask checks below
// instead of passing as mode 0. The mask keeps the set-id and sticky bits as well, which a 0777
// mask would hide.
unsigned modeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 07777;
}

std::string thisYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return std::to_string(local.tm_year + 1900);
}

class LogFilesTest : public ::testing::Test {
protected:
    // Defaults go in first, so levels and settings the text does not name still have values when
    // the library is configured from the result.
    el::Configurations settings(const std::string& text) {
        el::Configurations parsed;
        parsed.setToDefault();
        parsed.parseFromText(text);
        return parsed;
    }

    paravon_test::TempDir dir_;
};

TEST_F(LogFilesTest, NewFilesAndFoldersAreForOwnerAndGroupOnly) {
    // The GLOBAL section sets the file name for every level and the ERROR section then replaces it
    // for errors alone, so GLOBAL has to come first.
    el::Configurations config = settings(
        "* GLOBAL:\n FORMAT = \"%msg\"\n FILENAME = \"" + dir_.file("a/b/%datetime{%Y}/service.log") +
        "\"\n TO_STANDARD_OUTPUT = false\n* ERROR:\n FILENAME = \"" + dir_.file("errors.log") + "\"\n");
    paravon::CreateLogFiles(config);

    const std::string service = dir_.file("a/b/" + thisYear() + "/service.log");
    // The configuration is changed in place: the date pattern is gone and the resolved path stands
    // in its stead, so the library opens this name and resolves nothing itself.
    EXPECT_EQ(config.get(el::Level::Info, el::ConfigurationType::Filename)->value(), service);
    for (const std::string& file : {service, dir_.file("errors.log")}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(std::filesystem::is_regular_file(file));
        // Only bits beyond 0640 count as a failure: 0600 under a strict umask passes, while 0644
        // leaves 0004 and fails.
        EXPECT_EQ(modeOf(file) & ~0640u, 0u) << std::oct << modeOf(file);
    }
    for (const std::string& folder : {dir_.file("a"), dir_.file("a/b"), dir_.file("a/b/" + thisYear())}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(modeOf(folder) & ~0750u, 0u) << std::oct << modeOf(folder);
    }

    // The logging library writes into the very files made, and keeps their mode.
    el::Logger* logger = el::Loggers::getLogger("log-files-test");
    el::Loggers::reconfigureLogger(logger, config);
    CLOG(INFO, "log-files-test") << "a line";
    CLOG(ERROR, "log-files-test") << "an error";
    // Log lines may still sit in the stream's buffer, so they are flushed before the files are
    // read back.
    logger->flush();
    EXPECT_EQ(paravon_test::readFile(service), "a line\n");
    EXPECT_EQ(paravon_test::readFile(dir_.file("errors.log")), "an error\n");
    EXPECT_EQ(modeOf(service) & ~0640u, 0u);
    el::Loggers::unregisterLogger("log-files-test");
}

TEST_F(LogFilesTest, ExistingFilesKeepTheirModeAndContent) {
    paravon_test::writeFile(dir_.file("kept.log"), std::string("earlier\n"));
    // 0604 is a mode that creation under the 0640 rule could not give, and chmod ignores the
    // umask, so the exact comparison below shows that the file was left alone.
    ASSERT_EQ(::chmod(dir_.file("kept.log").c_str(), 0604), 0);
    el::Configurations config = settings("* GLOBAL:\n FILENAME = \"" + dir_.file("kept.log") + "\"\n");
    paravon::CreateLogFiles(config);
    EXPECT_EQ(modeOf(dir_.file("kept.log")), 0604u);
    EXPECT_EQ(paravon_test::readFile(dir_.file("kept.log")), "earlier\n");
}

TEST_F(LogFilesTest, DateAndTimePatternsAreResolvedOnce) {
    struct Case {
        std::string pattern;
        std::string resolved;
    };
    const std::string year = thisYear();
    const Case cases[] = {
        {"plain.log", "plain.log"},
        {"%datetime{%Y}.log", year + ".log"},
        {"y%datetime{%Y}-%datetime{%Y}.log", "y" + year + "-" + year + ".log"},
        // Written "%%datetime", the pattern is text.
        {"%%datetime.log", "%%datetime.log"},
        // A time with slashes names a file, not folders.
        {"d%datetime{%Y/%Y}.log", "d" + year + "-" + year + ".log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        el::Configurations config = settings("* GLOBAL:\n FILENAME = \"" + dir_.file(c.pattern) + "\"\n");
        paravon::CreateLogFiles(config);
        EXPECT_EQ(config.get(el::Level::Global, el::ConfigurationType::Filename)->value(),
                  dir_.file(c.resolved));
        EXPECT_TRUE(std::filesystem::is_regular_file(dir_.file(c.resolved)));
    }
}

}  // namespace
