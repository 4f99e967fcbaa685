// Byte-level codings of StringUtils: zlib streams (RFC 1950), hexadecimal text, percent-encoding
// for URLs, and UTF-8 to UTF-16 code units and back. Failures give an empty result; only the
// UTF-8 to UTF-16 conversion throws (std::range_error) on bytes that are not UTF-8.
#include "common/strings/string_utils.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <stdexcept>

#include <utf8/checked.h>

namespace common {

namespace {

// Output window of one deflate or inflate call; results grow by at most this much per step.
constexpr std::size_t kZipWindow = 32768;

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// zlib counts input in 32-bit units; longer input is handed over in pieces.
void feedInput(z_stream& stream, const unsigned char*& next, std::size_t& remaining) {
    if (stream.avail_in == 0 && remaining > 0) {
        const std::size_t piece = std::min<std::size_t>(remaining, UINT_MAX);
        stream.next_in = const_cast<Bytef*>(next);
        stream.avail_in = static_cast<uInt>(piece);
        next += piece;
        remaining -= piece;
    }
}

// Runs one zlib stream over the input, collecting its output in windows of kZipWindow bytes;
// `step` makes one deflate or inflate call, told whether all input has been handed over.
// True when the stream reached its end within `maxSize` bytes of output.
template <class Out, class Step>
bool pumpStream(z_stream& stream, const unsigned char* data, std::size_t length, std::size_t maxSize,
                Out& out, Step step) {
    unsigned char window[kZipWindow];
    std::size_t remaining = length;
    int rc;
    do {
        feedInput(stream, data, remaining);
        stream.next_out = window;
        stream.avail_out = kZipWindow;
        rc = step(stream, remaining == 0);
        const std::size_t produced = kZipWindow - stream.avail_out;
        if (produced > maxSize - out.size()) {
            return false;
        }
        out.insert(out.end(), window, window + produced);
    } while (rc == Z_OK);
    return rc == Z_STREAM_END;
}

template <class Out>
Out deflateBytes(const unsigned char* data, std::size_t length, int level) {
    Out out;
    z_stream stream{};
    if (deflateInit(&stream, level) != Z_OK) {
        return out;
    }
    const bool ended = pumpStream(stream, data, length, kNoLimit, out, [](z_stream& s, bool allInput) {
        return deflate(&s, allInput ? Z_FINISH : Z_NO_FLUSH);
    });
    deflateEnd(&stream);
    if (!ended) {
        out.clear();
    }
    return out;
}

// Inflates one zlib stream; bytes after its end are ignored. A stream that is damaged, cut
// short, or would give more than `maxSize` bytes gives an empty result.
template <class Out>
Out inflateBytes(const unsigned char* data, std::size_t length, std::size_t maxSize) {
    Out out;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return out;
    }
    const bool ended = pumpStream(stream, data, length, maxSize, out,
                                  [](z_stream& s, bool) { return inflate(&s, Z_NO_FLUSH); });
    inflateEnd(&stream);
    if (!ended) {
        out.clear();
    }
    return out;
}

const unsigned char* bytesOf(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

// 0-15 for "0"-"9" and "A"-"F"; -1 for anything else (lower case included).
int upperHexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

template <class Bytes>
std::string hexOf(const Bytes& bytes, const char* digits) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const auto byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        hex.push_back(digits[value >> 4]);
        hex.push_back(digits[value & 0x0F]);
    }
    return hex;
}

bool isUrlUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::vector<unsigned char> StringUtils::ToZip(const std::vector<unsigned char>& data, int level) {
    if (data.empty()) {
        return {};
    }
    return deflateBytes<std::vector<unsigned char>>(data.data(), data.size(), level);
}

std::vector<unsigned char> StringUtils::FromZip(const std::vector<unsigned char>& data) {
    return FromZip(data, kNoLimit);
}

