// Reading and writing WSQ streams at the marker level. A block's coefficients continue where the
// previous block's ended; the quantisation table in force at the first block decides which
// subbands carry coefficients.
#include "imaging/wsq/wsq_stream.h"

#include "imaging/wsq/wsq.h"
#include "imaging/wsq/wsq_huffman.h"
#include "imaging/wsq/wsq_nistcom.h"

namespace wsq {

// Parses a stream into tables, header and coefficients, and writes one from the same parts.
// readStream collects segments until the first block, when frame size and quantisation table
// together fix how many coefficients must follow and where each block ends. Each block is then
// decoded onto the end of one shared list, whose length is checked at the end marker. writeStream
// goes the other way, counting symbols over the blocks before it emits Huffman tables and coded
// data.
std::size_t codedCoefficientCount(const SubbandLayout& layout, const QuantizationTable& table) {
    std::size_t total = 0;
    for (int k = 0; k < kSubbandCount; ++k) {
        if (table.coded(k)) {
            total += layout.subbands[k].area();
        }
    }
    return total;
}

// The ends are running totals over the blocks, not sizes: blocks with 100, 0 and 50 coded
// coefficients give 100, 100, 150. A block without coded subbands repeats the end before it.
std::vector<std::size_t> codedBlockEnds(const SubbandLayout& layout, const QuantizationTable& table) {
    std::vector<std::size_t> ends;
    std::size_t total = 0;
    for (int b = 0; b < kBlockCount; ++b) {
        for (int k = kBlockFirstSubband[b]; k < kBlockFirstSubband[b + 1]; ++k) {
            if (table.coded(k)) {
                total += layout.subbands[k].area();
            }
        }
        ends.push_back(total);
    }
    return ends;
}

// With headerOnly the result is returned at the frame header, so the tables may still be unset; a
// full read returns just at the end marker, after its checks.
ParsedStream readStream(const uint8_t* data, std::size_t size, bool headerOnly) {
    ByteReader in(data, size);
    if (size < 2 || data[0] != 0xFF || data[1] != 0xA0) {
        failFormat("no start-of-image marker");
    }
    in.skip(2);

    ParsedStream stream;
    bool frameSeen = false;
    bool blocksStarted = false;
    std::size_t capacity = 0;
    std::vector<std::size_t> blockEnds;
    // An empty slot marks an id not yet defined. Ids index this array directly, so both segment
    // readers must deliver values below kMaxHuffmanTables.
    std::array<std::optional<HuffmanDecoder>, kMaxHuffmanTables> huffman;

    for (;;) {
        const uint16_t marker = readMarker(in);
        switch (marker) {
            case kCOM: {
                std::string text = readComment(in);
                // The first NIST comment that yields a resolution wins; one that yields -1 leaves
                // the place open for a later one.
                if (stream.ppi == -1 && isNistComment(text)) {
                    stream.ppi = nistCommentPpi(text);
                }
                stream.comments.push_back(std::move(text));
                break;
            }
            case kDTT:
                stream.transform = readTransformTable(in);
                break;
            case kDQT: {
                // The segment is read even after blocks have started, to move past it, but its
                // table is then dropped: capacity and blockEnds were computed from the earlier
                // one.
                QuantizationTable table = readQuantizationTable(in);
                if (!blocksStarted) {
                    stream.quantization = table;
                }
                break;
            }
            case kDHT:
                for (const auto& table : readHuffmanTables(in)) {
                    // A later table with the same id replaces the decoder for the blocks that
                    // follow.
                    huffman[table.id].emplace(table);
                }
                break;
            case kDRT:
                stream.restartInterval = readRestartInterval(in);
                break;
            case kSOF:
                if (frameSeen) {
                    failFormat("second frame header");
                }
                stream.frame = readFrameHeader(in);
                frameSeen = true;
                if (headerOnly) {
                    return stream;
                }
                break;
            case kSOB: {
                if (!frameSeen) {
                    failFormat("block before the frame header");
                }
                const uint8_t tableId = readBlockHeader(in);
                if (!huffman[tableId]) {
                    failFormat("block names an undefined Huffman table");
                }
                if (!blocksStarted) {
                    if (!stream.quantization) {
                        failFormat("block before the quantisation table");
                    }
                    // Widening comes before the multiplication because two 16-bit values promote
                    // to int, and 65535 * 65535 = 4294836225 does not fit a 32-bit int.
                    const std::size_t pixels = std::size_t{stream.frame.width} * stream.frame.height;
                    if (pixels > kMaxFramePixels) {
                        throw StreamError{WSQ_ERR_TOO_LARGE, "frame too large"};
                    }
                    const SubbandLayout layout = subbandLayout(stream.frame.width, stream.frame.height);
                    capacity = codedCoefficientCount(layout, *stream.quantization);
                    blockEnds = codedBlockEnds(layout, *stream.quantization);
                    blocksStarted = true;
                }
                // The length is measured first so that the bit reader stops at this block's end.
                // The outer reader then skips the same length, however many bits decoding used.
                const std::size_t length = entropyCodedLength(in.current(), in.remaining());
                BitReader bits(in.current(), length);
                decodeCoefficients(bits, *huffman[tableId], stream.coefficients, capacity, blockEnds);
                in.skip(length);
                break;
            }
            case kEOI:
                if (!frameSeen) {
                    failFormat("end of image before the frame header");
                }
                if (!stream.quantization) {
                    failFormat("no quantisation table");
                }
                if (!stream.transform) {
                    failFormat("no transform table");
                }
                // Without any block, capacity is still 0 and would match the empty list. Counting
                // here accepts such a stream just when its table codes no coefficients.
                if (!blocksStarted) {
                    const std::size_t pixels = std::size_t{stream.frame.width} * stream.frame.height;
                    if (pixels > kMaxFramePixels) {
                        throw StreamError{WSQ_ERR_TOO_LARGE, "frame too large"};
                    }
                    capacity = codedCoefficientCount(subbandLayout(stream.frame.width, stream.frame.height),
                                                     *stream.quantization);
                }
                if (stream.coefficients.size() != capacity) {
                    failTruncated("blocks end before the last coded subband");
                }
                return stream;
            case kSOI:
                // failFormat does not return, so no break is needed. A restart marker met between
                // segments ends up in the default case.
                failFormat("second start-of-image marker");
            default:
                failFormat("unknown marker");
        }
    }
}

// The order matters to readStream: the frame header and quantisation table must precede the first
// block, and comments ahead of the frame header let a header-only read find the resolution.
std::vector<uint8_t> writeStream(const StreamContent& content) {
    ByteWriter out;
    out.marker(kSOI);
    for (const auto& comment : content.comments) {
        writeComment(out, comment);
    }
    writeTransformTable(out, content.transform);
    writeQuantizationTable(out, content.quantization);
    // An interval of 0 writes no segment. The field is 16 bits wide, so the interval must not
    // exceed 65535.
    if (content.restartInterval > 0) {
        writeRestartInterval(out, static_cast<uint16_t>(content.restartInterval));
    }
    writeFrameHeader(out, content.frame);

    // Blocks 1 and 2 share one table built from both.
    std::array<SymbolCounts, 2> counts{};
    // All counting is done before any block is written, because table 1 goes out ahead of block 1
    // yet must also have codes for the symbols of block 2.
    for (int b = 0; b < kBlockCount; ++b) {
        const auto& block = content.blocks[b];
        countCoefficientSymbols(block.data(), block.size(), counts[b == 0 ? 0 : 1]);
    }
    std::array<bool, 2> tableWritten{};
    for (int b = 0; b < kBlockCount; ++b) {
        const auto& block = content.blocks[b];
        // An empty block gets no header. If block 1 is empty, table 1 is written with block 2
        // instead.
        if (block.empty()) {
            continue;
        }
        const uint8_t tableId = b == 0 ? 0 : 1;
        // Block 2 rebuilds its table from unchanged counts, so its codes must come out equal to
        // those already written for block 1.
        const HuffmanTableDef table = buildHuffmanTable(counts[tableId], tableId);
        if (!tableWritten[tableId]) {
            writeHuffmanTable(out, table);
            tableWritten[tableId] = true;
        }
        writeBlockHeader(out, tableId);
        BitWriter bits(out);
        encodeCoefficients(bits, HuffmanEncoder(table), block.data(), block.size(), content.restartInterval);
    }
    out.marker(kEOI);
    // bytes() returns a reference, so without the move the whole buffer would be copied.
    return std::move(out.bytes());
}

}  // namespace wsq
