// Huffman tables and the coefficient alphabet of WSQ blocks. Symbols 1..100 are zero runs of that
// length, 101..104 escape a positive or negative value in 8 or 16 raw bits, 105 and 106 escape a
// zero run in 8 or 16 bits, and 107..254 are the values -73..74 offset by 180.
#include "imaging/wsq/wsq_huffman.h"

#include <algorithm>
#include <vector>

namespace wsq {

namespace {

// Both directions of the entropy coding meet in one symbol walk and one canonical code. A block's
// coefficients are first walked to count symbols, the counts become a table, and a second walk
// over the same coefficients writes the codes, so the two passes must see identical data. Decoding
// takes the bytes up to the marker that ends the block, rebuilds the codes from the table's counts
// and values, and appends coefficients until only padding is left. Malformed tables and data raise
// an error instead of yielding partial results.
constexpr int kMaxCodeLength = 16;
constexpr int kMaxRunSymbol = 100;
constexpr int kSymbolPositive8 = 101;
constexpr int kSymbolNegative8 = 102;
constexpr int kSymbolPositive16 = 103;
constexpr int kSymbolNegative16 = 104;
constexpr int kSymbolRun8 = 105;
constexpr int kSymbolRun16 = 106;
constexpr int kValueOffset = 180;
constexpr int kLowestValue = 107 - kValueOffset;   // -73
constexpr int kHighestValue = 254 - kValueOffset;  // 74
constexpr int32_t kLargestMagnitude = 0xFFFF;

// Walks the coefficients as symbols with their raw extra bits.
template <typename Emit>
void forEachSymbol(const int32_t* coefficients, std::size_t count, Emit&& emit) {
    // Zeros are held back until a non-zero value, a full run or the end of the input forces them
    // out. A run therefore never crosses from one call into the next.
    uint32_t run = 0;
    auto flushRun = [&] {
        if (run == 0) {
            return;
        }
        // The shortest form that fits is chosen: 40 zeros are symbol 40 alone, 150 are symbol 105
        // with 8 raw bits, and 300 are symbol 106 with 16 raw bits.
        if (run <= kMaxRunSymbol) {
            emit(static_cast<uint8_t>(run), 0u, 0);
        } else if (run <= 0xFF) {
            emit(uint8_t{kSymbolRun8}, run, 8);
        } else {
            emit(uint8_t{kSymbolRun16}, run, 16);
        }
        run = 0;
    };
    for (std::size_t i = 0; i < count; ++i) {
        int32_t c = coefficients[i];
        if (c == 0) {
            // Flushing at 65535 keeps the run within its 16-bit field. 70000 zeros become one run
            // of 65535 and another of 4465.
            if (++run == 0xFFFF) {
                flushRun();
            }
            continue;
        }
        // The pending zeros precede this value, so they have to be emitted first.
        flushRun();
        if (c >= kLowestValue && c <= kHighestValue) {
            emit(static_cast<uint8_t>(c + kValueOffset), 0u, 0);
            continue;
        }
        const bool negative = c < 0;
        // The negation is done in 64 bits because the lowest 32-bit integer has no positive
        // counterpart in 32 bits.
        uint32_t magnitude =
            negative ? static_cast<uint32_t>(-static_cast<int64_t>(c)) : static_cast<uint32_t>(c);
        // The largest escape has 16 raw bits, so greater magnitudes saturate: -70000 is coded as
        // -65535.
        if (magnitude > kLargestMagnitude) {
            magnitude = kLargestMagnitude;
        }
        // Values just outside the direct range land here: 75 becomes symbol 101 with raw bits 75,
        // and -74 becomes symbol 102 with raw bits 74. The sign lives in the symbol, so the raw
        // bits are a plain magnitude.
        if (magnitude <= 0xFF) {
            emit(uint8_t(negative ? kSymbolNegative8 : kSymbolPositive8), magnitude, 8);
        } else {
            emit(uint8_t(negative ? kSymbolNegative16 : kSymbolPositive16), magnitude, 16);
        }
    }
    flushRun();
}

}  // namespace

// Merges the two rarest trees until one is left, which gives each symbol a code length, then
// shortens lengths above 16 and lists the symbols by length. Only lengths matter, since the
// encoder and decoder both derive the same codes from them.
HuffmanTableDef buildHuffmanTable(const SymbolCounts& counts, uint8_t id) {
    // One reserved symbol (256) of count 1 keeps the all-ones code of the longest length unused.
    constexpr int kSymbols = 257;
    // 64-bit sums keep the merged counts from overflowing, as each input count may use all 32
    // bits.
    std::array<uint64_t, kSymbols> freq{};
    bool any = false;
    for (int i = 0; i < 256; ++i) {
        freq[i] = counts[i];
        any = any || counts[i] != 0;
    }
    if (!any) {
        // With no symbols counted, symbol 1 and the reserved one each get a one-bit code. After
        // the reserved code is dropped, the table holds the single code 0 for symbol 1.
        freq[1] = 1;  // a table needs at least one code
    }
    freq[256] = 1;
    std::array<int, kSymbols> codeSize{};
    // Links the members of each merged tree into a chain, with -1 at its end. The tree's
    // lowest-numbered link, its head, carries the combined frequency.
    std::array<int, kSymbols> others;
    others.fill(-1);

    for (;;) {
        int v1 = -1;
        for (int i = 0; i < kSymbols; ++i) {
            // Ties go to the higher index, so the reserved symbol 256 is picked in the very first
            // merge and ends up among the longest codes.
            if (freq[i] != 0 && (v1 < 0 || freq[i] <= freq[v1])) {
                v1 = i;
            }
        }
        int v2 = -1;
        for (int i = 0; i < kSymbols; ++i) {
            if (i != v1 && freq[i] != 0 && (v2 < 0 || freq[i] <= freq[v2])) {
                v2 = i;
            }
        }
        if (v2 < 0) {
            break;
        }
        // Joining two trees puts every member one level deeper, so both chains are walked to add 1
        // to each length, and the second is hooked onto the end of the first.
        freq[v1] += freq[v2];
        freq[v2] = 0;
        ++codeSize[v1];
        while (others[v1] >= 0) {
            v1 = others[v1];
            ++codeSize[v1];
        }
        others[v1] = v2;
        ++codeSize[v2];
        while (others[v2] >= 0) {
            v2 = others[v2];
            ++codeSize[v2];
        }
    }

    std::array<int, kSymbols + 1> bits{};
    int longest = 0;
    for (int i = 0; i < kSymbols; ++i) {
        if (codeSize[i] != 0) {
            ++bits[codeSize[i]];
            longest = std::max(longest, codeSize[i]);
        }
    }
    // Two of the longest codes are removed: one of their symbols takes over their common prefix,
    // one bit shorter, and the other shares a split shorter code. With two codes of length 17 and
    // a code of length 15 to split, length 16 gains three codes and length 15 loses one. The
    // number of codes and the code space used stay the same.
    for (int i = longest; i > kMaxCodeLength; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0) {
                --j;
            }
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    }
    int last = std::min(longest, kMaxCodeLength);
    while (bits[last] == 0) {
        --last;
    }
    // The last code of the greatest length is the all-ones one, so removing it keeps that pattern
    // free for padding.
    --bits[last];  // drop the reserved symbol's code

