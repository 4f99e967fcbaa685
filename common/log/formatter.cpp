// The one log line format: "[HH:MM:SS.mmm] (thread) {memory} L tag: text".
#include "common/log/formatter.h"

#include <ctime>
#include <iterator>

#include "common/system/process.h"

namespace common::log {

namespace {

// Width of the thread field: longer hashes keep their last digits.
constexpr std::size_t kThreadFieldWidth = 6;

}  // namespace

default_formatter::default_formatter() : default_formatter(true) {}

default_formatter::default_formatter(bool needTimestamp)
    : default_formatter(needTimestamp, &common::system::Process::getCurrentProcessMemory) {}

default_formatter::default_formatter(bool needTimestamp, memory_source memory)
    : needTimestamp_(needTimestamp),
      needLogLevel_(true),
      numericLocale_(std::locale(), new quoted_numpunct<char>()),
      memory_(memory) {}

void default_formatter::format(const message& m, line_buffer& out) {
    auto to = std::back_inserter(out);
    if (needTimestamp_) {
        const auto nanoseconds = m.time.time_since_epoch().count();
        const std::time_t seconds = static_cast<std::time_t>(nanoseconds / 1'000'000'000);
        const long long milliseconds = nanoseconds / 1'000'000 - static_cast<long long>(seconds) * 1000;
        std::tm local{};
        ::localtime_r(&seconds, &local);
        fmt::format_to(to, "[{:02}:{:02}:{:02}.{:03}] ", local.tm_hour, local.tm_min, local.tm_sec,
                       milliseconds);
    }

    out.push_back('(');
    // The hash centred in six characters with '0' as fill; only the last six characters stay.
    fmt::memory_buffer thread;
    fmt::format_to(std::back_inserter(thread), "{:0^6}", m.threadHash);
    const std::size_t skip = thread.size() > kThreadFieldWidth ? thread.size() - kThreadFieldWidth : 0;
    out.append(thread.data() + skip, thread.data() + thread.size());
    out.append(fmt::string_view(") "));

    fmt::format_to(to, numericLocale_, "{{{:>13L}}} ", memory_());

    if (needLogLevel_) {
        fmt::format_to(to, "{:1} ", short_name(m.level));
    }
    if (m.tag.size() != 0) {
        fmt::format_to(to, "{}: ", m.tag);
    }
    out.append(m.text);
    out.push_back(default_eol);
}

}  // namespace common::log
