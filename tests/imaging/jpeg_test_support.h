// Helpers of the JPEG, detection and loading tests: the fixture folder that make_jpeg_fixtures.py
// fills once per test binary, djpeg's own decoding read back from the BMP it writes, and the
// pixel block of a raw image for comparing with it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "common/container/result_container.h"
#include "imaging/image_codec.h"
#include "imaging/imaging_test_support.h"
#include "support/tools.h"

namespace imaging_test {

// The folder with the generated fixtures, made on first use and removed at exit; empty when
// the tools that make them are missing.
inline const std::string& jpegFixtures() {
    static const std::unique_ptr<paravon_test::TempDir> folder = [] {
        std::unique_ptr<paravon_test::TempDir> made;
        if (!havePil() || !paravon_test::haveTool("cjpeg") || !paravon_test::haveTool("convert")) {
            return made;
        }
        made = std::make_unique<paravon_test::TempDir>();
        paravon_test::CommandResult const run = paravon_test::runTool(
            std::string(kPython) + " " PARAVON_SOURCE_DIR "/tests/imaging/make_jpeg_fixtures.py '" +
            made->path() + "'");
        if (!run.ok) {
            made.reset();
        }
        return made;
    }();
    static const std::string none;
    return folder != nullptr ? folder->path() : none;
}

inline std::string jpegFixture(const std::string& name) {
    return jpegFixtures() + "/" + name;
}

#define REQUIRE_JPEG_FIXTURES()                                                             \
    if (imaging_test::jpegFixtures().empty()) {                                             \
        GTEST_SKIP() << "needs /usr/bin/python3 with PIL, cjpeg and ImageMagick's convert"; \
    }

// A decoded picture as a BMP file gives it: size, depth and the bottom-up padded rows.
struct BmpPixels {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 0;
    Bytes rows;
};

inline BmpPixels readBmpPixels(const std::string& path) {
    Bytes const file = paravon_test::toBytes(paravon_test::readFile(path));
    BmpPixels pixels;
    if (file.size() < 54) {
        return pixels;
    }
    uint32_t const offset = get32(file, 10);
    std::memcpy(&pixels.width, file.data() + 18, 4);
    std::memcpy(&pixels.height, file.data() + 22, 4);
    std::memcpy(&pixels.bitCount, file.data() + 28, 2);
    uint64_t const size =
        uint64_t{imaging::CImageCodec::CalculateRowStride(pixels.width, pixels.bitCount, 32)} *
        static_cast<uint32_t>(pixels.height);
    if (offset + size <= file.size()) {
        pixels.rows.assign(file.begin() + offset, file.begin() + offset + static_cast<std::ptrdiff_t>(size));
    }
    return pixels;
}

// djpeg's decoding with the accurate integer DCT and further `options`; an empty result when
// djpeg fails.
inline BmpPixels djpegPixels(const std::string& path, const std::string& options = "") {
    paravon_test::TempDir folder;
    std::string const bmp = folder.file("out.bmp");
    if (!paravon_test::runTool("djpeg -dct int " + options + " -bmp -outfile '" + bmp + "' '" + path + "'")
             .ok) {
        return {};
    }
    return readBmpPixels(bmp);
}

inline BmpPixels rawPixels(const TRawImageContainer& image) {
    tagBITMAPINFOHEADER const& header = image.bmi->bmiHeader;
    BmpPixels pixels;
    pixels.width = header.biWidth;
    pixels.height = header.biHeight;
    pixels.bitCount = header.biBitCount;
    uint32_t const size =
        imaging::CImageCodec::CalculateBitmapSize(header.biWidth, header.biHeight, header.biBitCount, 32);
    pixels.rows.assign(image.bits, image.bits + size);
    return pixels;
}

inline void expectSamePixels(const BmpPixels& ours, const BmpPixels& expected) {
    ASSERT_FALSE(expected.rows.empty());
    EXPECT_EQ(ours.width, expected.width);
    EXPECT_EQ(ours.height, expected.height);
    EXPECT_EQ(ours.bitCount, expected.bitCount);
    EXPECT_TRUE(ours.rows == expected.rows) << "pixel rows differ";
}

}  // namespace imaging_test
