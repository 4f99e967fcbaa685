// Delivery, flushing and failure reports of the shared logger, and the formatting half of its
// front end. Every failure while a line is made or written ends here as a report on standard
// error and to the error handler; none reaches the code that logged.
#include "common/log/logger.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <iterator>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "common/log/writer.h"
#include "common/strings/unicode_convert.h"
#include "common/system/environment.h"

namespace common::log {

namespace details {

// Scratch space that the two vlog overloads reuse from line to line under the logger's mutex. The
// wide overload formats into `wide` first and then converts into `line`; the narrow one uses
// `line` alone.
struct line_buffers {
    fmt::basic_memory_buffer<char, 255> line;
    fmt::basic_memory_buffer<wchar_t, 255> wide;
};

}  // namespace details

namespace {

constexpr const char kUnknownError[] = "Rethrowing unknown exception in logger";
// What a standard stream with exceptions switched on throws on a state change: handed to the
// error handler but not printed.
constexpr const char kStreamError[] = "basic_ios::clear: iostream error";

template <class T>
void exchangeAtomic(std::atomic<T>& a, std::atomic<T>& b) {
    // With a = 1 and b = 4, b is read as 4, a takes 4 and hands back 1, and b stores 1. Each step
    // is atomic, the exchange as a whole is not.
    b.store(a.exchange(b.load()));
}

// Used while a failure is already being reported, so an exception from the stream, possible when
// its exception mask is set, is dropped here.
void printToStandardError(fmt::string_view text) noexcept {
    try {
        std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
        std::cerr.flush();
    } catch (...) {
    }
}

}  // namespace

// Atomics cannot be copied, so each value is loaded and stored on its own.
logger::settings::settings(const settings& other)
    : enabled(other.enabled.load()),
      enableLocked(other.enableLocked.load()),
      depersonalized(other.depersonalized.load()),
      threshold(other.threshold.load()),
      flushThreshold(other.flushThreshold.load()) {}

void logger::settings::swap(settings& other) noexcept {
    exchangeAtomic(enabled, other.enabled);
    exchangeAtomic(enableLocked, other.enableLocked);
    exchangeAtomic(depersonalized, other.depersonalized);
    exchangeAtomic(threshold, other.threshold);
    exchangeAtomic(flushThreshold, other.flushThreshold);
}

logger::logger(std::shared_ptr<writer::base> defaultWriter)
    : buffers_(std::make_unique<details::line_buffers>()), defaultWriter_(std::move(defaultWriter)) {
    // The default writer is opened to the most verbose level, which leaves filtering to the
    // logger's own threshold. The pointer is dereferenced at once and so must not be null here,
    // though setDefaultWriter accepts null later.
    defaultWriter_->lvl(level::Debug);
}

// The copy shares the writer objects with the source, so both loggers feed the same outputs, but
// it gets line buffers of its own because each logger formats into them independently.
logger::logger(const logger& other)
    : settings_(other.settings_),
      buffers_(std::make_unique<details::line_buffers>()),
      writers_(other.writers_),
      defaultWriter_(other.defaultWriter_),
      errorHandler_(other.errorHandler_) {}

logger::logger(logger&& other)
    : settings_(other.settings_),
      buffers_(std::make_unique<details::line_buffers>()),
      writers_(std::move(other.writers_)),
      defaultWriter_(std::move(other.defaultWriter_)),
      errorHandler_(std::move(other.errorHandler_)) {
    // The source keeps usable (empty) buffers of its own.
    buffers_->line = std::move(other.buffers_->line);
    // Only the contents move, since vlog dereferences `buffers_` without a check. The source is
    // left without a default writer, which writeTo and flush_internal skip.
    buffers_->wide = std::move(other.buffers_->wide);
}

// Assignment is a swap: `other` receives the former writers and handler and keeps them alive until
// it is destroyed or changed.
logger& logger::operator=(logger&& other) noexcept {
    swap(other);
    return *this;
}

logger::~logger() = default;

// No lock is taken and each logger keeps its own mutex, so neither logger may be in use on another
// thread meanwhile.
void logger::swap(logger& other) noexcept {
    if (this == &other) {
        return;
    }
    settings_.swap(other.settings_);
    buffers_.swap(other.buffers_);
    writers_.swap(other.writers_);
    defaultWriter_.swap(other.defaultWriter_);
    errorHandler_.swap(other.errorHandler_);
}

void swap(logger& a, logger& b) noexcept {
    a.swap(b);
}

void logger::addWriter(std::shared_ptr<writer::base> w) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Writers are compared by pointer; adding the same one twice would otherwise write each line
    // twice.
    if (std::find(writers_.begin(), writers_.end(), w) == writers_.end()) {
        writers_.push_back(std::move(w));
    }
}

void logger::removeWriter(std::shared_ptr<writer::base> w) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto found = std::find(writers_.begin(), writers_.end(), w);
    if (found != writers_.end()) {
        writers_.erase(found);
    }
}

