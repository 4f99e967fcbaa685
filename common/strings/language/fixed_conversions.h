// Character conversions bound to a language that need no locale: Arabic-Indic and Khmer digits,
// Arabic presentation forms B to nominal letters, and the list of Cyrillic letters.
#pragma once

#include <string>
#include <vector>

namespace common::unicodeconvert {

// LCID 0: Arabic-Indic (U+0660..) and Extended Arabic-Indic (U+06F0..) digits to ASCII. Arabic
// LCIDs: ASCII digits to Arabic-Indic; Urdu (1056) and Farsi (1065): to Extended Arabic-Indic.
// Anything else is returned unchanged.
int convertArabicNumerals(int ch, int lcid);
// LCID 1107: ASCII digits to Khmer digits (U+17E0..); LCID 0: Khmer digits to ASCII.
int convertKhmerNumerals(int ch, int lcid);
// The 70 Cyrillic letters: U+0410..U+044F, then Ё ё І і Ў ў.
std::vector<wchar_t> getCyrillicUnicodes();

}  // namespace common::unicodeconvert

namespace common::unicode_convert {

// Each presentation form U+FE80..U+FEF4 becomes its nominal letter (U+0621..U+064A); the lam-alef
// ligatures and every other character stay.
std::wstring convertFromArabicFormB(std::wstring const& text);

}  // namespace common::unicode_convert
