// GUID values, their lenient text parser and their text forms; new identifiers come from libuuid.
#include "common/system/guid.h"

#include <algorithm>
#include <ostream>

#include <fmt/format.h>
#include <uuid/uuid.h>

namespace common::uuids {

namespace {

// Converts identifiers between text, the _GUID record and the 16 bytes of a Guid. Text and records
// both enter through an assign overload, which the constructors and assignment operators share.
// Bytes are held in the order they are printed, so formatting a Guid needs no reordering.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 0;
}

}  // namespace

Guid::Guid(const unsigned char (&bytes)[16]) {
    std::copy(std::begin(bytes), std::end(bytes), bytes_.begin());
}

Guid::Guid(common::type::span<const unsigned char, 16> bytes) {
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

Guid::Guid(const std::string& text) {
    assign(text);
}

Guid::Guid(const _GUID& record) {
    assign(record);
}

void Guid::assign(const std::string& text) {
    // 32 characters are the least that can spell 16 bytes. A longer text with too few digit pairs
    // fills only the leading bytes, and the others keep their earlier values.
    if (text.size() < 32) {
        return;
    }
    bool digitPending = false;
    int pendingValue = 0;
    std::size_t index = 0;
    for (char c : text) {
        if (c == '-' || c == '{' || c == '}') {
            // A separator discards a half-read pair: in "1-23" the "1" is lost and the next byte
            // is 0x23.
            digitPending = false;
            continue;
        }
        if (!digitPending) {
            pendingValue = hexDigitValue(c);
            digitPending = true;
            continue;
        }
        // The first digit is the high half: "a5" gives 10 * 16 + 5 = 0xA5.
        bytes_[index++] = static_cast<unsigned char>(pendingValue * 16 + hexDigitValue(c));
        digitPending = false;
        // Ends the parse at the last byte, which keeps `index` in bounds and ignores any text that
        // follows.
        if (index == bytes_.size()) {
            return;
        }
    }
}

Guid& Guid::operator=(const std::string& text) {
    assign(text);
    return *this;
}

void Guid::assign(const _GUID& record) {
    // Shifting takes the most significant byte first whatever the machine's byte order: a Data1 of
    // 0x00112233 gives 00 11 22 33. Data4 is already a row of bytes and is copied as it stands.
    bytes_[0] = static_cast<unsigned char>(record.Data1 >> 24);
    bytes_[1] = static_cast<unsigned char>(record.Data1 >> 16);
    bytes_[2] = static_cast<unsigned char>(record.Data1 >> 8);
    bytes_[3] = static_cast<unsigned char>(record.Data1);
    bytes_[4] = static_cast<unsigned char>(record.Data2 >> 8);
    bytes_[5] = static_cast<unsigned char>(record.Data2);
    bytes_[6] = static_cast<unsigned char>(record.Data3 >> 8);
    bytes_[7] = static_cast<unsigned char>(record.Data3);
    std::copy(std::begin(record.Data4), std::end(record.Data4), bytes_.begin() + 8);
}

Guid& Guid::operator=(const _GUID& record) {
    assign(record);
    return *this;
}

void Guid::swap(Guid& other) noexcept {
    bytes_.swap(other.bytes_);
}

void swap(Guid& a, Guid& b) noexcept {
    a.swap(b);
}

std::string to_string(const Guid& guid) {
    const auto& b = guid.bytes();
    return fmt::format(
        "{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}{:02x}{:02x}{:02x}{:"
        "02x}",
        b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

std::ostream& operator<<(std::ostream& stream, const Guid& guid) {
    return stream << to_string(guid);
}

Guid GuidGenerator::newGuid() {
    uuid_t bytes;
    uuid_generate(bytes);
    // libuuid fills its array in text order too, so the bytes go in unchanged. The span only
    // refers to the local array; the constructor copies from it before it goes away.
    return Guid(common::type::span<const unsigned char, 16>(bytes, 16));
}

}  // namespace common::uuids

std::string to_string(const _GUID& record) {
    const auto* d = record.Data4;
    // In the format, "{{" and "}}" print single braces. The first three fields print as whole
    // integers, so no byte order is involved.
    return fmt::format("{{{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}}}",
                       record.Data1, record.Data2, record.Data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6],
                       d[7]);
}