std::shared_ptr<writer::base> logger::getDefaultWriter() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return defaultWriter_;
}

void logger::setDefaultWriter(std::shared_ptr<writer::base> w) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    defaultWriter_ = std::move(w);
}

void logger::setErrorHandle(error_handler handler) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    errorHandler_ = std::move(handler);
}

// Delivers to the default writer first, then to the added ones in order of insertion. A failing
// writer does not stop the rest, because writeTo catches its exception. The flush comes last, so
// it covers the line just written.
void logger::write_internal(const message& m) {
    const bool flush = isFlushRequired(m.level);
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        writeTo(defaultWriter_, m);
        for (const auto& w : writers_) {
            writeTo(w, m);
        }
    }
    if (flush) {
        flush_internal();
    }
}

void logger::writeTo(const std::shared_ptr<writer::base>& w, const message& m) {
    if (!w || !w->isLevelLogging(m.level)) {
        return;
    }
    try {
        w->write(m);
    } catch (...) {
        reportCurrentException();
    }
}

void logger::flush_internal() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto flushOne = [this](const std::shared_ptr<writer::base>& w) {
        if (!w) {
            return;
        }
        try {
            w->flush();
        } catch (...) {
            reportCurrentException();
        }
    };
    flushOne(defaultWriter_);
    for (const auto& w : writers_) {
        flushOne(w);
    }
}

// Must be called from inside a catch block: `throw;` with no exception in flight ends the process.
// Rethrowing lets every catch-all handler share one place that extracts the text.
void logger::reportCurrentException() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        reportError(e.what());
    } catch (...) {
        reportError(kUnknownError);
    }
}

void logger::reportError(const std::string& text) noexcept {
    // The mutex has to be recursive, as failures are reported while vlog, write_internal or
    // flush_internal already holds it. The error handler therefore runs under the lock too.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (errorHandler_) {
        try {
            errorHandler_(text);
        } catch (...) {
            // A failing handler must not carry the failure out of the logger.
        }
    }
    if (text != kStreamError) {
        try {
            fmt::memory_buffer report;
            fmt::format_to(std::back_inserter(report), "Failed write log line: {} {}", text, default_eol);
            printToStandardError(fmt::string_view(report.data(), report.size()));
        } catch (...) {
        }
    }
}

void logger::deliverLine(fmt::string_view tag, level lvl) {
    const auto& line = buffers_->line;
    // The message is built from a view into the shared line buffer, so the caller must hold the
    // mutex until delivery returns; both vlog overloads do.
    write_internal(message(tag, lvl, fmt::string_view(line.data(), line.size())));
}

void logger::vlog(fmt::string_view tag, level lvl, fmt::string_view format, fmt::format_args args) {
    // Taken before formatting and held through delivery, since a second thread would otherwise
    // overwrite the buffer while writers still read it.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!isLevelLogging(lvl) || !isEnabled()) {
        return;
    }
    try {
        buffers_->line.clear();
        // A bad format text throws here, before deliverLine, so no writer receives a half-made
        // line. Standard error then gets two reports: the format text itself and, through
        // reportError, the reason.
        fmt::vformat_to(fmt::appender(buffers_->line), format, args);
        deliverLine(tag, lvl);
    } catch (const fmt::format_error& e) {
        try {
            printToStandardError(fmt::format("Failed format string '{}'{}", format, default_eol));
        } catch (...) {
        }
        reportError(e.what());
    } catch (...) {
        reportCurrentException();
    }
}

void logger::vlog(fmt::string_view tag, level lvl, fmt::basic_string_view<wchar_t> format,
                  fmt::basic_format_args<fmt::buffer_context<wchar_t>> args) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!isLevelLogging(lvl) || !isEnabled()) {
        return;
    }
    try {
        auto& wide = buffers_->wide;
        wide.clear();
        fmt::vformat_to(std::back_inserter(wide), format, args);
        buffers_->line.clear();
        // Writers take narrow text only, so the wide result is converted before it joins the same
        // delivery path as a narrow line.
        common::unicode_utils::details::convert(wide, buffers_->line);
        deliverLine(tag, lvl);
    } catch (const fmt::format_error& e) {
        // Printed as UTF-8 on the narrow stream: a first wide write to standard error would
        // turn it wide-oriented, and every later narrow report would be lost.
        try {
            fmt::basic_memory_buffer<char, 255> text;
            common::unicode_utils::details::convert(format, text);
            printToStandardError(fmt::format("Failed format string: '{}'{}",
                                             fmt::string_view(text.data(), text.size()), default_eol));
        } catch (...) {
        }
        reportError(e.what());
    } catch (...) {
        reportCurrentException();
    }
}

bool isEnvironmentLogForce() {
    // Asks only for the variable's presence; its value is not read here.
    return common::system::Environment::isVarExist("QUORVEX_LOG");
}

}  // namespace common::log
