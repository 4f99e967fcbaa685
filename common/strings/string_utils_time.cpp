// StringUtils' date and time texts: the current time as a folder-name text, and dates read
// after a field mask.
#include <cctype>
#include <chrono>
#include <ctime>

#include "common/strings/string_utils.h"

namespace common {

namespace details {

std::string currentTimeString(std::time_t seconds, long long nanoseconds) {
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[256] = {};
    std::strftime(text, sizeof text, "%Y.%m.%d-%H.%M.%S", &local);
    return std::string(text) + "." + std::to_string(nanoseconds % 1000000000);
}

}  // namespace details

std::string StringUtils::getCurrentTimeString() {
    const std::time_t now = std::time(nullptr);
    // The fraction comes from a second reading of the clock, so it need not belong to the same second.
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    return details::currentTimeString(now, nanoseconds);
}

namespace {

bool isDigitAt(const std::string& text, std::size_t position) {
    return position < text.size() && text[position] >= '0' && text[position] <= '9';
}

char lowerCase(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Walks date and mask together; the result has one mask letter per date character, or is shorter
// than the date when the two do not fit. Returns false at a separator that differs.
bool alignMask(const std::string& date, const std::string& mask, std::string& aligned) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < date.size() && j < mask.size()) {
        const char letter = lowerCase(mask[j]);
        if (letter == 'd' || letter == 'm' || letter == 'y') {
            while (isDigitAt(date, i)) {
                aligned += letter;
                ++i;
            }
            while (j < mask.size() && lowerCase(mask[j]) == letter) {
                ++j;
            }
        } else {
            if (date[i] != letter) {
                return false;
            }
            aligned += letter;
            ++i;
            ++j;
        }
    }
    return true;
}

// The digits among the `count` date characters from `position` on.
std::string digitsAt(const std::string& date, std::size_t position, std::size_t count) {
    std::string digits;
    if (position == std::string::npos) {
        return digits;
    }
    for (std::size_t k = position; k < position + count; ++k) {
        if (isDigitAt(date, k)) {
            digits += date[k];
        }
    }
    return digits;
}

std::string fullYear(const std::string& twoDigits) {
    const int value = (twoDigits[0] - '0') * 10 + (twoDigits[1] - '0');
    return (value < 49 ? "20" : "19") + twoDigits;
}

int numberOf(const std::string& digits) {
    int value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::string StringUtils::convertDate(const std::string& date, const std::string& mask, bool lenient) {
    std::string aligned;
    if (!date.empty() && !mask.empty() && !alignMask(date, mask, aligned)) {
        return {};
    }
    if (aligned.size() != date.size()) {
        return {};
    }

    std::string day;
    std::string month;
    std::string year;
    if (lenient) {
        day = digitsAt(date, aligned.find('d'), 2);
        month = digitsAt(date, aligned.find('m'), 2);
        if (const auto at = aligned.find("yyyy"); at != std::string::npos) {
            year = digitsAt(date, at, 4);
        } else if (const auto at2 = aligned.find("yy"); at2 != std::string::npos) {
            std::string twoDigits = date.substr(at2, 2);
            for (char& c : twoDigits) {
                c = (c >= '0' && c <= '9') ? c : '0';
            }
            year = fullYear(twoDigits);
        }
    } else {
        // The aligned mask holds a field letter only where the date has a digit, so these
        // positions hold digits throughout.
        if (const auto at = aligned.find("dd"); at != std::string::npos) {
            day = date.substr(at, 2);
        }
        if (const auto at = aligned.find("mm"); at != std::string::npos) {
            month = date.substr(at, 2);
        }
        if (const auto at = aligned.find("yyyy"); at != std::string::npos) {
            year = date.substr(at, 4);
        } else if (const auto at2 = aligned.find("yy"); at2 != std::string::npos) {
            year = fullYear(date.substr(at2, 2));
        }
    }

    if (day.size() == 1) {
        day.insert(0, 1, '0');
    }
    if (month.size() == 1) {
        month.insert(0, 1, '0');
    }
    if (numberOf(day) > 31 || numberOf(month) > 12) {
        return {};
    }
    return year + "-" + month + "-" + day;
}

}  // namespace common
