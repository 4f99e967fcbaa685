// Serialisation of the WSQ marker segments. Every reader checks the segment's declared length
// against both the bytes present and the fields it must hold, so a damaged table is refused before
// anything is sized from it.
#include "imaging/wsq/wsq_markers.h"

#include <cmath>

#include "imaging/wsq/wsq.h"

namespace wsq {

namespace {

// The 9/7 analysis filters, centre tap first.
constexpr double kLowpassHalf[] = {0.852698679009403, 0.377402855612654, -0.110624404418423,
                                   -0.023849465019380, 0.037828455506995};
// Four values describe a filter of length 7, because only the centre tap and one side are stored.
constexpr double kHighpassHalf[] = {0.788485616405664, -0.418092273222212, -0.040689417609558,
                                    0.064538882628938};

// Bounds the search for a decimal exponent when a value is tiny: 1e-50 would otherwise go on
// gaining digits long after the useful range.
constexpr int kMaxExponent = 40;

// Exponents read from a file are single bytes, and even 10 to the 255th is finite in a double.
double powerOfTen(int exponent) {
    double result = 1.0;
    for (int i = 0; i < exponent; ++i) {
        result *= 10.0;
    }
    return result;
}

// A segment's body as its own reader, after checking the declared length fits.
ByteReader segmentBody(ByteReader& in) {
    // The declared length includes its own two bytes, so 17 means a body of 15. Taking the body
    // moves the outer reader past the whole segment at once, and reads beyond the declared length
    // fail in the body's reader even if more data follows.
    const uint16_t length = in.u16();
    if (length < 2) {
        failFormat("segment length below 2");
    }
    const std::size_t bodyLength = length - 2u;
    return ByteReader(in.take(bodyLength), bodyLength);
}

// Refuses segments with bytes left over after the fields.
void expectEnd(const ByteReader& body, const char* what) {
    if (body.remaining() != 0) {
        failFormat(what);
    }
}

// Takes 6 bytes: sign, exponent and a 32-bit mantissa. The transform table's length formula relies
// on this size.
void writeSignedScaled(ByteWriter& out, const SignedScaledValue& v) {
    out.u8(v.negative ? 1 : 0);
    out.u8(v.magnitude.exponent);
    out.u32(v.magnitude.mantissa);
}

SignedScaledValue readSignedScaled(ByteReader& in) {
    SignedScaledValue v;
    const uint8_t sign = in.u8();
    // Only 0 and 1 are accepted, so a misaligned or damaged table is likely to be caught here.
    if (sign > 1) {
        failFormat("filter coefficient sign byte");
    }
    v.negative = sign == 1;
    v.magnitude.exponent = in.u8();
    v.magnitude.mantissa = in.u32();
    return v;
}

// Takes 3 bytes. The mantissa must already fit 16 bits, as higher bits are cut off.
void writeScaled16(ByteWriter& out, const ScaledValue& v) {
    out.u8(v.exponent);
    out.u16(static_cast<uint16_t>(v.mantissa));
}

ScaledValue readScaled16(ByteReader& in) {
    ScaledValue v;
    v.exponent = in.u8();
    v.mantissa = in.u16();
    return v;
}

// Rounds up so that the centre tap is included: 9 gives 5 and 7 gives 4. The sum is formed as an
// unsigned int, so a length of 255 does not wrap and gives 128.
std::size_t halfLength(uint8_t filterLength) {
    return (filterLength + 1u) / 2u;
}

}  // namespace

// Reports data that contradicts the format; data that merely stops too early goes through
// failTruncated(), so that callers can tell the two apart by the code.
void failFormat(const char* what) {
    throw StreamError{WSQ_ERR_FORMAT, what};
}
void failTruncated(const char* what) {
    throw StreamError{WSQ_ERR_TRUNCATED, what};
}

// The high byte comes first, so 0x1234 is stored as 12 34. The 32-bit form builds on this order.
void ByteWriter::u16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    bytes_.push_back(static_cast<uint8_t>(v));
}

void ByteWriter::u32(uint32_t v) {
    u16(static_cast<uint16_t>(v >> 16));
    u16(static_cast<uint16_t>(v));
}

uint8_t ByteReader::u8() {
    return *take(1);
}

