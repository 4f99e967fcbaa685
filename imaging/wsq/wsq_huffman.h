// Entropy coding of WSQ blocks: Huffman tables built from symbol counts (code lengths limited to
// 16 bits, no all-ones code), the bit writer and reader with 0xFF byte stuffing and restart
// markers, and the symbol alphabet that turns quantised coefficients into zero runs, small values
// and escaped large values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/wsq/wsq_markers.h"

namespace wsq {

using SymbolCounts = std::array<uint32_t, 256>;

// The table a canonical Huffman code for these counts is stored as. Symbols never seen get no code.
HuffmanTableDef buildHuffmanTable(const SymbolCounts& counts, uint8_t id);

class HuffmanEncoder {
public:
    explicit HuffmanEncoder(const HuffmanTableDef& table);

    bool has(uint8_t symbol) const { return size_[symbol] != 0; }
    uint16_t code(uint8_t symbol) const { return code_[symbol]; }
    uint8_t size(uint8_t symbol) const { return size_[symbol]; }

private:
    std::array<uint16_t, 256> code_{};
    std::array<uint8_t, 256> size_{};
};

// Writes bits most significant first; a 0xFF byte is followed by a stuffed 0x00.
class BitWriter {
public:
    explicit BitWriter(ByteWriter& out) : out_(out) {}

    void put(uint32_t bits, int count);
    // Pads the last byte with one bits.
    void flush();
    void restartMarker(int index);

private:
    void emit(uint8_t byte);

    ByteWriter& out_;
    uint32_t acc_ = 0;
    int accBits_ = 0;
};

// Reads the entropy-coded bytes of one block (up to, not including, the marker that ends it).
class BitReader {
public:
    BitReader(const uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}

    int bit();
    uint32_t bits(int count);
    // True when only padding is left before the end of the data. Restart markers met at a symbol
    // boundary (after the padding that precedes them) are passed over here.
    bool atEnd();
    // True when what is left is part of the data's last byte.
    bool inLastByte() const { return p_ >= end_ && bitsLeft_ > 0 && bitsLeft_ < 8; }

private:
    void loadByte();
    bool restartMarkerNext() const;

    const uint8_t* p_;
    const uint8_t* end_;
    uint32_t cur_ = 0;
    int bitsLeft_ = 0;
};

class HuffmanDecoder {
public:
    // Refuses tables whose counts describe more codes than their lengths allow.
    explicit HuffmanDecoder(const HuffmanTableDef& table);

    uint8_t decode(BitReader& in) const;

private:
    std::array<int32_t, 17> minCode_{};
    std::array<int32_t, 17> maxCode_{};
    std::array<int32_t, 17> valuePtr_{};
    std::array<uint8_t, 256> values_{};
};

// Offset of the marker that ends the entropy-coded data starting at `data`: the first 0xFF not
// followed by a stuffed zero or a restart code.
std::size_t entropyCodedLength(const uint8_t* data, std::size_t size);

// Adds the symbols of these coefficients to `counts`.
void countCoefficientSymbols(const int32_t* coefficients, std::size_t count, SymbolCounts& counts);

// Codes the coefficients; with a restart interval, a restart marker follows every `restartInterval`
// symbols.
void encodeCoefficients(BitWriter& out, const HuffmanEncoder& table, const int32_t* coefficients,
                        std::size_t count, int restartInterval);

// Decodes one block's coefficients, appending them to `out`. Growing `out` past `capacity`, or a
// symbol outside the alphabet, is a format error. The block ends where only padding is left: one
// bits, or, once the count reaches one of `blockEnds` (the counts at which the blocks of the
// format's fixed layout end), whatever is left of the last byte, as writers that pad with zero bits
// leave it.
void decodeCoefficients(BitReader& in, const HuffmanDecoder& table, std::vector<int32_t>& out,
                        std::size_t capacity, const std::vector<std::size_t>& blockEnds = {});

}  // namespace wsq
