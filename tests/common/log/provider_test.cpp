// Scope loggers with a hand-moved clock: the begin, intermediate and end lines as whole texts,
// result lines, elapsed-time and hex forms checked against Python's "%g" and format(), personal
// data left out, end lines on exceptions, and the logger's switches and failure handling.
#include "common/log/provider.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "log_test_support.h"
#include "support/tools.h"

namespace {

using common::log::level;
using common::log::logger;
using common::log::make_provider_result;
using common::log::personal_data;
using common::log::provider;
using common::log::quiet_provider;
using paravon_test::RecordingWriter;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Runs scope objects against the process-wide logger and compares the lines that a recording
// writer receives. An ordinary scope writes its begin line when constructed, further lines when
// called or printed to, and its end line when destroyed, which is why the tests put scopes in
// inner blocks and look at the writer after the closing brace. Elapsed time comes from this
// variable, read through a function that the scopes are given, so a test passes time by changing
// it. The fixture sets up the shared logger before each test and restores it afterwards.
std::chrono::system_clock::time_point fakeNow;
// Scopes are given the address of this function; it can capture nothing, so the time it returns
// has to live outside it.
std::chrono::system_clock::time_point readFakeClock() {
    return fakeNow;
}

// Points the process-wide logger at a recording writer, switched on at Info, and puts the
// logger back as it was afterwards.
class ScopeLogger : public ::testing::Test {
protected:
    ScopeLogger() : log_(logger::instance()), writer_(std::make_shared<RecordingWriter>()) {
        // The former settings are read before the first change, or the destructor would restore
        // the test's own values.
        formerWriter_ = log_->getDefaultWriter();
        formerEnabled_ = log_->isEnabled();
        formerLevel_ = log_->lvl();
        log_->setDefaultWriter(writer_);
        setEnabled(true);
        log_->lvl(level::Info);
        log_->setErrorHandle([this](const std::string& text) { errors_.push_back(text); });
        // The start, 50 years of 365 days after the clock's epoch, is the same for each test and
        // leaves room to move the clock back.
        fakeNow = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50));
    }
    ~ScopeLogger() override {
        // The handler holds the address of this fixture, so it has to be gone from the shared
        // logger before errors_ is destroyed.
        log_->setErrorHandle(nullptr);
        log_->setDepersonalization(false);
        log_->lvl(formerLevel_);
        setEnabled(formerEnabled_);
        log_->setDefaultWriter(formerWriter_);
    }

    // Another test of the program may have locked the switch; the lock is kept as found.
    void setEnabled(bool value) {
        // On a locked switch enable would be ignored. On an unlocked one enableLocked would leave
        // a lock behind for later tests.
        if (log_->isEnableLocked()) {
            log_->enableLocked(value);
        } else {
            log_->enable(value);
        }
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const auto& line : writer_->lines) {
            result.push_back(line.text);
        }
        return result;
    }

    std::shared_ptr<logger> log_;
    std::shared_ptr<RecordingWriter> writer_;
    std::vector<std::string> errors_;

private:
    // Holding the pointer keeps the former default writer alive while the recording one stands in
    // for it.
    std::shared_ptr<common::log::writer::base> formerWriter_;
    bool formerEnabled_ = false;
    level formerLevel_ = level::Info;
};

TEST_F(ScopeLogger, BeginAndEndLines) {
    {
        provider scope("global::finishInitStep()", level::Info, &readFakeClock);
        // That is 27.018349ms, printed with six significant digits as 27.0183ms.
        fakeNow += nanoseconds(27018349);
    }
    ASSERT_EQ(writer_->lines.size(), 2u);
    EXPECT_EQ(texts(), (std::vector<std::string>{"begin", "end (27.0183ms)"}));
    for (const auto& line : writer_->lines) {
        EXPECT_EQ(line.tag, "global::finishInitStep()");
        EXPECT_EQ(line.level, level::Info);
    }
}

