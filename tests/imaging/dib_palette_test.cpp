// Palette reduction: the inverse colour map against a brute-force nearest-colour search, the
// diffusion against a plain Floyd-Steinberg walk written out pixel by pixel, and the small cases
// of the three reductions (one-entry palette, exact palettes, flat grey, packing, ties, refused
// depths and palettes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/dib.h"
#include "imaging/dib_conversions.h"
#include "imaging/dib_palette.h"
#include "imaging/dib_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The entry nearest to the centre of the colour's cell (8 blue, 4 green, 8 red levels) under the
// distance (dB)^2 + (3 dG)^2 + (2 dR)^2, the first one on a tie.
int bruteForceNearest(const std::vector<RGBQUAD>& palette, int blue, int green, int red) {
    // Dropping the low bits and adding half a cell sends every colour of a cell to one query
    // point, so (103, 97, 96) is searched as (100, 98, 100). The result therefore depends on the
    // cell alone, which is what a table with one entry per cell can reproduce.
    int const b = (blue >> 3) * 8 + 4;
    int const g = (green >> 2) * 4 + 2;
    int const r = (red >> 3) * 8 + 4;
    int best = 0;
    // A negative value means that no entry has been measured yet. Later entries must be strictly
    // closer to replace the best one, which keeps the lowest index on a tie. An empty palette
    // would return 0.
    long bestDistance = -1;
    for (size_t i = 0; i < palette.size(); ++i) {
        long const db = b - palette[i].rgbBlue;
        long const dg = 3 * (g - palette[i].rgbGreen);
        long const dr = 2 * (r - palette[i].rgbRed);
        long const distance = db * db + dg * dg + dr * dr;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// RGBQUAD starts with blue, then green, then red, and each takes the low byte of its own draw.
// Braced initialisers are evaluated left to right, so a given generator state yields the same
// palette. Duplicate colours are possible.
std::vector<RGBQUAD> randomPalette(std::mt19937& random, int count) {
    std::vector<RGBQUAD> palette;
    for (int i = 0; i < count; ++i) {
        palette.push_back(RGBQUAD{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                  static_cast<uint8_t>(random()), 0});
    }
    return palette;
}

// The reductions take the number of usable entries from biClrUsed, so it has to change together
// with the colours. The length of the copy comes from the palette alone, and entries after it keep
// their former values.
void setPalette(TDib& target, const std::vector<RGBQUAD>& palette) {
    std::copy(palette.begin(), palette.end(), target.header->bmiColors);
    target.header->bmiHeader.biClrUsed = static_cast<uint32_t>(palette.size());
}

TEST(DibPalette, InverseMapAgreesWithBruteForce) {
    std::mt19937 random(125);
    struct Case {
        std::string name;
        std::vector<RGBQUAD> palette;
    };
    std::vector<Case> cases;
    cases.push_back({"256 random", randomPalette(random, 256)});
    cases.push_back({"16 random", randomPalette(random, 16)});
    cases.push_back({"2 random", randomPalette(random, 2)});
    cases.push_back({"1 entry", randomPalette(random, 1)});
    std::vector<RGBQUAD> grey;
    for (int i = 0; i < 256; ++i) {
        grey.push_back(RGBQUAD{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0});
    }
    cases.push_back({"grey ramp", grey});
    // Few distinct colours, each several times: ties everywhere, which the lower index must win.
    std::vector<RGBQUAD> repeated = randomPalette(random, 8);
    // The index stays within the first eight elements, so the 40 additions bring each of them to
    // six copies, 48 entries in all. Passing push_back an element of the same vector is allowed
    // even when the vector grows.
    for (int i = 0; i < 40; ++i) {
        repeated.push_back(repeated[static_cast<size_t>(i) % 8]);
    }
    // Without the shuffle the lowest index of every colour would be among 0 to 7. The expected
    // indices are computed from the shuffled palette, so the test does not depend on the order the
    // library's shuffle produces.
    std::shuffle(repeated.begin(), repeated.end(), random);
    cases.push_back({"repeated entries", repeated});
    // Colours on the cell grid, symmetric about many cell centres.
    std::vector<RGBQUAD> grid;
    // The index is read as three base-4 digits, blue lowest, each choosing 0, 64, 128 or 192.
    // Entry 27 has the digits 3, 2 and 1 and becomes (B, G, R) = (192, 128, 64).
    for (int i = 0; i < 64; ++i) {
        grid.push_back(RGBQUAD{static_cast<uint8_t>((i % 4) * 64), static_cast<uint8_t>(((i / 4) % 4) * 64),
                               static_cast<uint8_t>((i / 16) * 64), 0});
    }
    cases.push_back({"grid", grid});

    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The map is built once per palette and then queried many times. There are 32 * 64 * 32 =
        // 65536 cells, so the 100000 draws below reach many of them, often through different
        // colours of the same cell.
        DibInverseColorMap map(c.palette.data(), static_cast<int>(c.palette.size()));
        int mismatches = 0;
        for (int n = 0; n < 100000; ++n) {
            uint32_t const colour = random();
            int const blue = colour & 0xFF;
            int const green = (colour >> 8) & 0xFF;
            int const red = (colour >> 16) & 0xFF;
            int const expected = bruteForceNearest(c.palette, blue, green, red);
            int const actual = map.indexOf(blue, green, red);
            // The counter only advances on a mismatch, because the comparison comes first. Five
            // failures are printed per palette to keep the log readable, while the total is still
            // checked after the loop.
            if (actual != expected && ++mismatches <= 5) {
                ADD_FAILURE() << "(B, G, R) = (" << blue << ", " << green << ", " << red << "): " << actual
                              << " instead of " << expected;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// Floyd-Steinberg in its textbook form: every pixel sends 7/16 of its error ahead, 3/16 below
// behind, 5/16 below and 1/16 below ahead, along serpentine rows (stored order, the first row
// left to right). The sums are kept sixteen times too large and rounded when used; what falls
// outside the image is dropped.
Bytes referenceIndices(const TDib& source, const std::vector<RGBQUAD>& palette) {
    // Both dimensions are used as container sizes, so this walk needs a positive height.
    int const width = source.header->bmiHeader.biWidth;
    int const height = source.header->bmiHeader.biHeight;
    std::vector<Bytes> bgr(static_cast<size_t>(height), Bytes(static_cast<size_t>(width) * 3));
    // The reader turns each source depth into three bytes per pixel, blue first, so the walk below
    // needs no case for 8, 16, 24 or 32 bits.
    DibPixelReader const reader(*source.header);
    for (int y = 0; y < height; ++y) {
        reader.readRow(source.bits + y * source.stride, width, bgr[static_cast<size_t>(y)].data());
    }
    // The extra row receives what the last image row sends down. It is never read, and it lets the
    // helper below check only x.
    std::vector<std::vector<long>> sums(static_cast<size_t>(height) + 1,
                                        std::vector<long>(static_cast<size_t>(width) * 3, 0));
    auto const add = [&](int y, int x, int c, long amount) {
        if (x >= 0 && x < width) {
            sums[static_cast<size_t>(y)][static_cast<size_t>(x) * 3 + c] += amount;
        }
    };
    Bytes indices(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // The direction also mirrors the weights: on odd rows "ahead" is to the left, so x + d and
        // x - d swap sides together with the order of the walk.
        int const d = (y % 2) == 0 ? 1 : -1;
        for (int n = 0; n < width; ++n) {
            int const x = d == 1 ? n : width - 1 - n;
            int value[3];
            for (int c = 0; c < 3; ++c) {
                // Adding 8 before the shift rounds to the nearest whole level, with halves going
                // up: a sum of 700 gives 44, 24 gives 2 and -24 gives -1. The shift has to be
                // arithmetic for negative sums; a division would round those differently.
                long const carried = (sums[static_cast<size_t>(y)][static_cast<size_t>(x) * 3 + c] + 8) >> 4;
                // Clamping comes before both the search and the error, so any excess beyond 0 or
                // 255 is lost instead of being passed on to the neighbours.
                value[c] = static_cast<int>(std::clamp<long>(
                    bgr[static_cast<size_t>(y)][static_cast<size_t>(x) * 3 + c] + carried, 0, 255));
            }
            int const index = bruteForceNearest(palette, value[0], value[1], value[2]);
            indices[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(index);
            int const chosen[3] = {palette[index].rgbBlue, palette[index].rgbGreen, palette[index].rgbRed};
            for (int c = 0; c < 3; ++c) {
                // The error is measured from the clamped value itself and not from the cell centre
                // used in the search. A pixel can thus pass on an error even when its entry is the
                // nearest one possible.
                long const error = value[c] - chosen[c];
                // The four weights add up to 16, matching the scale of the sums, so inside the
                // image the whole error is handed on. In an image one pixel wide only the 5/16
                // share stays.
                add(y, x + d, c, 7 * error);
                add(y + 1, x - d, c, 3 * error);
                add(y + 1, x, c, 5 * error);
                add(y + 1, x + d, c, error);
            }
        }
    }
    return indices;
}

TEST(DibPalette, DiffusionFollowsFloydSteinberg) {
    struct Case {
        int width, height, bitCount, colours;
    };
    // The sizes include a single column, where nothing lies ahead, and a single row, where nothing
    // lies below. Several widths are odd, so rows carry padding, and the depths cover 8, 16, 24
    // and 32 bits.
    Case const cases[] = {{17, 9, 24, 256}, {16, 16, 24, 16}, {5, 7, 32, 2},  {1, 6, 24, 4},
                          {9, 1, 8, 7},     {23, 5, 16, 40},  {40, 30, 24, 3}};
    std::mt19937 random(7);
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                     std::to_string(c.bitCount) + " to " + std::to_string(c.colours));
        TDib source;
        ASSERT_EQ(source.MakeDib(c.width, c.height, c.bitCount), DIB_S_OK);
        imaging_test::fillRandom(source, random());
        // Only the 8-bit source looks its colours up. Its pixels are random bytes, so all 256
        // entries need a value.
        if (c.bitCount == 8) {
            for (int i = 0; i < 256; ++i) {
                source.header->bmiColors[i] =
                    RGBQUAD{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                            static_cast<uint8_t>(random()), 0};
            }
        }
        std::vector<RGBQUAD> const palette = randomPalette(random, c.colours);
        TDib target;
        ASSERT_EQ(target.MakeDib(c.width, c.height, 8), DIB_S_OK);
        setPalette(target, palette);
        ASSERT_TRUE(Make256(source.header, source.bits, target.header, target.bits));

        Bytes const expected = referenceIndices(source, palette);
        for (int y = 0; y < c.height; ++y) {
            // Only the pixels of a row are compared. The target steps by its stride, while the
            // reference indices are packed without padding.
            EXPECT_EQ(Bytes(target.bits + y * target.stride, target.bits + y * target.stride + c.width),
                      Bytes(expected.begin() + y * c.width, expected.begin() + (y + 1) * c.width))
                << "row " << y;
        }
    }
}

TEST(DibPalette, OneEntryMapsEverythingToIndexZero) {
    TDib source;
    ASSERT_EQ(source.MakeDib(13, 5, 24), DIB_S_OK);
    imaging_test::fillRandom(source, 3);
    TDib target;
    ASSERT_EQ(target.MakeDib(13, 5, 8), DIB_S_OK);
    // The pixels start as something other than 0, so the zeros checked below must have been
    // written by the reduction.
    std::memset(target.bits, 0x77, target.header->bmiHeader.biSizeImage);
    setPalette(target, {RGBQUAD{10, 200, 30, 0}});
    EXPECT_TRUE(Make256(source.header, source.bits, target.header, target.bits));
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(Bytes(target.bits + y * target.stride, target.bits + y * target.stride + 13), Bytes(13, 0));
    }

    TDib bw;
    ASSERT_EQ(bw.MakeDib(13, 5, 1), DIB_S_OK);
    std::memset(bw.bits, 0xFF, bw.header->bmiHeader.biSizeImage);
    setPalette(bw, {RGBQUAD{10, 200, 30, 0}});
    EXPECT_TRUE(MakeBW(source.header, source.bits, bw.header, bw.bits));
    // The whole buffer is compared here, so the unused bits after the 13th pixel and the row
    // padding must be cleared too.
    EXPECT_EQ(Bytes(bw.bits, bw.bits + bw.header->bmiHeader.biSizeImage),
              Bytes(bw.header->bmiHeader.biSizeImage, 0));
}

TEST(DibPalette, ExactPaletteColoursKeepTheirIndices) {
    // Colours at the centres of distinct cells are each their own nearest entry, and leave no
    // error to diffuse.
    std::mt19937 random(11);
    std::vector<RGBQUAD> palette;
    std::vector<uint32_t> used;
    while (palette.size() < 200) {
        // A cell number holds blue in its top five bits, green in the next six and red in the low
        // five. Cell 5000 splits into 2, 28 and 8, giving the centre (B, G, R) = (20, 114, 68).
        uint32_t const cell = random() % (32 * 64 * 32);
        // Two entries from one cell would be the same colour, and the lower index would win for
        // both. The higher index could then not come back unchanged.
        if (std::find(used.begin(), used.end(), cell) != used.end()) {
            continue;
        }
        used.push_back(cell);
        palette.push_back(RGBQUAD{static_cast<uint8_t>((cell / 2048) * 8 + 4),
                                  static_cast<uint8_t>(((cell / 32) % 64) * 4 + 2),
                                  static_cast<uint8_t>((cell % 32) * 8 + 4), 0});
    }
    TDib source;
    ASSERT_EQ(source.MakeDib(31, 11, 8), DIB_S_OK);
    std::copy(palette.begin(), palette.end(), source.header->bmiColors);
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 31; ++x) {
            // The modulus keeps every pixel within the 200 entries that were copied into the
            // source's colour table.
            source.bits[y * source.stride + x] = static_cast<uint8_t>(random() % palette.size());
        }
    }
    TDib target;
    ASSERT_EQ(target.MakeDib(31, 11, 8), DIB_S_OK);
    setPalette(target, palette);
    EXPECT_TRUE(Make256(source.header, source.bits, target.header, target.bits));
    for (int y = 0; y < 11; ++y) {
        EXPECT_EQ(Bytes(target.bits + y * target.stride, target.bits + y * target.stride + 31),
                  Bytes(source.bits + y * source.stride, source.bits + y * source.stride + 31))
            << "row " << y;
    }
}

TEST(DibPalette, FlatGreyAgainstBlackAndWhiteSetsAboutHalfTheBits) {
    TDib source;
    ASSERT_EQ(source.MakeDib(64, 64, 24), DIB_S_OK);
    // One byte value fills all three channels, and any padding as well, which makes a uniform
    // grey.
    std::memset(source.bits, 128, source.header->bmiHeader.biSizeImage);
    TDib target;
    ASSERT_EQ(target.MakeDib(64, 64, 1), DIB_S_OK);
    setPalette(target, {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}});
    EXPECT_TRUE(MakeBW(source.header, source.bits, target.header, target.bits));
    int set = 0;
    for (uint32_t i = 0; i < target.header->bmiHeader.biSizeImage; ++i) {
        set += __builtin_popcount(target.bits[i]);
    }
    // A level of 128 out of 255 asks for about 2056 white pixels among 4096. The limits work out
    // to 1843 and 2252, which leaves room for effects at the edges.
    EXPECT_GT(set, 4096 * 45 / 100);
    EXPECT_LT(set, 4096 * 55 / 100);
    // Neither half of the image is left flat: the pattern is spread, not banded.
    EXPECT_NE(target.bits[0], 0x00);
    EXPECT_NE(target.bits[target.header->bmiHeader.biSizeImage - 1], 0xFF);
}

