// Helpers shared by the imaging tests: a builder of hand-made BMP files with every header field
// open to tampering, a decode result that releases its image through the block registry, the
// conversion of a raw image into top-row-first RGB bytes for comparison with PIL, and owners of
// the library's raw images and encoded blocks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/container/result_container.h"
#include "common/strings/unicode_utils.h"
#include "imaging/image_codec.h"
#include "imaging/thread_resources.h"
#include "support/allocation_probe.h"
#include "support/heap_probe.h"
#include "support/tools.h"

namespace imaging_test {

using Bytes = std::vector<uint8_t>;

inline constexpr const char* kPython = "/usr/bin/python3";

inline bool havePil() {
    return paravon_test::havePythonModule("PIL");
}

inline std::wstring wide(const std::string& text) {
    return common::UnicodeUtils::Utf8ToWStr(text);
}

// The size of a block as the codecs take it.
inline uint32_t length(const Bytes& bytes) {
    return static_cast<uint32_t>(bytes.size());
}

// Append a little-endian value to a hand-made file.
inline void append16(Bytes& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

inline void append32(Bytes& bytes, uint32_t value) {
    append16(bytes, static_cast<uint16_t>(value));
    append16(bytes, static_cast<uint16_t>(value >> 16));
}

// Overwrite 4 bytes at `offset` with a little-endian value.
inline void put32(Bytes& bytes, std::size_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

inline uint32_t get32(const Bytes& bytes, std::size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// A BMP file laid out as the published format describes it: file header, info header of
// `infoSize` bytes (bit masks inside it from 52 bytes on, else right behind it), palette, rows.
struct BmpSpec {
    int32_t width = 2;
    int32_t height = 2;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t infoSize = 40;
    uint32_t sizeImage = 0;
    uint32_t clrUsed = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    std::vector<uint32_t> palette;  // stored as they are, 4 bytes each
    std::vector<uint32_t> masks;    // red, green, blue
    Bytes pixels;                   // the rows exactly as stored
};

inline Bytes buildBmp(const BmpSpec& spec) {
    Bytes file(14 + spec.infoSize, 0);
    std::size_t const masksAt = 54;
    if (!spec.masks.empty() && spec.infoSize < 52) {
        file.resize(file.size() + 4 * spec.masks.size(), 0);
    }
    std::size_t const paletteAt = file.size();
    file.resize(file.size() + 4 * spec.palette.size(), 0);
    std::size_t const pixelsAt = file.size();
    file.insert(file.end(), spec.pixels.begin(), spec.pixels.end());

    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, static_cast<uint32_t>(file.size()));
    put32(file, 10, static_cast<uint32_t>(pixelsAt));
    tagBITMAPINFOHEADER header{};
    header.biSize = spec.infoSize;
    header.biWidth = spec.width;
    header.biHeight = spec.height;
    header.biPlanes = 1;
    header.biBitCount = spec.bitCount;
    header.biCompression = spec.compression;
    header.biSizeImage = spec.sizeImage;
    header.biXPelsPerMeter = spec.xPelsPerMeter;
    header.biYPelsPerMeter = spec.yPelsPerMeter;
    header.biClrUsed = spec.clrUsed;
    std::memcpy(file.data() + 14, &header, sizeof header);
    for (std::size_t i = 0; i < spec.masks.size(); ++i) {
        put32(file, masksAt + 4 * i, spec.masks[i]);
    }
    for (std::size_t i = 0; i < spec.palette.size(); ++i) {
        put32(file, paletteAt + 4 * i, spec.palette[i]);
    }
    return file;
}

// The container a decode fills; its raw image goes back through the registry at scope end.
struct DecodeResult {
    TResultContainer container{};

    DecodeResult() = default;
    DecodeResult(const DecodeResult&) = delete;
    DecodeResult& operator=(const DecodeResult&) = delete;
    ~DecodeResult() { imaging::ReleaseRawImage(image()); }

    TRawImageContainer* image() const { return static_cast<TRawImageContainer*>(container.buffer); }
    const tagBITMAPINFOHEADER& header() const { return image()->bmi->bmiHeader; }
};

// The picture of a raw image of any depth as RGB bytes, top row first.
struct RgbImage {
    int width = 0;
    int height = 0;
    Bytes rgb;
};

inline RgbImage toRgb(const TRawImageContainer& image) {
    RgbImage result;
    TRawImageContainer* bgr = imaging::CImageCodec::Make24bits(&image);
    if (bgr == nullptr) {
        return result;
    }
    result.width = bgr->bmi->bmiHeader.biWidth;
    result.height = bgr->bmi->bmiHeader.biHeight;
    uint32_t const stride = imaging::CImageCodec::CalculateRowStride(result.width, 24, 32);
    for (int y = result.height - 1; y >= 0; --y) {
        const uint8_t* row = bgr->bits + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < result.width; ++x) {
            result.rgb.push_back(row[3 * x + 2]);
            result.rgb.push_back(row[3 * x + 1]);
            result.rgb.push_back(row[3 * x]);
        }
    }
    imaging::ReleaseRawImage(bgr);
    return result;
}

// Compares a decoded picture with the expected one, pixel by pixel; call it inside
// ASSERT_NO_FATAL_FAILURE so that a mismatch ends the test.
inline void expectSameRgb(const RgbImage& ours, const RgbImage& expected) {
    ASSERT_EQ(ours.width, expected.width);
    ASSERT_EQ(ours.height, expected.height);
    ASSERT_EQ(ours.rgb.size(), expected.rgb.size());
    for (std::size_t i = 0; i < ours.rgb.size(); ++i) {
        ASSERT_EQ(ours.rgb[i], expected.rgb[i]) << "pixel " << i / 3 << " channel " << i % 3;
    }
}

// Decodes files with PIL (one interpreter for all of them) and returns their RGB bytes, top row
// first, in the order given; an empty vector when PIL fails on any of them.
inline std::vector<RgbImage> pilRgb(const std::vector<std::string>& paths) {
    std::string command = std::string(kPython) +
                          " -c 'import sys\nfrom PIL import Image\nfor path in sys.argv[1:]:\n"
                          "    im = Image.open(path).convert(\"RGB\")\n"
                          "    print(*im.size, im.tobytes().hex())'";
    for (const std::string& path : paths) {
        command += " '" + path + "'";
    }
    paravon_test::CommandResult const run = paravon_test::runTool(command);
    std::vector<RgbImage> images;
    if (!run.ok) {
        return images;
    }
    std::istringstream lines(run.output);
    RgbImage image;
    std::string hex;
    while (lines >> image.width >> image.height) {
        hex.clear();
        std::getline(lines, hex);
        image.rgb = paravon_test::fromHex(hex.substr(hex.find_first_not_of(' ')));
        images.push_back(image);
    }
    return images;
}

inline RgbImage pilRgb(const std::string& path) {
    std::vector<RgbImage> images = pilRgb(std::vector<std::string>{path});
    return images.empty() ? RgbImage() : images.front();
}

// A raw image made by the library's allocator (zeroed rows, grey-ramp palette), released through
// the library at scope end.
struct LibraryImage {
    TRawImageContainer* raw;

    LibraryImage(uint32_t bitCount, int width, int height, int pelsPerMeter = 0)
        : raw(imaging::CImageCodec::AllocateRawImageContainer(
              bitCount, width, height,
              static_cast<int>(imaging::CImageCodec::CalculateBitmapSize(width, height, bitCount, 32)),
              pelsPerMeter, pelsPerMeter)) {}
    ~LibraryImage() { imaging::ReleaseRawImage(raw); }
    LibraryImage(const LibraryImage&) = delete;
    LibraryImage& operator=(const LibraryImage&) = delete;

    tagBITMAPINFOHEADER& header() const { return raw->bmi->bmiHeader; }
    // Pseudo-random bytes over the whole pixel block.
    void fillNoise(uint32_t seed) const {
        for (uint32_t i = 0; i < header().biSizeImage; ++i) {
            seed = seed * 1103515245u + 12345u;
            raw->bits[i] = static_cast<uint8_t>(seed >> 16);
        }
    }
};

// An encoded block the library handed out, freed through it at scope end.
struct EncodedBlock {
    uint8_t* block = nullptr;
    uint32_t length = 0;

    EncodedBlock() = default;
    EncodedBlock(const EncodedBlock&) = delete;
    EncodedBlock& operator=(const EncodedBlock&) = delete;
    ~EncodedBlock() { imaging::FreeMemory(block); }
    Bytes bytes() const { return Bytes(block, block + length); }
};

// A decode's result, the largest block operator new was asked for, and the most heap it held at
// once, the image libraries' own blocks included (a binary that uses it links
// support/heap_probe.cpp).
struct ProbedDecode {
    imaging::eQI_Results result;
    std::size_t largest;
    std::size_t heap;
};

// The most heap a refused file may cost: the libraries' own set-up (OpenJPEG's takes some 1 MiB),
// never an image or a chunk its header declares. Memory is the measure of a refusal, not time: what
// the hostile files cost was making and filling blocks of the sizes they declare.
inline constexpr std::size_t kRefusalHeap = 4 * paravon_test::kMiB;

inline ProbedDecode decodeProbed(imaging::CImageCodec& codec, Bytes& data, TResultContainer& container) {
    paravon_test::HeapProbe heap;
    paravon_test::AllocationProbe probe;
    imaging::eQI_Results const result =
        codec.ReadBuffer(data.data(), static_cast<uint32_t>(data.size()), &container);
    return {result, probe.largest(), heap.peak()};
}

}  // namespace imaging_test
