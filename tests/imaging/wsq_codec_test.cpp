// The WSQ kit end to end: fingerprint-like images through wsq_encode_mem and wsq_decode_mem keep
// their size, resolution and detail at the bit rate asked for, the filter pair reconstructs
// exactly, encoding is deterministic on many threads at once, the decoder takes every arrangement
// of a stream the format allows (comments, tables between blocks, all 64 subbands, restart
// markers), and the files pass a marker walker written apart from the kit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "imaging/wsq/wsq.h"
#include "imaging/wsq/wsq_codec.h"
#include "imaging/wsq/wsq_huffman.h"
#include "imaging/wsq/wsq_nistcom.h"
#include "imaging/wsq/wsq_quantizer.h"
#include "imaging/wsq/wsq_stream.h"
#include "imaging/wsq/wsq_transform.h"
#include "support/tools.h"
#include "wsq_image_support.h"
#include "wsq_test_support.h"

namespace wsq {
namespace {

using namespace wsq::testing;

// Encodes 8-bit pixels at a fixed 0.75 bits per pixel. The pixels come by value because
// wsq_encode_mem takes a non-const pointer, so callers can pass const images. On failure the
// result is an empty vector, which callers can assert on, and the code itself goes to result if
// one was given.
std::vector<uint8_t> encodeMem(std::vector<uint8_t> pixels, int w, int h, int ppi,
                               const char* comment = nullptr, int* result = nullptr) {
    unsigned char* out = nullptr;
    int length = 0;
    // The codec wants a writable char pointer, so the text is copied into a string that lives
    // through the call. A null comment stays null instead of becoming "", so tests can tell the
    // two cases apart.
    std::string text = comment ? comment : "";
    const int r =
        wsq_encode_mem(&out, &length, 0.75f, pixels.data(), w, h, 8, ppi, comment ? text.data() : nullptr);
    if (result) {
        *result = r;
    }
    if (r != WSQ_OK) {
        return {};
    }
    // On success the buffer belongs to the caller and is released with std::free, so the bytes are
    // copied out first.
    std::vector<uint8_t> bytes(out, out + length);
    std::free(out);
    return bytes;
}

struct Decoded {
    int result = -99;
    // ppi starts at 0 and not at -1, because -1 is a value the resolution test expects back. A
    // decoder that left the field unwritten would therefore fail that case.
    int width = 0, height = 0, depth = 0, ppi = 0, lossy = 0;
    std::vector<uint8_t> pixels;
};

// Runs a full decode and gathers the results in one struct. On failure pixels stays empty and the
// output pointer is neither read nor freed.
Decoded decodeMem(std::vector<uint8_t> bytes) {
    Decoded d;
    unsigned char* out = nullptr;
    d.result = wsq_decode_mem(&out, &d.width, &d.height, &d.depth, &d.ppi, &d.lossy, bytes.data(),
                              static_cast<int>(bytes.size()), 0);
    if (d.result == WSQ_OK) {
        // The width is widened before the multiplication so that the product is formed in size_t
        // and not in int. One byte is copied per pixel.
        d.pixels.assign(out, out + static_cast<std::size_t>(d.width) * d.height);
        std::free(out);
    }
    return d;
}

// Lengths 1 to 40 cover odd and even splits as well as lines shorter than the nine-tap low-pass
// filter, where the handling of the line ends decides every sample.
TEST(WsqTransform, FilterPairReconstructsEveryLineLength) {
    const FilterBank bank = filterBank(TransformTable::standard());
    std::mt19937 rng(5);
    // One scratch serves all lengths and both orders, so anything left over from an earlier line
    // would show up as an error in a later one.
    LineScratch scratch;
    for (int n = 1; n <= 40; ++n) {
        for (bool invert : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "n " << n << " invert " << invert);
            std::vector<float> x(n), y(n), z(n);
            for (auto& v : x) {
                // The remainder is cast to int before 128 is taken off because rng() is unsigned:
                // 5 - 128 would wrap to a huge number instead of giving -123.
                v = static_cast<float>(static_cast<int>(rng() % 256) - 128);
            }
            analyzeLine(x.data(), n, y.data(), invert, bank, scratch);
            synthesizeLine(y.data(), n, z.data(), invert, bank, scratch);
            for (int i = 0; i < n; ++i) {
                ASSERT_NEAR(z[i], x[i], 1e-3);
            }
        }
    }
}

// A constant line has no detail, so the high-pass half must vanish, and the low-pass half must be
// the constant times the filter's gain: 10 becomes about 14.142.
TEST(WsqTransform, LowPassHalfOfAConstantLineIsConstantAndHighPassZero) {
    const FilterBank bank = filterBank(TransformTable::standard());
    LineScratch scratch;
    for (bool invert : {false, true}) {
        std::vector<float> x(11, 10.0f), y(11);
        analyzeLine(x.data(), 11, y.data(), invert, bank, scratch);
        // Eleven samples split into six low-pass and five high-pass ones. Normally the low half
        // comes first, at 0..5, and the high half follows at 6..10. With invert the high half
        // takes 0..4 and the low half starts at 5.
        const int lowFirst = invert ? 5 : 0;
        const int highFirst = invert ? 0 : 6;
        for (int k = 0; k < 6; ++k) {
            EXPECT_NEAR(y[lowFirst + k], 10.0 * std::sqrt(2.0), 1e-4);  // the low-pass gain is sqrt(2)
        }
        for (int k = 0; k < 5; ++k) {
            EXPECT_NEAR(y[highFirst + k], 0.0, 1e-4);
        }
    }
}

TEST(WsqTransform, TreeReconstructsImagesOfAnySize) {
    const FilterBank bank = filterBank(TransformTable::standard());
    std::mt19937 rng(8);
    // The first element names std::pair so that the list has a type; the braced ones after it
    // follow that type. The sizes go from a full image down to lines too short to be split at each
    // level of the tree.
    for (auto [w, h] : {std::pair{500, 500}, {301, 211}, {17, 9}, {1, 1}, {2, 64}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        const SubbandLayout layout = subbandLayout(w, h);
        std::vector<float> image(static_cast<std::size_t>(w) * h);
        for (auto& v : image) {
            // Dividing by three gives values that are mostly not whole numbers, between about
            // -42.7 and 42.3, so the check does not rest on integer input.
            v = static_cast<float>(static_cast<int>(rng() % 256) - 128) / 3.0f;
        }
        // Both transforms work in place, so the input has to be kept for the comparison.
        const std::vector<float> original = image;
        decompose(image.data(), w, layout, bank);
        // An image that comes out of decompose unchanged would make the final comparison pass
        // without testing anything. A single pixel is exempt from this check.
        if (w * h > 1) {
            EXPECT_NE(image, original);
        }
        reconstruct(image.data(), w, layout, bank);
        for (std::size_t i = 0; i < image.size(); ++i) {
            ASSERT_NEAR(image[i], original[i], 1e-3) << i;
        }
    }
}

TEST(WsqTransform, FilterBankTakesTheFiltersInEitherOrderAndRefusesEvenLengths) {
    TransformTable swapped = TransformTable::standard();
    // The lengths and the coefficient halves are swapped together, so each half still goes with
    // its own length. The bank must then assign the nine-tap filter to low and the seven-tap one
    // to high, whichever came first.
    std::swap(swapped.lowLength, swapped.highLength);
    std::swap(swapped.lowHalf, swapped.highHalf);
    const FilterBank a = filterBank(TransformTable::standard());
    const FilterBank b = filterBank(swapped);
    EXPECT_EQ(a.low, b.low);
    EXPECT_EQ(a.high, b.high);
    EXPECT_EQ(a.low.size(), 9u);
    EXPECT_EQ(a.high.size(), 7u);

    TransformTable even = TransformTable::standard();
    even.lowLength = 10;
    // The exception is caught by hand because EXPECT_THROW would check only its type, and the
    // error code matters here too.
    try {
        filterBank(even);
        ADD_FAILURE() << "even-length filters accepted";
    } catch (const StreamError& e) {
        EXPECT_EQ(e.code, WSQ_ERR_UNSUPPORTED);
    }
}

// Quantizes random values and dequantizes them again, then works out for every sample of all 64
// subbands which value its bin should give back.
TEST(WsqQuantizer, ReconstructionFallsInsideEachBin) {
    QuantizationTable table = codedQuantization();
    const SubbandLayout layout = subbandLayout(64, 64);
    std::vector<float> image(64 * 64);
    std::mt19937 rng(2);
    for (auto& v : image) {
        // Values run from -40 to 40 in steps of 0.02, so both signs and samples close to bin edges
        // occur.
        v = static_cast<float>(static_cast<int>(rng() % 4001) - 2000) / 50.0f;
    }
    const auto blocks = quantize(image.data(), 64, layout, table);
    std::vector<int32_t> all;
    for (const auto& b : blocks) {
        // quantize returns one vector per block, while dequantize reads a single run of
        // coefficients, so the blocks are joined in their order.
        all.insert(all.end(), b.begin(), b.end());
    }
    // 999 lies far outside the range of the input and serves as a mark: where it survives,
    // dequantize wrote nothing.
    std::vector<float> back(image.size(), 999.0f);
    dequantize(all, layout, table, back.data(), 64);
    for (int k = 0; k < 64; ++k) {
        const Region& r = layout.subbands[k];
        const double q = table.binWidth[k].value();
        const double z = table.zeroBinWidth[k].value();
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x) {
                const float a = image[y * 64 + x];
                const float b = back[y * 64 + x];
                if (!table.coded(k)) {
                    ASSERT_EQ(b, 999.0f) << "an uncoded subband was written";
                } else if (std::fabs(a) <= z / 2) {
                    ASSERT_EQ(b, 0.0f);
                } else {
                    // Inside the same bin, 0.56 of the way out from its inner edge.
                    const double p = std::floor((std::fabs(a) - z / 2) / q);
                    // With q = 2 and z = 2.4, a sample of 6 gives p = floor((6 - 1.2) / 2) = 2.
                    // That bin runs from 5.2 to 7.2, and the value given back is 1.2 + 2.56 * 2 =
                    // 6.32.
                    ASSERT_NEAR(std::fabs(b), z / 2 + (p + 0.56) * q, 1e-3);
                    ASSERT_EQ(a > 0, b > 0);
                }
            }
        }
    }
}