    HuffmanTableDef table;
    table.id = id;
    for (int l = 1; l <= kMaxCodeLength; ++l) {
        table.counts[l - 1] = static_cast<uint8_t>(bits[l]);
    }
    // Runs to the unshortened maximum because the per-symbol lengths were not adjusted. Their
    // order still fits the shortened counts, as rarer symbols stay last.
    for (int size = 1; size <= longest; ++size) {
        for (int i = 0; i < 256; ++i) {
            if (codeSize[i] == size) {
                table.values.push_back(static_cast<uint8_t>(i));
            }
        }
    }
    return table;
}

// Assigns consecutive codes within a length and appends a zero bit when moving to the next. One
// code each of lengths 1 and 2 gives 0 and 10, leaving 11 unused. Symbols not listed keep size 0,
// which is how has() recognises them.
HuffmanEncoder::HuffmanEncoder(const HuffmanTableDef& table) {
    uint32_t code = 0;
    std::size_t k = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        for (int i = 0; i < table.counts[length - 1]; ++i, ++k) {
            if (k >= table.values.size()) {
                failFormat("Huffman table shorter than its counts");
            }
            const uint8_t symbol = table.values[k];
            code_[symbol] = static_cast<uint16_t>(code);
            size_[symbol] = static_cast<uint8_t>(length);
            ++code;
        }
        code <<= 1;
    }
}

