// Golden lines of the default log line format, with a fixed time point, thread hash and memory
// figure, read in a fixed time zone.
#include "common/log/formatter.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "common/system/process.h"
#include "support/tools.h"

namespace {

using common::log::default_formatter;
using common::log::level;
using common::log::message;

std::size_t g_memory = 0;
std::size_t fakeMemory() {
    return g_memory;
}

std::chrono::system_clock::time_point at(long long seconds, long long nanoseconds) {
    return std::chrono::system_clock::time_point(
        std::chrono::nanoseconds(seconds * 1'000'000'000 + nanoseconds));
}

// 2024-03-07 14:03:07 UTC.
constexpr long long kAfternoon = 1709820187;
// 2024-03-07 23:59:59 UTC.
constexpr long long kBeforeMidnight = 1709855999;

std::string formatLine(default_formatter& formatter, const message& m) {
    common::log::line_buffer out;
    formatter.format(m, out);
    return std::string(out.data(), out.size());
}

TEST(DefaultFormatter, GoldenLines) {
    paravon_test::ScopedTimeZone utc("UTC");
    struct Case {
        const char* name;
        long long seconds;
        long long nanoseconds;
        std::size_t hash;
        std::size_t memory;
        std::uint32_t level;
        const char* tag;
        const char* text;
        bool timestamp;
        bool levelLetter;
        const char* expected;
    };
    const Case cases[] = {
        {"full line", kAfternoon, 42'000'000, 17203948571234512390u, 52428800, 3, "tag", "text", true, true,
         "[14:03:07.042] (512390) {   52'428'800} I tag: text\n"},
        {"short hash is centred with zeros", kAfternoon, 0, 4711, 0, 2, "tag", "text", false, true,
         "(047110) {            0} W tag: text\n"},
        {"five-digit hash", kAfternoon, 0, 12345, 999, 1, "Common", "x", false, true,
         "(123450) {          999} E Common: x\n"},
        {"six-digit hash stays whole", kAfternoon, 0, 123456, 1000, 0, "t", "x", false, true,
         "(123456) {        1'000} F t: x\n"},
        {"seven-digit hash loses its first digit", kAfternoon, 0, 1234567, 1000, 4, "t", "x", false, true,
         "(234567) {        1'000} D t: x\n"},
        {"unknown level is a blank letter", kAfternoon, 0, 4711, 0, 7, "tag", "text", false, true,
         "(047110) {            0}   tag: text\n"},
        {"no level letter", kAfternoon, 0, 4711, 0, 3, "tag", "text", false, false,
         "(047110) {            0} tag: text\n"},
        {"empty tag and text", kAfternoon, 0, 4711, 0, 3, "", "", true, true,
         "[14:03:07.000] (047110) {            0} I \n"},
        {"milliseconds are truncated", kBeforeMidnight, 999'600'000, 4711, 0, 3, "", "x", true, true,
         "[23:59:59.999] (047110) {            0} I x\n"},
        {"wide memory figure widens the field", kAfternoon, 0, 4711, 12345678901234u, 3, "", "x", false, true,
         "(047110) {12'345'678'901'234} I x\n"},
        {"line breaks in the text stay", kAfternoon, 0, 4711, 0, 3, "", "a\nb", false, true,
         "(047110) {            0} I a\nb\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_memory = c.memory;
        default_formatter formatter(c.timestamp, &fakeMemory);
        formatter.isNeedLogLevel(c.levelLetter);
        message m(at(c.seconds, c.nanoseconds), c.tag, static_cast<level>(c.level), c.text);
        m.threadHash = c.hash;
        EXPECT_EQ(formatLine(formatter, m), c.expected);
    }
}

TEST(DefaultFormatter, TimeIsLocal) {
    paravon_test::ScopedTimeZone plusThree("XYZ-3");
    g_memory = 0;
    default_formatter formatter(true, &fakeMemory);
    message m(at(kAfternoon, 42'000'000), "tag", level::Info, "text");
    m.threadHash = 4711;
    EXPECT_EQ(formatLine(formatter, m), "[17:03:07.042] (047110) {            0} I tag: text\n");
}

TEST(DefaultFormatter, FlagsAndDefaults) {
    default_formatter formatter;
    EXPECT_TRUE(formatter.isNeedTimestamp());
    EXPECT_TRUE(formatter.isNeedLogLevel());
    formatter.isNeedTimestamp(false);
    EXPECT_FALSE(formatter.isNeedTimestamp());
    EXPECT_FALSE(default_formatter(false).isNeedTimestamp());

    // The real memory figure: the number between the braces is the resident size, grouped in threes.
    message m("tag", level::Info, "text");
    const std::string line = formatLine(formatter, m);
    const auto open = line.find('{');
    const auto close = line.find('}');
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    std::string digits;
    for (char ch : line.substr(open + 1, close - open - 1)) {
        if (ch != ' ' && ch != '\'') {
            digits += ch;
        }
    }
    const double figure = std::stod(digits);
    const double resident = static_cast<double>(common::system::Process::getCurrentProcessMemory());
    EXPECT_GT(figure, 0.0);
    EXPECT_NEAR(figure, resident, resident * 0.1);
    EXPECT_EQ(line.substr(close), "} I tag: text\n");
}

TEST(DefaultFormatter, LongTextIsWrittenWhole) {
    g_memory = 0;
    default_formatter formatter(false, &fakeMemory);
    const std::string text(1000, 'x');
    message m("tag", level::Info, text);
    m.threadHash = 4711;
    common::log::line_buffer out;
    out.append(fmt::string_view("kept "));
    formatter.format(m, out);
    // format appends: what the buffer held stays in front.
    EXPECT_EQ(std::string(out.data(), out.size()), "kept (047110) {            0} I tag: " + text + "\n");
}

}  // namespace