std::vector<unsigned char> StringUtils::FromZip(const std::vector<unsigned char>& data, std::size_t maxSize) {
    if (data.empty()) {
        return {};
    }
    return inflateBytes<std::vector<unsigned char>>(data.data(), data.size(), maxSize);
}

std::string StringUtils::ToZip(const unsigned char* data, std::size_t length, int level) {
    if (data == nullptr || length == 0) {
        return {};
    }
    return deflateBytes<std::string>(data, length, level);
}

std::string StringUtils::FromZip(const unsigned char* data, std::size_t length) {
    return FromZip(data, length, kNoLimit);
}

std::string StringUtils::FromZip(const unsigned char* data, std::size_t length, std::size_t maxSize) {
    if (data == nullptr || length == 0) {
        return {};
    }
    return inflateBytes<std::string>(data, length, maxSize);
}

std::string StringUtils::ToZip(const std::string& data, int level) {
    return deflateBytes<std::string>(bytesOf(data), data.size(), level);
}

std::string StringUtils::FromZip(const std::string& data) {
    return inflateBytes<std::string>(bytesOf(data), data.size(), kNoLimit);
}

std::string StringUtils::ToHexStr(const std::string& bytes) {
    return hexOf(bytes, kUpperDigits);
}

std::string StringUtils::FromHexStr(const std::string& hex) {
    if (hex.size() % 2 != 0) {
        return {};
    }
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = upperHexValue(hex[i]);
        const int low = upperHexValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            return {};
        }
        bytes.push_back(static_cast<char>(high << 4 | low));
    }
    return bytes;
}

std::string StringUtils::ToHexStr(unsigned int value, bool upperCase) {
    const char* digits = upperCase ? kUpperDigits : kLowerDigits;
    std::string hex = "0x00000000";
    for (std::size_t i = hex.size(); i > 2; --i, value >>= 4) {
        hex[i - 1] = digits[value & 0x0F];
    }
    return hex;
}

std::string StringUtils::ToHexStr(const std::vector<unsigned char>& bytes, bool upperCase) {
    return hexOf(bytes, upperCase ? kUpperDigits : kLowerDigits);
}

std::string StringUtils::urlEncode(const std::string& text) {
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isUrlUnreserved(byte)) {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            encoded.push_back(kUpperDigits[byte >> 4]);
            encoded.push_back(kUpperDigits[byte & 0x0F]);
        }
    }
    return encoded;
}

std::string StringUtils::urlDecode(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            decoded.push_back(' ');
        } else if (c != '%') {
            decoded.push_back(c);
        } else if (i + 2 < text.size()) {
            // Read as strtoll reads base 16: it stops at the first non-digit, and no digit gives 0.
            const char escape[3] = {text[i + 1], text[i + 2], '\0'};
            const long long value = std::strtoll(escape, nullptr, 16);
            decoded.push_back(static_cast<char>(static_cast<unsigned long long>(value) & 0xFF));
            i += 2;
        } else {
            // An escape cut short by the end of the text stays as it is.
            decoded.append(text, i, std::string::npos);
            break;
        }
    }
    return decoded;
}

std::vector<unsigned char> StringUtils::To2ByteVector(const std::string& text) {
    std::u16string units;
    try {
        utf8::utf8to16(text.begin(), text.end(), std::back_inserter(units));
    } catch (const utf8::exception&) {
        throw std::range_error("To2ByteVector: the text is not UTF-8");
    }
    std::vector<unsigned char> bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return bytes;
}

std::string StringUtils::From2ByteVector(const std::vector<unsigned char>& bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
    }
    std::string text;
    try {
        utf8::utf16to8(units.begin(), units.end(), std::back_inserter(text));
        return text;
    } catch (const utf8::exception&) {
    }
    // Not valid UTF-16: read the text one byte per unit, the low byte of each.
    text.clear();
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        text.push_back(static_cast<char>(bytes[i]));
    }
    return text;
}

}  // namespace common