TEST_F(ScopeLogger, IntermediateLinesCarryTheElapsedTime) {
    {
        provider scope("common::resources::checkDataBase()", level::Warning, &readFakeClock);
        fakeNow += microseconds(1500);
        scope("current db.dat version: {} (min version need: {})", 7, 5);
        // Times count from the start of the scope and not from the previous line: 1.5ms and 0.5ms
        // give 2ms.
        fakeNow += microseconds(500);
        // print sets the level of this one line; the plain calls use the level of the scope, here
        // Warning.
        scope.print(level::Error, "found {}", std::string("db.dat"));
        // Doubled braces must collapse once, although the elapsed time is added to the line.
        scope("braces {{kept}} and {}", 1);
        scope(L"wide {} \u00E9", std::wstring(L"\u0416"));
        scope.print(level::Debug, "filtered out");
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{
                           "begin",
                           "current db.dat version: 7 (min version need: 5) (1.5ms)",
                           "found db.dat (2ms)",
                           "braces {kept} and 1 (2ms)",
                           "wide \xD0\x96 \xC3\xA9 (2ms)",
                           "end (2ms)",
                       }));
    EXPECT_EQ(writer_->lines[1].level, level::Warning);
    EXPECT_EQ(writer_->lines[2].level, level::Error);
}

TEST_F(ScopeLogger, ResultLines) {
    // The hex form is at least four characters wide, counting the prefix and sign: 5 gives 0x05,
    // 4096 grows to 0x1000 and -1 gives -0x1.
    const struct Case {
        int value;
        const char* end;
    } cases[] = {
        {0, "end, result = 0 (0x00) (3ms)"},     {5, "end, result = 5 (0x05) (3ms)"},
        {255, "end, result = 255 (0xff) (3ms)"}, {4096, "end, result = 4096 (0x1000) (3ms)"},
        {-1, "end, result = -1 (-0x1) (3ms)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        writer_->lines.clear();
        {
            // The starting value 1 is in none of the cases, so a scope that copied it at
            // construction would fail. The variable is declared before the scope because the scope
            // still reads it while being destroyed.
            int result = 1;
            auto scope = make_provider_result(result, "ParseDepthResponse", level::Info, &readFakeClock);
            fakeNow += milliseconds(3);
            result = c.value;  // the value at the end of the scope is reported
        }
        EXPECT_EQ(texts(), (std::vector<std::string>{"begin", c.end}));
    }
    writer_->lines.clear();
    {
        unsigned int result = 0;
        auto scope = make_provider_result<unsigned int>(result, "u", level::Info, &readFakeClock);
        // The largest unsigned value must print as such and not as -1.
        result = 4294967295u;
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{"begin", "end, result = 4294967295 (0xffffffff) (0ms)"}));
}

// Python's "%g" and format(v, "#04x") are independent implementations of the forms the scope
// loggers use for elapsed times and results.
TEST_F(ScopeLogger, ElapsedAndHexFormsMatchPython) {
    if (!paravon_test::haveTool("/usr/bin/python3")) {
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    }
    // Among these are values that need an exponent, such as 1ns as 1e-06ms, and one that rounds up
    // to it: 999999.999999ms becomes 1e+06ms.
    const long long elapsedNs[] = {0, 1, 1500000, 27018349, 9876543200000, 123456789, 100000, 999999999999};
    const int results[] = {0, 5, 255, 256, 4096, -1, -300, 2147483647};
    // The script is passed to the shell inside double quotes, so it uses single quotes for its own
    // strings.
    std::string script = "for ns in (";
    for (const auto ns : elapsedNs) {
        script += std::to_string(ns) + ",";
    }
    // The line break is needed because Python does not accept a second for statement on the line
    // of the first.
    script += "): print('%gms' % (ns / 1e6))\nfor v in (";
    for (const auto v : results) {
        script += std::to_string(v) + ",";
    }
    script += "): print('%d (%s)' % (v, format(v, '#04x')))\n";
    const auto python = paravon_test::runTool("/usr/bin/python3 -c \"" + script + "\"");
    ASSERT_TRUE(python.ok);
    // Both loops below read from this one stream, so they must run in the order in which the
    // script prints: times first, then results.
    std::istringstream expected(python.output);
    std::string line;

    for (const auto ns : elapsedNs) {
        writer_->lines.clear();
        {
            provider scope("t", level::Info, &readFakeClock);
            fakeNow += nanoseconds(ns);
        }
        ASSERT_TRUE(std::getline(expected, line));
        // Entry 0 is the begin line. If the end line is missing, at() throws instead of reading
        // past the vector.
        EXPECT_EQ(writer_->lines.at(1).text, "end (" + line + ")") << ns;
    }
    for (const auto v : results) {
        writer_->lines.clear();
        {
            int result = v;
            auto scope = make_provider_result(result, "t", level::Info, &readFakeClock);
        }
        ASSERT_TRUE(std::getline(expected, line));
        EXPECT_EQ(writer_->lines.at(1).text, "end, result = " + line + " (0ms)") << v;
    }
}

