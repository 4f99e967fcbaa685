// Scope loggers: a traced function declares one as a local object named after itself. It writes
// "begin" when made, lets the function write lines that carry the time elapsed since then, and
// writes "end (<elapsed>)" when the scope is left by any path; `provider_result` also reports the
// final value of the function's result variable. Every line goes through the process-wide
// logger under the scope's name, so its switches, level filter and failure reports apply.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "common/log/level.h"
#include "common/log/logger.h"

namespace common::log {

// Marks a line as carrying personal data: it is left out whole while the logger is depersonalised.
struct personal_data_t {
    explicit personal_data_t() = default;
};
inline constexpr personal_data_t personal_data{};

namespace details::provider {

// Where a scope logger reads the wall clock.
using clock_source = std::chrono::system_clock::time_point (*)();
using elapsed_time = std::chrono::duration<double, std::milli>;
// Lines of up to 255 characters are built without touching the heap.
using narrow_buffer = fmt::basic_memory_buffer<char, 255>;
using wide_buffer = fmt::basic_memory_buffer<wchar_t, 255>;

// The line patterns of one use, the wide one first. The first field takes the caller's format
// text, the second the elapsed time.
template <class Narrow, class Wide>
struct formats_list {
    fmt::basic_string_view<Wide> wide;
    fmt::basic_string_view<Narrow> narrow;

    template <class Char>
    constexpr fmt::basic_string_view<Char> get() const {
        if constexpr (std::is_same_v<Char, Narrow>) {
            return narrow;
        } else {
            return wide;
        }
    }
};

// The begin line.
inline constexpr formats_list<char, wchar_t> withoutTimeFormats{L"{}", "{}"};
// Intermediate lines and the end line.
inline constexpr formats_list<char, wchar_t> withTimeFormats{L"{} ({})", "{} ({})"};

// Puts `format` as plain text and `elapsed` ("1.5ms") into `pattern`, in place of `out`'s content.
void fillPattern(narrow_buffer& out, fmt::string_view pattern, fmt::string_view format, elapsed_time elapsed);
void fillPattern(wide_buffer& out, fmt::basic_string_view<wchar_t> pattern,
                 fmt::basic_string_view<wchar_t> format, elapsed_time elapsed);

// Start time, tag and the buffers in which a scope logger's lines are built.
class printer {
public:
    printer(fmt::string_view tag, clock_source clock) : start_(clock()), clock_(clock), tag_(tag) {}
    printer(const printer&) = delete;
    printer& operator=(const printer&) = delete;

    // (now - start) in milliseconds.
    elapsed_time elapsed() const {
        const auto nanoseconds =
            std::chrono::duration_cast<std::chrono::nanoseconds>(clock_() - start_).count();
        return elapsed_time(static_cast<double>(nanoseconds) / 1000000.0);
    }

    // Builds the line pattern from `formats`, the caller's format text and `elapsed`, then hands it
    // with `args` to the logger as the format string: the caller's fields are filled there. A line
    // the logger would drop anyway is not built.
    template <class Char, class Formats, class... Args>
    void print(elapsed_time elapsed, level lvl, const Formats& formats, fmt::basic_string_view<Char> format,
               Args&&... args) {
        const auto logger = logger::instance();
        if (admits(*logger, lvl)) {
            write(*logger, elapsed, lvl, formats, format, std::forward<Args>(args)...);
        }
    }

    // The same with the time elapsed until now, read only when the line is written.
    template <class Char, class Formats, class... Args>
    void printNow(level lvl, const Formats& formats, fmt::basic_string_view<Char> format, Args&&... args) {
        const auto logger = logger::instance();
        if (admits(*logger, lvl)) {
            write(*logger, elapsed(), lvl, formats, format, std::forward<Args>(args)...);
        }
    }

private:
    static bool admits(const logger& log, level lvl) { return log.isEnabled() && log.isLevelLogging(lvl); }

    template <class Char, class Formats, class... Args>
    void write(logger& log, elapsed_time elapsed, level lvl, const Formats& formats,
               fmt::basic_string_view<Char> format, Args&&... args) {
        auto& buffer = bufferOf<Char>();
        fillPattern(buffer, formats.template get<Char>(), format, elapsed);
        log.log_internal(tag_, lvl, fmt::basic_string_view<Char>(buffer.data(), buffer.size()),
                         std::forward<Args>(args)...);
    }

