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

// The memory figure fakeMemory reports. The tests here share it, so each one that uses it sets it
// before formatting.
std::size_t g_memory = 0;
// Handed to the formatter by address, which is why the figure has to live in a global.
std::size_t fakeMemory() {
    return g_memory;
}

// Compiles only where system_clock counts in nanoseconds, as in libstdc++, since a coarser clock
// does not convert implicitly. Today's seconds times 10^9 is about 1.7e18 and fits a long long.
std::chrono::system_clock::time_point at(long long seconds, long long nanoseconds) {
    return std::chrono::system_clock::time_point(
        std::chrono::nanoseconds(seconds * 1'000'000'000 + nanoseconds));
}

// 2024-03-07 14:03:07 UTC.
constexpr long long kAfternoon = 1709820187;
// 2024-03-07 23:59:59 UTC.
constexpr long long kBeforeMidnight = 1709855999;

// Each call starts with a fresh buffer, because format appends to what is there. The text is taken
// by size, so no terminator is needed.
std::string formatLine(default_formatter& formatter, const message& m) {
    common::log::line_buffer out;
    formatter.format(m, out);
    return std::string(out.data(), out.size());
}

TEST(DefaultFormatter, GoldenLines) {
    // The timestamp is printed in local time, so the expected hours hold only with the zone fixed.
    paravon_test::ScopedTimeZone utc("UTC");
    struct Case {
        const char* name;
        long long seconds;
        long long nanoseconds;
        std::size_t hash;
        std::size_t memory;
        // A plain number rather than the enum, so that a row can carry 7, which no level letter
        // stands for.
        std::uint32_t level;
        const char* tag;
        const char* text;
        bool timestamp;
        bool levelLetter;
        const char* expected;
    };
    // The hash field is six wide, centred with zeros, the odd one going right: 4711 becomes 047110
    // and 12345 becomes 123450. Longer hashes keep their last six digits. The memory field is 13
    // wide and right-aligned: 52'428'800 takes ten characters and gets three blanks, while a
    // longer figure widens the field. An empty tag drops its ": " as well.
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
        // Set by hand, so the expected line does not depend on the thread running the test.
        m.threadHash = c.hash;
        EXPECT_EQ(formatLine(formatter, m), c.expected);
    }
}

TEST(DefaultFormatter, TimeIsLocal) {
    // POSIX zone texts count westward, so "XYZ-3" lies three hours east of UTC and 14:03 is shown
    // as 17:03.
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
        // Drops the padding blanks and the grouping marks, leaving digits that stod can read.
        if (ch != ' ' && ch != '\'') {
            digits += ch;
        }
    }
    const double figure = std::stod(digits);
    const double resident = static_cast<double>(common::system::Process::getCurrentProcessMemory());
    EXPECT_GT(figure, 0.0);
    // The formatter's figure and this one are read at different moments, so a tenth of difference
    // is allowed.
    EXPECT_NEAR(figure, resident, resident * 0.1);
    // Compares from the closing brace on, since the time, hash and figure before it vary from run
    // to run.
    EXPECT_EQ(line.substr(close), "} I tag: text\n");
}

TEST(DefaultFormatter, LongTextIsWrittenWhole) {
    g_memory = 0;
    default_formatter formatter(false, &fakeMemory);
    const std::string text(1000, 'x');
    message m("tag", level::Info, text);
    m.threadHash = 4711;
    common::log::line_buffer out;
    // Put in ahead of the call to show that the buffer is not cleared.
    out.append(fmt::string_view("kept "));
    formatter.format(m, out);
    // format appends: what the buffer held stays in front.
    EXPECT_EQ(std::string(out.data(), out.size()), "kept (047110) {            0} I tag: " + text + "\n");
}

}  // namespace