TEST(DibPalette, SixteenColoursPackTwoPixelsPerByte) {
    // Each colour is the centre of its own cell, so the three source pixels match entries 1, 2 and
    // 3 exactly and pass on no error.
    std::vector<RGBQUAD> const palette = {RGBQUAD{4, 2, 4, 0}, RGBQUAD{100, 2, 4, 0}, RGBQUAD{4, 130, 4, 0},
                                          RGBQUAD{4, 2, 204, 0}};
    TDib source;
    ASSERT_EQ(source.MakeDib(3, 1, 24), DIB_S_OK);
    Bytes const pixels = {100, 2, 4, 4, 130, 4, 4, 2, 204};
    std::memcpy(source.bits, pixels.data(), pixels.size());
    TDib target;
    ASSERT_EQ(target.MakeDib(3, 1, 4), DIB_S_OK);
    // The prefilled value shows that the unused low half of the second byte and the two padding
    // bytes are written as zero.
    std::memset(target.bits, 0xEE, 4);
    setPalette(target, palette);
    EXPECT_TRUE(Make16(source.header, source.bits, target.header, target.bits));
    // The first pixel goes into the high half of the byte: indices 1 and 2 make 0x12, and index 3
    // alone makes 0x30.
    EXPECT_EQ(Bytes(target.bits, target.bits + 4), (Bytes{0x12, 0x30, 0, 0}));

    // Indices above 15 keep their low four bits.
    std::vector<RGBQUAD> wide(18, RGBQUAD{4, 2, 4, 0});
    // White falls into the cell centred on (252, 254, 252), so it selects entry 17. The low four
    // bits of 17 are 1, and two such pixels pack to 0x11.
    wide[17] = RGBQUAD{252, 254, 252, 0};
    TDib white;
    ASSERT_EQ(white.MakeDib(2, 1, 24), DIB_S_OK);
    std::memset(white.bits, 255, 6);
    setPalette(target, wide);
    EXPECT_TRUE(Make16(white.header, white.bits, target.header, target.bits));
    EXPECT_EQ(target.bits[0], 0x11);
}

