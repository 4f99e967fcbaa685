// Time texts of the result JSON. The reader converts with timegm, so the instant does not depend
// on the process's time zone or on when the process started.
#include "common/container/json/json_time.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace common::container::json {

namespace {

constexpr const char* kFormat = "%Y-%m-%dT%H:%M:%SZ";
constexpr size_t kBufferSize = 30;

std::string format(const tm& value) {
    char buffer[kBufferSize] = {};
    const size_t length = std::strftime(buffer, sizeof(buffer), kFormat, &value);
    return std::string(buffer, length);
}

// strtol at `offset`: leading spaces and a sign, then digits; no digits read 0.
long numberAt(const std::string& text, size_t offset) {
    return std::strtol(text.c_str() + offset, nullptr, 10);
}

// The number less `by`, kept to its low 32 bits like the plain store of the other fields: texts
// from outside may hold any number, and the arithmetic must not overflow.
int lessBy(long number, unsigned long by) {
    return static_cast<int>(static_cast<unsigned long>(number) - by);
}

}  // namespace

std::string ToString(const time_t& value) {
    tm broken{};
    if (gmtime_r(&value, &broken) == nullptr) {
        if (value == std::numeric_limits<time_t>::max()) {
            broken = tm{};
            broken.tm_year = 9999 - 1900;
            broken.tm_mon = 11;
            broken.tm_mday = 31;
            broken.tm_hour = 23;
            broken.tm_min = 59;
            broken.tm_sec = 59;
            return format(broken);
        }
        return std::string();
    }
    return format(broken);
}

std::string ToString(const tm& value) {
    return format(value);
}

std::string ToString(const _SYSTEMTIME& value) {
    tm broken{};
    broken.tm_year = static_cast<int>(value.wYear) - 1900;
    broken.tm_mon = static_cast<int>(value.wMonth) - 1;
    broken.tm_mday = value.wDay;
    broken.tm_hour = value.wHour;
    broken.tm_min = value.wMinute;
    broken.tm_sec = value.wSecond;
    return format(broken);
}

bool tmFromString(const std::string& text, tm& out) {
    if (text.size() >= 19) {
        out.tm_year = lessBy(numberAt(text, 0), 1900);
        out.tm_mon = lessBy(numberAt(text, 5), 1);
        out.tm_mday = static_cast<int>(numberAt(text, 8));
        out.tm_hour = static_cast<int>(numberAt(text, 11));
        out.tm_min = static_cast<int>(numberAt(text, 14));
        out.tm_sec = static_cast<int>(numberAt(text, 17));
        return true;
    }
    if (text.size() == 10) {
        out.tm_year = lessBy(numberAt(text, 0), 1900);
        out.tm_mon = lessBy(numberAt(text, 5), 1);
        out.tm_mday = static_cast<int>(numberAt(text, 8));
        out.tm_hour = 0;
        out.tm_min = 0;
        out.tm_sec = 0;
        return out.tm_year > 0;
    }
    return false;
}

bool timeFromString(const std::string& text, time_t& out) {
    tm broken{};
    if (!tmFromString(text, broken)) {
        return false;
    }
    out = timegm(&broken);
    return true;
}

}  // namespace common::container::json
