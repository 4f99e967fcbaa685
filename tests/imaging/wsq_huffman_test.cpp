// Entropy coding of WSQ blocks: tables built from counts form a complete prefix code of at most 16
// bits without an all-ones code, coefficients of every kind (small values, escaped large values,
// runs of every length) survive coding with and without restart markers, and bits that match no
// code or a symbol outside the alphabet are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "imaging/wsq/wsq.h"
#include "imaging/wsq/wsq_huffman.h"

namespace wsq {
namespace {

// Two parallel lists, one entry per code, in the same order as the table's values.
struct Codes {
    std::vector<uint32_t> code;
    std::vector<int> length;
};

// Rebuilds the codes from the counts alone: codes of one length count upwards, and going to the
// next length appends a zero bit. One code of length 1 and one of length 2 give "0", then (0 + 1)
// << 1 = "10".
Codes codesOf(const HuffmanTableDef& table) {
    Codes c;
    uint32_t code = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < table.counts[length - 1]; ++i) {
            c.code.push_back(code++);
            c.length.push_back(length);
        }
        code <<= 1;
    }
    return c;
}

std::vector<uint8_t> encodeBlock(const std::vector<int32_t>& coefficients, const HuffmanTableDef& table,
                                 int restartInterval) {
    ByteWriter out;
    BitWriter bits(out);
    encodeCoefficients(bits, HuffmanEncoder(table), coefficients.data(), coefficients.size(),
                       restartInterval);
    // The writer is local and no longer needed, so its buffer is moved out instead of copied.
    return std::move(out.bytes());
}

std::vector<int32_t> decodeBlock(const std::vector<uint8_t>& bytes, const HuffmanTableDef& table,
                                 std::size_t capacity) {
    std::vector<int32_t> out;
    BitReader in(bytes.data(), bytes.size());
    decodeCoefficients(in, HuffmanDecoder(table), out, capacity);
    return out;
}

// The table is built from the very coefficients it will code, so every symbol they need has a
// code.
HuffmanTableDef tableFor(const std::vector<int32_t>& coefficients) {
    SymbolCounts counts{};
    countCoefficientSymbols(coefficients.data(), coefficients.size(), counts);
    return buildHuffmanTable(counts, 0);
}

// Coefficients with every kind of symbol: small values, escapes, runs short and long.
std::vector<int32_t> mixedCoefficients(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<int32_t> c;
    // The values sit on both sides of each change of form. Symbol 180 + v codes a small value v
    // directly, from -73 to 74; 75 and -74 need an escape. 255 is the largest that fits an 8-bit
    // escape, 256 the first to need 16 bits.
    const std::vector<int32_t> edgeValues = {74, -73, 75, -74, 255, -255, 256, -256, 65535, -65535, 1, -1};
    for (int round = 0; round < 400; ++round) {
        switch (rng() % 5) {
            case 0:
                c.insert(c.end(), 1 + rng() % 120, 0);
                break;
            case 1:
                // Runs of 100 to 499 zeros fall on both sides of 255, the most that an 8-bit run
                // length can hold.
                c.insert(c.end(), 100 + rng() % 400, 0);
                break;
            case 2:
                c.push_back(edgeValues[rng() % edgeValues.size()]);
                break;
            default:
                const int32_t v = static_cast<int32_t>(rng() % 21) - 10;
                // A zero would only lengthen a run, so it is replaced by 3 and this branch always
                // adds a nonzero value.
                c.push_back(v == 0 ? 3 : v);
        }
    }
    c.insert(c.end(), 70000, 0);  // beyond the 16-bit run escape
    // A value after the long run shows that decoding is still in step once the run has been put
    // together again.
    c.push_back(-2);
    return c;
}

TEST(WsqHuffman, TablesAreCompletePrefixCodesOfAtMostSixteenBits) {
    struct Case {
        const char* name;
        SymbolCounts counts;
    };
    std::vector<Case> cases;
    SymbolCounts one{};
    one[180] = 5;
    cases.push_back({"one symbol", one});
    SymbolCounts uniform{};
    for (int s = 1; s < 255; ++s) {
        uniform[s] = 10;
    }
    cases.push_back({"all symbols equally often", uniform});
    SymbolCounts skewed{};
    uint32_t f = 1;
    for (int s = 1; s < 40; ++s) {
        skewed[s] = f;
        // The count stops growing at 2^27. The 39 counts then add up to about 1.74e9, which still
        // fits in 32 bits.
        f = f < 100000000 ? f * 2 : f;  // doubling counts force code lengths past 16
    }
    cases.push_back({"doubling counts", skewed});
    cases.push_back({"no symbols", SymbolCounts{}});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HuffmanTableDef table = buildHuffmanTable(c.counts, 1);
        EXPECT_EQ(table.id, 1);
        std::size_t total = 0;
        double kraft = 0;
        for (int l = 1; l <= 16; ++l) {
            total += table.counts[l - 1];
            // Each code of length l takes up 1/2^l of the code space. A sum below 1 leaves at
            // least one code unused, and codes handed out in rising order leave the all-ones one.
            kraft += table.counts[l - 1] / double(1u << l);
        }
        ASSERT_EQ(total, table.values.size());
        EXPECT_LT(kraft, 1.0) << "the all-ones code must stay free";
        for (int s = 0; s < 256; ++s) {
            if (c.counts[s] != 0) {
                EXPECT_NE(std::find(table.values.begin(), table.values.end(), s), table.values.end()) << s;
            }
        }
        const Codes codes = codesOf(table);
        for (std::size_t i = 0; i < codes.code.size(); ++i) {
            EXPECT_NE(codes.code[i], (1u << codes.length[i]) - 1u)
                << "all-ones code at length " << codes.length[i];
        }
        EXPECT_NO_THROW(HuffmanDecoder{table});
    }
}

