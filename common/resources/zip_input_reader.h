// common::zip::input_reader: a bounds-checked cursor over bytes that already lie in memory.
// The ZIP records are decoded through it; every read or view that would run past the end throws
// std::range_error, so a damaged archive can never make the parser leave its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/type/span.h"

namespace common::zip {

using byte_view = common::type::span<const unsigned char>;

// Little-endian values at a position the caller has checked.
inline std::uint16_t loadLittleEndian16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t loadLittleEndian32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Stands for "all remaining bytes" in subspanFromCurrent and the span form of mapSeq.
inline constexpr std::size_t kWholeRest = std::numeric_limits<std::size_t>::max();

class input_reader {
public:
    input_reader() = default;
    explicit input_reader(byte_view data) : data_(data) {}
    input_reader(const unsigned char* data, std::size_t size) : data_(data, size) {}

    std::size_t remainSize() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ == data_.size(); }
    // Offset of the cursor from the start of the input, and the cursor itself.
    std::size_t position() const { return pos_; }
    const unsigned char* current() const { return data_.data() + pos_; }
    byte_view data() const { return data_; }

    // View of n bytes at the cursor (kWholeRest: the whole rest); the cursor stays. A count beyond
    // the remaining bytes is cut to them, so the view never leaves the input.
    byte_view subspanFromCurrent(std::size_t n) const;

    // First occurrence of the pattern at or after the cursor; the end of the input when absent.
    const unsigned char* searchFromCurrent(byte_view pattern) const;
    // The same for the four bytes of the value in little-endian order.
    const unsigned char* searchFromCurrent(std::uint32_t value) const;

    // Copy exactly the destination's length and advance ("Read sequence size too long").
    void read(common::type::span<unsigned char> destination);
    void read(std::vector<unsigned char>& destination, std::size_t n);
    void read(std::string& destination, std::size_t n);

    // Point the view at n bytes at the cursor and, when advance is set, move past them
    // ("Map sequence size too long"). The span form takes kWholeRest as "all remaining bytes".
    void mapSeq(byte_view& out, std::size_t n, bool advance);
    void mapSeq(std::string_view& out, std::size_t n, bool advance);

    // Little-endian values.
    input_reader& operator>>(std::uint8_t& value);
    input_reader& operator>>(std::uint16_t& value);
    input_reader& operator>>(std::uint32_t& value);
    input_reader& operator>>(std::uint64_t& value);

    // Moves that never leave the input: += does nothing when fewer than n bytes remain,
    // -= stops at the start, the steps stop at either end.
    input_reader& operator+=(std::size_t n);
    input_reader& operator-=(std::size_t n);
    input_reader& operator++();
    input_reader& operator++(int);
    input_reader& operator--();
    input_reader& operator--(int);

private:
    void requireRead(std::size_t n) const;
    void requireMap(std::size_t n) const;
    template <class T>
    input_reader& readLittleEndian(T& value);

    byte_view data_;
    std::size_t pos_ = 0;
};

}  // namespace common::zip
