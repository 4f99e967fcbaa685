// Formatters turn one log record into one line of text. default_formatter makes the one line
// format of the system: local time with milliseconds, a short hash of the writing thread, the
// resident memory of the process with digit grouping, the level letter, the tag and the text.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <locale>
#include <string>

#include <fmt/format.h>

#include "common/log/message.h"

namespace common::log {

// A line of up to 255 characters is built without touching the heap.
using line_buffer = fmt::basic_memory_buffer<char, 255>;

class base_formatter {
public:
    virtual ~base_formatter() = default;
    // Appends the line for `m` to `out`.
    virtual void format(const message& m, line_buffer& out) = 0;
};

// A figure read from `source` at most once per `interval` nanoseconds of `clock`: a caller
// gets the last figure read while it is younger than the interval. Reading the resident memory
// of the process costs more than writing a log line, so lines close together share one reading.
class recent_figure {
public:
    using source = std::size_t (*)();
    using clock = std::int64_t (*)();  // nanoseconds on a clock that never goes back

    recent_figure(source read, clock now, std::int64_t interval);
    std::size_t operator()();

private:
    source read_;
    clock now_;
    std::int64_t interval_;
    // The figure and the time it was read; a line racing a new reading may take the figure
    // before it, which is at most one interval older.
    std::atomic<std::size_t> figure_{0};
    std::atomic<std::int64_t> readAt_;
    std::atomic<bool> readOnce_{false};
};

// localtime_r, whose answer holds for a whole second: lines of the same second on one thread
// share it. The time zone's names and offset are part of the key, so a zone set with tzset
// between two lines of one second is still applied.
std::tm localTime(std::time_t seconds);

// The resident memory of the process, at most 1 ms old: the figure of the default line format.
std::size_t recentProcessMemory();

class default_formatter : public base_formatter {
public:
    // Numbers grouped in threes with an apostrophe: 52'428'800.
    template <class Char>
    class quoted_numpunct : public std::numpunct<Char> {
    protected:
        Char do_thousands_sep() const override { return Char('\''); }
        std::string do_grouping() const override { return "\3"; }
    };

    // Where the resident memory figure of each line comes from (bytes).
    using memory_source = std::size_t (*)();

    default_formatter();
    explicit default_formatter(bool needTimestamp);
    default_formatter(bool needTimestamp, memory_source memory);

    bool isNeedTimestamp() const { return needTimestamp_; }
    void isNeedTimestamp(bool value) { needTimestamp_ = value; }
    bool isNeedLogLevel() const { return needLogLevel_; }
    void isNeedLogLevel(bool value) { needLogLevel_ = value; }

    // Appends exactly one line ending in "\n"; does not clear `out` first.
    void format(const message& m, line_buffer& out) override;

private:
    bool needTimestamp_;
    bool needLogLevel_;
    // The global locale of the moment the formatter was made, grouping digits in threes.
    std::locale numericLocale_;
    memory_source memory_;
};

}  // namespace common::log
