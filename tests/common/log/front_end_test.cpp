// Tests of the call-site front end log_internal: switches and level checks before any
// formatting, argument kinds, wide format strings, and format failures that never reach the
// caller.
#include "common/log/logger.h"

#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "log_test_support.h"
#include "support/tools.h"

namespace {

using common::log::level;
using common::log::logger;
using paravon_test::RecordingWriter;

// Drives log_internal on a logger whose default writer records in memory, and compares what
// arrives there, what the error handler collects and what is printed on standard error. A call
// passes the switch and the level check, is formatted, and then goes to the writer. A failure
// while formatting or writing ends in a report on standard error and in the handler, and the
// caller sees no exception. The last test stands apart from the fixture and checks how an
// environment variable is read.
enum PlainCode { kFirst = 1, kSecond = 17 };
enum class ScopedCode : unsigned { Value = 4096 };

class FrontEnd : public ::testing::Test {
protected:
    FrontEnd() : writer_(std::make_shared<RecordingWriter>()), log_(writer_) {
        // A new logger is switched off, so without this call the tests would record nothing.
        log_.enable(true);
        log_.setErrorHandle([this](const std::string& text) { handled_.push_back(text); });
    }

    // The placeholder turns a missing line into an ordinary text mismatch; calling back() on an
    // empty vector would be undefined.
    std::string lastText() const { return writer_->lines.empty() ? "<none>" : writer_->lines.back().text; }

    // Members are initialised in declaration order, so writer_ has to stay above log_, which is
    // built from it.
    std::shared_ptr<RecordingWriter> writer_;
    logger log_;
    std::vector<std::string> handled_;
};

TEST_F(FrontEnd, NothingIsFormattedWhileOffOrFiltered) {
    log_.enable(false);
    testing::internal::CaptureStderr();
    // Two fields with one argument would be reported as "argument not found" if formatted, so
    // silence here proves that the switch is tested first.
    log_.log_internal("tag", level::Info, "{} {}", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(handled_.empty());
    EXPECT_TRUE(writer_->lines.empty());

    log_.enable(true);
    // The logger starts at Info (3): Debug (4) is filtered out, while Warning (2) passes.
    log_.log_internal("tag", level::Debug, "detail {}", 1);
    EXPECT_TRUE(writer_->lines.empty());
    log_.log_internal("tag", level::Warning, "warned {}", 1);
    ASSERT_EQ(writer_->lines.size(), 1u);
    EXPECT_EQ(writer_->lines[0].tag, "tag");
    EXPECT_EQ(writer_->lines[0].level, level::Warning);
    EXPECT_EQ(writer_->lines[0].text, "warned 1");
}

TEST_F(FrontEnd, ArgumentKinds) {
    int counter = 5;
    unsigned int mask = 255;
    std::string owned = "owned";
    const std::string constOwned = "const";
    const char* pointer = "pointer";
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* expected;
    };
    const Case cases[] = {
        {"strings",
         [&] {
             // Covers a mutable string, a const string, a character pointer, an array and a
             // temporary in a single call.
             log_.log_internal("t", level::Info, "{} {} {} {} {}", owned, constOwned, pointer, "literal",
                               std::string("temp"));
         },
         "owned const pointer literal temp"},
        {"numbers",
         [&] { log_.log_internal("t", level::Info, "{} {} {} {} {} {}", -3, 7u, -9L, 11UL, 1.5f, 0.25); },
         "-3 7 -9 11 1.5 0.25"},
        {"bool", [&] { log_.log_internal("t", level::Info, "{} {}", true, false); }, "true false"},
        {"pointer and extra argument",
         [&] {
             // One field with two arguments: the surplus 99 is ignored and is not treated as an
             // error.
             log_.log_internal("quorvexconfig", level::Info, "setPathFunc = {}",
                               reinterpret_cast<void const*>(0x1234), 99);
         },
         "setPathFunc = 0x1234"},
        {"reference wrappers",
         [&] { log_.log_internal("t", level::Info, "{} {:#04x}", std::ref(counter), std::cref(mask)); },
         "5 0xff"},
        {"enumerations print their numbers",
         [&] {
             // Scoped and unscoped enumerators can be passed without a cast and print as their
             // underlying values.
             log_.log_internal("t", level::Info, "{} {} {}", kSecond, ScopedCode::Value, PlainCode::kFirst);
         },
         "17 4096 1"},
        {"indexed fields", [&] { log_.log_internal("t", level::Info, "{0} ({0:#04x})", 4096); },
         "4096 (0x1000)"},
        {"doubled braces", [&] { log_.log_internal("t", level::Info, "{{x}}"); }, "{x}"},
    };
    // The cases share one logger and their lines pile up, so each comparison looks at the newest
    // line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        EXPECT_EQ(lastText(), c.expected);
    }
    EXPECT_TRUE(handled_.empty());

