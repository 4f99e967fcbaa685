// The five log levels of the shared logger, their names and letters. A lower value is more
// severe; every filter admits a record when its threshold is greater than or equal to the level.
#pragma once

#include <cstdint>
#include <string>

namespace common::log {

enum class level : std::uint32_t {
    FatalError = 0,
    Error = 1,
    Warning = 2,
    Info = 3,
    Debug = 4,
};

// Letters of the levels, indexed by level value.
inline constexpr char level_names_short[] = "FEWID";

// The line-end character of every log line.
inline constexpr char default_eol = '\n';

// "FatalError" .. "Debug"; "Unknown" for any other value.
std::string to_string(level value);

// 'F', 'E', 'W', 'I', 'D'; a blank for any other value.
char short_name(level value);

// The level whose name matches `name` without regard to case; Info when none does.
level from_string(const std::string& name);

// True when a filter at `threshold` admits a record at `value` (compared as unsigned numbers).
constexpr bool admits(level threshold, level value) {
    return static_cast<std::uint32_t>(threshold) >= static_cast<std::uint32_t>(value);
}

}  // namespace common::log
