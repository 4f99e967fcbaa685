// Timed log lines of the resource layer, shaped like the library's scope loggers: one tag, level
// Info, "begin" when a traced step starts, lines that end in the time elapsed since then, and
// "end (<elapsed>)" when it is left.
#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "common/log/logger.h"

namespace common::resources {

class TimedLog {
public:
    // With `traced`, writes "begin" now and "end (<elapsed>)" when destroyed.
    TimedLog(const char* tag, bool traced);
    ~TimedLog();
    TimedLog(const TimedLog&) = delete;
    TimedLog& operator=(const TimedLog&) = delete;

    // One line: the format filled with the arguments, then " (<elapsed>)".
    template <class... Args>
    void operator()(const std::string& format, Args&&... args) {
        const std::shared_ptr<common::log::logger> logger = common::log::logger::instance();
        if (!logger->isEnabled() || !logger->isLevelLogging(common::log::level::Info)) {
            return;
        }
        logger->log_internal(tag_, common::log::level::Info, withElapsed(format),
                             std::forward<Args>(args)...);
    }

private:
    // The format with the elapsed time appended as literal text.
    std::string withElapsed(const std::string& format) const;

    const char* tag_;
    bool traced_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace common::resources
