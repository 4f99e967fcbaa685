// UTF-8 <-> wide conversions over utfcpp. Each conversion sizes its result once: the UTF-8 readers
// count code points before decoding, the writers reserve a fixed number of bytes per element.
#include "common/strings/unicode_utils.h"

#include <cstdint>
#include <exception>
#include <stdexcept>

#include <utf8/checked.h>
#include <utf8/unchecked.h>

namespace common {

namespace {

// Runs one conversion under the shared error policy: standard exceptions pass unchanged, anything
// else becomes a logic_error naming the operation.
template <class Body>
auto guarded(const char* unknownMessage, Body body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::exception&) {
        throw;
    } catch (...) {
        throw std::logic_error(unknownMessage);
    }
}

// Code points of valid UTF-8 text: the bytes that do not continue a sequence. For invalid text it is
// still an upper bound of what the checked decoder yields before it stops.
std::size_t countLeadBytes(const std::string& text) {
    std::size_t count = 0;
    for (char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return count;
}

// Decodes with the checked decoder in one pass into a result sized once; the codec's exception stops
// it at the first malformed or truncated sequence.
std::wstring decodeChecked(const std::string& text) {
    std::wstring result(countLeadBytes(text), L'\0');
    auto it = text.begin();
    for (std::size_t i = 0; it != text.end(); ++i) {
        result[i] = static_cast<wchar_t>(utf8::next(it, text.end()));
    }
    return result;
}

}  // namespace

void InternalUtf8ToWStr(Utf8Iterator first, Utf8Iterator last, WideOutput out) {
    while (first != last) {
        *out++ = static_cast<wchar_t>(utf8::next(first, last));
    }
}

void InternalUncheckedUtf8ToWStr(Utf8Iterator first, Utf8Iterator last, WideOutput out) {
    while (first != last) {
        *out++ = static_cast<wchar_t>(utf8::unchecked::next(first));
    }
}

void InternalWStrToUtf8(WideIterator first, WideIterator last, Utf8Output out) {
    for (; first != last; ++first) {
        // utf8::append refuses values above U+10FFFF and surrogates with invalid_code_point.
        out = utf8::append(static_cast<std::uint32_t>(*first), out);
    }
}

void InternalWStrToUtf8(const std::wstring& text, Utf8Output out) {
    InternalWStrToUtf8(text.begin(), text.end(), out);
}

void InternalUncheckedWStrToUtf8(WideIterator first, WideIterator last, Utf8Output out) {
    for (; first != last; ++first) {
        out = utf8::unchecked::append(static_cast<std::uint32_t>(*first), out);
    }
}

void InternalUncheckedWStrToUtf8(const std::wstring& text, Utf8Output out) {
    InternalUncheckedWStrToUtf8(text.begin(), text.end(), out);
}

std::wstring UnicodeUtils::Utf8ToWStr(const std::string& text) {
    return guarded("Failed unicode 'Utf8ToWStr()' conversion with unknown exception", [&text] {
        try {
            return decodeChecked(text);
        } catch (const utf8::exception&) {
            // Malformed input: repair it (each bad sequence becomes one U+FFFD), then decode that.
        }
        std::string repaired;
        repaired.reserve(text.size());
        utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(repaired));
        return decodeChecked(repaired);
    });
}

std::wstring UnicodeUtils::UncheckedUtf8ToWStr(const std::string& text) {
    return guarded("Failed unicode 'UncheckedUtf8ToWStr()' conversion with unknown exception", [&text] {
        // No repair: the codec's error for malformed or truncated input reaches the caller.
        return decodeChecked(text);
    });
}

std::string UnicodeUtils::WStrToUtf8(const std::wstring& text) {
    return guarded("Failed unicode 'WStrToUtf8()' conversion with unknown exception", [&text] {
        std::string result;
        result.reserve(text.size());
        InternalWStrToUtf8(text, std::back_inserter(result));
        return result;
    });
}

std::string UnicodeUtils::UncheckedWStrToUtf8(const std::wstring& text) {
    return guarded("Failed unicode 'UncheckedWStrToUtf8()' conversion with unknown exception", [&text] {
        std::string result;
        result.reserve(text.size() * 2);
        InternalUncheckedWStrToUtf8(text, std::back_inserter(result));
        return result;
    });
}

}  // namespace common