uint16_t ByteReader::u16() {
    const uint8_t* p = take(2);
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t ByteReader::u32() {
    const uint8_t* p = take(4);
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The other reads go through here, so this is their bounds check. Comparing with the bytes left
// avoids the overflow that adding the count to the position could cause. The pointer refers to the
// reader's own data and is valid only as long as that is; on failure the position stays put.
const uint8_t* ByteReader::take(std::size_t count) {
    if (count > size_ - pos_) {
        failTruncated("data ends inside a segment");
    }
    const uint8_t* p = data_ + pos_;
    pos_ += count;
    return p;
}

void ByteReader::seek(std::size_t position) {
    // The end itself is allowed and leaves nothing to read.
    if (position > size_) {
        failTruncated("seek past the end");
    }
    pos_ = position;
}

// A mantissa of 12750 with exponent 2 stands for 127.5.
double ScaledValue::value() const {
    return mantissa / powerOfTen(exponent);
}

// Finds the largest exponent whose rounded mantissa still fits, to keep as many digits as
// possible. For 127.5 and a limit of 65535, 12750 fits but 127500 does not, so the result is 12750
// with exponent 2.
ScaledValue ScaledValue::from(double value, uint32_t maxMantissa) {
    ScaledValue v;
    // Written as a negated comparison so that a value that is not a number takes this way out,
    // along with zero and negative values.
    if (!(value > 0.0)) {
        return v;
    }
    // Values at or above the limit saturate, infinity included.
    if (value >= maxMantissa) {
        v.mantissa = maxMantissa;
        return v;
    }
    int exponent = 0;
    // The test rounds just as the final assignment does; otherwise a value could pass here and
    // then round up past the limit.
    while (exponent < kMaxExponent && std::round(value * powerOfTen(exponent + 1)) <= maxMantissa) {
        ++exponent;
    }
    v.exponent = static_cast<uint8_t>(exponent);
    v.mantissa = static_cast<uint32_t>(std::round(value * powerOfTen(exponent)));
    // A value too small even for the largest exponent rounds to zero and is stored with exponent
    // 0.
    if (v.mantissa == 0) {
        v.exponent = 0;
    }
    return v;
}

// The sign is kept apart, so the mantissa can use all 32 bits: -0.110624404418423 becomes
// negative, 1106244044 with exponent 10.
SignedScaledValue SignedScaledValue::from(double value) {
    SignedScaledValue v;
    v.negative = value < 0.0;
    v.magnitude = ScaledValue::from(std::fabs(value), 0xFFFFFFFFu);
    return v;
}

// The filters pass through the same decimal form the file stores. An encoder that builds its
// filter bank from this table works with the coefficients a decoder will read, not with the more
// precise constants.
TransformTable TransformTable::standard() {
    TransformTable table;
    table.lowLength = 9;
    table.highLength = 7;
    for (double c : kLowpassHalf) {
        table.lowHalf.push_back(SignedScaledValue::from(c));
    }
    for (double c : kHighpassHalf) {
        table.highHalf.push_back(SignedScaledValue::from(c));
    }
    return table;
}

void writeTransformTable(ByteWriter& out, const TransformTable& table) {
    out.marker(kDTT);
    // The 4 covers the length field and the two filter lengths. The standard table's 9
    // coefficients make it 4 + 54 = 58. The marker itself is not counted.
    out.u16(static_cast<uint16_t>(4 + 6 * (table.lowHalf.size() + table.highHalf.size())));
    out.u8(table.lowLength);
    out.u8(table.highLength);
    for (const auto& c : table.lowHalf) {
        writeSignedScaled(out, c);
    }
    for (const auto& c : table.highHalf) {
        writeSignedScaled(out, c);
    }
}

TransformTable readTransformTable(ByteReader& in) {
    ByteReader body = segmentBody(in);
    TransformTable table;
    table.lowLength = body.u8();
    table.highLength = body.u8();
    if (table.lowLength == 0 || table.highLength == 0) {
        failFormat("empty filter in the transform table");
    }
    // Comparing the exact size first means the loops below neither run out of bytes nor leave some
    // over.
    if (body.remaining() != 6 * (halfLength(table.lowLength) + halfLength(table.highLength))) {
        failFormat("transform table length does not match its filters");
    }
    for (std::size_t i = 0; i < halfLength(table.lowLength); ++i) {
        table.lowHalf.push_back(readSignedScaled(body));
    }
    for (std::size_t i = 0; i < halfLength(table.highLength); ++i) {
        table.highHalf.push_back(readSignedScaled(body));
    }
    return table;
}

void writeQuantizationTable(ByteWriter& out, const QuantizationTable& table) {
    out.marker(kDQT);
    // Two bytes of length, three for the bin centre, and six per subband for its two widths.
    out.u16(2 + 3 + 6 * kSubbandCount);
    writeScaled16(out, table.binCenter);
    for (int k = 0; k < kSubbandCount; ++k) {
        writeScaled16(out, table.binWidth[k]);
        writeScaled16(out, table.zeroBinWidth[k]);
    }
}

QuantizationTable readQuantizationTable(ByteReader& in) {
    ByteReader body = segmentBody(in);
    if (body.remaining() != 3 + 6 * kSubbandCount) {
        failFormat("quantisation table length");
    }
    QuantizationTable table;
    table.binCenter = readScaled16(body);
    for (int k = 0; k < kSubbandCount; ++k) {
        table.binWidth[k] = readScaled16(body);
        table.zeroBinWidth[k] = readScaled16(body);
    }
    return table;
}

// Writes one table per segment. The counts must add up to the number of values, as the reader
// finds the end of the table from them.
void writeHuffmanTable(ByteWriter& out, const HuffmanTableDef& table) {
    out.marker(kDHT);
    out.u16(static_cast<uint16_t>(2 + 1 + 16 + table.values.size()));
    out.u8(table.id);
    for (uint8_t c : table.counts) {
        out.u8(c);
    }
    out.append(table.values.data(), table.values.size());
}

std::vector<HuffmanTableDef> readHuffmanTables(ByteReader& in) {
    ByteReader body = segmentBody(in);
    std::vector<HuffmanTableDef> tables;
    // A segment may hold several tables back to back, so reading goes on until the body is used
    // up. An empty body fails on the first read, which is why the test can come last.
    do {
        HuffmanTableDef table;
        table.id = body.u8();
        if (table.id >= kMaxHuffmanTables) {
            failFormat("Huffman table id");
        }
        std::size_t total = 0;
        for (auto& c : table.counts) {
            c = body.u8();
            total += c;
        }
        // There are only 256 possible symbols, so a higher total cannot be valid; a table without
        // codes could decode nothing.
        if (total == 0 || total > 256) {
            failFormat("Huffman table code count");
        }
        if (total > body.remaining()) {
            failFormat("Huffman table values past the segment");
        }
        const uint8_t* values = body.take(total);
        table.values.assign(values, values + total);
        tables.push_back(std::move(table));
    } while (body.remaining() != 0);
    return tables;
}

void writeFrameHeader(ByteWriter& out, const FrameHeader& frame) {
    out.marker(kSOF);
    // The 15 bytes of fields plus the length itself. Height precedes width, and the reader must
    // keep the same order.
    out.u16(17);
    out.u8(frame.black);
    out.u8(frame.white);
    out.u16(frame.height);
    out.u16(frame.width);
    writeScaled16(out, frame.shift);
    writeScaled16(out, frame.scale);
    out.u8(frame.encoder);
    out.u16(frame.software);
}

FrameHeader readFrameHeader(ByteReader& in) {
    ByteReader body = segmentBody(in);
    if (body.remaining() != 15) {
        failFormat("frame header length");
    }
    FrameHeader frame;
    frame.black = body.u8();
    frame.white = body.u8();
    frame.height = body.u16();
    frame.width = body.u16();
    frame.shift = readScaled16(body);
    frame.scale = readScaled16(body);
    frame.encoder = body.u8();
    frame.software = body.u16();
    // Refused here so that later steps can count on at least one pixel.
    if (frame.width == 0 || frame.height == 0) {
        failFormat("frame without pixels");
    }
    expectEnd(body, "frame header length");
    return frame;
}

// The length covers only the table id. The coded data that follows has no stored size, so its end
// has to be found by scanning for the next marker.
void writeBlockHeader(ByteWriter& out, uint8_t huffmanTable) {
    out.marker(kSOB);
    out.u16(3);
    out.u8(huffmanTable);
}

uint8_t readBlockHeader(ByteReader& in) {
    ByteReader body = segmentBody(in);
    if (body.remaining() != 1) {
        failFormat("block header length");
    }
    const uint8_t table = body.u8();
    // Checks the range only; whether such a table has been read is not known at this point.
    if (table >= kMaxHuffmanTables) {
        failFormat("block names a Huffman table id out of range");
    }
    return table;
}

void writeRestartInterval(ByteWriter& out, uint16_t interval) {
    out.marker(kDRT);
    out.u16(4);
    out.u16(interval);
}

// An interval of 0 is passed on like any other value; for the encoder it means no restart markers.
uint16_t readRestartInterval(ByteReader& in) {
    ByteReader body = segmentBody(in);
    if (body.remaining() != 2) {
        failFormat("restart interval length");
    }
    return body.u16();
}

void writeComment(ByteWriter& out, const std::string& text) {
    // The 16-bit length includes its own two bytes, which leaves 65533 for the text. The check
    // precedes the marker, so a refused comment writes nothing.
    if (text.size() > 0xFFFF - 2) {
        failFormat("comment longer than a segment");
    }
    out.marker(kCOM);
    out.u16(static_cast<uint16_t>(text.size() + 2));
    out.append(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string readComment(ByteReader& in) {
    ByteReader body = segmentBody(in);
    const std::size_t size = body.remaining();
    const uint8_t* text = body.take(size);
    // Built from pointer and size, so zero bytes inside the text survive and a body of no bytes
    // gives an empty string.
    return std::string(reinterpret_cast<const char*>(text), size);
}

uint16_t readMarker(ByteReader& in) {
    if (in.u8() != 0xFF) {
        failFormat("marker expected");
    }
    uint8_t code = in.u8();
    // Extra 0xFF bytes before the code are fill and are skipped. If the data ends among them, the
    // read fails as truncated.
    while (code == 0xFF) {
        code = in.u8();
    }
    if (code == 0x00) {
        failFormat("stuffed byte where a marker is expected");
    }
    return static_cast<uint16_t>(0xFF00 | code);
}

}  // namespace wsq