TEST(DibPalette, TiesGoToTheLowerIndex) {
    // (B, G, R) = (100, 98, 100) is the centre of its own cell and lies 4 blue levels from both
    // coloured entries.
    std::vector<RGBQUAD> const palette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{104, 98, 100, 0},
                                          RGBQUAD{96, 98, 100, 0}};
    // A single pixel receives no diffused error, so the tie reaches the search undisturbed.
    TDib source;
    ASSERT_EQ(source.MakeDib(1, 1, 24), DIB_S_OK);
    source.bits[0] = 100;
    source.bits[1] = 98;
    source.bits[2] = 100;
    TDib target;
    ASSERT_EQ(target.MakeDib(1, 1, 8), DIB_S_OK);
    setPalette(target, palette);
    EXPECT_TRUE(Make256(source.header, source.bits, target.header, target.bits));
    EXPECT_EQ(target.bits[0], 1);

    // Exchanging the two coloured entries must leave the index at 1, which shows that position
    // decides the tie and not the colour.
    std::vector<RGBQUAD> swapped = {palette[0], palette[2], palette[1]};
    setPalette(target, swapped);
    EXPECT_TRUE(Make256(source.header, source.bits, target.header, target.bits));
    EXPECT_EQ(target.bits[0], 1);
}

TEST(DibPalette, UnsupportedSourceDepths) {
    TDib source;
    ASSERT_EQ(source.MakeDib(4, 2, 12), DIB_S_OK);
    std::memset(source.bits, 0xFF, source.header->bmiHeader.biSizeImage);
    std::vector<RGBQUAD> const palette = {RGBQUAD{255, 255, 255, 0}, RGBQUAD{0, 0, 0, 0}};

    TDib target;
    ASSERT_EQ(target.MakeDib(4, 2, 8), DIB_S_OK);
    // The marker bytes prove that a refused reduction leaves the target untouched.
    std::memset(target.bits, 0x33, target.header->bmiHeader.biSizeImage);
    setPalette(target, palette);
    EXPECT_FALSE(Make256(source.header, source.bits, target.header, target.bits));
    EXPECT_FALSE(Make16(source.header, source.bits, target.header, target.bits));
    EXPECT_EQ(Bytes(target.bits, target.bits + 8), Bytes(8, 0x33));

    // Read as black, which is entry 1 here.
    TDib bw;
    ASSERT_EQ(bw.MakeDib(4, 2, 1), DIB_S_OK);
    setPalette(bw, palette);
    EXPECT_TRUE(MakeBW(source.header, source.bits, bw.header, bw.bits));
    // The source bytes are all 0xFF, yet the pixels come out as entry 1, so the stored bits play
    // no part. Four set pixels fill the high half of the first byte in each row, and the rest
    // stays zero.
    EXPECT_EQ(Bytes(bw.bits, bw.bits + 8), (Bytes{0xF0, 0, 0, 0, 0xF0, 0, 0, 0}));

    // Below 8 bits nothing is reduced.
    TDib packed;
    ASSERT_EQ(packed.MakeDib(4, 2, 4), DIB_S_OK);
    EXPECT_FALSE(Make256(packed.header, packed.bits, target.header, target.bits));
    EXPECT_FALSE(MakeBW(packed.header, packed.bits, bw.header, bw.bits));
}