TEST(WsqCodec, RidgeImagesRoundTripAtTheBitRate) {
    struct Case {
        int width, height;
    } cases[] = {{500, 500}, {301, 211}, {640, 480}, {800, 750}, {300, 800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        const std::vector<uint8_t> image = ridgeImage(c.width, c.height, 3);
        const std::vector<uint8_t> bytes = encodeMem(image, c.width, c.height, 500);
        ASSERT_FALSE(bytes.empty());
        // The size in bytes that 0.75 bits per pixel would give. For 500x500 it is 23437.5, so the
        // file must have between about 16406 and 30469 bytes, headers included.
        const double nominal = c.width * c.height * 0.75 / 8.0;
        EXPECT_GT(bytes.size(), 0.7 * nominal);
        EXPECT_LT(bytes.size(), 1.3 * nominal);
        const Decoded d = decodeMem(bytes);
        ASSERT_EQ(d.result, WSQ_OK);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.depth, 8);
        EXPECT_EQ(d.lossy, 1);
        EXPECT_EQ(d.ppi, 500);
        EXPECT_GE(psnr(image, d.pixels), 30.0);
    }
}

// Each resolution is read back twice, by a full decode and by a call that asks for the header
// fields only. The value -1 must survive just as a real resolution does.
TEST(WsqCodec, ResolutionRoundTripsThroughTheNistComment) {
    const std::vector<uint8_t> image = ridgeImage(200, 180);
    for (int ppi : {500, 1000, 19, -1}) {
        SCOPED_TRACE(ppi);
        const std::vector<uint8_t> bytes = encodeMem(image, 200, 180, ppi);
        EXPECT_EQ(decodeMem(bytes).ppi, ppi);
        int w = 0, h = 0, d = 0, p = 0;
        // With 1 as the last argument the call succeeds without an output buffer and without a
        // place for the lossy flag. The const_cast is there only because the parameter is not
        // const.
        EXPECT_EQ(wsq_decode_mem(nullptr, &w, &h, &d, &p, nullptr, const_cast<uint8_t*>(bytes.data()),
                                 static_cast<int>(bytes.size()), 1),
                  WSQ_OK);
        EXPECT_EQ(w, 200);
        EXPECT_EQ(h, 180);
        EXPECT_EQ(d, 8);
        EXPECT_EQ(p, ppi);
    }
}

