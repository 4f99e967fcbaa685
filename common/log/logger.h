// The shared library's leveled logger and its call-site front end `log_internal`. This header is
// included by every component that logs, so it needs only fmt's core: formatting into the line
// buffers, delivery and failure reports live in logger.cpp. The logger starts switched off; a
// call on a switched-off logger costs two atomic reads.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "common/log/exception_formatter.h"
#include "common/log/level.h"
#include "common/log/message.h"

namespace common::log {

namespace writer {
class base;
}  // namespace writer

namespace details {

template <class T>
struct is_reference_wrapper : std::false_type {};
template <class T>
struct is_reference_wrapper<std::reference_wrapper<T>> : std::true_type {};

// What fmt is given for one argument: a reference wrapper stands for the value it refers to at
// the moment of the call, and an enumeration without a formatter of its own prints as its number.
template <class Context, class T>
constexpr decltype(auto) loggable(T&& value) {
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (is_reference_wrapper<U>::value) {
        return loggable<Context>(value.get());
    } else if constexpr (std::is_enum_v<U> && !fmt::has_formatter<U, Context>::value) {
        return static_cast<std::underlying_type_t<U>>(value);
    } else {
        return std::forward<T>(value);
    }
}

// The logger's narrow and wide line buffers.
struct line_buffers;

}  // namespace details

class logger {
public:
    using error_handler = std::function<void(const std::string&)>;

    // The process-wide logger, made on the first call.
    static std::shared_ptr<logger> instance();

    // `defaultWriter` is written before the added writers; its level becomes Debug.
    explicit logger(std::shared_ptr<writer::base> defaultWriter);
    // New mutex and empty buffers; switches, levels, writers and error handler copied.
    logger(const logger& other);
    // New mutex; switches and levels copied, the rest moved out of `other`.
    logger(logger&& other);
    // Exchanges everything but the mutex: `other` ends up with this logger's former state.
    logger& operator=(logger&& other) noexcept;
    ~logger();

    void swap(logger& other) noexcept;

    // Has no effect once enableLocked was called.
    void enable(bool value) {
        if (!settings_.enableLocked.load()) {
            settings_.enabled.store(value);
        }
    }
    // Locks the switch for good against enable(), then sets it.
    void enableLocked(bool value) {
        settings_.enableLocked.store(true);
        settings_.enabled.store(value);
    }
    bool isEnabled() const { return settings_.enabled.load(); }
    bool isEnableLocked() const { return settings_.enableLocked.load(); }
    bool isDepersonalized() const { return settings_.depersonalized.load(); }
    void setDepersonalization(bool value) { settings_.depersonalized.store(value); }

    level lvl() const { return settings_.threshold.load(); }
    void lvl(level value) { settings_.threshold.store(value); }
    level flushLevel() const { return settings_.flushThreshold.load(); }
    void flushLevel(level value) { settings_.flushThreshold.store(value); }
    bool isLevelLogging(level value) const { return admits(lvl(), value); }
    bool isFlushRequired(level value) const { return admits(flushLevel(), value); }

    // Appends `w` unless the same writer object is already in the list.
    void addWriter(std::shared_ptr<writer::base> w);
    // Removes the entry holding the same writer object, if any; the others stay.
    void removeWriter(std::shared_ptr<writer::base> w);
    std::shared_ptr<writer::base> getDefaultWriter() const;
    void setDefaultWriter(std::shared_ptr<writer::base> w);
    // Called with the text of every failure the logger reports, under the logger's lock.
    void setErrorHandle(error_handler handler);

    // Writes `m` to the default writer and the added writers whose level admits it, then
    // flushes them all when the flush level admits it. Writer failures are reported, not thrown.
    void write_internal(const message& m);
    // Flushes the default writer, then each added writer.
    void flush_internal();

    // Formats `format` with `args` and writes the line under `tag` at `lvl`. Nothing is formatted
    // while the logger is off or `lvl` is filtered out. A bad format string or a failing writer
    // costs the line and is reported on standard error and to the error handler; it never
    // reaches the caller.
    template <class... Args>
    void log_internal(fmt::string_view tag, level lvl, fmt::string_view format, Args&&... args) {
        if (!isEnabled() || !isLevelLogging(lvl)) {
            return;
        }
        vlog(tag, lvl, format,
             fmt::make_format_args(details::loggable<fmt::format_context>(std::forward<Args>(args))...));
    }

    // The same with a wide format; the finished text is written as UTF-8.
    template <class... Args>
    void log_internal(fmt::string_view tag, level lvl, fmt::basic_string_view<wchar_t> format,
                      Args&&... args) {
        using wide_context = fmt::buffer_context<wchar_t>;
        if (!isEnabled() || !isLevelLogging(lvl)) {
            return;
        }
        vlog(tag, lvl, format,
             fmt::make_format_args<wide_context>(
                 details::loggable<wide_context>(std::forward<Args>(args))...));
    }

private:
    void vlog(fmt::string_view tag, level lvl, fmt::string_view format, fmt::format_args args);
    void vlog(fmt::string_view tag, level lvl, fmt::basic_string_view<wchar_t> format,
              fmt::basic_format_args<fmt::buffer_context<wchar_t>> args);
    // Writes the line now in the narrow buffer, under the lock the caller holds.
    void deliverLine(fmt::string_view tag, level lvl);
    void writeTo(const std::shared_ptr<writer::base>& w, const message& m);
    void reportError(const std::string& text) noexcept;
    void reportCurrentException() noexcept;

    // Serialises delivery, the writer list, the default writer, the error handler and the line
    // buffers. Recursive: a log call holds it while write_internal takes it again.
    mutable std::recursive_mutex mutex_;
    // The switches and levels, read and written without the lock.
    struct settings {
        settings() = default;
        settings(const settings& other);
        settings& operator=(const settings&) = delete;
        void swap(settings& other) noexcept;

        std::atomic<bool> enabled{false};
        // Once true, enable() has no effect.
        std::atomic<bool> enableLocked{false};
        std::atomic<bool> depersonalized{false};
        std::atomic<level> threshold{level::Info};
        std::atomic<level> flushThreshold{level::Info};
    };

    settings settings_;
    std::unique_ptr<details::line_buffers> buffers_;
    std::vector<std::shared_ptr<writer::base>> writers_;
    std::shared_ptr<writer::base> defaultWriter_;
    error_handler errorHandler_;
};

void swap(logger& a, logger& b) noexcept;

// True when the environment variable "QUORVEX_LOG" exists, whatever its value.
bool isEnvironmentLogForce();

}  // namespace common::log

namespace common {

// Writes the fixed text `text` (a character array, read up to its terminating NUL) at Info through
// the process-wide logger. The text is read as a format string: "{{" prints one brace.
template <class T>
void logLine(fmt::string_view tag, const T& text) {
    static_assert(std::is_array_v<T>, "logLine takes a character array");
    std::size_t length = 0;
    while (length < std::extent_v<T> && text[length] != '\0') {
        ++length;
    }
    const auto logger = log::logger::instance();
    logger->log_internal(tag, log::level::Info, fmt::string_view(text, length));
}

}  // namespace common
