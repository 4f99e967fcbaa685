// One log record as the logger hands it to its writers. The record owns neither tag nor text: the
// maker keeps both alive until the record has been written and flushed.
#pragma once

#include <chrono>
#include <cstddef>

#include <fmt/core.h>

#include "common/log/level.h"

namespace common::log {

struct message {
    // Stamped with the current time and the calling thread.
    message(fmt::string_view tag, common::log::level lvl, fmt::string_view text);
    message(std::chrono::system_clock::time_point time, fmt::string_view tag, common::log::level lvl,
            fmt::string_view text);

    std::chrono::system_clock::time_point time;
    common::log::level level;
    fmt::string_view tag;
    fmt::string_view text;
    // std::hash of the id of the thread that made the record.
    std::size_t threadHash;
};

}  // namespace common::log
