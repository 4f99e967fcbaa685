// The one log line format: "[HH:MM:SS.mmm] (thread) {memory} L tag: text".
#include "common/log/formatter.h"

#include <chrono>
#include <ctime>
#include <iterator>

#include "common/system/process.h"

namespace common::log {

namespace {

// Width of the thread field: longer hashes keep their last digits.
constexpr std::size_t kThreadFieldWidth = 6;

constexpr std::int64_t kMemoryFigureLifetime = 1'000'000;  // 1 ms

// The number in exactly `width` digits, with leading zeros; `value` has at most `width` digits.
void appendPadded(line_buffer& out, unsigned long long value, int width) {
    char digits[3];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, digits + width);
}

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::tm localTime(std::time_t seconds) {
    struct Memo {
        bool valid = false;
        std::time_t seconds = 0;
        const char* zone = nullptr;
        const char* summerZone = nullptr;
        long offset = 0;
        std::tm local{};
    };
    thread_local Memo memo;
    if (!memo.valid || memo.seconds != seconds || memo.zone != ::tzname[0] ||
        memo.summerZone != ::tzname[1] || memo.offset != ::timezone) {
        ::localtime_r(&seconds, &memo.local);
        memo.valid = true;
        memo.seconds = seconds;
        memo.zone = ::tzname[0];
        memo.summerZone = ::tzname[1];
        memo.offset = ::timezone;
    }
    return memo.local;
}

recent_figure::recent_figure(source read, clock now, std::int64_t interval)
    : read_(read), now_(now), interval_(interval), readAt_(0) {}

std::size_t recent_figure::operator()() {
    const std::int64_t now = now_();
    if (readOnce_.load(std::memory_order_acquire) &&
        now - readAt_.load(std::memory_order_acquire) < interval_) {
        return figure_.load(std::memory_order_relaxed);
    }
    const std::size_t figure = read_();
    figure_.store(figure, std::memory_order_relaxed);
    readAt_.store(now, std::memory_order_release);
    readOnce_.store(true, std::memory_order_release);
    return figure;
}

std::size_t recentProcessMemory() {
    static recent_figure memory(&common::system::Process::getCurrentProcessMemory, &steadyNanoseconds,
                                kMemoryFigureLifetime);
    return memory();
}

default_formatter::default_formatter() : default_formatter(true) {}

default_formatter::default_formatter(bool needTimestamp)
    : default_formatter(needTimestamp, &recentProcessMemory) {}

default_formatter::default_formatter(bool needTimestamp, memory_source memory)
    : needTimestamp_(needTimestamp),
      needLogLevel_(true),
      numericLocale_(std::locale(), new quoted_numpunct<char>()),
      memory_(memory) {}

void default_formatter::format(const message& m, line_buffer& out) {
    // fmt's own appender writes straight into the buffer; a std::back_inserter would go through
    // an intermediate buffer of fmt's.
    auto to = fmt::appender(out);
    if (needTimestamp_) {
        const auto nanoseconds = m.time.time_since_epoch().count();
        const std::time_t seconds = static_cast<std::time_t>(nanoseconds / 1'000'000'000);
        const long long milliseconds = nanoseconds / 1'000'000 - static_cast<long long>(seconds) * 1000;
        const std::tm local = localTime(seconds);
        if (milliseconds >= 0 && local.tm_hour >= 0 && local.tm_min >= 0 && local.tm_sec >= 0) {
            // "[HH:MM:SS.mmm] " written digit by digit: the same bytes as the format below.
            out.push_back('[');
            appendPadded(out, static_cast<unsigned long long>(local.tm_hour), 2);
            out.push_back(':');
            appendPadded(out, static_cast<unsigned long long>(local.tm_min), 2);
            out.push_back(':');
            appendPadded(out, static_cast<unsigned long long>(local.tm_sec), 2);
            out.push_back('.');
            appendPadded(out, static_cast<unsigned long long>(milliseconds), 3);
            out.append(fmt::string_view("] "));
        } else {
            fmt::format_to(to, "[{:02}:{:02}:{:02}.{:03}] ", local.tm_hour, local.tm_min, local.tm_sec,
                           milliseconds);
        }
    }

    out.push_back('(');
    // The hash centred in six characters with '0' as fill (the odd fill character on the right);
    // a longer hash keeps only its last six digits.
    char digits[24];
    const auto end = fmt::format_to(digits, "{}", m.threadHash);
    const std::size_t length = static_cast<std::size_t>(end - digits);
    if (length >= kThreadFieldWidth) {
        out.append(end - kThreadFieldWidth, end);
    } else {
        const std::size_t fill = kThreadFieldWidth - length;
        for (std::size_t i = 0; i < fill / 2; ++i) {
            out.push_back('0');
        }
        out.append(digits, end);
        for (std::size_t i = 0; i < fill - fill / 2; ++i) {
            out.push_back('0');
        }
    }
    out.append(fmt::string_view(") "));

    // The figure changes at most once a millisecond while lines come far more often: the grouped
    // field of the last figure is kept, per thread and formatter, and reused while it holds.
    struct MemoryField {
        const default_formatter* owner = nullptr;
        std::size_t figure = 0;
        line_buffer text;
    };
    thread_local MemoryField field;
    const std::size_t figure = memory_();
    if (field.owner != this || field.figure != figure || field.text.size() == 0) {
        field.text.clear();
        fmt::format_to(fmt::appender(field.text), numericLocale_, "{{{:>13L}}} ", figure);
        field.owner = this;
        field.figure = figure;
    }
    out.append(field.text.data(), field.text.data() + field.text.size());

    if (needLogLevel_) {
        out.push_back(short_name(m.level));
        out.push_back(' ');
    }
    if (m.tag.size() != 0) {
        out.append(m.tag);
        out.append(fmt::string_view(": "));
    }
    out.append(m.text);
    out.push_back(default_eol);
}

}  // namespace common::log