TEST(DibPalette, PalettesWithoutEntriesOrBeyond256AreRefused) {
    TDib source;
    ASSERT_EQ(source.MakeDib(4, 2, 24), DIB_S_OK);
    imaging_test::fillRandom(source, 1);
    using Reduction = bool (*)(BITMAPINFO*, uint8_t*, BITMAPINFO*, uint8_t*);
    struct Case {
        const char* name;
        Reduction reduce;
    };
    Case const cases[] = {{"256", Make256}, {"16", Make16}, {"BW", MakeBW}};
    for (Case const& c : cases) {
        // A count of 0 is refused and not taken as a full table, as the bitmap header convention
        // would have it. The largest value would turn into -1 if it were read as a signed number,
        // so it covers a check made after such a conversion.
        for (uint32_t count : {0u, 257u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(count));
            TDib target;
            ASSERT_EQ(target.MakeDib(4, 2, 8), DIB_S_OK);
            std::memset(target.bits, 0x33, 8);
            target.header->bmiHeader.biClrUsed = count;
            EXPECT_FALSE(c.reduce(source.header, source.bits, target.header, target.bits));
            EXPECT_EQ(Bytes(target.bits, target.bits + 8), Bytes(8, 0x33));
        }
        TDib target;
        ASSERT_EQ(target.MakeDib(4, 2, 8), DIB_S_OK);
        // A valid count rules out the palette as the reason for refusal, which leaves the null
        // pointer in each call.
        target.header->bmiHeader.biClrUsed = 2;
        EXPECT_FALSE(c.reduce(nullptr, source.bits, target.header, target.bits));
        EXPECT_FALSE(c.reduce(source.header, source.bits, target.header, nullptr));
    }
}

