// Bounds-checked reading cursor of the in-memory ZIP reader. All multi-byte values of the
// archive formats are little-endian, whatever the host's byte order.
#include "common/resources/zip_input_reader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace common::zip {

namespace {
constexpr const char* kReadTooLong = "Read sequence size too long";
constexpr const char* kMapTooLong = "Map sequence size too long";
}  // namespace

// Compares n with what is left instead of adding it to pos_, so a huge n cannot wrap around. This
// relies on pos_ never passing the end of data_, which each cursor move here preserves.
void input_reader::requireRead(std::size_t n) const {
    if (n > remainSize()) {
        throw std::range_error(kReadTooLong);
    }
}

void input_reader::requireMap(std::size_t n) const {
    if (n > remainSize()) {
        throw std::range_error(kMapTooLong);
    }
}

// kWholeRest is the largest size_t, so the minimum turns it into the remaining size without a
// special case.
byte_view input_reader::subspanFromCurrent(std::size_t n) const {
    return byte_view(current(), std::min(n, remainSize()));
}

const unsigned char* input_reader::searchFromCurrent(byte_view pattern) const {
    const unsigned char* end = data_.data() + data_.size();
    // A pattern longer than the rest cannot match. An empty pattern matches at once and gives the
    // cursor itself, not the end.
    if (pattern.size() > remainSize()) {
        return end;
    }
    return std::search(current(), end, pattern.begin(), pattern.end());
}

const unsigned char* input_reader::searchFromCurrent(std::uint32_t value) const {
    // Spelled out byte by byte so the host's order plays no part: 0x04030201 is searched for as 01
    // 02 03 04.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 24)};
    return searchFromCurrent(byte_view(bytes, 4));
}

void input_reader::read(common::type::span<unsigned char> destination) {
    requireRead(destination.size());
    // memcpy must not get a null pointer even for zero bytes, and an empty span may hold one.
    if (!destination.empty()) {
        std::memcpy(destination.data(), current(), destination.size());
    }
    pos_ += destination.size();
}

void input_reader::read(std::vector<unsigned char>& destination, std::size_t n) {
    // Checked before the assign, so a throw leaves both the destination and the cursor unchanged.
    requireRead(n);
    destination.assign(current(), current() + n);
    pos_ += n;
}

void input_reader::read(std::string& destination, std::size_t n) {
    requireRead(n);
    destination.assign(reinterpret_cast<const char*>(current()), n);
    pos_ += n;
}

void input_reader::mapSeq(byte_view& out, std::size_t n, bool advance) {
    // Must be replaced before requireMap, which would reject the marker as too long. The
    // string_view form has no such step, so kWholeRest throws there.
    if (n == kWholeRest) {
        n = remainSize();
    }
    requireMap(n);
    // The view borrows the input's memory, so it is valid only as long as that buffer. A zero
    // length gives a default view, not one at the cursor.
    out = n == 0 ? byte_view() : byte_view(current(), n);
    if (advance) {
        pos_ += n;
    }
}

void input_reader::mapSeq(std::string_view& out, std::size_t n, bool advance) {
    requireMap(n);
    out = n == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(current()), n);
    if (advance) {
        pos_ += n;
    }
}

template <class T>
input_reader& input_reader::readLittleEndian(T& value) {
    requireRead(sizeof(T));
    const unsigned char* p = current();
    T v = 0;
    // Runs from the last byte, the most significant, down to the first: bytes 34 12 give 0x12,
    // then 0x1234. Testing before the decrement ends the loop at zero although i is unsigned.
    for (std::size_t i = sizeof(T); i-- > 0;) {
        v = static_cast<T>((v << 8) | p[i]);
    }
    value = v;
    pos_ += sizeof(T);
    return *this;
}

input_reader& input_reader::operator>>(std::uint8_t& value) {
    return readLittleEndian(value);
}
input_reader& input_reader::operator>>(std::uint16_t& value) {
    return readLittleEndian(value);
}
input_reader& input_reader::operator>>(std::uint32_t& value) {
    return readLittleEndian(value);
}
input_reader& input_reader::operator>>(std::uint64_t& value) {
    return readLittleEndian(value);
}

input_reader& input_reader::operator+=(std::size_t n) {
    // All or nothing: with 3 bytes left, adding 4 leaves the cursor in place and reports nothing.
    if (n <= remainSize()) {
        pos_ += n;
    }
    return *this;
}

input_reader& input_reader::operator-=(std::size_t n) {
    // Clamps where += refuses: going back 5 from position 3 lands on 0. The comparison comes first
    // because the unsigned subtraction would wrap.
    pos_ = n > pos_ ? 0 : pos_ - n;
    return *this;
}

input_reader& input_reader::operator++() {
    return *this += 1;
}
// Unlike a usual postfix step, this returns the cursor after the move, not a copy of its old
// position.
input_reader& input_reader::operator++(int) {
    return *this += 1;
}
input_reader& input_reader::operator--() {
    return *this -= 1;
}
input_reader& input_reader::operator--(int) {
    return *this -= 1;
}

}  // namespace common::zip
