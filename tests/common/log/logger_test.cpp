// Tests of the logger engine: switches, levels, the writer list, delivery, flushing and the
// failure reports of writers that throw.
#include "common/log/logger.h"

#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "log_test_support.h"

namespace {

using common::log::level;
using common::log::logger;
using common::log::message;
using paravon_test::RecordingWriter;

// Exercises the logger engine, largely by handing finished messages to write_internal, which
// passes them to the default writer and the added writers and then flushes them if the message is
// severe enough. Neither the logger's switch nor its own level stops write_internal: these tests
// deliver through loggers that are still off, and a Debug message passes a logger set to Info.
// Recording writers keep the lines, and the helper here reduces such a record to its texts for
// comparison. The last test uses a real stream writer and several threads.
std::vector<std::string> texts(const RecordingWriter& w) {
    std::vector<std::string> out;
    for (const auto& line : w.lines) {
        out.push_back(line.text);
    }
    return out;
}

using Texts = std::vector<std::string>;

TEST(Logger, StartsOffAtInfo) {
    auto defaultWriter = std::make_shared<RecordingWriter>();
    logger log(defaultWriter);
    EXPECT_FALSE(log.isEnabled());
    EXPECT_FALSE(log.isEnableLocked());
    EXPECT_FALSE(log.isDepersonalized());
    EXPECT_EQ(log.lvl(), level::Info);
    EXPECT_EQ(log.flushLevel(), level::Info);
    EXPECT_EQ(log.getDefaultWriter(), defaultWriter);
    // The constructor opens its writer up to Debug, which leaves the filtering to the logger's own
    // level.
    EXPECT_EQ(defaultWriter->lvl(), level::Debug);
}

TEST(Logger, Switches) {
    struct Case {
        const char* name;
        std::function<void(logger&)> steps;
        bool enabled;
        bool locked;
    };
    // The comma operator runs the steps from left to right. After a lock, enable has no effect,
    // but enableLocked can still change the value, so the last case ends switched off and still
    // locked.
    const Case cases[] = {
        {"enable", [](logger& l) { l.enable(true); }, true, false},
        {"enable then disable", [](logger& l) { l.enable(true), l.enable(false); }, false, false},
        {"locked off ignores enable", [](logger& l) { l.enableLocked(false), l.enable(true); }, false, true},
        {"locked on ignores disable", [](logger& l) { l.enableLocked(true), l.enable(false); }, true, true},
        {"locked stays locked", [](logger& l) { l.enableLocked(true), l.enableLocked(false); }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A lock stays with its logger, so each case needs a new one.
        logger log(std::make_shared<RecordingWriter>());
        c.steps(log);
        EXPECT_EQ(log.isEnabled(), c.enabled);
        EXPECT_EQ(log.isEnableLocked(), c.locked);
    }

    logger log(std::make_shared<RecordingWriter>());
    log.setDepersonalization(true);
    EXPECT_TRUE(log.isDepersonalized());
    log.lvl(level::Debug);
    EXPECT_TRUE(log.isLevelLogging(level::Debug));
    log.lvl(level::Warning);
    // Levels compare by number: with the limit at Warning (2), FatalError (0) passes, while Info
    // (3) and the unnamed value 7 do not.
    EXPECT_TRUE(log.isLevelLogging(level::FatalError));
    EXPECT_FALSE(log.isLevelLogging(level::Info));
    EXPECT_FALSE(log.isLevelLogging(static_cast<level>(7)));
}

TEST(Logger, WriterList) {
    auto defaultWriter = std::make_shared<RecordingWriter>();
    auto a = std::make_shared<RecordingWriter>();
    auto b = std::make_shared<RecordingWriter>();
    auto c = std::make_shared<RecordingWriter>();
    logger log(defaultWriter);

    log.addWriter(a);
    // Adding the same writer again has no effect; otherwise "once" would be recorded twice below.
    log.addWriter(a);
    log.write_internal(message("", level::Info, "once"));
    EXPECT_EQ(texts(*a), Texts{"once"});

    log.addWriter(b);
    log.addWriter(c);
    // Removing one writer leaves the ones added after it in place.
    log.removeWriter(b);
    // Removing a writer that was not added changes nothing.
    log.removeWriter(std::make_shared<RecordingWriter>());
    log.write_internal(message("", level::Info, "second"));
    EXPECT_EQ(texts(*a), (Texts{"once", "second"}));
    EXPECT_TRUE(b->lines.empty());
    EXPECT_EQ(texts(*c), Texts{"second"});

    log.removeWriter(a);
    log.removeWriter(c);
    log.write_internal(message("", level::Info, "third"));
    EXPECT_EQ(a->lines.size(), 2u);
    EXPECT_EQ(c->lines.size(), 1u);
    // The default writer is kept apart from the added ones, so it has received all three lines
    // whatever was added or removed.
    EXPECT_EQ(texts(*defaultWriter), (Texts{"once", "second", "third"}));

    auto replacement = std::make_shared<RecordingWriter>();
    log.setDefaultWriter(replacement);
    EXPECT_EQ(log.getDefaultWriter(), replacement);
    // A replaced default writer keeps its own level.
    EXPECT_EQ(replacement->lvl(), level::Info);
}

TEST(Logger, DeliveryByWriterLevelAndFlushLevel) {
    auto defaultWriter = std::make_shared<RecordingWriter>();
    auto added = std::make_shared<RecordingWriter>();
    logger log(defaultWriter);
    log.addWriter(added);
    // Flushing now needs Error (1) or something more severe, so the Warning (2) below is written
    // without a flush.
    log.flushLevel(level::Error);

    log.write_internal(message("t", level::Warning, "warn"));
    EXPECT_EQ(defaultWriter->flushes, 0);
    log.write_internal(message("t", level::Debug, "detail"));
    log.write_internal(message("t", level::Error, "err"));
    EXPECT_EQ(defaultWriter->flushes, 1);
    EXPECT_EQ(added->flushes, 1);
    // The default writer admits Debug, the added one stays at Info.
    EXPECT_EQ(texts(*defaultWriter), (Texts{"warn", "detail", "err"}));
    EXPECT_EQ(texts(*added), (Texts{"warn", "err"}));
    EXPECT_EQ(added->lines[1].tag, "t");
    EXPECT_EQ(added->lines[1].level, level::Error);
}

TEST(Logger, WriterFailuresAreReported) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* handled;
        const char* printed;
    };
    const Case cases[] = {
        {"standard exception", [] { throw std::runtime_error("disk gone"); }, "disk gone",
         "Failed write log line: disk gone \n"},
        {"other exception", [] { throw 42; }, "Rethrowing unknown exception in logger",
         "Failed write log line: Rethrowing unknown exception in logger \n"},
        {"stream failure goes to the handler only",
         [] {
             // With failbit in the exception mask, setstate throws std::ios_base::failure. The
             // expected text is the one libstdc++ gives it.
             std::ostringstream stream;
             stream.exceptions(std::ios::failbit);
             stream.setstate(std::ios::failbit);
         },
         "basic_ios::clear: iostream error", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto failing = std::make_shared<RecordingWriter>();
        auto behind = std::make_shared<RecordingWriter>();
        failing->onWrite = c.fail;
        logger log(std::make_shared<RecordingWriter>());
        // The failing writer is added ahead of the recording one, so the case shows that delivery
        // goes on past a writer that throws.
        log.addWriter(failing);
        log.addWriter(behind);
        std::vector<std::string> handled;
        log.setErrorHandle([&handled](const std::string& text) { handled.push_back(text); });

        testing::internal::CaptureStderr();
        log.write_internal(message("", level::Info, "line"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
        // Comparing the whole list also checks that one failure gives exactly one report.
        EXPECT_EQ(handled, Texts{c.handled});
        EXPECT_EQ(texts(*behind), Texts{"line"});
        // The flush pass still ran.
        EXPECT_EQ(behind->flushes, 1);
    }
}

TEST(Logger, FlushFailuresAreReported) {
    // Writing is inherited and works, so the flush is the only step that fails.
    class FailingFlush : public RecordingWriter {
    public:
        void flush() override { throw std::runtime_error("flush failed"); }
    };
    auto behind = std::make_shared<RecordingWriter>();
    logger log(std::make_shared<FailingFlush>());
    log.addWriter(behind);
    testing::internal::CaptureStderr();
    // Info is severe enough to flush because the flush level of a new logger is Info.
    log.write_internal(message("", level::Info, "line"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed write log line: flush failed \n");
    EXPECT_EQ(behind->flushes, 1);
}

TEST(Logger, MoveAssignmentSwapsState) {
    auto writerA = std::make_shared<RecordingWriter>();
    auto addedA = std::make_shared<RecordingWriter>();
    auto writerB = std::make_shared<RecordingWriter>();
    logger a(writerA);
    a.addWriter(addedA);
    a.enable(true);
    a.lvl(level::Debug);
    a.flushLevel(level::Error);
    logger b(writerB);

    // Assignment exchanges the two states, so b is read below although it was moved from: it now
    // holds what a held before.
    a = std::move(b);
    EXPECT_EQ(b.getDefaultWriter(), writerA);
    EXPECT_TRUE(b.isEnabled());
    EXPECT_EQ(b.lvl(), level::Debug);
    EXPECT_EQ(b.flushLevel(), level::Error);
    EXPECT_EQ(a.getDefaultWriter(), writerB);
    EXPECT_FALSE(a.isEnabled());
    EXPECT_EQ(a.lvl(), level::Info);

    b.write_internal(message("", level::Info, "to A's writers"));
    // The list of added writers went across together with the default writer and the settings.
    EXPECT_EQ(texts(*addedA), Texts{"to A's writers"});
    EXPECT_TRUE(writerB->lines.empty());

    // A copy shares the writers and settings; a moved-from logger stays usable.
    logger copy(b);
    EXPECT_EQ(copy.getDefaultWriter(), writerA);
    EXPECT_EQ(copy.lvl(), level::Debug);
    logger moved(std::move(copy));
    EXPECT_EQ(moved.getDefaultWriter(), writerA);
    // Switching the moved-from logger on takes the next call past the switch check, so the test
    // covers a real write attempt and not just the early return.
    copy.enable(true);
    copy.log_internal("t", level::Info, "nothing to write to");
    swap(moved, a);
    EXPECT_EQ(a.getDefaultWriter(), writerA);
}

TEST(Logger, ThreadsWriteWholeLines) {
    std::ostringstream stream;
    auto out = std::make_shared<common::log::writer::ostream<std::mutex>>(stream);
    out->formatter(std::make_unique<common::log::default_formatter>(false));
    logger log(out);
    log.enable(true);
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The number t is captured by value because the loop goes on changing it. The logger is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i) {
                // The long tail gives mixed output of two threads a wide target, and t with i
                // makes each line unique.
                log.log_internal("worker", level::Info, "thread {} line {} {}", t, i, std::string(300, 'x'));
            }
        });
    }
    // The stream may be read only after all the threads have ended.
    for (auto& thread : threads) {
        thread.join();
    }
    // Each line has its fields in their fixed places: "(hhhhhh) {   memory    } I worker: ...".
    auto wellFormed = [](const std::string& line) {
        // Positions in a good line: the bracket at 0, six digits at 1 to 6, ") {" at 7 to 9,
        // thirteen characters of digits, blanks or apostrophes at 10 to 22, and the closing brace
        // at 23. The size check comes first because compare throws when its start lies past the
        // end, as 23 would in a very short line.
        const std::string tail = " " + std::string(300, 'x');
        return line.size() > 40 && line[0] == '(' && line.find_first_not_of("0123456789", 1) == 7 &&
               line.compare(7, 3, ") {") == 0 && line.find_first_not_of(" 0123456789'", 10) == 23 &&
               line.compare(23, 19, "} I worker: thread ") == 0 &&
               line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    };
    std::istringstream lines(stream.str());
    std::set<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_TRUE(wellFormed(line)) << line;
        // Cutting off the changing prefix leaves the thread and line numbers. The set reaches 4 *
        // 500 = 2000 entries only if every pair arrived.
        seen.insert(line.substr(line.find("thread")));
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

}  // namespace
