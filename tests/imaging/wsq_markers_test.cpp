// The WSQ marker segments: every table and header survives writing and reading, is laid out byte
// for byte as the format has it, and a segment whose length or fields do not add up is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "imaging/wsq/wsq.h"
#include "imaging/wsq/wsq_markers.h"

namespace wsq {
namespace {

// Reads one segment back: the bytes start with its marker.
template <typename Read>
auto readBack(const std::vector<uint8_t>& bytes, Marker expected, Read read) {
    // readMarker consumes the marker, so `read` starts at the segment's length field, as it does
    // inside a stream. Nothing may remain afterwards, or the next marker would be looked for in
    // the wrong place.
    ByteReader in(bytes.data(), bytes.size());
    EXPECT_EQ(readMarker(in), expected);
    auto result = read(in);
    EXPECT_EQ(in.remaining(), 0u) << "the reader left bytes of the segment";
    return result;
}

// Turns a StreamError into its code so that refusals can be compared in a table of cases; other
// exceptions pass through and fail the test.
int errorOf(const std::vector<uint8_t>& bytes, auto read) {
    ByteReader in(bytes.data(), bytes.size());
    try {
        readMarker(in);
        read(in);
    } catch (const StreamError& e) {
        return e.code;
    }
    return WSQ_OK;
}

QuantizationTable sampleQuantization() {
    QuantizationTable table;
    table.binCenter = ScaledValue::from16(0.44);
    // Only the first 60 of the 64 subbands get widths. The other four keep the table's defaults,
    // which read as uncoded.
    for (int k = 0; k < 60; ++k) {
        table.binWidth[k] = ScaledValue::from16(1.5 + k * 0.37);
        table.zeroBinWidth[k] = ScaledValue::from16(1.2 * (1.5 + k * 0.37));
    }
    return table;
}

TEST(WsqScaledValue, KeepsAsManyDigitsAsTheMantissaHolds) {
    struct Case {
        const char* name;
        double value;
        uint8_t exponent;
        uint32_t mantissa;
    } cases[] = {
        {"bin centre", 0.44, 5, 44000},   {"zero", 0.0, 0, 0},
        {"negative is zero", -3.0, 0, 0}, {"mean grey", 127.53, 2, 12753},
        {"large", 65535.0, 0, 65535},     {"above the mantissa", 70000.0, 0, 65535},
        {"small", 0.000123, 8, 12300},
    };
    // The value is mantissa / 10^exponent, scaled up by tens while the mantissa still fits 16
    // bits. 0.44 becomes 44000 with exponent 5, as 440000 would pass 65535; 70000 does not fit
    // even unscaled and is held at 65535.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScaledValue v = ScaledValue::from16(c.value);
        EXPECT_EQ(v.exponent, c.exponent);
        EXPECT_EQ(v.mantissa, c.mantissa);
    }
}

TEST(WsqScaledValue, FilterCoefficientsKeepNineDigits) {
    for (double c : {0.852698679009403, -0.110624404418423, 0.064538882628938, -0.418092273222212}) {
        const SignedScaledValue v = SignedScaledValue::from(c);
        EXPECT_EQ(v.negative, c < 0);
        EXPECT_NEAR(v.value(), c, 1e-9);
        // A 32-bit mantissa goes up to 4294967295, so one below about 429 million could still take
        // another factor of ten. 0.8527 stops at 852698679, because ten times that no longer fits.
        EXPECT_GT(v.magnitude.mantissa, 400000000u) << "too few digits kept for " << c;
    }
}

TEST(WsqMarkers, TransformTableRoundTripsAndHasTheFormatsLayout) {
    ByteWriter out;
    writeTransformTable(out, TransformTable::standard());
    const auto& b = out.bytes();
    // The length of 58 is 2 for itself, 2 for the filter sizes and 9 coefficients of 6 bytes:
    // sign, exponent and a four-byte mantissa.
    ASSERT_EQ(b.size(), 2u + 58u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 6),
              (std::vector<uint8_t>{0xFF, 0xA4, 0x00, 58, 9, 7}));
    // The first coefficient is the low-pass centre tap: sign 0, then exponent and mantissa.
    EXPECT_EQ(b[6], 0);
    const TransformTable back = readBack(b, kDTT, readTransformTable);
    EXPECT_EQ(back, TransformTable::standard());
    // The filters have 9 and 7 taps but are symmetric, so the centre and one side are enough: 5
    // and 4 coefficients.
    ASSERT_EQ(back.lowHalf.size(), 5u);
    ASSERT_EQ(back.highHalf.size(), 4u);
    EXPECT_NEAR(back.lowHalf[0].value(), 0.852698679009403, 1e-9);
    EXPECT_NEAR(back.highHalf[1].value(), -0.418092273222212, 1e-9);
}

