// Tests of the buffered, multiplexing and stream writers.
#include "common/log/writer.h"

#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "log_test_support.h"

namespace {

using common::log::default_formatter;
using common::log::level;
using common::log::message;
namespace writer = common::log::writer;

// The tests push messages with known text through the buffered, multiplexing and stream writers
// and compare what comes out. Exact comparison works because three helpers agree: plainFormatter
// leaves out the time and takes its memory figure from a function returning 0, plainMessage pins
// tag and thread hash, and plainLine rebuilds the resulting line by hand. A change to the default
// line format therefore has to be repeated in plainLine. The multiplexer tests use recording
// writers instead, since they check who receives a message and not how it looks.
std::size_t zeroMemory() {
    return 0;
}

// A line without time stamp and with a fixed memory figure, so its text is known.
std::unique_ptr<common::log::base_formatter> plainFormatter() {
    return std::make_unique<default_formatter>(false, &zeroMemory);
}

// The overwritten hash makes the number in parentheses the same whichever thread runs the test.
message plainMessage(const char* text, level lvl = level::Info) {
    message m("tag", lvl, text);
    m.threadHash = 4711;
    return m;
}

std::string plainLine(const std::string& text, char letter = 'I') {
    return std::string("(047110) {            0} ") + letter + " tag: " + text + "\n";
}

// A multiplexer whose children the test chooses.
class TestMux : public writer::mux<std::mutex> {
public:
    using mux::add;
};

TEST(BufferedWriter, KeepsLinesOnlyWhileEnabled) {
    writer::buffered<std::mutex> buffered;
    buffered.formatter(plainFormatter());
    EXPECT_EQ(buffered.lvl(), level::Info);
    EXPECT_FALSE(buffered.isEnabled());
    // Written while disabled, this line is lost for good: enabling the buffer later does not bring
    // it back, as the final comparison shows.
    buffered.write(plainMessage("dropped"));
    EXPECT_EQ(buffered.text(), "");

    buffered.enable(true);
    buffered.write(plainMessage("one"));
    buffered.write(plainMessage("two", level::Error));
    buffered.flush();
    EXPECT_EQ(buffered.text(), plainLine("one") + plainLine("two", 'E'));
}

TEST(BufferedWriter, DropsOldestWholeLinesPastItsLimit) {
    const std::size_t limit = 200;
    writer::buffered<std::mutex> buffered(limit);
    buffered.formatter(plainFormatter());
    buffered.enable(true);
    std::string all;
    for (int i = 0; i < 100; ++i) {
        const std::string text = "line " + std::to_string(i);
        buffered.write(plainMessage(text.c_str()));
        all += plainLine(text);
        const std::string kept = buffered.text();
        ASSERT_LE(kept.size(), limit);
        // What is kept is the newest part of everything written, cut at a line start.
        ASSERT_EQ(all.substr(all.size() - kept.size()), kept);
        // This also fails for an empty buffer, because the search then returns npos, so trimming
        // may never throw away the line just written.
        ASSERT_EQ(kept.rfind("(047110)", 0), 0u);
    }

    // A single line longer than the 200 character limit is kept whole rather than cut or refused.
    // The next write then pushes it out, leaving a buffer within the limit again.
    const std::string longText(300, 'x');
    buffered.write(plainMessage(longText.c_str()));
    EXPECT_EQ(buffered.text(), plainLine(longText));
    buffered.write(plainMessage("after"));
    EXPECT_EQ(buffered.text(), plainLine("after"));
}

TEST(MuxWriter, PassesMessagesByChildLevel) {
    auto info = std::make_shared<paravon_test::RecordingWriter>();
    auto debug = std::make_shared<paravon_test::RecordingWriter>();
    debug->lvl(level::Debug);
    TestMux mux;
    mux.lvl(level::Debug);
    // This child stays at its starting level, which lets Info through and holds Debug back.
    mux.add(info);
    mux.add(debug);

    mux.write(plainMessage("shown", level::Info));
    mux.write(plainMessage("detail", level::Debug));
    ASSERT_EQ(info->lines.size(), 1u);
    EXPECT_EQ(info->lines[0].text, "shown");
    ASSERT_EQ(debug->lines.size(), 2u);
    EXPECT_EQ(debug->lines[1].text, "detail");

    // Flushes reach every child whatever its level.
    mux.flush();
    EXPECT_EQ(info->flushes, 1);
    EXPECT_EQ(debug->flushes, 1);
}

TEST(MuxWriter, ThrowingChildEndsTheLoop) {
    auto failing = std::make_shared<paravon_test::RecordingWriter>();
    auto behind = std::make_shared<paravon_test::RecordingWriter>();
    failing->onWrite = [] { throw std::runtime_error("disk gone"); };
    TestMux mux;
    mux.add(failing);
    mux.add(behind);
    EXPECT_THROW(mux.write(plainMessage("x")), std::runtime_error);
    EXPECT_TRUE(behind->lines.empty());

    // The mux's lock was released on the way out.
    failing->onWrite = nullptr;
    // std::mutex is not recursive, so with the lock still held this write could hang instead of
    // failing an expectation.
    mux.write(plainMessage("y"));
    EXPECT_EQ(behind->lines.size(), 1u);
}

TEST(OstreamWriter, WritesFormattedLines) {
    std::ostringstream stream;
    writer::ostream<std::mutex> out(stream);
    out.formatter(plainFormatter());
    out.write(plainMessage("first"));
    // The temporary string lives until the end of the full expression, so the pointer stays valid
    // throughout the write.
    out.write(plainMessage(std::string(400, 'y').c_str()));
    out.flush();
    EXPECT_EQ(stream.str(), plainLine("first") + plainLine(std::string(400, 'y')));

    // The default formatter stamps the time.
    std::ostringstream stamped;
    writer::ostream<std::mutex> withTime(stamped);
    withTime.write(plainMessage("t"));
    // The time differs from run to run, so just the opening bracket can be compared.
    EXPECT_EQ(stamped.str().front(), '[');
}

}  // namespace
