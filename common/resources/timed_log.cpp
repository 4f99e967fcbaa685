// Elapsed-time text of the resource layer's timed log lines: milliseconds in fmt's duration form
// ("12.3456ms"), six significant digits.
#include "common/resources/timed_log.h"

#include <fmt/chrono.h>

namespace common::resources {

TimedLog::TimedLog(const char* tag, bool traced)
    : tag_(tag), traced_(traced), start_(std::chrono::steady_clock::now()) {
    if (traced_) {
        common::log::logger::instance()->log_internal(tag_, common::log::level::Info, "begin");
    }
}

TimedLog::~TimedLog() {
    if (traced_) {
        (*this)("end");
    }
}

std::string TimedLog::withElapsed(const std::string& format) const {
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start_;
    // The elapsed text is inserted as a value, so it is never read as a replacement field.
    return fmt::format("{} ({})", format, elapsed);
}

}  // namespace common::resources
