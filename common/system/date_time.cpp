// Local date and time texts and the YYMMDD day number. The day number is calendar arithmetic on the
// date alone, so 2020-01-01 is 43831 in every time zone.
#include "common/system/date_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "common/strings/string_utils.h"

namespace common::system {

namespace {

// Days between 1899-12-30 and 1970-01-01.
constexpr int kDaysFrom30121899ToEpoch = 25569;

std::string formatLocal(std::time_t when, const char* format) {
    std::tm local{};
    localtime_r(&when, &local);
    char buffer[256];
    const std::size_t length = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, length);
}

}  // namespace

int getDaysFrom30121899ForYYMMDD(const std::string& yymmdd) {
    if (yymmdd.size() != 6) {
        return 0;
    }
    int year = 2000 + StringUtils::toInt(yymmdd.substr(0, 2), 10);
    int month = StringUtils::toInt(yymmdd.substr(2, 2), 10) - 1;  // 0-based, may be out of range
    const int day = StringUtils::toInt(yymmdd.substr(4, 2), 10);

    // Roll the month into the year with floor division, as mktime normalises it.
    const int yearShift = month >= 0 ? month / 12 : (month - 11) / 12;
    year += yearShift;
    month -= yearShift * 12;

    const std::chrono::sys_days firstOfMonth =
        std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month + 1)} / std::chrono::day{1};
    const std::chrono::sys_days date = firstOfMonth + std::chrono::days{day - 1};
    return static_cast<int>(date.time_since_epoch().count()) + kDaysFrom30121899ToEpoch;
}

std::string getCurrentDate() {
    return formatLocal(std::time(nullptr), "%Y_%m_%d %H_%M_%S");
}

std::string time_in_HH_MM_SS_MMM() {
    // One clock reading for both the seconds and the milliseconds, so the text never mixes two seconds.
    const auto now = std::chrono::system_clock::now();
    const auto sinceEpoch = now.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
    std::string text = formatLocal(static_cast<std::time_t>(seconds.count()), "%H:%M:%S:");
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(millis));
    return text + digits;
}

}  // namespace common::system
