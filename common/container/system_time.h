// The recognition library's calendar record, as it travels in transaction and device data: eight
// unsigned 16-bit fields in the order the library lays them out.
#pragma once

#include <cstdint>

#pragma pack(push, 2)

struct _SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;  // 1-12
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};

#pragma pack(pop)

static_assert(sizeof(_SYSTEMTIME) == 16);
