// WSQ streams at the marker level: the subband layout, the NIST comment, streams read back to the
// coefficients they were written from in every arrangement the format allows, header-only
// decoding of hand-assembled streams through the C entry point, and refusal of truncated, damaged
// and random input.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/wsq/wsq.h"
#include "imaging/wsq/wsq_huffman.h"
#include "imaging/wsq/wsq_nistcom.h"
#include "imaging/wsq/wsq_stream.h"
#include "imaging/wsq/wsq_subbands.h"
#include "wsq_test_support.h"

namespace wsq {
namespace {

using namespace wsq::testing;

struct Header {
    int result;
    // -7 marks a field the decoder did not write. -1 would not do, as that is a real answer for a
    // missing ppi.
    int width = -7, height = -7, depth = -7, ppi = -7;
};

Header headerOf(std::vector<uint8_t> bytes) {
    Header h;
    // The pixel slot starts at a non-null address that is only compared afterwards. The last
    // argument of the call, 1, asks for the header alone, which must leave this slot and the lossy
    // flag as they were.
    unsigned char* untouched = reinterpret_cast<unsigned char*>(&h);
    unsigned char* odata = untouched;
    int lossy = -7;
    h.result = wsq_decode_mem(&odata, &h.width, &h.height, &h.depth, &h.ppi, &lossy, bytes.data(),
                              static_cast<int>(bytes.size()), 1);
    EXPECT_EQ(odata, untouched) << "a header-only decode gave out pixels";
    EXPECT_EQ(lossy, -7);
    return h;
}

int fullReadResult(const std::vector<uint8_t>& bytes) {
    try {
        readStream(bytes.data(), bytes.size(), false);
    } catch (const StreamError& e) {
        return e.code;
    }
    return WSQ_OK;
}

TEST(WsqSubbands, SubbandsTileTheImageWithoutOverlap) {
    // The small sizes matter: a 1 x 1 image has one pixel for 64 subbands, so 63 of them must come
    // out empty, which is why a width or height of 0 passes the checks.
    for (auto [w, h] : {std::pair{500, 500}, {301, 211}, {33, 31}, {64, 7}, {1, 1}, {2, 3}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        const SubbandLayout layout = subbandLayout(w, h);
        std::vector<int> cover(static_cast<std::size_t>(w) * h, 0);
        for (const Region& r : layout.subbands) {
            ASSERT_GE(r.width, 0);
            ASSERT_GE(r.height, 0);
            ASSERT_LE(r.x + r.width, w);
            ASSERT_LE(r.y + r.height, h);
            for (int y = r.y; y < r.y + r.height; ++y) {
                for (int x = r.x; x < r.x + r.width; ++x) {
                    ++cover[static_cast<std::size_t>(y) * w + x];
                }
            }
        }
        // A count of 0 would be a gap and 2 an overlap. Together with the bounds above, 1 at each
        // pixel proves an exact tiling.
        for (int c : cover) {
            ASSERT_EQ(c, 1);
        }
        // Splitting a region into four adds three, so 21 splits turn the one image into 1 + 21 * 3
        // = 64 subbands.
        EXPECT_EQ(layout.splits.size(), 21u);
    }
}

TEST(WsqSubbands, HighPassHalvesComeFirstWhenTheirRegionWasHighPass) {
    const SubbandLayout layout = subbandLayout(301, 301);
    // An odd side gives its extra pixel to the low-pass half: 301 becomes 151 and 150. Normally
    // low comes first, but inside a region that is itself high-pass the order turns round. The 75
    // columns from 76 hold high-pass 37 up to 112, then low-pass 38 from 113, which is where
    // subband 23 starts.
    struct Case {
        int subband, x, y, width, height;
    } cases[] = {
        {0, 0, 0, 10, 10},  // 301 -> 151 -> 76 -> 38 -> 19 -> 10
        {3, 10, 10, 9, 9},    {4, 19, 0, 19, 19},     {6, 19, 19, 19, 19},
        {18, 57, 57, 19, 19},  // a quarter high-pass both ways: 38 -> 19 + 19 either way round
        {19, 76, 0, 19, 19},   // the inner top-right quarter (75 wide) has its high-pass 37 first
        {20, 95, 0, 18, 19},  {23, 113, 0, 19, 19},   {51, 76, 76, 75, 75},
        {52, 151, 0, 75, 76},  // the outer top-right quarter (150 wide): high-pass 75 first
        {56, 0, 151, 76, 75}, {63, 226, 226, 75, 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subband);
        const Region& r = layout.subbands[c.subband];
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
    }
}

TEST(WsqNistComment, RecordsTheImageAndGivesItsPpiBack) {
    const std::string text = makeNistComment(300, 400, 500, 0.75f);
    // The number after NIST_COM counts the lines, its own included, so a field added to the
    // comment has to raise the 9 as well.
    EXPECT_EQ(text,
              "NIST_COM 9\nPIX_WIDTH 300\nPIX_HEIGHT 400\nPIX_DEPTH 8\nPPI 500\nLOSSY 1\nCOLORSPACE GRAY\n"
              "COMPRESSION WSQ\nWSQ_BITRATE 0.750000\n");
    EXPECT_TRUE(isNistComment(text));
    EXPECT_EQ(nistCommentPpi(text), 500);
    EXPECT_EQ(nistCommentPpi(makeNistComment(10, 10, -1, 0.75f)), -1);

    // The size 36 keeps the NUL at the end of the first text. PPI_X shows that the whole field
    // name must match, and a text without the NIST_COM line gives -1 even if it has a good PPI
    // line.
    struct Case {
        const char* name;
        std::string text;
        int ppi;
    } cases[] = {
        {"CR LF lines and a NUL", std::string("NIST_COM 3\r\nPIX_DEPTH 8\r\nPPI 1000\r\n\0", 36), 1000},
        {"PPI on the last line without an end", "NIST_COM 2\nPPI 250", 250},
        {"no PPI line", "NIST_COM 2\nPIX_WIDTH 3\n", -1},
        {"PPI not a number", "NIST_COM 2\nPPI five\n", -1},
        {"not a NIST comment", "PPI 500\n", -1},
        {"PPI_X is another field", "NIST_COM 2\nPPI_X 12\n", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nistCommentPpi(c.text), c.ppi);
    }
}

TEST(WsqHeaderOnly, HandAssembledStreamGivesSizeDepthAndPpi) {
    std::vector<uint8_t> withComment = {0xFF, 0xA0};
    appendComment(withComment, "NIST_COM 2\nPPI 500\n");
    appendFrame(withComment, 300, 500);
    const Header a = headerOf(withComment);
    EXPECT_EQ(a.result, WSQ_OK);
    EXPECT_EQ(a.width, 300);
    EXPECT_EQ(a.height, 500);
    EXPECT_EQ(a.depth, 8);
    EXPECT_EQ(a.ppi, 500);

    std::vector<uint8_t> bare = {0xFF, 0xA0};
    appendComment(bare, "made by hand");
    // 0x1234 has two different bytes, so swapped byte order would give 0x3412; width and height
    // differ as well, so exchanged fields cannot pass. The comment is no NIST one, hence the ppi
    // of -1.
    appendFrame(bare, 0x1234, 7);
    const Header b = headerOf(bare);
    EXPECT_EQ(b.result, WSQ_OK);
    EXPECT_EQ(b.width, 0x1234);
    EXPECT_EQ(b.height, 7);
    EXPECT_EQ(b.depth, 8);
    EXPECT_EQ(b.ppi, -1);
}

TEST(WsqHeaderOnly, ReadsTablesOnTheWayAndStopsAtTheFrame) {
    // Tables before the frame are read (and must be sound); what follows the frame is not.
    std::vector<uint8_t> bytes = {0xFF, 0xA0};
    ByteWriter tables;
    writeTransformTable(tables, TransformTable::standard());
    writeQuantizationTable(tables, codedQuantization());
    writeRestartInterval(tables, 4);
    bytes.insert(bytes.end(), tables.bytes().begin(), tables.bytes().end());
    appendComment(bytes, "NIST_COM 2\nPPI 1000\n");
    appendComment(bytes, "NIST_COM 2\nPPI 300\n");  // the first NIST comment counts
    appendFrame(bytes, 640, 480);
    // These bytes do not form a marker, so the call can only succeed if reading stops with the
    // frame header.
    appendBytes(bytes, {0x12, 0x34, 0x56});  // not a stream any more
    const Header h = headerOf(bytes);
    EXPECT_EQ(h.result, WSQ_OK);
    EXPECT_EQ(h.width, 640);
    EXPECT_EQ(h.height, 480);
    EXPECT_EQ(h.ppi, 1000);

    // A NIST comment after the frame header is beyond a header-only read.
    std::vector<uint8_t> late = {0xFF, 0xA0};
    appendFrame(late, 10, 10);
    appendComment(late, "NIST_COM 2\nPPI 500\n");
    EXPECT_EQ(headerOf(late).ppi, -1);
}

TEST(WsqHeaderOnly, RefusesDamagedHeaders) {
    // The prefix holds the damage and a sound frame may follow, so that the refusal is due to the
    // prefix and not to a missing frame.
    auto stream = [](std::initializer_list<int> prefix, bool frame) {
        std::vector<uint8_t> bytes;
        appendBytes(bytes, prefix);
        if (frame) {
            appendFrame(bytes, 20, 20);
        }
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    } cases[] = {
        {"no start marker", stream({0xFF, 0xD8}, true), WSQ_ERR_FORMAT},
        {"start marker only", stream({0xFF, 0xA0}, false), WSQ_ERR_TRUNCATED},
        {"unknown marker", stream({0xFF, 0xA0, 0xFF, 0xC0, 0x00, 0x02}, true), WSQ_ERR_FORMAT},
        {"block before the frame", stream({0xFF, 0xA0, 0xFF, 0xA3, 0x00, 0x03, 0x00}, true), WSQ_ERR_FORMAT},
        {"end before the frame", stream({0xFF, 0xA0, 0xFF, 0xA1}, true), WSQ_ERR_FORMAT},
        {"second start marker", stream({0xFF, 0xA0, 0xFF, 0xA0}, true), WSQ_ERR_FORMAT},
        {"comment length past the end", stream({0xFF, 0xA0, 0xFF, 0xA8, 0x40, 0x00, 0x41}, false),
         WSQ_ERR_TRUNCATED},
        {"bytes between segments", stream({0xFF, 0xA0, 0x00, 0xFF, 0xA8, 0x00, 0x02}, true), WSQ_ERR_FORMAT},
        {"frame of zero height",
         stream({0xFF, 0xA0, 0xFF, 0xA2, 0, 17, 0, 255, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 2, 0, 0}, false),
         WSQ_ERR_FORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(headerOf(c.bytes).result, c.result);
    }
}

TEST(WsqHeaderOnly, RefusesMissingArguments) {
    std::vector<uint8_t> bytes = {0xFF, 0xA0};
    appendFrame(bytes, 20, 20);
    int w, h, d, ppi, lossy;
    unsigned char* out = nullptr;
    const int n = static_cast<int>(bytes.size());
    EXPECT_EQ(wsq_decode_mem(&out, &w, &h, &d, &ppi, &lossy, bytes.data(), n, 1), WSQ_OK);
    // From here each refused call spoils one argument of the valid call above, so the refusal can
    // be traced to it.
    EXPECT_EQ(wsq_decode_mem(&out, nullptr, &h, &d, &ppi, &lossy, bytes.data(), n, 1), WSQ_ERR_ARGUMENT);
    EXPECT_EQ(wsq_decode_mem(&out, &w, nullptr, &d, &ppi, &lossy, bytes.data(), n, 1), WSQ_ERR_ARGUMENT);
    EXPECT_EQ(wsq_decode_mem(&out, &w, &h, nullptr, &ppi, &lossy, bytes.data(), n, 1), WSQ_ERR_ARGUMENT);
    EXPECT_EQ(wsq_decode_mem(&out, &w, &h, &d, nullptr, &lossy, bytes.data(), n, 1), WSQ_ERR_ARGUMENT);
    EXPECT_EQ(wsq_decode_mem(&out, &w, &h, &d, &ppi, &lossy, nullptr, n, 1), WSQ_ERR_ARGUMENT);
    EXPECT_EQ(wsq_decode_mem(&out, &w, &h, &d, &ppi, &lossy, bytes.data(), 0, 1), WSQ_ERR_ARGUMENT);
    EXPECT_EQ(wsq_decode_mem(&out, &w, &h, &d, &ppi, &lossy, bytes.data(), -5, 1), WSQ_ERR_ARGUMENT);
    // The header-only read needs neither the pixel slot nor the lossy flag.
    EXPECT_EQ(wsq_decode_mem(nullptr, &w, &h, &d, &ppi, nullptr, bytes.data(), n, 1), WSQ_OK);
}

TEST(WsqStream, CoefficientsRoundTripInEveryArrangement) {
    // uncodedFrom is the first subband without a bin width: at 60 the last four are left out, at
    // 64 none. The 3 x 2 image has 6 pixels, so at least 58 of its coded subbands are empty and
    // must add no coefficients.
    struct Case {
        const char* name;
        int width, height;
        int uncodedFrom;
        int restartInterval;
        std::vector<std::string> comments;
    } cases[] = {
        {"500 square", 500, 500, 60, 0, {makeNistComment(500, 500, 500, 0.75f)}},
        {"odd sides with restarts",
         301,
         211,
         60,
         5,
         {"first", "second", makeNistComment(301, 211, 1000, 0.75f)}},
        {"only block one coded", 64, 48, 19, 0, {}},
        {"all 64 subbands coded", 96, 80, 64, 100, {}},
        {"tiny", 3, 2, 64, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamContent content = randomContent(c.width, c.height, codedQuantization(c.uncodedFrom), 17);
        content.comments = c.comments;
        content.restartInterval = c.restartInterval;
        const std::vector<uint8_t> bytes = writeStream(content);
        const ParsedStream back = readStream(bytes.data(), bytes.size(), false);
        EXPECT_EQ(back.frame, content.frame);
        EXPECT_EQ(back.comments, content.comments);
        ASSERT_TRUE(back.transform);
        EXPECT_EQ(*back.transform, content.transform);
        ASSERT_TRUE(back.quantization);
        EXPECT_EQ(*back.quantization, content.quantization);
        EXPECT_EQ(back.restartInterval, c.restartInterval);
        EXPECT_EQ(back.coefficients, allCoefficients(content));
        // The NIST comment is the last one where there is one, so it alone gives the ppi; in the
        // second case the two plain comments before it must not hide it.
        const int expectedPpi = c.comments.empty() ? -1 : nistCommentPpi(c.comments.back());
        EXPECT_EQ(back.ppi, expectedPpi);
    }
}

TEST(WsqStream, TablesMayComeBetweenBlocksAndAfterTheFrame) {
    // Block by block by hand: each block gets its own table, defined just before it, and the
    // transform table and a comment follow the frame header.
    StreamContent content = randomContent(120, 90, codedQuantization(), 5);
    ByteWriter out;
    out.marker(kSOI);
    writeQuantizationTable(out, content.quantization);
    writeFrameHeader(out, content.frame);
    writeComment(out, "NIST_COM 2\nPPI 500\n");
    writeTransformTable(out, content.transform);
    for (int b = 0; b < kBlockCount; ++b) {
        // Each table is built from the symbols of its own block and written just before it, so a
        // reader must use the definitions known at the block header. Ids start at 2 to show that
        // they need not match the block number.
        SymbolCounts counts{};
        countCoefficientSymbols(content.blocks[b].data(), content.blocks[b].size(), counts);
        const HuffmanTableDef table = buildHuffmanTable(counts, static_cast<uint8_t>(b + 2));
        writeHuffmanTable(out, table);
        writeBlockHeader(out, table.id);
        // A new BitWriter per block starts without bits left from the one before. The final 0 of
        // the call goes with a stream that has no restart interval segment.
        BitWriter bits(out);
        encodeCoefficients(bits, HuffmanEncoder(table), content.blocks[b].data(), content.blocks[b].size(),
                           0);
    }
    out.marker(kEOI);
    const ParsedStream back = readStream(out.bytes().data(), out.size(), false);
    EXPECT_EQ(back.coefficients, allCoefficients(content));
    EXPECT_EQ(back.ppi, 500);
}

TEST(WsqStream, MissingTablesAndShortBlocksAreRefused) {
    const StreamContent content = randomContent(40, 40, codedQuantization(), 9);
    auto build = [&](bool transform, bool quantization, bool huffman, std::size_t dropLastBlockCoefficients) {
        ByteWriter out;
        out.marker(kSOI);
        if (transform) {
            writeTransformTable(out, content.transform);
        }
        if (quantization) {
            writeQuantizationTable(out, content.quantization);
        }
        writeFrameHeader(out, content.frame);
        for (int b = 0; b < kBlockCount; ++b) {
            // Works on a copy, since the content is shared by the builds. The last block must hold
            // at least as many coefficients as are dropped, or the unsigned subtraction would
            // wrap.
            std::vector<int32_t> block = content.blocks[b];
            if (b == kBlockCount - 1) {
                block.resize(block.size() - dropLastBlockCoefficients);
            }
            // The symbols are counted after the cut, so the Huffman table fits the shortened block
            // and only its number of coefficients is wrong.
            SymbolCounts counts{};
            countCoefficientSymbols(block.data(), block.size(), counts);
            const HuffmanTableDef table = buildHuffmanTable(counts, static_cast<uint8_t>(b));
            // Even without the table the block header names its id, and that reference to an
            // undefined table is what the reader has to refuse.
            if (huffman) {
                writeHuffmanTable(out, table);
            }
            writeBlockHeader(out, table.id);
            BitWriter bits(out);
            encodeCoefficients(bits, HuffmanEncoder(table), block.data(), block.size(), 0);
        }
        out.marker(kEOI);
        return out.bytes();
    };
    // The complete stream must pass first, so that each refusal below comes from the one part left
    // out.
    EXPECT_EQ(fullReadResult(build(true, true, true, 0)), WSQ_OK);
    EXPECT_EQ(fullReadResult(build(false, true, true, 0)), WSQ_ERR_FORMAT);
    EXPECT_EQ(fullReadResult(build(true, false, true, 0)), WSQ_ERR_FORMAT);
    EXPECT_EQ(fullReadResult(build(true, true, false, 0)), WSQ_ERR_FORMAT);
    // The reader works out how many coefficients to expect from the frame and the quantisation
    // table, so ten too few make it run out of coded data instead of accepting a short block.
    EXPECT_EQ(fullReadResult(build(true, true, true, 10)), WSQ_ERR_TRUNCATED);
}

TEST(WsqStream, EveryTruncationIsRefusedWithoutCrashing) {
    StreamContent content = randomContent(70, 50, codedQuantization(), 3);
    content.comments = {makeNistComment(70, 50, 500, 0.75f)};
    const std::vector<uint8_t> bytes = writeStream(content);
    // The header-only read succeeds once the frame header is complete.
    ByteReader probe(bytes.data(), bytes.size());
    std::size_t frameEnd = 0;
    // Looks for the first FF A2. The frame header takes 2 bytes of marker and 17 counted by its
    // length, so it ends 19 bytes after that position.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xA2) {
            frameEnd = i + 2 + 17;
            break;
        }
    }
    ASSERT_NE(frameEnd, 0u);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + n);
        EXPECT_NE(fullReadResult(prefix), WSQ_OK);
        if (n == 0) {
            continue;
        }
        const Header h = headerOf(prefix);
        if (n < frameEnd) {
            EXPECT_NE(h.result, WSQ_OK);
        } else {
            EXPECT_EQ(h.result, WSQ_OK);
            // The NIST comment stands before the frame header in a written stream, so a prefix
            // that reaches the end of the frame already has the ppi.
            EXPECT_EQ(h.ppi, 500);
        }
    }
    EXPECT_EQ(fullReadResult(bytes), WSQ_OK);
}

TEST(WsqStream, DamagedAndRandomBytesNeverCrash) {
    StreamContent content = randomContent(48, 40, codedQuantization(), 11);
    const std::vector<uint8_t> bytes = writeStream(content);
    std::mt19937 rng(2024);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> damaged = bytes;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) {
            damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        }
        const int full = fullReadResult(damaged);
        refused += full != WSQ_OK;
        // A flipped bit can leave a stream that still reads, with other values, so success is
        // accepted here. A failure must be one of these three codes; an argument error or another
        // kind of exception would be wrong.
        EXPECT_TRUE(full == WSQ_OK || full == WSQ_ERR_FORMAT || full == WSQ_ERR_TRUNCATED ||
                    full == WSQ_ERR_TOO_LARGE);
        headerOf(damaged);
    }
    EXPECT_GT(refused, 0);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> garbage(1 + rng() % 300);
        for (auto& b : garbage) {
            b = static_cast<uint8_t>(rng());
        }
        // Every second round, if long enough, gets a right start marker, so that the garbage
        // passes the first check and reaches the segment readers.
        if (round % 2 == 0 && garbage.size() > 2) {
            garbage[0] = 0xFF;
            garbage[1] = 0xA0;
        }
        EXPECT_NE(fullReadResult(garbage), WSQ_OK);
        EXPECT_NE(headerOf(garbage).result, WSQ_OK);
    }
}

}  // namespace
}  // namespace wsq