void BitWriter::emit(uint8_t byte) {
    out_.u8(byte);
    if (byte == 0xFF) {
        out_.u8(0x00);
    }
}

// At most 7 bits wait in the accumulator between calls, so adding up to 16 bits stays well within
// its 32. Higher bits of the argument are masked off.
void BitWriter::put(uint32_t bits, int count) {
    acc_ = (acc_ << count) | (bits & ((1u << count) - 1u));
    accBits_ += count;
    while (accBits_ >= 8) {
        accBits_ -= 8;
        emit(static_cast<uint8_t>(acc_ >> accBits_));
    }
    acc_ &= (1u << accBits_) - 1u;
}

// With 3 bits pending, five one bits complete the byte. On a byte boundary nothing is written.
void BitWriter::flush() {
    if (accBits_ > 0) {
        put((1u << (8 - accBits_)) - 1u, 8 - accBits_);
    }
}

// The marker goes straight to the byte writer after padding, since emit() would stuff a zero
// behind its 0xFF. The index cycles through the eight restart codes.
void BitWriter::restartMarker(int index) {
    flush();
    out_.marker(static_cast<Marker>(kRST0 + (index & 7)));
}

bool BitReader::restartMarkerNext() const {
    return end_ - p_ >= 2 && p_[0] == 0xFF && isRestartMarker(static_cast<uint16_t>(0xFF00 | p_[1]));
}

void BitReader::loadByte() {
    if (p_ >= end_) {
        failTruncated("entropy-coded data ends inside a code");
    }
    const uint8_t b = *p_++;
    if (b == 0xFF) {
        // A data byte of 0xFF counts only together with its stuffed zero, which is skipped here.
        // Any other follower means a marker interrupts a symbol.
        if (p_ < end_ && *p_ == 0x00) {
            ++p_;
        } else {
            failFormat("marker inside a code");
        }
    }
    cur_ = b;
    bitsLeft_ = 8;
}

int BitReader::bit() {
    if (bitsLeft_ == 0) {
        loadByte();
    }
    --bitsLeft_;
    return static_cast<int>((cur_ >> bitsLeft_) & 1u);
}

uint32_t BitReader::bits(int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
        v = (v << 1) | static_cast<uint32_t>(bit());
    }
    return v;
}

// Call this only between symbols: it may consume padding and markers, and it loops because the
// data can end right after a marker.
bool BitReader::atEnd() {
    for (;;) {
        if (bitsLeft_ > 0) {
            const uint32_t mask = (1u << bitsLeft_) - 1u;
            if ((cur_ & mask) != mask) {
                return false;
            }
            // Only one bits remain in this byte. No code is all ones, so they are padding when
            // the data ends or a restart marker follows.
            if (p_ >= end_) {
                bitsLeft_ = 0;
                return true;
            }
            if (!restartMarkerNext()) {
                return false;
            }
            bitsLeft_ = 0;
            p_ += 2;
            continue;
        }
        if (p_ >= end_) {
            return true;
        }
        if (!restartMarkerNext()) {
            return false;
        }
        p_ += 2;
    }
}

HuffmanDecoder::HuffmanDecoder(const HuffmanTableDef& table) {
    std::size_t total = 0;
    for (uint8_t c : table.counts) {
        total += c;
    }
    // The counts must account for exactly the values present, which also keeps the copy into the
    // 256-entry array in bounds.
    if (total == 0 || total > 256 || total != table.values.size()) {
        failFormat("Huffman table counts do not match its values");
    }
    int32_t code = 0;
    int32_t k = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
        const int count = table.counts[length - 1];
        if (count == 0) {
            // A maximum of -1 marks a length without codes, which decode() passes over.
            maxCode_[length] = -1;
        } else {
            valuePtr_[length] = k;
            minCode_[length] = code;
            code += count;
            k += count;
            maxCode_[length] = code - 1;
            // A length of n bits has room for 2^n codes. Three codes of length 1 would bring the
            // running code to 3, above 2, and are refused.
            if (code > (1 << length)) {
                failFormat("Huffman table with more codes than its lengths allow");
            }
        }
        code <<= 1;
    }
    for (std::size_t i = 0; i < table.values.size(); ++i) {
        values_[i] = table.values[i];
    }
}