    // The value is read when the call is made.
    auto wrapped = std::ref(counter);
    // The wrapper was made while counter was 5; printing 6 shows that it refers to the variable
    // and holds no copy.
    counter = 6;
    log_.log_internal("t", level::Info, "{}", wrapped);
    EXPECT_EQ(lastText(), "6");
}

TEST_F(FrontEnd, LongLineThenShortLine) {
    // If text of the long line stayed behind in a reused buffer, it would show up in the short
    // one.
    const std::string longText(1000, 'z');
    log_.log_internal("t", level::Info, "{}", longText);
    EXPECT_EQ(lastText(), longText);
    log_.log_internal("", level::Info, "short");
    EXPECT_EQ(lastText(), "short");
    EXPECT_EQ(writer_->lines.back().tag, "");
}

TEST_F(FrontEnd, BadFormatIsReportedNotThrown) {
    testing::internal::CaptureStderr();
    log_.log_internal("t", level::Info, "{} {}", 1);
    // The format string is printed first and the reason second; the handler receives the bare
    // reason.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed format string '{} {}'\nFailed write log line: argument not found \n");
    EXPECT_EQ(handled_, std::vector<std::string>{"argument not found"});
    EXPECT_TRUE(writer_->lines.empty());

    // The next call starts with an emptied buffer.
    log_.log_internal("t", level::Info, "fine {}", 1);
    EXPECT_EQ(lastText(), "fine 1");
}

TEST_F(FrontEnd, WriterFailureIsReportedNotThrown) {
    // The hook throws before the line is recorded. Formatting has succeeded by then, so the report
    // has no format string line.
    writer_->onWrite = [] { throw std::runtime_error("disk gone"); };
    testing::internal::CaptureStderr();
    log_.log_internal("t", level::Info, "x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed write log line: disk gone \n");
    EXPECT_EQ(handled_, std::vector<std::string>{"disk gone"});
}

TEST_F(FrontEnd, WideFormatsBecomeUtf8) {
    log_.log_internal("t", level::Info, L"caf\u00e9 {} {}", std::wstring(L"\u00fc"), L"x");
    EXPECT_EQ(lastText(), "caf\xC3\xA9 \xC3\xBC x");
    // This character lies beyond U+FFFF and needs four bytes in UTF-8.
    log_.log_internal("t", level::Info, L"{} \U0001F600", 42);
    EXPECT_EQ(lastText(), "42 \xF0\x9F\x98\x80");
}

TEST_F(FrontEnd, BadWideFormatIsReportedOnTheNarrowStream) {
    // Written as UTF-8 on std::cerr: a wide write would leave standard error wide-oriented and
    // swallow every later narrow report.
    testing::internal::CaptureStderr();
    log_.log_internal("t", level::Info, L"\u00e9 {} {}", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed format string: '\xC3\xA9 {} {}'\nFailed write log line: argument not found \n");
    EXPECT_EQ(handled_, std::vector<std::string>{"argument not found"});
    EXPECT_TRUE(writer_->lines.empty());
}

TEST(EnvironmentLogForce, PresenceOfTheVariableCounts) {
    struct Case {
        const char* value;
        bool expected;
    };
    // The null entry stands for an unset variable. The value itself is not interpreted, so "0"
    // counts as true just like "1".
    const Case cases[] = {{nullptr, false}, {"", true}, {"0", true}, {"1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "unset");
        paravon_test::ScopedEnv variable("QUORVEX_LOG", c.value);
        EXPECT_EQ(common::log::isEnvironmentLogForce(), c.expected);
    }
}

}  // namespace