TEST(WsqCodec, CommentTextBecomesASegmentOfItsOwn) {
    const std::vector<uint8_t> image = ridgeImage(64, 64);
    // Null and the empty string must both leave just the generated NIST comment. Real text must
    // follow it as a second entry, unchanged and in that order.
    for (const char* comment : {static_cast<const char*>(nullptr), "", "scanned on the left hand"}) {
        SCOPED_TRACE(comment ? comment : "null");
        const std::vector<uint8_t> bytes = encodeMem(image, 64, 64, 500, comment);
        const ParsedStream stream = readStream(bytes.data(), bytes.size(), false);
        std::vector<std::string> expected = {makeNistComment(64, 64, 500, 0.75f)};
        if (comment != nullptr && *comment != '\0') {
            expected.push_back(comment);
        }
        EXPECT_EQ(stream.comments, expected);
    }
}

TEST(WsqCodec, SmallAndFlatImagesRoundTrip) {
    struct Case {
        const char* name;
        int width, height;
        // A flat image has to come back exactly. By the usual 255-peak formula, one pixel off by
        // one in a 40x30 image would already give about 79 dB, well below the 99 asked for.
        int value;  // -1 for a ridge image
        double minPsnr;
    } cases[] = {
        {"one pixel", 1, 1, 77, 99},   {"two by three", 2, 3, -1, 30}, {"17 by 9", 17, 9, -1, 30},
        {"31 square", 31, 31, -1, 28}, {"black", 40, 30, 0, 99},       {"white", 40, 30, 255, 99},
        {"grey", 128, 64, 128, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = c.value < 0
                                         ? ridgeImage(c.width, c.height, 4)
                                         : std::vector<uint8_t>(std::size_t(c.width) * c.height, c.value);
        const Decoded d = decodeMem(encodeMem(image, c.width, c.height, 500));
        ASSERT_EQ(d.result, WSQ_OK);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_GE(psnr(image, d.pixels), c.minPsnr);
    }
}

// Each row spoils one argument and leaves the others valid, so a refusal can be put down to that
// argument alone. The outputs must keep their earlier values.
TEST(WsqCodec, EncoderRefusesBadArguments) {
    std::vector<uint8_t> pixels(100, 1);
    // Any recognisable non-null address will do here. It shows whether the encoder overwrites or
    // clears the output pointer before it has checked its arguments; the test never reads through
    // it.
    unsigned char* out = reinterpret_cast<unsigned char*>(&pixels);
    unsigned char* const untouched = out;
    int length = -3;
    struct Case {
        const char* name;
        unsigned char** odata;
        int* olen;
        float rate;
        unsigned char* data;
        int w, h, d;
    } cases[] = {
        {"depth 24", &out, &length, 0.75f, pixels.data(), 10, 10, 24},
        {"depth 1", &out, &length, 0.75f, pixels.data(), 10, 10, 1},
        {"zero width", &out, &length, 0.75f, pixels.data(), 0, 10, 8},
        {"negative height", &out, &length, 0.75f, pixels.data(), 10, -1, 8},
        {"width above 65535", &out, &length, 0.75f, pixels.data(), 65536, 1, 8},
        {"null pixels", &out, &length, 0.75f, nullptr, 10, 10, 8},
        {"null output", nullptr, &length, 0.75f, pixels.data(), 10, 10, 8},
        {"null length", &out, nullptr, 0.75f, pixels.data(), 10, 10, 8},
        {"zero rate", &out, &length, 0.0f, pixels.data(), 10, 10, 8},
        {"rate not a number", &out, &length, std::nanf(""), pixels.data(), 10, 10, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wsq_encode_mem(c.odata, c.olen, c.rate, c.data, c.w, c.h, c.d, 500, nullptr),
                  WSQ_ERR_ARGUMENT);
        EXPECT_EQ(out, untouched);
        EXPECT_EQ(length, -3);
    }
}

TEST(WsqCodec, EightThreadsEncodingAtOnceGiveIdenticalBytes) {
    const std::vector<uint8_t> image = ridgeImage(400, 360, 9);
    const std::vector<uint8_t> reference = encodeMem(image, 400, 360, 500);
    ASSERT_FALSE(reference.empty());
    const Decoded referenceImage = decodeMem(reference);
    // Every slot exists before the threads start and each thread writes only to its own index, so
    // the vectors need no lock.
    std::vector<std::vector<uint8_t>> encoded(8);
    std::vector<std::vector<uint8_t>> decoded(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // image and the reference are shared by reference and only read.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                encoded[t] = encodeMem(image, 400, 360, 500);
                decoded[t] = decodeMem(reference).pixels;
            }
        });
    }
    // The results may be read only after the joins, which make the writes of each thread visible
    // here.
    for (auto& t : threads) {
        t.join();
    }
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(encoded[t], reference) << "thread " << t;
        EXPECT_EQ(decoded[t], referenceImage.pixels) << "thread " << t;
    }
}

