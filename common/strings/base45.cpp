// Base45 works on pairs of bytes: a pair is a number below 65536 written as three base-45 digits,
// least significant first; a lone last byte takes two digits.
#include "common/strings/base45.h"

#include <array>
#include <cstdint>

namespace common::base45 {

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
// Outside the digit range 0 to 44, so it cannot be mistaken for a decoded value.
constexpr std::uint8_t kInvalid = 255;

constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& value : table) {
        value = kInvalid;
    }
    for (std::uint8_t i = 0; i < 45; ++i) {
        auto const c = static_cast<unsigned char>(kAlphabet[i]);
        table[c] = i;
        // Only letters get a second entry; digits and punctuation have no case.
        if (c >= 'A' && c <= 'Z') {
            table[c - 'A' + 'a'] = i;
        }
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = makeDecodeTable();

std::uint8_t valueOf(char c) {
    // The cast keeps a char above 127 from becoming a negative index where char is signed.
    return kDecode[static_cast<unsigned char>(c)];
}

}  // namespace

int encode(std::string const& in, std::string& out) {
    if (in.empty()) {
        return -1;
    }
    // `out` must be a different string from `in`, or this would empty the input before it is read.
    out.clear();
    out.reserve((in.size() / 2) * 3 + 2);
    std::size_t i = 0;
    for (; i + 1 < in.size(); i += 2) {
        // "AB" is 65 * 256 + 66 = 16706, which gives digits 11, 11, 8 and the text "BB8".
        unsigned const n = static_cast<unsigned char>(in[i]) * 256u + static_cast<unsigned char>(in[i + 1]);
        out += kAlphabet[n % 45];
        out += kAlphabet[(n % 2025) / 45];
        out += kAlphabet[n / 2025];
    }
    if (i < in.size()) {
        unsigned const a = static_cast<unsigned char>(in[i]);
        out += kAlphabet[a % 45];
        // At most 255 / 45 = 5, so two digits always hold a lone byte.
        out += kAlphabet[a / 45];
    }
    return 0;
}

int decode(std::string const& in, std::string& out) {
    // Whole groups leave 0 or 2 characters; rejecting 1 here means the tail below is a full pair
    // or nothing.
    if (in.empty() || in.size() % 3 == 1) {
        return -1;
    }
    out.clear();
    out.reserve((in.size() / 3) * 2 + 1);
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        std::uint8_t const a = valueOf(in[i]);
        std::uint8_t const b = valueOf(in[i + 1]);
        std::uint8_t const c = valueOf(in[i + 2]);
        if (a == kInvalid || b == kInvalid || c == kInvalid) {
            return -1;
        }
        unsigned const n = a + 45u * b + 2025u * c;
        // Three digits reach 91124, beyond two bytes: "FGW" is 65535 and passes, "GGW" is 65536
        // and fails.
        if (n > 0xFFFF) {
            return -1;
        }
        out += static_cast<char>(n / 256);
        out += static_cast<char>(n % 256);
    }
    if (i + 1 < in.size()) {
        std::uint8_t const a = valueOf(in[i]);
        std::uint8_t const b = valueOf(in[i + 1]);
        if (a == kInvalid || b == kInvalid) {
            return -1;
        }
        unsigned const n = a + 45u * b;
        // Two digits reach 2024, but the pair stands for one byte: "U5" is 30 + 45 * 5 = 255, the
        // largest accepted.
        if (n > 0xFF) {
            return -1;
        }
        out += static_cast<char>(n);
    }
    return 0;
}

}  // namespace common::base45
