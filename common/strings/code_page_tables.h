// The built-in tables behind code_pages.h, constant data shared by its source files only.
#pragma once

#include <array>

namespace common::unicodeconvert::detail {

inline constexpr int firstCodePage = 1250;
inline constexpr int lastCodePage = 1259;

// Row page - 1250 holds the characters of the bytes 0x80-0xFF of that page.
extern const std::array<std::array<wchar_t, 128>, 10> UnicodeTable;
// The characters page 1251 gives the bytes 0x00-0x1F.
extern const std::array<wchar_t, 32> UnicodeTable1251_16;
// KOI8-R, bytes 0x80-0xFF.
extern const std::array<wchar_t, 128> Koi8rUpperHalf;

struct LcidCodePage {
    int lcid;
    int page;
};
// Ordered by language identifier.
extern const std::array<LcidCodePage, 117> LcidCodePages;

}  // namespace common::unicodeconvert::detail