TEST(WsqHuffman, FrequentSymbolsGetShorterCodes) {
    SymbolCounts counts{};
    counts[1] = 1000;
    counts[181] = 10;
    counts[179] = 1;
    const HuffmanTableDef table = buildHuffmanTable(counts, 0);
    HuffmanEncoder enc(table);
    EXPECT_LT(enc.size(1), enc.size(181));
    // The two rarest symbols may end up with codes of equal length, so only the first comparison
    // is strict.
    EXPECT_LE(enc.size(181), enc.size(179));
}

TEST(WsqHuffman, CoefficientsRoundTripWithAndWithoutRestartMarkers) {
    for (unsigned seed : {1u, 2u, 3u}) {
        for (int restart : {0, 1, 7, 64}) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " restart " << restart);
            const std::vector<int32_t> c = mixedCoefficients(seed);
            const HuffmanTableDef table = tableFor(c);
            const std::vector<uint8_t> bytes = encodeBlock(c, table, restart);
            std::vector<uint8_t> followed = bytes;
            // A marker that is not a restart is put after the data. If the measured length equals
            // the size of the block, no such marker turned up earlier inside the coded bytes.
            followed.insert(followed.end(), {0xFF, 0xA1});
            ASSERT_EQ(entropyCodedLength(followed.data(), followed.size()), bytes.size())
                << "coded data must not hold a marker other than restarts";
            EXPECT_EQ(decodeBlock(bytes, table, c.size()), c);
        }
    }
}

TEST(WsqHuffman, ValuesBeyondSixteenBitsAreClamped) {
    const std::vector<int32_t> c = {70000, -70000, 5};
    const HuffmanTableDef table = tableFor(c);
    // Counting and encoding must clamp alike, or the encoder would look for a symbol that the
    // table lacks. The 5 shows that the values after the clamped ones stay in step.
    EXPECT_EQ(decodeBlock(encodeBlock(c, table, 0), table, 3), (std::vector<int32_t>{65535, -65535, 5}));
}

TEST(WsqHuffman, StuffsZeroAfterEveryFFByte) {
    // One symbol whose code is "0" and then raw 8-bit escapes of 255 give FF bytes in the data.
    const std::vector<int32_t> c = {255, 255, 255, 255};
    const HuffmanTableDef table = tableFor(c);
    const std::vector<uint8_t> bytes = encodeBlock(c, table, 0);
    bool sawFF = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0xFF) {
            sawFF = true;
            ASSERT_LT(i + 1, bytes.size());
            EXPECT_EQ(bytes[i + 1], 0x00);
            // Steps over the stuffed zero, so that the next pass starts at a real data byte.
            ++i;
        }
    }
    EXPECT_TRUE(sawFF);
    EXPECT_EQ(decodeBlock(bytes, table, 4), c);
}

// Nine values with a marker after each one except the last give eight markers, which is exactly
// one round of the numbers 0 to 7.
TEST(WsqHuffman, RestartMarkersAreNumberedInTurn) {
    const std::vector<int32_t> c(9, 7);
    const HuffmanTableDef table = tableFor(c);
    const std::vector<uint8_t> bytes = encodeBlock(c, table, 1);
    std::vector<int> markers;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        // Within coded data an FF byte is followed by a stuffed zero, so FF with B0 to B7 after it
        // can only be a restart marker.
        if (bytes[i] == 0xFF && bytes[i + 1] >= 0xB0 && bytes[i + 1] <= 0xB7) {
            markers.push_back(bytes[i + 1] - 0xB0);
        }
    }
    EXPECT_EQ(markers, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(decodeBlock(bytes, table, 9), c);
}

TEST(WsqHuffman, MoreCoefficientsThanTheSubbandsHoldAreRefused) {
    const std::vector<int32_t> c = {1, 2, 0, 0, 0, 3};
    const HuffmanTableDef table = tableFor(c);
    const std::vector<uint8_t> bytes = encodeBlock(c, table, 0);
    // The limits stop the block at different places: before the first value, after it, inside the
    // run of three zeros (1, 2, 0), and just before the final 3.
    for (std::size_t capacity : {0u, 1u, 3u, 5u}) {
        SCOPED_TRACE(capacity);
        try {
            decodeBlock(bytes, table, capacity);
            ADD_FAILURE() << "decoded into too small a buffer";
        } catch (const StreamError& e) {
            EXPECT_EQ(e.code, WSQ_ERR_FORMAT);
        }
    }
}

