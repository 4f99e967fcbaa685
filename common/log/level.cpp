// Level names: the table behind to_string, short_name and from_string.
#include "common/log/level.h"

#include <locale>

namespace common::log {

namespace {

// Indexed by the numeric value of `level`, so the order must follow the enum; to_string and
// from_string both rely on it.
constexpr const char* kLevelNames[] = {"FatalError", "Error", "Warning", "Info", "Debug"};
constexpr std::uint32_t kLevelCount = sizeof(kLevelNames) / sizeof(kLevelNames[0]);

bool equalIgnoringCase(const std::string& a, const char* b, const std::ctype<char>& ctype) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (ctype.toupper(a[i]) != ctype.toupper(b[i])) {
            return false;
        }
    }
    // The loop ends with the shorter text, so this test rejects a mere prefix: "warn" against
    // "Warning" stops at i = 4, where b[4] is still 'i', and gives false.
    return i == a.size() && b[i] == '\0';
}

}  // namespace

std::string to_string(level value) {
    const auto index = static_cast<std::uint32_t>(value);
    return index < kLevelCount ? kLevelNames[index] : "Unknown";
}

char short_name(level value) {
    const auto index = static_cast<std::uint32_t>(value);
    // Bounded by the number of names, because the letter array also holds its terminating NUL at
    // index 5; value 5 must give a blank.
    return index < kLevelCount ? level_names_short[index] : ' ';
}

level from_string(const std::string& name) {
    // Checked from the most verbose level down, as the names were always looked up.
    static constexpr level kOrder[] = {level::Debug, level::Info, level::Warning, level::Error,
                                       level::FatalError};
    const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
    for (const level candidate : kOrder) {
        if (equalIgnoringCase(name, kLevelNames[static_cast<std::uint32_t>(candidate)], ctype)) {
            return candidate;
        }
    }
    return level::Info;
}

}  // namespace common::log