// The decoder against the format rather than our encoder's habits: the same quantised image laid
// out in different arrangements decodes to the same pixels, and a stream coding all 64 subbands
// decodes to what its coefficients say.
class WsqArrangement : public ::testing::Test {
protected:
    // Encodes one image, parses it and turns the parse back into a StreamContent that tests can
    // rearrange and write again. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        const int w = 150, h = 130;
        const std::vector<uint8_t> image = ridgeImage(w, h, 6);
        EncodeOptions options;
        options.ppi = 500;
        plain_ = encodeImage(image.data(), w, h, options);
        stream_ = readStream(plain_.data(), plain_.size(), false);
        content_.frame = stream_.frame;
        content_.transform = *stream_.transform;
        content_.quantization = *stream_.quantization;
        // Split the coefficients back into their blocks.
        const SubbandLayout layout = subbandLayout(w, h);
        // Running offset into the flat coefficient list. It moves on only for coded subbands,
        // since the others have no coefficients in the stream.
        std::size_t i = 0;
        for (int b = 0; b < kBlockCount; ++b) {
            // The array holds the first subband of each block plus one closing entry, so block b
            // covers the half-open range up to the entry for b + 1.
            for (int k = kBlockFirstSubband[b]; k < kBlockFirstSubband[b + 1]; ++k) {
                if (content_.quantization.coded(k)) {
                    const std::size_t n = layout.subbands[k].area();
                    content_.blocks[b].insert(content_.blocks[b].end(), stream_.coefficients.begin() + i,
                                              stream_.coefficients.begin() + i + n);
                    i += n;
                }
            }
        }
        // Every coefficient must have gone to a block. A remainder would mean that the layout and
        // the parsed stream disagree.
        ASSERT_EQ(i, stream_.coefficients.size());
        reference_ = decodeMem(plain_);
        ASSERT_EQ(reference_.result, WSQ_OK);
    }

    std::vector<uint8_t> plain_;
    ParsedStream stream_;
    // The editable form of the image. Its tables and coefficients come from the parsed stream, so
    // any valid arrangement of it must decode to the pixels in reference_.
    StreamContent content_;
    Decoded reference_;
};