namespace {

// The moment fakeClock reports, in nanoseconds.
std::int64_t g_now = 0;
int g_reads = 0;
std::int64_t fakeClock() {
    return g_now;
}
// Counts its calls, so the test can tell a fresh reading from a remembered one even when the
// figures are equal.
std::size_t countedMemory() {
    ++g_reads;
    return g_memory;
}

TEST(RecentFigure, ReadsTheSourceAtMostOncePerInterval) {
    g_now = 5'000'000;
    g_reads = 0;
    g_memory = 100;
    // The interval is 1'000'000 ns, that is 1 ms.
    common::log::recent_figure figure(&countedMemory, &fakeClock, 1'000'000);
    struct Step {
        std::int64_t now;
        std::size_t memory;  // what the source would give
        std::size_t expected;
        int reads;
    } steps[] = {
        {5'000'000, 100, 100, 1},  // first use reads
        {5'000'000, 200, 100, 1},  // same moment: the figure read before
        {5'999'999, 300, 100, 1},  // still younger than 1 ms
        {6'000'000, 400, 400, 2},  // 1 ms old: read again
        {6'000'001, 500, 400, 2}, {9'000'000, 600, 600, 3},
    };
    // The steps build on one another through the one figure object, so their order matters. At
    // 5'999'999 the reading is 999'999 ns old and is kept; at 6'000'000 it has reached the full
    // interval and is replaced. From then on age counts from 6'000'000, so one nanosecond later
    // 400 is still returned although the source gives 500.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.now);
        g_now = step.now;
        g_memory = step.memory;
        EXPECT_EQ(figure(), step.expected);
        EXPECT_EQ(g_reads, step.reads);
    }
    g_memory = 0;
}

TEST(RecentFigure, TheDefaultFormatterShowsTheResidentSize) {
    // Two lines at once share one reading; it is the process's resident size.
    const double first = static_cast<double>(common::log::recentProcessMemory());
    const double second = static_cast<double>(common::log::recentProcessMemory());
    // The two readings are compared with this one and not with each other, because the interval
    // may run out between them.
    const double resident = static_cast<double>(common::system::Process::getCurrentProcessMemory());
    EXPECT_GT(first, 0.0);
    EXPECT_NEAR(first, resident, resident * 0.1);
    EXPECT_NEAR(second, resident, resident * 0.1);
}

}  // namespace

namespace {

// The fields written digit by digit against fmt's own formatting of them.
TEST(DefaultFormatter, FixedFieldsMatchTheirFormatStrings) {
    // Prints as 1'234'567, nine characters, so the 13-wide field below starts with four blanks.
    g_memory = 1234567;
    // One formatter serves all zones, times and hashes, so anything it remembers from an earlier
    // line would show up as a wrong field in a later one.
    default_formatter formatter(true, &fakeMemory);
    // Covers lengths below, at and above the six-digit field. An odd number of padding zeros puts
    // the extra one on the right: 7 becomes 007000 and 999 becomes 099900.
    const std::size_t hashes[] = {
        0, 7, 42, 999, 4711, 12345, 123456, 1234567, 98765432109876u, ~std::size_t{0}};
    // 999'999'999 ns must show as 999 ms and not round up into the next second.
    const long long times[][2] = {
        {kAfternoon, 0}, {kAfternoon, 999'999'999}, {kBeforeMidnight, 5'000'000}, {0, 0}};
    // The zone changes between lines of the same second.
    for (const auto& time : times) {
        // Two of the zones are off UTC by a half hour, so the minutes change along with the hours.
        // A time text remembered by its second alone would still show the former zone.
        for (const char* zone : {"UTC", "Asia/Kolkata", "America/St_Johns"}) {
            paravon_test::ScopedTimeZone scoped(zone);
            for (std::size_t hash : hashes) {
                SCOPED_TRACE(std::string(zone) + " " + std::to_string(time[0]) + " " + std::to_string(hash));
                message m("tag", level::Info, "text");
                m.time = at(time[0], time[1]);
                m.threadHash = hash;
                const std::time_t seconds = static_cast<std::time_t>(time[0]);
                std::tm local{};
                ::localtime_r(&seconds, &local);
                // The width only pads and never cuts, so a longer hash comes out whole here and
                // the substr below keeps its last six digits.
                const std::string thread = fmt::format("{:0^6}", hash);
                const std::string expected = fmt::format("[{:02}:{:02}:{:02}.{:03}] ", local.tm_hour,
                                                         local.tm_min, local.tm_sec, time[1] / 1'000'000) +
                                             "(" + thread.substr(thread.size() > 6 ? thread.size() - 6 : 0) +
                                             ") {    1'234'567} I tag: text\n";
                EXPECT_EQ(formatLine(formatter, m), expected);
            }
        }
    }
    g_memory = 0;
}

}  // namespace
