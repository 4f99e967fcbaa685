// The UTF-8 decoding here follows the well-formed byte sequences of the Unicode standard (table
// 3-7): no overlong forms, no surrogates, nothing beyond U+10FFFF.
#include "common/strings/xml_text.h"

#include <cstdint>

namespace common::xmltext {

// Turns arbitrary narrow or wide text into UTF-8 that an XML 1.0 document can hold. fromUtf8 keeps
// a leading run of acceptable ASCII as it is and takes the rest apart with decodeUtf8, while
// fromWide joins surrogate pairs as it goes. Both ask isXmlChar about the resulting characters and
// write kReplacement through appendUtf8 for what it rejects. No state is kept between calls.
bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The size of the value picks one to four bytes; the lead byte takes the top bits and each later
// byte six more. U+20AC takes three: the top bits give E2, the middle six 82 and the last six AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// `at` must lie inside `text`, because the lead byte is read before any length check. On a result
// of 0, `c` may hold a partial value and must not be used.
std::size_t decodeUtf8(std::string_view text, std::size_t at, char32_t& c) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;  // ED A0..BF would be a surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        // After F0, a second byte below 90 would be an overlong form of a value under U+10000;
        // after F4, one above 8F would pass U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return 0;
        }
        c = (c << 6) | (next & 0x3F);
    }
    return length;
}

std::string fromUtf8(std::string_view text) {
    std::size_t clean = 0;
    while (clean < text.size()) {
        const auto b = static_cast<std::uint8_t>(text[clean]);
        if (b >= 0x80 || (b < 0x20 && b != 0x9 && b != 0xA && b != 0xD)) {
            break;
        }
        ++clean;
    }
    std::string out(text.substr(0, clean));
    if (clean == text.size()) {
        return out;
    }
    out.reserve(text.size() + 8);
    for (std::size_t at = clean; at < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[at]);
        if (b < 0x80) {
            appendUtf8(out, isXmlChar(b) ? char32_t(b) : kReplacement);
            ++at;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = decodeUtf8(text, at, c);
        if (length == 0) {
            appendUtf8(out, kReplacement);
            // Stepping a single byte lets decoding resume inside the broken sequence: E2 82 41
            // yields two replacements and then "A".
            ++at;
            continue;
        }
        // A decoded multi-byte character fails here only as U+FFFE or U+FFFF.
        if (isXmlChar(c)) {
            out.append(text.substr(at, length));
        } else {
            appendUtf8(out, kReplacement);
        }
        at += length;
    }
    return out;
}

std::string fromWide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        auto c = static_cast<char32_t>(static_cast<std::uint32_t>(text[at]));
        if (c >= 0xD800 && c <= 0xDBFF && at + 1 < text.size()) {
            const auto next = static_cast<char32_t>(static_cast<std::uint32_t>(text[at + 1]));
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600; the extra step then
                // skips the low half.
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                ++at;
            }
        }
        appendUtf8(out, isXmlChar(c) ? c : kReplacement);
    }
    return out;
}

}  // namespace common::xmltext