TEST_F(WsqArrangement, CommentsTablesBetweenBlocksAndRestartsDecodeTheSame) {
    // Comments before and after the frame, the transform table stored high-pass first and after
    // the frame, each block with its own Huffman table id defined right before it, two tables in
    // one segment, and restart markers every three symbols.
    TransformTable swapped = content_.transform;
    std::swap(swapped.lowLength, swapped.highLength);
    std::swap(swapped.lowHalf, swapped.highHalf);
    ByteWriter out;
    out.marker(kSOI);
    writeComment(out, "first comment");
    writeQuantizationTable(out, content_.quantization);
    // The resolution sits in the second of three comments, so the decoder cannot simply rely on
    // the first one.
    writeComment(out, makeNistComment(150, 130, 500, 0.75f));
    // This interval must equal the one passed to encodeCoefficients below, which places the
    // markers.
    writeRestartInterval(out, 3);
    writeFrameHeader(out, content_.frame);
    writeComment(out, "after the frame");
    writeTransformTable(out, swapped);
    // The ids are neither consecutive nor in order, so a block decodes properly only if its table
    // is looked up by the id in the block header.
    const uint8_t ids[kBlockCount] = {5, 2, 7};
    for (int b = 0; b < kBlockCount; ++b) {
        SymbolCounts counts{};
        countCoefficientSymbols(content_.blocks[b].data(), content_.blocks[b].size(), counts);
        const HuffmanTableDef table = buildHuffmanTable(counts, ids[b]);
        if (b == 1) {
            // Two tables in one segment: an unused one first.
            HuffmanTableDef unused;
            unused.id = 0;
            unused.counts[0] = 1;
            unused.values = {1};
            // Both tables are first written as separate segments, each opening with a 2-byte
            // marker and a 2-byte length. These 4 bytes are then dropped from each and replaced by
            // one shared header.
            ByteWriter both;
            writeHuffmanTable(both, unused);
            writeHuffmanTable(both, table);
            out.marker(kDHT);
            // The length field counts its own two bytes but not the marker. The 8 taken off are
            // the two dropped headers.
            out.u16(static_cast<uint16_t>(2 + (both.size() - 8)));
            const auto& bytes = both.bytes();
            // The first segment is 4 bytes of header, 17 for the id and the sixteen counts, and 1
            // for its only value, 22 in all. The second table's own data therefore starts at byte
            // 26.
            const std::size_t firstEnd = 4 + 17 + 1;
            out.append(bytes.data() + 4, firstEnd - 4);
            out.append(bytes.data() + firstEnd + 4, bytes.size() - firstEnd - 4);
        } else {
            writeHuffmanTable(out, table);
        }
        writeBlockHeader(out, table.id);
        BitWriter bits(out);
        encodeCoefficients(bits, HuffmanEncoder(table), content_.blocks[b].data(), content_.blocks[b].size(),
                           3);
    }
    out.marker(kEOI);

    const Decoded d = decodeMem(out.bytes());
    ASSERT_EQ(d.result, WSQ_OK);
    EXPECT_EQ(d.ppi, 500);
    EXPECT_EQ(d.pixels, reference_.pixels);

    // Our encoder's own restart markers too.
    content_.restartInterval = 1;
    // 333 differs from the 500 used elsewhere, which proves that the resolution is read from this
    // comment, though another one comes before it.
    content_.comments = {"x", makeNistComment(150, 130, 333, 0.75f)};
    const Decoded e = decodeMem(writeStream(content_));
    EXPECT_EQ(e.ppi, 333);
    EXPECT_EQ(e.pixels, reference_.pixels);
}