TEST_F(ScopeLogger, ClockSetBackGivesNegativeTime) {
    {
        provider scope("t", level::Info, &readFakeClock);
        // A system clock can be set back, and the difference is then shown with its sign and not
        // cut off at zero.
        fakeNow -= microseconds(1500);
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{"begin", "end (-1.5ms)"}));
}

TEST_F(ScopeLogger, PersonalDataLeftOutWhileDepersonalised) {
    log_->setDepersonalization(true);
    {
        int result = 0;
        auto scope = make_provider_result(result, "t", level::Info, &readFakeClock);
        // The marker as first argument makes the line personal: it is dropped whole, not masked,
        // while unmarked lines and the end line still appear.
        scope(personal_data, "name {}", std::string("SMITH"));
        scope(personal_data, L"name {}", std::wstring(L"SMITH"));
        scope("count {}", 2);
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{"begin", "count 2 (0ms)", "end, result = 0 (0x00) (0ms)"}));

    log_->setDepersonalization(false);
    writer_->lines.clear();
    {
        provider scope("t", level::Info, &readFakeClock);
        scope(personal_data, "name {}", std::string("SMITH"));
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{"begin", "name SMITH (0ms)", "end (0ms)"}));
}

TEST_F(ScopeLogger, EndLineWrittenWhenAnExceptionLeavesTheScope) {
    EXPECT_THROW(
        {
            provider scope("t", level::Info, &readFakeClock);
            fakeNow += milliseconds(4);
            throw std::runtime_error("bad");
        },
        std::runtime_error);
    // The end line comes from the destructor during unwinding, so it is there before the exception
    // is caught and looks like that of a normal exit.
    EXPECT_EQ(texts(), (std::vector<std::string>{"begin", "end (4ms)"}));
}

TEST_F(ScopeLogger, QuietScopeWritesOnlyItsOwnLines) {
    {
        quiet_provider scope("Orlith40::isNeedPreprocessing", level::Info, &readFakeClock);
        // The quiet scope leaves out its begin and end lines but still measures from its
        // construction.
        fakeNow += milliseconds(2);
        scope("colorCalibrated flag: {}", true);
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{"colorCalibrated flag: true (2ms)"}));
    EXPECT_EQ(writer_->lines[0].tag, "Orlith40::isNeedPreprocessing");
}

TEST_F(ScopeLogger, SwitchedOffLoggerWritesAndReportsNothing) {
    setEnabled(false);
    {
        provider scope("t");
        // With the logger on, this call would put "argument not found" into errors_.
        scope("{} {}", 1);  // a faulty format is not even looked at
    }
    EXPECT_TRUE(writer_->lines.empty());
    EXPECT_TRUE(errors_.empty());

    // Switched on inside the scope: only the later lines appear.
    {
        provider scope("t", level::Info, &readFakeClock);
        // The switch is looked at for each line. The begin line was due while the logger was off,
        // and it is not made up for later.
        setEnabled(true);
        scope("later");
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{"later (0ms)", "end (0ms)"}));
}

TEST_F(ScopeLogger, FaultyLineIsDroppedAndTheScopeGoesOn) {
    {
        provider scope("t", level::Info, &readFakeClock);
        // The missing argument costs this line alone and is reported once through the handler.
        scope("{} {}", 1);
        scope("next {}", 2);
    }
    EXPECT_EQ(texts(), (std::vector<std::string>{"begin", "next 2 (0ms)", "end (0ms)"}));
    EXPECT_EQ(errors_, (std::vector<std::string>{"argument not found"}));
}

TEST_F(ScopeLogger, ExceptionsFormatAsTheirText) {
    const std::runtime_error error("disk full");
    // The static type here is the base class; what() is virtual, so the text is still that of the
    // runtime_error.
    const std::exception& base = error;
    // The text has nine characters, so a width of 12 puts three blanks in front of it.
    log_->log_internal("t", level::Info, "failed: {} [{:>12}]", error, base);
    EXPECT_EQ(texts(), (std::vector<std::string>{"failed: disk full [   disk full]"}));
}

}  // namespace
