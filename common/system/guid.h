// 16-byte globally unique identifiers: the library's value type `Guid` (bytes in text order), the
// vendor interface's `_GUID` record (integer fields in machine order), their text forms and a
// generator of random identifiers.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "common/system/guid_record.h"
#include "common/type/span.h"

namespace common::uuids {

class Guid {
public:
    // All zero.
    Guid() = default;
    explicit Guid(const unsigned char (&bytes)[16]);
    explicit Guid(common::type::span<const unsigned char, 16> bytes);
    // Starts all zero, then parses the text (see assign).
    explicit Guid(const std::string& text);
    explicit Guid(const _GUID& record);

    // Takes hexadecimal digit pairs, skipping "-", "{" and "}", until 16 bytes are filled. A text
    // shorter than 32 characters changes nothing; characters that are not hexadecimal digits read as 0.
    void assign(const std::string& text);
    Guid& operator=(const std::string& text);
    void assign(const _GUID& record);
    Guid& operator=(const _GUID& record);

    void swap(Guid& other) noexcept;

    const std::array<unsigned char, 16>& bytes() const { return bytes_; }
    friend bool operator==(const Guid&, const Guid&) = default;

private:
    std::array<unsigned char, 16> bytes_{};
};

void swap(Guid& a, Guid& b) noexcept;

// "00112233-4455-6677-8899-aabbccddeeff"
std::string to_string(const Guid& guid);
std::ostream& operator<<(std::ostream& stream, const Guid& guid);

class GuidGenerator {
public:
    // A random (version 4) identifier from libuuid.
    static Guid newGuid();
};

}  // namespace common::uuids

// "{00112233-4455-6677-8899-AABBCCDDEEFF}"
std::string to_string(const _GUID& record);
