// Transliterations of recognised text: Latin capitals to Cyrillic over a built-in table, any
// script to ICAO Latin over "IcaoConvert.json", and Chinese characters to Latin syllables over
// "ChineseMapConvert.json".
#pragma once

#include <map>
#include <string>
#include <vector>

namespace common {

// The 44 Latin letter sequences (capitals, up to four letters) and their Cyrillic capitals; a new
// map on each call.
std::map<std::wstring, wchar_t> getCyrillivConvertTable();

}  // namespace common

namespace common::unicode_convert {

// Longest sequence first, each Latin capital sequence becomes its Cyrillic letter; characters
// that are not single-byte letters stay, and letters without a key (lower case) are dropped.
std::wstring toCyrillic(std::wstring const& text);

// Each character by its language-specific entry (LCID × 65536 + code point) or else its general
// one; lower-case characters get the entry lowered. Without an entry, a character above U+007F
// gives "*" and any other itself. Korean (1042) gives "".
std::string icao(int lcid, std::wstring const& text);
// The same over UTF-8 text (malformed sequences read as U+FFFD).
std::string icao(int lcid, std::string const& text);

}  // namespace common::unicode_convert

namespace common::unicodeutils {

// The first syllable, in ascending order, whose codes hold the character; "" when none does.
std::string chineseToLatin(wchar_t ch, std::map<std::string, std::vector<unsigned short>> const& table);
// The syllables of the characters separated by single spaces, "*" for a character without one;
// "" when no character has a syllable.
std::string chineseToLatin(std::wstring const& text);

}  // namespace common::unicodeutils