TEST(WsqMarkers, QuantizationTableRoundTrips) {
    ByteWriter out;
    writeQuantizationTable(out, sampleQuantization());
    // 389 is 2 for the length, 3 for the bin centre and 64 * 6 for the width pairs, uncoded
    // subbands included. In bytes it reads 01 85.
    ASSERT_EQ(out.size(), 2u + 389u);
    EXPECT_EQ(out.bytes()[2], 0x01);
    EXPECT_EQ(out.bytes()[3], 0x85);
    const QuantizationTable back = readBack(out.bytes(), kDQT, readQuantizationTable);
    EXPECT_EQ(back, sampleQuantization());
    EXPECT_TRUE(back.coded(59));
    EXPECT_FALSE(back.coded(60));
    EXPECT_NEAR(back.binCenter.value(), 0.44, 1e-12);
}

TEST(WsqMarkers, HuffmanTablesRoundTripAlsoSeveralInOneSegment) {
    HuffmanTableDef a;
    a.id = 0;
    // counts[i] is the number of codes of i + 1 bits, so this table has two codes of 2 bits and
    // one of 3. The counts must add up to the number of values.
    a.counts[1] = 2;
    a.counts[2] = 1;
    a.values = {180, 1, 181};
    HuffmanTableDef b;
    b.id = 3;
    b.counts[0] = 1;
    b.counts[15] = 1;
    b.values = {7, 254};

    ByteWriter one;
    writeHuffmanTable(one, a);
    EXPECT_EQ(one.size(), 2u + 2u + 1u + 16u + 3u);
    EXPECT_EQ(readBack(one.bytes(), kDHT, readHuffmanTables), std::vector<HuffmanTableDef>{a});

    // Two tables in one segment, as other writers may store them.
    ByteWriter two;
    two.marker(kDHT);
    // One length covers both tables: 2 for itself, then 17 for id and counts plus the values of
    // each, 41 in total. The reader has to go on until the segment is used up.
    two.u16(2 + 17 + 3 + 17 + 2);
    for (const auto* t : {&a, &b}) {
        two.u8(t->id);
        for (uint8_t c : t->counts) {
            two.u8(c);
        }
        two.append(t->values.data(), t->values.size());
    }
    EXPECT_EQ(readBack(two.bytes(), kDHT, readHuffmanTables), (std::vector<HuffmanTableDef>{a, b}));
}

TEST(WsqMarkers, FrameHeaderRoundTripsWithHeightBeforeWidth) {
    FrameHeader frame;
    frame.height = 0x0102;
    frame.width = 0x0304;
    frame.shift = ScaledValue::from16(126.75);
    frame.scale = ScaledValue::from16(0.9921875);
    frame.software = 0x1234;
    ByteWriter out;
    writeFrameHeader(out, frame);
    // The shift 126.75 is stored as 12675 = 0x3183 with exponent 2, and the scale 0.9921875 as
    // 9922 = 0x26C2 with exponent 4, rounded from 9921.875. Unequal bytes in height and width make
    // swapped fields or byte order visible.
    const std::vector<uint8_t> expected = {0xFF, 0xA2, 0x00, 17, 0,    255,  0x01, 0x02, 0x03, 0x04,
                                           2,    0x31, 0x83, 4,  0x26, 0xC2, 2,    0x12, 0x34};
    EXPECT_EQ(out.bytes(), expected);
    EXPECT_EQ(readBack(out.bytes(), kSOF, readFrameHeader), frame);
}

TEST(WsqMarkers, BlockRestartAndCommentSegmentsRoundTrip) {
    ByteWriter out;
    writeBlockHeader(out, 1);
    EXPECT_EQ(out.bytes(), (std::vector<uint8_t>{0xFF, 0xA3, 0x00, 0x03, 0x01}));
    EXPECT_EQ(readBack(out.bytes(), kSOB, readBlockHeader), 1);

    ByteWriter restart;
    writeRestartInterval(restart, 0x0203);
    EXPECT_EQ(restart.bytes(), (std::vector<uint8_t>{0xFF, 0xA7, 0x00, 0x04, 0x02, 0x03}));
    EXPECT_EQ(readBack(restart.bytes(), kDRT, readRestartInterval), 0x0203);

    // The explicit size of 24 keeps the NUL and what follows it, as a plain literal would end
    // there. Comments are carried by length, not by terminator.
    const std::string text("NIST_COM 2\nPPI 500\n\0tail", 24);
    ByteWriter comment;
    writeComment(comment, text);
    EXPECT_EQ(comment.size(), 4u + text.size());
    EXPECT_EQ(readBack(comment.bytes(), kCOM, readComment), text);
}

