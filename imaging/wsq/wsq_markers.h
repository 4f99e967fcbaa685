// Marker segments of the FBI WSQ format: the byte-level reader and writer, the tables and headers
// a stream carries (transform, quantisation, Huffman, frame, block, restart interval, comment) and
// their exact serialisation. Malformed input raises StreamError, which the entry points turn into
// their result codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wsq {

enum Marker : uint16_t {
    kSOI = 0xFFA0,
    kEOI = 0xFFA1,
    kSOF = 0xFFA2,
    kSOB = 0xFFA3,
    kDTT = 0xFFA4,
    kDQT = 0xFFA5,
    kDHT = 0xFFA6,
    kDRT = 0xFFA7,
    kCOM = 0xFFA8,
    kRST0 = 0xFFB0,
    kRST7 = 0xFFB7,
};

inline bool isRestartMarker(uint16_t marker) {
    return marker >= kRST0 && marker <= kRST7;
}

constexpr int kSubbandCount = 64;

// Thrown for any stream the kit cannot read; `code` is one of the WSQ_ERR_ values of wsq.h.
struct StreamError {
    int code;
    const char* what;
};

[[noreturn]] void failFormat(const char* what);
[[noreturn]] void failTruncated(const char* what);

class ByteWriter {
public:
    void u8(uint8_t v) { bytes_.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void append(const uint8_t* data, std::size_t size) { bytes_.insert(bytes_.end(), data, data + size); }
    void marker(Marker m) { u16(m); }

    std::size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Reads big-endian fields from a borrowed range; reading past its end raises a truncation error.
class ByteReader {
public:
    ByteReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    const uint8_t* take(std::size_t count);

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }
    const uint8_t* current() const { return data_ + pos_; }
    void skip(std::size_t count) { take(count); }
    void seek(std::size_t position);

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A non-negative value stored as mantissa / 10^exponent, the format's way of writing decimals.
struct ScaledValue {
    uint8_t exponent = 0;
    uint32_t mantissa = 0;

    double value() const;
    bool operator==(const ScaledValue&) const = default;

    // The closest value with a mantissa that fits `maxMantissa`, with as many digits as fit.
    static ScaledValue from(double value, uint32_t maxMantissa);
    static ScaledValue from16(double value) { return from(value, 0xFFFF); }
};

// A filter coefficient of the transform table: a sign byte, then an exponent and 32-bit mantissa.
struct SignedScaledValue {
    bool negative = false;
    ScaledValue magnitude;

    double value() const { return negative ? -magnitude.value() : magnitude.value(); }
    bool operator==(const SignedScaledValue&) const = default;
    static SignedScaledValue from(double value);
};

// The analysis filter pair. Both filters are symmetric and of odd length, so the table holds the
// centre tap and one side only.
struct TransformTable {
    uint8_t lowLength = 0;
    uint8_t highLength = 0;
    std::vector<SignedScaledValue> lowHalf;   // centre tap first
    std::vector<SignedScaledValue> highHalf;  // centre tap first

    bool operator==(const TransformTable&) const = default;
    // The 9/7 pair every WSQ encoder uses.
    static TransformTable standard();
};

// Bin widths per subband; a zero bin width marks a subband that carries no coefficients.
struct QuantizationTable {
    ScaledValue binCenter;
    std::array<ScaledValue, kSubbandCount> binWidth{};
    std::array<ScaledValue, kSubbandCount> zeroBinWidth{};

    bool operator==(const QuantizationTable&) const = default;
    bool coded(int subband) const { return binWidth[subband].mantissa != 0; }
};

// One Huffman table as stored: code counts per length 1..16, then the values in code order.
struct HuffmanTableDef {
    uint8_t id = 0;
    std::array<uint8_t, 16> counts{};
    std::vector<uint8_t> values;

    bool operator==(const HuffmanTableDef&) const = default;
};

struct FrameHeader {
    uint8_t black = 0;
    uint8_t white = 255;
    uint16_t height = 0;
    uint16_t width = 0;
    ScaledValue shift;  // M: the mean the pixels were centred on
    ScaledValue scale;  // R: the divisor that brought them to about +-128
    uint8_t encoder = 2;
    uint16_t software = 0;

    bool operator==(const FrameHeader&) const = default;
};

constexpr int kMaxHuffmanTables = 8;

void writeTransformTable(ByteWriter& out, const TransformTable& table);
void writeQuantizationTable(ByteWriter& out, const QuantizationTable& table);
void writeHuffmanTable(ByteWriter& out, const HuffmanTableDef& table);
void writeFrameHeader(ByteWriter& out, const FrameHeader& frame);
void writeBlockHeader(ByteWriter& out, uint8_t huffmanTable);
void writeRestartInterval(ByteWriter& out, uint16_t interval);
void writeComment(ByteWriter& out, const std::string& text);

// Each reader starts right after the marker code and consumes the whole segment, checking that
// its declared length matches what it holds.
TransformTable readTransformTable(ByteReader& in);
QuantizationTable readQuantizationTable(ByteReader& in);
std::vector<HuffmanTableDef> readHuffmanTables(ByteReader& in);
FrameHeader readFrameHeader(ByteReader& in);
uint8_t readBlockHeader(ByteReader& in);
uint16_t readRestartInterval(ByteReader& in);
std::string readComment(ByteReader& in);

// The next marker code, skipping fill bytes (0xFF) before it.
uint16_t readMarker(ByteReader& in);

}  // namespace wsq
