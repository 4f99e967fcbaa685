// The pixel conversions: 16-bit pixels split by the masks kept in the palette, rows of any depth
// read as blue-green-red, grey through a table per palette index or pixel word, and OpenCV for
// the 24- and 32-bit colour work.
#include "imaging/pixel_conversions.h"

#include <cstring>
#include <limits>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/raw_buffer_operations.h"

namespace imaging::pixels {

namespace {

// The entry's four bytes are copied as they lie in memory, so the number depends on the host's
// byte order. On a little-endian host blue is the lowest byte, and a mask of 0xF800 is stored as
// blue 0x00, green 0xF8.
uint32_t paletteWord(const tagBITMAPINFO& info, int entry) {
    uint32_t word = 0;
    std::memcpy(&word, &info.bmiColors[entry], sizeof word);
    return word;
}

// Calls put(x, value) with the palette index or pixel word of every pixel of a 1-, 4-, 8- or
// 16-bit row; the depth is chosen once per row, not per pixel.
template <class Put>
void forEachValue(const uint8_t* row, int width, int bitCount, Put put) {
    switch (bitCount) {
        case 1:
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 shifted right by
                // 5.
                put(x, (row[x >> 3] >> (7 - (x & 7))) & 1);
            }
            break;
        case 4:
            for (int x = 0; x < width; ++x) {
                // Even pixels take the high half of a byte, odd ones the low half: x = 5 reads the
                // low half of byte 2.
                put(x, (x & 1) != 0 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4);
            }
            break;
        case 8:
            for (int x = 0; x < width; ++x) {
                put(x, row[x]);
            }
            break;
        case 16:
            // Little-endian words, whatever the host's byte order.
            for (int x = 0; x < width; ++x) {
                put(x, row[2 * x] | (static_cast<uint32_t>(row[2 * x + 1]) << 8));
            }
            break;
        // For any other depth put is never called, so the caller's output keeps what it held.
        default:
            break;
    }
}

// A view over the caller's block: nothing is copied or owned, so the block must outlive the
// matrix. The explicit step carries the row padding, e.g. 16 bytes for five 3-channel pixels that
// fill 15.
cv::Mat wrapPixels(uint8_t* pixels, int width, int height, int channels) {
    return cv::Mat(height, width, CV_8UC(channels), pixels,
                   common::images::CalculateRowStride(static_cast<uint32_t>(width), channels * 8u, 32));
}

}  // namespace

// Red and green are tested independently, so one can switch while the other keeps its 5-5-5
// default.
Masks16::Masks16(const tagBITMAPINFO& info) {
    auto const redWord = static_cast<uint16_t>(paletteWord(info, 0));
    auto const greenWord = static_cast<uint16_t>(paletteWord(info, 1));
    if (redWord == 0xF800) {
        red = redWord;
        // The mask's top bit has to land on bit 7: 0xF800 >> 8 = 0xF8.
        redShift = 8;
    }
    if (greenWord == 0x7E0) {
        green = greenWord;
        // Six bits of green end at 0x7E0 >> 3 = 0xFC.
        greenShift = 3;
    }
}

// The weights add up to 1000 and the 500 rounds to nearest: white gives 255500 / 1000 = 255, pure
// red 76745 / 1000 = 76. Inputs must stay within 0..255, or the cast would wrap.
uint8_t GreyOf(uint32_t blue, uint32_t green, uint32_t red) {
    return static_cast<uint8_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
}

// This list has to match the depths RowToBgr handles before its default case.
bool IsReadableDepth(int bitCount) {
    switch (bitCount) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            return true;
        default:
            return false;
    }
}

// The output needs 3 * width bytes; row padding is not written. The masks matter only at 16 bits.
void RowToBgr(const tagBITMAPINFO& info, const Masks16& masks, const uint8_t* row, int width, uint8_t* bgr) {
    int const bitCount = info.bmiHeader.biBitCount;
    switch (bitCount) {
        case 1:
        case 4:
        case 8:
            // A palette entry starts with blue, green and red, so its first three bytes are
            // already the output triple.
            forEachValue(row, width, bitCount,
                         [&](int x, uint32_t index) { std::memcpy(bgr + 3 * x, &info.bmiColors[index], 3); });
            break;
        case 16:
            forEachValue(row, width, bitCount, [&](int x, uint32_t pixel) { masks.bgr(pixel, bgr + 3 * x); });
            break;
        case 24:
            std::memcpy(bgr, row, static_cast<size_t>(width) * 3);
            break;
        case 32:
            for (int x = 0; x < width; ++x) {
                // The fourth byte is dropped, not blended.
                std::memcpy(bgr + 3 * x, row + 4 * x, 3);
            }
            break;
        default:
            std::memset(bgr, 0, static_cast<size_t>(width) * 3);
            break;
    }
}

void SetGreyRamp(tagBITMAPINFO& info) {
    for (int i = 0; i < 256; ++i) {
        auto const level = static_cast<uint8_t>(i);
        info.bmiColors[i] = tagRGBQUAD{level, level, level, 0};
    }
}

