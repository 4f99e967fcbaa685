// Conversions between UTF-8 text (std::string) and wide text (std::wstring, one code point per
// 4-byte element). The checked forms repair (UTF-8 in) or refuse (wide in) invalid input; the unchecked
// forms trust it. Errors reach the caller as std::exception; anything else as std::logic_error.
#pragma once

#include <iterator>
#include <string>

namespace common {

class UnicodeUtils {
public:
    // Each malformed UTF-8 sequence becomes one U+FFFD; never fails on bad input.
    static std::wstring Utf8ToWStr(const std::string& text);
    // Throws (utf8::invalid_utf8, utf8::not_enough_room) on malformed or truncated input.
    static std::wstring UncheckedUtf8ToWStr(const std::string& text);
    // Throws utf8::invalid_code_point for an element above U+10FFFF or in U+D800..U+DFFF.
    static std::string WStrToUtf8(const std::wstring& text);
    // Encodes every element by its value alone, surrogates and out-of-range values included.
    static std::string UncheckedWStrToUtf8(const std::wstring& text);
};

// Building blocks of the conversions above; the codec's exceptions pass through unchanged.
using Utf8Iterator = std::string::const_iterator;
using WideIterator = std::wstring::const_iterator;
using WideOutput = std::back_insert_iterator<std::wstring>;
using Utf8Output = std::back_insert_iterator<std::string>;

void InternalUtf8ToWStr(Utf8Iterator first, Utf8Iterator last, WideOutput out);
void InternalUncheckedUtf8ToWStr(Utf8Iterator first, Utf8Iterator last, WideOutput out);
void InternalWStrToUtf8(WideIterator first, WideIterator last, Utf8Output out);
void InternalWStrToUtf8(const std::wstring& text, Utf8Output out);
void InternalUncheckedWStrToUtf8(WideIterator first, WideIterator last, Utf8Output out);
void InternalUncheckedWStrToUtf8(const std::wstring& text, Utf8Output out);

}  // namespace common
