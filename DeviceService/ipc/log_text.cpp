// Log texts are short (a request line stops at 1024 bytes, longer replies are shown by length), so
// a plain walk suffices: runs of printable ASCII are copied whole, everything else is looked at
// one character at a time.
#include "DeviceService/ipc/log_text.h"

#include <cstdint>

namespace paravon {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isPrintableAscii(unsigned char byte) {
    return byte >= 0x20 && byte < 0x7F;
}

// The length of the well-formed UTF-8 character of two to four bytes at the start of `bytes`
// (Unicode's table of well-formed byte sequences), or 0 when there is none.
std::size_t multiByteLength(const unsigned char* bytes, std::size_t available) {
    const unsigned char lead = bytes[0];
    std::size_t length = 0;
    // The range allowed for the second byte; some leads below narrow it. Later bytes are always 80
    // to BF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0, a second byte below A0 would be an overlong form: E0 80 AF would spell "/" in
        // three bytes.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        // After ED, a second byte from A0 up would encode a surrogate: ED A0 80 would be U+D800.
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // The same two limits for four bytes: F0 needs 90 or more to not be overlong, F4 at most
        // 8F to stay within U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is tested first, so a character cut off by the end of the text is refused before
    // its missing bytes are read.
    if (available < length || bytes[1] < low || bytes[1] > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (bytes[i] < 0x80 || bytes[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

void appendCodePointEscape(std::string& out, uint32_t codePoint) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHex[(codePoint >> shift) & 0xF];
    }
}

void appendControl(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            appendCodePointEscape(out, byte);
            break;
    }
}

}  // namespace

void AppendLogText(std::string& out, std::string_view text, std::size_t limit) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t end = text.size() < limit ? text.size() : limit;
    std::size_t i = 0;
    while (i < end) {
        const std::size_t run = i;
        while (i < end && isPrintableAscii(bytes[i])) {
            ++i;
        }
        out.append(text.data() + run, i - run);
        if (i == end) {
            break;
        }
        const unsigned char byte = bytes[i];
        if (byte < 0x80) {
            appendControl(out, byte);
            ++i;
            continue;
        }
        // Measured against the end of the text, not `end`: a two-byte character starting at byte
        // 1023 under a limit of 1024 is written whole, and i = 1025 then ends the loop.
        const std::size_t length = multiByteLength(bytes + i, text.size() - i);
        if (length == 0) {
            // Only this byte is consumed, so the next one is judged afresh: E2 41 gives \xE2 and
            // then A.
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
            ++i;
        } else if (length == 2 && byte == 0xC2 && bytes[i + 1] < 0xA0) {
            // After C2 the code point equals the second byte: C2 85 is U+0085.
            appendCodePointEscape(out, bytes[i + 1]);
            i += 2;
        } else if (length == 3 && byte == 0xE2 && bytes[i + 1] == 0x80 &&
                   (bytes[i + 2] == 0xA8 || bytes[i + 2] == 0xA9)) {
            // The third byte carries the low six bits: A8 - 80 = 28, giving 2028.
            appendCodePointEscape(out, 0x2000u | (bytes[i + 2] - 0x80u));
            i += 3;
        } else {
            out.append(text.data() + i, length);
            i += length;
        }
    }
}

std::string LengthText(std::size_t length) {
    std::string shown = "[";
    shown += std::to_string(length);
    shown += " bytes]";
    return shown;
}

std::string ShownText(LogShow show, std::string_view text, std::string_view replacement, std::size_t limit) {
    std::string shown;
    switch (show) {
        case LogShow::Length:
            // The size is that of the original text, before any escaping or limit.
            return LengthText(text.size());
        case LogShow::Replacement:
            AppendLogText(shown, replacement, limit);
            return shown;
        case LogShow::Text:
            break;
    }
    AppendLogText(shown, text, limit);
    return shown;
}

}  // namespace paravon