// Bits are added until the code is no larger than the last one of its length; canonical order
// makes a lower bound check needless. With one code each of lengths 1 and 2, the bits 10 exceed
// the maximum 0, then match 2 and select the second value.
uint8_t HuffmanDecoder::decode(BitReader& in) const {
    int32_t code = in.bit();
    for (int length = 1;; ++length) {
        if (maxCode_[length] >= 0 && code <= maxCode_[length]) {
            return values_[valuePtr_[length] + code - minCode_[length]];
        }
        if (length == kMaxCodeLength) {
            failFormat("bits match no Huffman code");
        }
        code = (code << 1) | in.bit();
    }
}

std::size_t entropyCodedLength(const uint8_t* data, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        if (data[i] != 0xFF) {
            ++i;
            continue;
        }
        // A lone 0xFF at the very end cannot be classified, so the data counts as truncated.
        if (i + 1 >= size) {
            break;
        }
        const uint8_t next = data[i + 1];
        if (next == 0x00 || isRestartMarker(static_cast<uint16_t>(0xFF00 | next))) {
            i += 2;
            continue;
        }
        return i;
    }
    failTruncated("entropy-coded data without a marker after it");
}

// Uses the same walk as the encoder, so block boundaries must agree too: 150 zeros in one call
// count symbol 105 once, but in two calls of 75 they count symbol 75 twice.
void countCoefficientSymbols(const int32_t* coefficients, std::size_t count, SymbolCounts& counts) {
    forEachSymbol(coefficients, count, [&](uint8_t symbol, uint32_t, int) { ++counts[symbol]; });
}

void encodeCoefficients(BitWriter& out, const HuffmanEncoder& table, const int32_t* coefficients,
                        std::size_t count, int restartInterval) {
    int sinceRestart = 0;
    int restartIndex = 0;
    forEachSymbol(coefficients, count, [&](uint8_t symbol, uint32_t extra, int extraBits) {
        // The marker is written only when another symbol follows, so a block never ends with one.
        // A symbol and its raw bits count as one and are not separated.
        if (restartInterval > 0 && sinceRestart == restartInterval) {
            out.restartMarker(restartIndex++);
            sinceRestart = 0;
        }
        if (!table.has(symbol)) {
            failFormat("symbol without a code in its table");
        }
        out.put(table.code(symbol), table.size(symbol));
        if (extraBits != 0) {
            out.put(extra, extraBits);
        }
        ++sinceRestart;
    });
    out.flush();
}

// The limit and the block ends are compared with the total size of the output, which includes
// earlier blocks. The output must not exceed the capacity on entry, or the room left would wrap
// around.
void decodeCoefficients(BitReader& in, const HuffmanDecoder& table, std::vector<int32_t>& out,
                        std::size_t capacity, const std::vector<std::size_t>& blockEnds) {
    auto put = [&](int32_t value) {
        if (out.size() >= capacity) {
            failFormat("more coefficients than the subbands hold");
        }
        out.push_back(value);
    };
    auto zeros = [&](uint32_t run) {
        if (run > capacity - out.size()) {
            failFormat("zero run past the last subband");
        }
        out.insert(out.end(), run, 0);
    };
    auto atBlockEnd = [&] {
        return in.inLastByte() &&
               std::find(blockEnds.begin(), blockEnds.end(), out.size()) != blockEnds.end();
    };
    // atEnd() goes first because it steps over restart markers before the last-byte test looks at
    // the position.
    while (!in.atEnd() && !atBlockEnd()) {
        const int symbol = table.decode(in);
        if (symbol >= 1 && symbol <= kMaxRunSymbol) {
            zeros(static_cast<uint32_t>(symbol));
        } else if (symbol >= kLowestValue + kValueOffset && symbol <= kHighestValue + kValueOffset) {
            put(symbol - kValueOffset);
        } else {
            switch (symbol) {
                case kSymbolPositive8:
                    put(static_cast<int32_t>(in.bits(8)));
                    break;
                case kSymbolNegative8:
                    put(-static_cast<int32_t>(in.bits(8)));
                    break;
                case kSymbolPositive16:
                    put(static_cast<int32_t>(in.bits(16)));
                    break;
                case kSymbolNegative16:
                    put(-static_cast<int32_t>(in.bits(16)));
                    break;
                case kSymbolRun8:
                    zeros(in.bits(8));
                    break;
                case kSymbolRun16:
                    zeros(in.bits(16));
                    break;
                // Only symbols 0 and 255 get here.
                default:
                    failFormat("Huffman symbol outside the coefficient alphabet");
            }
        }
    }
}

}  // namespace wsq
