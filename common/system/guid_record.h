// The 16-byte GUID record of the vendor interface, its integer fields in machine byte order.
// Device records carry it; the shared library's GUID value converts from and prints it.
#pragma once

#include <cstdint>

struct _GUID {
    uint32_t Data1;    // the first 8 hexadecimal digits of the text form
    uint16_t Data2;    // the next 4
    uint16_t Data3;    // the next 4
    uint8_t Data4[8];  // the last 16, two per byte, in order
};

static_assert(sizeof(_GUID) == 16);