    template <class Char>
    auto& bufferOf() {
        if constexpr (std::is_same_v<Char, char>) {
            return buffer_;
        } else {
            return wideBuffer_;
        }
    }

    std::chrono::system_clock::time_point start_;
    clock_source clock_;
    fmt::string_view tag_;
    wide_buffer wideBuffer_;
    narrow_buffer buffer_;
};

// What the scope loggers share. Lines refer into the object, so it is made in place and never
// copied or moved.
template <class Derived>
class base {
public:
    base(const base&) = delete;
    base& operator=(const base&) = delete;

    // A line at `lvl` with the elapsed time.
    template <class... Args>
    void print(level lvl, fmt::string_view format, Args&&... args) {
        printer_.printNow(lvl, withTimeFormats, format, std::forward<Args>(args)...);
    }
    template <class... Args>
    void print(level lvl, fmt::basic_string_view<wchar_t> format, Args&&... args) {
        printer_.printNow(lvl, withTimeFormats, format, std::forward<Args>(args)...);
    }

    // A line at the scope logger's level with the elapsed time.
    template <class... Args>
    void operator()(fmt::string_view format, Args&&... args) {
        print(level_, format, std::forward<Args>(args)...);
    }
    template <class... Args>
    void operator()(fmt::basic_string_view<wchar_t> format, Args&&... args) {
        print(level_, format, std::forward<Args>(args)...);
    }

    // The same for a line with personal data, which costs one flag read while it is left out.
    template <class... Args>
    void operator()(personal_data_t, fmt::string_view format, Args&&... args) {
        if (!depersonalized()) {
            print(level_, format, std::forward<Args>(args)...);
        }
    }
    template <class... Args>
    void operator()(personal_data_t, fmt::basic_string_view<wchar_t> format, Args&&... args) {
        if (!depersonalized()) {
            print(level_, format, std::forward<Args>(args)...);
        }
    }

protected:
    // Writes "begin" when `announce` is set.
    base(std::string name, level lvl, bool announce, clock_source clock)
        : name_(std::move(name)), level_(lvl), printer_(name_, clock) {
        if (announce) {
            printer_.print(elapsed_time(0), level_, withoutTimeFormats, fmt::string_view("begin"));
        }
    }
    ~base() = default;

    // The end line with the elapsed time; a failure to build it is swallowed, as it runs in a
    // destructor.
    template <class... Args>
    void finish(fmt::string_view format, Args&&... args) noexcept {
        try {
            printer_.printNow(level_, withTimeFormats, format, std::forward<Args>(args)...);
        } catch (...) {
        }
    }

private:
    static bool depersonalized() {
        const auto logger = logger::instance();
        return logger->isDepersonalized();
    }

    std::string name_;
    level level_;
    printer printer_;
};

}  // namespace details::provider

// The plain scope logger: "begin" when made, "end (<elapsed>)" when the scope is left.
class provider : public details::provider::base<provider> {
public:
    explicit provider(std::string name, level lvl = level::Info,
                      details::provider::clock_source clock = &std::chrono::system_clock::now)
        : base(std::move(name), lvl, true, clock) {}
    ~provider() { finish("end"); }
};

// A scope logger that writes neither "begin" nor "end", for functions that only want their few
// lines tagged and timed.
class quiet_provider : public details::provider::base<quiet_provider> {
public:
    explicit quiet_provider(std::string name, level lvl = level::Info,
                            details::provider::clock_source clock = &std::chrono::system_clock::now)
        : base(std::move(name), lvl, false, clock) {}
};

// A scope logger bound to the function's integer result variable, whose value when the scope ends
// its end line reports: "end, result = 5 (0x05) (<elapsed>)". `Begin` writes the begin line.
template <class T, bool Begin>
class provider_result : public details::provider::base<provider_result<T, Begin>> {
    using base_type = details::provider::base<provider_result<T, Begin>>;

public:
    provider_result(T& result, std::string name, level lvl = level::Info,
                    details::provider::clock_source clock = &std::chrono::system_clock::now)
        : base_type(std::move(name), lvl, Begin, clock), result_(result) {}
    ~provider_result() { this->finish("end, result = {0} ({0:#04x})", result_); }

private:
    std::reference_wrapper<T> result_;
};

// A result logger for `result`, named by the first of `args`, optionally with a level and a clock.
template <class T, class... Args>
provider_result<T, true> make_provider_result(T& result, Args&&... args) {
    return provider_result<T, true>{result, std::forward<Args>(args)...};
}

}  // namespace common::log