TEST(DibPalette, EmptyImages) {
    TDib source;
    ASSERT_EQ(source.MakeDib(4, 2, 24), DIB_S_OK);
    // The height is set to zero only after allocation, so the buffers exist and any write to the
    // target would show.
    source.header->bmiHeader.biHeight = 0;
    TDib target;
    ASSERT_EQ(target.MakeDib(4, 2, 8), DIB_S_OK);
    // A usable count is needed even here, since a palette without entries is refused.
    target.header->bmiHeader.biClrUsed = 2;
    std::memset(target.bits, 0x33, 8);
    EXPECT_TRUE(Make256(source.header, source.bits, target.header, target.bits));
    EXPECT_TRUE(Make16(source.header, source.bits, target.header, target.bits));
    // This check has to come before the MakeBW call, which clears the same buffer.
    EXPECT_EQ(Bytes(target.bits, target.bits + 8), Bytes(8, 0x33));
    // A two-level image of no rows is only cleared.
    EXPECT_TRUE(MakeBW(source.header, source.bits, target.header, target.bits));
    EXPECT_EQ(Bytes(target.bits, target.bits + 8), Bytes(8, 0));

    // An unsupported depth does not matter when there are no pixels.
    source.header->bmiHeader.biBitCount = 12;
    EXPECT_TRUE(Make256(source.header, source.bits, target.header, target.bits));
}

TEST(DibPalette, ErrorLimitTable) {
    struct Case {
        int error, limited;
    };
    Case const cases[] = {{0, 0},   {1, 1},    {15, 15}, {16, 16},   {17, 16},   {18, 17},   {47, 31},
                          {48, 32}, {255, 32}, {-1, -1}, {-15, -15}, {-20, -18}, {-48, -32}, {-255, -32}};
    // The table is global and may already be filled, so it is overwritten first. The entries
    // checked below can then only be right if MakeErrorLimit wrote them.
    std::fill(std::begin(err_limit), std::end(err_limit), 999);
    MakeErrorLimit();
    // The pointer is set 255 entries into the table so that it can be indexed with a signed error:
    // -255 lands on the first element.
    EXPECT_EQ(error_limit, err_limit + 255);
    // Errors up to 16 pass unchanged, those from there to 48 grow at half the rate, and larger
    // ones stay at 32. For example, 47 gives 16 + 31 / 2 = 31 in whole numbers, and negative
    // errors mirror this, so -20 gives -18.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(error_limit[c.error], c.limited);
    }
}

}  // namespace