TEST_F(WsqArrangement, AllSixtyFourSubbandsAreDecoded) {
    // Code subbands 60..63 as well, with a value in each: the decode changes in the bottom-right
    // quarter by exactly the reconstruction of those coefficients.
    StreamContent all = content_;
    const SubbandLayout layout = subbandLayout(150, 130);
    for (int k = 60; k < 64; ++k) {
        all.quantization.binWidth[k] = ScaledValue::from16(4.0);
        all.quantization.zeroBinWidth[k] = ScaledValue::from16(4.8);
        std::vector<int32_t> sub(layout.subbands[k].area(), 0);
        sub[sub.size() / 2] = 9;
        // Coefficients are stored in subband order, so the new ones can simply be added at the
        // end: these are the last four subbands and belong to the last block.
        all.blocks[2].insert(all.blocks[2].end(), sub.begin(), sub.end());
    }
    const Decoded d = decodeMem(writeStream(all));
    ASSERT_EQ(d.result, WSQ_OK);
    // What four single coefficients in the highest subbands add, computed through the transform.
    std::vector<float> delta(150 * 130, 0.0f);
    for (int k = 60; k < 64; ++k) {
        const Region& r = layout.subbands[k];
        const std::size_t centre = r.area() / 2;
        const int x = r.x + static_cast<int>(centre % r.width);
        const int y = r.y + static_cast<int>(centre / r.width);
        // The value that index 9 stands for: half the zero bin, 2.4, plus 8.56 bins of width 4,
        // which makes 36.64. It is the 0.56 rule of the quantizer test with p = 8.
        delta[y * 150 + x] = static_cast<float>(4.0 * (9 - 0.44) + 2.4);
    }
    // The transform is linear, so the change in the image can be computed from the added
    // coefficients alone, without the rest of the picture.
    reconstruct(delta.data(), 150, layout, filterBank(TransformTable::standard()));
    // Only the frame's scale is applied. The shift is the same in both images and cancels in the
    // difference.
    const double r = all.frame.scale.value();
    int changed = 0;
    for (std::size_t i = 0; i < delta.size(); ++i) {
        const double expectedChange = delta[i] * r;
        const int actual = int(d.pixels[i]) - int(reference_.pixels[i]);
        // Pixels close to black or white are left out, because clamping to 0..255 can swallow part
        // of the change there.
        if (reference_.pixels[i] > 3 && reference_.pixels[i] < 252) {
            // Both images are rounded to whole grey levels, each by up to 0.5, so their difference
            // may be off by 1; the rest is float slack.
            ASSERT_NEAR(actual, expectedChange, 1.01) << i;
        }
        changed += actual != 0;
    }
    // Guards against an empty pass: without it, a decoder that ignored the four subbands could
    // slip through wherever the expected change is small.
    EXPECT_GT(changed, 4);
}