void SwapRedBlue(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bitCount) {
    // OpenCV takes sides as int, so larger values are turned away before the casts below.
    if (pixels == nullptr || width == 0 || height == 0 || (bitCount != 24 && bitCount != 32) ||
        width > static_cast<uint32_t>(std::numeric_limits<int>::max()) ||
        height > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
        return;
    }
    cv::Mat image = wrapPixels(pixels, static_cast<int>(width), static_cast<int>(height), bitCount / 8);
    // Source and target share size and type, so OpenCV keeps the block and the result lands in the
    // caller's pixels. At 32 bits the fourth byte stays in place.
    cv::cvtColor(image, image, bitCount == 24 ? cv::COLOR_BGR2RGB : cv::COLOR_BGRA2RGBA);
}

bool MakeGrayscale(tagBITMAPINFO* srcHeader, uint8_t* srcPixels, tagBITMAPINFO* dstHeader,
                   uint8_t* dstPixels) {
    if (srcHeader == nullptr || srcPixels == nullptr || dstHeader == nullptr || dstPixels == nullptr) {
        return false;
    }
    int const bitCount = srcHeader->bmiHeader.biBitCount;
    if (bitCount == 0) {
        return false;
    }
    // With this ramp a destination index equals its grey level. It is set even when no pixels are
    // converted below.
    SetGreyRamp(*dstHeader);
    if (bitCount < 8) {
        int const entries = 1 << bitCount;
        for (int i = 0; i < entries; ++i) {
            // Spreads the indexes evenly over 0..255: at 4 bits index 5 becomes 5 * 255 / 15 = 85,
            // at 1 bit the levels are 0 and 255.
            auto const level = static_cast<uint8_t>(i * 255 / (entries - 1));
            srcHeader->bmiColors[i] = tagRGBQUAD{level, level, level, 0};
        }
    }
    int const width = srcHeader->bmiHeader.biWidth;
    int const height = srcHeader->bmiHeader.biHeight;
    if (bitCount == 8 || width <= 0 || height <= 0) {
        return true;
    }
    if (bitCount == 24 || bitCount == 32) {
        // The destination's size must equal the source's; otherwise OpenCV would allocate a new
        // block for the result and dstPixels would stay unwritten.
        cv::Mat target =
            wrapPixels(dstPixels, dstHeader->bmiHeader.biWidth, dstHeader->bmiHeader.biHeight, 1);
        cv::cvtColor(wrapPixels(srcPixels, width, height, bitCount / 8), target,
                     bitCount == 24 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
        return true;
    }
    uint32_t const srcStride = common::images::CalculateRowStride(static_cast<uint32_t>(width), bitCount, 32);
    uint32_t const dstStride = common::images::CalculateRowStride(static_cast<uint32_t>(width), 8, 32);
    // 1-, 4- and 16-bit pixels through a table of the grey of every palette index or pixel word
    // (64 KiB for 16 bits, cheaper than the arithmetic per pixel); other depths give black.
    std::vector<uint8_t> greys;
    if (bitCount == 1 || bitCount == 4) {
        // The palette read here is the ramp written above, so the original colours no longer
        // count.
        for (int i = 0; i < (1 << bitCount); ++i) {
            tagRGBQUAD const& entry = srcHeader->bmiColors[i];
            greys.push_back(GreyOf(entry.rgbBlue, entry.rgbGreen, entry.rgbRed));
        }
    } else if (bitCount == 16) {
        Masks16 const masks(*srcHeader);
        // One entry for each possible 16-bit word, so the lookup below needs no bounds check.
        greys.resize(0x10000);
        for (uint32_t pixel = 0; pixel < 0x10000; ++pixel) {
            greys[pixel] = GreyOf(masks.blueOf(pixel), masks.greenOf(pixel), masks.redOf(pixel));
        }
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* grey = dstPixels + static_cast<size_t>(y) * dstStride;
        // An empty table marks a depth with no reading, such as 2 or 12.
        if (greys.empty()) {
            std::memset(grey, 0, static_cast<size_t>(width));
            continue;
        }
        forEachValue(srcPixels + static_cast<size_t>(y) * srcStride, width, bitCount,
                     [&](int x, uint32_t value) { grey[x] = greys[value]; });
    }
    return true;
}

bool Make24bits(tagBITMAPINFO* srcHeader, uint8_t* srcPixels, tagBITMAPINFO* dstHeader, uint8_t* dstPixels) {
    if (srcHeader == nullptr || srcPixels == nullptr || dstHeader == nullptr || dstPixels == nullptr) {
        return false;
    }
    int const width = srcHeader->bmiHeader.biWidth;
    int const height = srcHeader->bmiHeader.biHeight;
    if (width <= 0 || height <= 0) {
        return true;
    }
    Masks16 const masks(*srcHeader);
    uint32_t const srcStride =
        common::images::CalculateRowStride(static_cast<uint32_t>(width), srcHeader->bmiHeader.biBitCount, 32);
    uint32_t const dstStride = common::images::CalculateRowStride(static_cast<uint32_t>(width), 24, 32);
    // Row y goes to row y, so the vertical order of the source is kept.
    for (int y = 0; y < height; ++y) {
        RowToBgr(*srcHeader, masks, srcPixels + static_cast<size_t>(y) * srcStride, width,
                 dstPixels + static_cast<size_t>(y) * dstStride);
    }
    // Also true for depths that gave only black; IsReadableDepth tells those apart.
    return true;
}

}  // namespace imaging::pixels
