// The Cyrillic table is built into the program; the ICAO and Chinese tables are resource files
// read through the language tables' cache and searched under its lock.
#include "common/strings/language/transliteration.h"

#include <wctype.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "common/strings/language/cached_table.h"
#include "common/strings/language/language_tables.h"
#include "common/strings/unicode_utils.h"

namespace common {

// Several keys share a letter, such as "V" and "W" for 0x0412, so the table cannot be turned round
// to give one Latin spelling for each letter.
std::map<std::wstring, wchar_t> getCyrillivConvertTable() {
    return {
        {L"A", 0x0410},  {L"AH", 0x0410}, {L"B", 0x0411},  {L"V", 0x0412},   {L"W", 0x0412},
        {L"G", 0x0413},  {L"D", 0x0414},  {L"E", 0x0415},  {L"ZH", 0x0416},  {L"J", 0x0416},
        {L"Z", 0x0417},  {L"I", 0x0418},  {L"Y", 0x0418},  {L"K", 0x041A},   {L"Q", 0x041A},
        {L"CC", 0x041A}, {L"L", 0x041B},  {L"M", 0x041C},  {L"N", 0x041D},   {L"HN", 0x041D},
        {L"O", 0x041E},  {L"P", 0x041F},  {L"R", 0x0420},  {L"S", 0x0421},   {L"C", 0x0421},
        {L"T", 0x0422},  {L"TH", 0x0422}, {L"U", 0x0423},  {L"F", 0x0424},   {L"PH", 0x0424},
        {L"KH", 0x0425}, {L"H", 0x0425},  {L"X", 0x0425},  {L"TS", 0x0426},  {L"TZ", 0x0426},
        {L"ZZ", 0x0426}, {L"CH", 0x0427}, {L"SH", 0x0428}, {L"SCH", 0x0428}, {L"SHCH", 0x0429},
        {L"IU", 0x042E}, {L"UE", 0x042E}, {L"EW", 0x042E}, {L"YA", 0x042F},
    };
}

}  // namespace common

namespace common::unicode_convert {

namespace {

constexpr int kKorean = 1042;
// The length of "SHCH", the longest key of the Cyrillic table. A longer key added there would not
// be found until this number grows with it.
constexpr std::size_t kLongestKey = 4;

// The single-byte letter test of the process's locale; wider characters are no letters.
bool isByteLetter(wchar_t ch) {
    // The range test has to come first, because std::isalpha is defined only for values of an
    // unsigned char and EOF.
    return ch >= 0 && ch <= 0xFF && std::isalpha(static_cast<int>(ch)) != 0;
}

}  // namespace

// Works greedily from left to right: "SHCHA" first matches "SHCH" and gives 0x0429, then "A" gives
// 0x0410.
std::wstring toCyrillic(std::wstring const& text) {
    // Built on the first call and then kept, since getCyrillivConvertTable makes a new map each
    // time.
    static std::map<std::wstring, wchar_t> const table = getCyrillivConvertTable();
    std::wstring out;
    std::size_t const n = text.size();
    std::size_t pos = 0;
    while (pos < n) {
        if (!isByteLetter(text[pos])) {
            out += text[pos];
            ++pos;
            continue;
        }
        std::size_t matched = 0;
        // The longest piece is tried first, otherwise "SHCH" would come out as the four letters of
        // "S", "H", "C" and "H". The minimum keeps the tried length within the text that is left.
        for (std::size_t length = std::min(kLongestKey, n - pos); length > 0; --length) {
            auto const found = table.find(text.substr(pos, length));
            if (found != table.end()) {
                out += found->second;
                matched = length;
                break;
            }
        }
        // With no match the position still moves on by one. That drops the letter and keeps the
        // loop from standing still.
        pos += matched == 0 ? 1 : matched;
    }
    return out;
}

std::string icao(int lcid, std::wstring const& text) {
    if (lcid == kKorean) {
        return {};
    }
    auto const& table = getIcaoConvert();
    std::string out;
    // The whole text is converted inside one locked read, and the result is gathered in `out`
    // through the captured reference.
    language_tables::readLocked(table, [&](std::map<int, std::string> const& entries) {
        for (wchar_t const ch : text) {
            auto const code = static_cast<std::uint32_t>(ch);
            // Unsigned arithmetic avoids signed overflow, and the mask keeps the character out of
            // the language half. LCID 1049 with U+0416 gives 1049 × 65536 + 1046 = 68748310.
            auto const specific =
                static_cast<int>(static_cast<std::uint32_t>(lcid) * 65536u + (code & 0xFFFFu));
            auto found = entries.find(specific);
            if (found == entries.end()) {
                found = entries.find(static_cast<int>(ch));
            }
            if (found == entries.end()) {
                if (code > 127) {
                    out += '*';
                } else {
                    out += static_cast<char>(ch);
                }
            } else if (iswlower(static_cast<wint_t>(ch)) != 0) {
                // The entry is lowered byte by byte, so an entry "ZH" found for a lower-case
                // character is written as "zh".
                for (char const byte : found->second) {
                    out += static_cast<char>(std::tolower(static_cast<unsigned char>(byte)));
                }
            } else {
                out += found->second;
            }
        }
        return 0;
    });
    return out;
}

std::string icao(int lcid, std::string const& text) {
    return icao(lcid, UnicodeUtils::Utf8ToWStr(text));
}

}  // namespace common::unicode_convert

namespace common::unicodeutils {

// Walks the syllables in the map's key order, so a character listed under several gets the
// alphabetically first. Every lookup is a linear search through the code lists.
std::string chineseToLatin(wchar_t ch, std::map<std::string, std::vector<unsigned short>> const& table) {
    auto const code = static_cast<std::uint32_t>(ch);
    // Must precede the narrowing to 16 bits, which would turn U+24E00 into 0x4E00 and match
    // another character.
    if (code > 0xFFFF) {
        return {};
    }
    for (auto const& [syllable, codes] : table) {
        if (std::find(codes.begin(), codes.end(), static_cast<unsigned short>(code)) != codes.end()) {
            return syllable;
        }
    }
    return {};
}

std::string chineseToLatin(std::wstring const& text) {
    auto const& table = getChineseMapConvert();
    std::string out = language_tables::readLocked(
        table, [&](std::map<std::string, std::vector<unsigned short>> const& syllables) {
            std::string result;
            for (wchar_t const ch : text) {
                std::string const syllable = chineseToLatin(ch, syllables);
                if (syllable.empty()) {
                    result += '*';
                } else {
                    result += syllable;
                    result += ' ';
                }
            }
            return result;
        });
    // Each character without a syllable added one "*", so equal counts mean that nothing was
    // found. An empty text also ends here, with 0 equal to 0.
    if (static_cast<std::size_t>(std::count(out.begin(), out.end(), '*')) == text.size()) {
        return {};
    }
    // A syllable brings a space behind it and "*" does not, so there is a space to remove only
    // after a matched last character.
    if (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

}  // namespace common::unicodeutils
