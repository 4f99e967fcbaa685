// Time texts of the result JSON: "%Y-%m-%dT%H:%M:%SZ" in UTC, and the lenient reader that also
// takes "YYYY-MM-DD HH:MM:SS" and plain dates. Kept apart from the JSON layer so that code
// without RapidJSON can use the same texts.
#pragma once

#include <ctime>
#include <string>

#include "common/container/system_time.h"

namespace common::container::json {

// The instant in UTC. The largest 64-bit value, which the C library cannot convert, gives
// 9999-12-31T23:59:59Z; any other value it cannot convert gives the empty text.
std::string ToString(const time_t& value);
// The broken-down time as it stands, without any conversion.
std::string ToString(const tm& value);
// The record's date and time as they stand; milliseconds and day of week are not written.
std::string ToString(const _SYSTEMTIME& value);

// A text of 19 or more bytes: year, month, day, hour, minute and second read like strtol at byte
// offsets 0, 5, 8, 11, 14 and 17, whatever stands between them; true. A text of exactly 10 bytes:
// the date at midnight, true only for years after 1900 (the fields are stored either way). Any
// other length: false, nothing stored. Only those six fields of `out` are set.
bool tmFromString(const std::string& text, tm& out);
// The UTC instant of the text's date and time (independent of the process's time zone); false,
// with `out` unchanged, when tmFromString refuses the text.
bool timeFromString(const std::string& text, time_t& out);

}  // namespace common::container::json