TEST_F(WsqArrangement, FilesPassAnIndependentMarkerWalk) {
    if (!paravon_test::haveTool("/usr/bin/python3")) {
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    }
    paravon_test::TempDir dir;
    const std::string path = dir.file("ridges.wsq");
    const std::vector<uint8_t> image = ridgeImage(301, 211, 2);
    const std::vector<uint8_t> bytes = encodeMem(image, 301, 211, 500, "left thumb");
    paravon_test::writeFile(path, std::string(bytes.begin(), bytes.end()));
    const auto walk =
        paravon_test::runTool("/usr/bin/python3 " PARAVON_SOURCE_DIR "/tests/imaging/wsq_walk.py " + path);
    ASSERT_TRUE(walk.ok) << walk.output;
    const ParsedStream stream = readStream(bytes.data(), bytes.size(), false);
    int coded = 0;
    // How many subbands are coded depends on the image, so the number expected from the walker is
    // taken from the kit's own parse.
    for (int k = 0; k < 64; ++k) {
        coded += stream.quantization->coded(k);
    }
    std::string expected =
        "SOI\nCOM NIST_COM 9\n  NIST_COM 9\n  PIX_WIDTH 301\n  PIX_HEIGHT 211\n  PIX_DEPTH 8\n  PPI 500\n"
        "  LOSSY 1\n  COLORSPACE GRAY\n  COMPRESSION WSQ\n  WSQ_BITRATE 0.750000\nCOM left thumb\nDTT 9 7\n"
        "DQT coded=" +
        std::to_string(coded) + "\nSOF width=301 height=211\n";
    // Only the part up to the frame header can be predicted word for word. What follows depends on
    // the Huffman tables, so it is searched for certain lines, and the output must end with EOI.
    EXPECT_EQ(walk.output.substr(0, expected.size()), expected);
    EXPECT_NE(walk.output.find("DHT id=0"), std::string::npos);
    EXPECT_NE(walk.output.find("SOB table=0"), std::string::npos);
    EXPECT_NE(walk.output.find("SOB table=1"), std::string::npos);
    EXPECT_EQ(walk.output.substr(walk.output.size() - 4), "EOI\n");
}

TEST(WsqCodec, DecoderRefusesTruncatedFilesAndFreesNothingItDidNotGive) {
    const std::vector<uint8_t> bytes = encodeMem(ridgeImage(60, 50), 60, 50, 500);
    // Cuts the file at every seventh length from 1 up, so cuts fall in headers and tables as well
    // as in coded data. None of these pieces may decode as a whole image.
    for (std::size_t n = 1; n < bytes.size(); n += 7) {
        SCOPED_TRACE(n);
        const Decoded d = decodeMem(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
        EXPECT_NE(d.result, WSQ_OK);
    }
    std::vector<uint8_t> copy = bytes;
    int w, h, dd, ppi;
    unsigned char* out = nullptr;
    // A null lossy pointer is an argument error in a full decode, although the header-only call in
    // the resolution test accepts it. The output pointer must stay null, so there is nothing to
    // free.
    EXPECT_EQ(wsq_decode_mem(&out, &w, &h, &dd, &ppi, nullptr, copy.data(), int(copy.size()), 0),
              WSQ_ERR_ARGUMENT);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace wsq
