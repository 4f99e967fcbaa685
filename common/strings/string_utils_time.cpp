// StringUtils' date and time texts.
#include <chrono>
#include <ctime>

#include "common/strings/string_utils.h"

namespace common {

std::string StringUtils::getCurrentTimeString() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[256] = {};
    std::strftime(text, sizeof text, "%Y.%m.%d-%H.%M.%S", &local);
    // The fraction comes from a second reading of the clock, so it need not belong to the same second.
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    return std::string(text) + "." + std::to_string(nanoseconds % 1000000000);
}

}  // namespace common