TEST(WsqHuffman, BadTablesAndBitsAreRefused) {
    HuffmanTableDef overfull;
    overfull.counts[0] = 3;  // three codes of one bit
    overfull.values = {1, 2, 3};
    EXPECT_THROW(HuffmanDecoder{overfull}, StreamError);
    HuffmanTableDef mismatched;
    // The counts announce two codes but only one value is given, so the second code would have no
    // symbol.
    mismatched.counts[1] = 2;
    mismatched.values = {1};
    EXPECT_THROW(HuffmanDecoder{mismatched}, StreamError);

    // Symbol 0 and 255 are not in the alphabet.
    HuffmanTableDef outside;
    outside.counts[1] = 2;
    outside.values = {0, 255};
    for (uint8_t byte : {0x0F, 0x4F}) {  // code 00 (symbol 0), code 01 (symbol 255), then padding
        SCOPED_TRACE(int(byte));
        const std::vector<uint8_t> bytes = {byte};
        try {
            decodeBlock(bytes, outside, 10);
            ADD_FAILURE() << "accepted a symbol outside the alphabet";
        } catch (const StreamError& e) {
            EXPECT_EQ(e.code, WSQ_ERR_FORMAT);
        }
    }

    // A table with codes of length 1 only ("0"); bits 10 match nothing, yet are not all padding.
    HuffmanTableDef single;
    single.counts[0] = 1;
    single.values = {180};
    // BF is 1011 1111. Its first bit already matches no code, and the 0 after it shows that these
    // are not the one bits that pad a block.
    const std::vector<uint8_t> unmatched = {0xBF, 0x00};
    EXPECT_THROW(decodeBlock(unmatched, single, 10), StreamError);

    // A code cut off by the end of the data.
    HuffmanTableDef longCodes;
    longCodes.counts[11] = 1;  // one 12-bit code 000000000000
    longCodes.values = {181};
    const std::vector<uint8_t> cut = {0x00};
    try {
        decodeBlock(cut, longCodes, 10);
        ADD_FAILURE() << "accepted a cut code";
    } catch (const StreamError& e) {
        // The eight zero bits are a correct start of the 12-bit code, so the error is missing data
        // and not a bad format.
        EXPECT_EQ(e.code, WSQ_ERR_TRUNCATED);
    }
}

TEST(WsqHuffman, ZeroPaddingEndsABlockAtTheEndOfItsSubbands) {
    // Code "0" is the value 1, code "10" the value -1. Three ones and five padding bits: one bits
    // end the block anywhere; zero bits only where the block's subbands are complete.
    HuffmanTableDef table;
    table.counts[0] = 1;
    table.counts[1] = 1;
    table.values = {181, 179};
    // blockEnds holds the coefficient totals at which a block may end. The capacity of 100 is far
    // above what one byte can yield, so it plays no part here.
    auto decode = [&](uint8_t byte, std::vector<std::size_t> blockEnds) {
        const std::vector<uint8_t> bytes = {byte};
        std::vector<int32_t> out;
        BitReader in(bytes.data(), bytes.size());
        decodeCoefficients(in, HuffmanDecoder(table), out, 100, blockEnds);
        return out;
    };
    EXPECT_EQ(decode(0x1F, {}), (std::vector<int32_t>{1, 1, 1}));
    // Three of the eight zero bits are read as ones. The total is then 3, a permitted end, so the
    // other five count as padding.
    EXPECT_EQ(decode(0x00, {3, 50}), (std::vector<int32_t>{1, 1, 1}));
    // The total of 50 is never reached, so all eight zero bits are read as codes.
    EXPECT_EQ(decode(0x00, {50}), (std::vector<int32_t>(8, 1))) << "without a block end the zeros are codes";
    // "10" "0" "10" and zero padding: -1, 1, -1.
    EXPECT_EQ(decode(0x90, {3}), (std::vector<int32_t>{-1, 1, -1}));
}

TEST(WsqHuffman, CodedDataEndsAtTheFirstMarkerThatIsNotARestart) {
    const std::vector<uint8_t> bytes = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xB3, 0x56, 0xFF, 0xA3, 0x00};
    // FF 00 is stuffed data and FF B3 a restart, so both are passed over. The first other marker
    // is FF A3 at offset 7, and that offset is the length.
    EXPECT_EQ(entropyCodedLength(bytes.data(), bytes.size()), 7u);
    const std::vector<uint8_t> endless = {0x12, 0xFF, 0x00, 0x34};
    // Coded data must be closed by a marker, so reaching the end of the buffer without one is an
    // error and not a length of 4.
    EXPECT_THROW(entropyCodedLength(endless.data(), endless.size()), StreamError);
}

}  // namespace
}  // namespace wsq
