// Text as XML 1.0 documents may hold it: UTF-8 of the characters the standard allows. Record
// texts come from recognition and chips and may hold anything; written unchanged, a control
// character or a broken sequence leaves a document that no conforming parser reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common::xmltext {

// The character that stands in for everything XML cannot carry.
inline constexpr char32_t kReplacement = 0xFFFD;

// True for the characters of XML 1.0's Char production: tab, line feed, carriage return,
// U+0020-U+D7FF, U+E000-U+FFFD and U+10000-U+10FFFF.
bool isXmlChar(char32_t c);

// The UTF-8 text with each character XML forbids, each byte that is not part of a well-formed
// UTF-8 sequence and each encoded surrogate replaced by U+FFFD (one per byte of a broken
// sequence). Valid text comes back unchanged.
std::string fromUtf8(std::string_view text);

// A wide text (UTF-32, as wchar_t is here) in UTF-8 by the same rule. A high surrogate followed
// by a low one (text that went through UTF-16) is joined into its character; a lone surrogate and
// a value beyond U+10FFFF become U+FFFD.
std::string fromWide(std::wstring_view text);

// The length of the well-formed UTF-8 sequence at `at`, with its character in `c`; 0 when the
// bytes there do not start one.
std::size_t decodeUtf8(std::string_view text, std::size_t at, char32_t& c);

// Appends the UTF-8 form of a character; the caller ensures it is a scalar value.
void appendUtf8(std::string& out, char32_t c);

}  // namespace common::xmltext