TEST(WsqMarkers, MarkersMayFollowFillBytes) {
    const std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xA8};
    ByteReader in(bytes.data(), bytes.size());
    // The extra FF bytes are skipped up to the marker code A8. Fill must be FF, though: a stream
    // that starts with 12 is refused even with A8 next.
    EXPECT_EQ(readMarker(in), kCOM);
    const std::vector<uint8_t> notMarker = {0x12, 0xA8};
    ByteReader bad(notMarker.data(), notMarker.size());
    EXPECT_THROW(readMarker(bad), StreamError);
}

TEST(WsqMarkers, SegmentsThatDoNotAddUpAreRefused) {
    auto segment = [](std::vector<uint8_t> bytes) { return bytes; };
    // A segment whose declared length runs past the bytes is truncated, while one that is complete
    // but contradicts itself is a format error. The Huffman case with count 3 has length 20, room
    // for one value, so the 6 and 7 behind it must not be read although they exist.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // errorOf is a template, so a small lambda per reader gives the table one common function
        // pointer type. The lambdas capture nothing, which that conversion requires.
        int (*check)(const std::vector<uint8_t>&);
        int expected;
    } cases[] = {
        {"frame length 16", segment({0xFF, 0xA2, 0, 16, 0, 255, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0}),
         [](const std::vector<uint8_t>& b) { return errorOf(b, readFrameHeader); }, WSQ_ERR_FORMAT},
        {"frame of zero width", segment({0xFF, 0xA2, 0, 17, 0, 255, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0}),
         [](const std::vector<uint8_t>& b) { return errorOf(b, readFrameHeader); }, WSQ_ERR_FORMAT},
        {"frame cut short", segment({0xFF, 0xA2, 0, 17, 0, 255, 0, 1}),
         [](const std::vector<uint8_t>& b) { return errorOf(b, readFrameHeader); }, WSQ_ERR_TRUNCATED},
        {"segment length 1", segment({0xFF, 0xA8, 0, 1}),
         [](const std::vector<uint8_t>& b) { return errorOf(b, readComment); }, WSQ_ERR_FORMAT},
        {"comment past the end", segment({0xFF, 0xA8, 0, 9, 'a', 'b'}),
         [](const std::vector<uint8_t>& b) { return errorOf(b, readComment); }, WSQ_ERR_TRUNCATED},
        {"transform table with an empty filter", segment({0xFF, 0xA4, 0, 4, 0, 7}),
         [](const std::vector<uint8_t>& b) { return errorOf(b, readTransformTable); }, WSQ_ERR_FORMAT},
        {"transform table longer than its filters", segment({0xFF, 0xA4, 0, 11, 1, 1, 0, 0, 0, 0, 0, 1, 0}),
         [](const std::vector<uint8_t>& b) { return errorOf(b, readTransformTable); }, WSQ_ERR_FORMAT},
        {"transform sign byte 2", segment({0xFF, 0xA4, 0, 16, 1, 1, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}),
         [](const std::vector<uint8_t>& b) { return errorOf(b, readTransformTable); }, WSQ_ERR_FORMAT},
        {"quantisation table too short", segment({0xFF, 0xA5, 0, 5, 2, 0, 44}),
         [](const std::vector<uint8_t>& b) { return errorOf(b, readQuantizationTable); }, WSQ_ERR_FORMAT},
        {"Huffman table id 8",
         segment({0xFF, 0xA6, 0, 20, 8, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}),
         [](const std::vector<uint8_t>& b) { return errorOf(b, readHuffmanTables); }, WSQ_ERR_FORMAT},
        {"Huffman values past the segment",
         segment({0xFF, 0xA6, 0, 20, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 6, 7}),
         [](const std::vector<uint8_t>& b) { return errorOf(b, readHuffmanTables); }, WSQ_ERR_FORMAT},
        {"Huffman table without codes",
         segment({0xFF, 0xA6, 0, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         [](const std::vector<uint8_t>& b) { return errorOf(b, readHuffmanTables); }, WSQ_ERR_FORMAT},
        {"block header length 4", segment({0xFF, 0xA3, 0, 4, 0, 0}),
         [](const std::vector<uint8_t>& b) { return errorOf(b, readBlockHeader); }, WSQ_ERR_FORMAT},
        {"block names table 9", segment({0xFF, 0xA3, 0, 3, 9}),
         [](const std::vector<uint8_t>& b) { return errorOf(b, readBlockHeader); }, WSQ_ERR_FORMAT},
        {"restart interval length 3", segment({0xFF, 0xA7, 0, 3, 1}),
         [](const std::vector<uint8_t>& b) { return errorOf(b, readRestartInterval); }, WSQ_ERR_FORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.check(c.bytes), c.expected);
    }
}

}  // namespace
}  // namespace wsq
