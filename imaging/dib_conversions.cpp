// The DIB depth conversions. The 24-bit conversion is the codec base's own (same rules); grey
// differs from the codec's in converting 8-bit sources and in bounding the rows by the
// destination's height, and the 16- and 32-bit packings exist only here.
#include "imaging/dib_conversions.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/image_codec.h"

namespace {

uint32_t paletteWord(const BITMAPINFO& info, int entry) {
    uint32_t word = 0;
    std::memcpy(&word, &info.bmiColors[entry], sizeof word);
    return word;
}

bool isPackableSource(int bitCount) {
    return DibPixelReader::isReadableDepth(bitCount);
}

// The per-pixel grey of the palette and 16-bit depths; 24 and 32 bits go through OpenCV.
uint8_t greyOf(uint32_t blue, uint32_t green, uint32_t red) {
    return static_cast<uint8_t>((114 * blue + 587 * green + 299 * red + 500) / 1000);
}

// Runs `convert(sourceRow, destinationRow, bgrScratch)` over `rows` rows of a source of positive
// width; the scratch holds one source row read as B, G, R.
template <class Convert>
void forEachRow(const BITMAPINFO& source, const uint8_t* srcBits, uint8_t* dstBits, int dstBitCount, int rows,
                Convert convert) {
    int const width = source.bmiHeader.biWidth;
    uint32_t const srcStride = DibStride(width, source.bmiHeader.biBitCount);
    uint32_t const dstStride = DibStride(width, dstBitCount);
    DibPixelReader const reader(source);
    std::vector<uint8_t> bgr(static_cast<size_t>(width) * 3);
    for (int y = 0; y < rows; ++y) {
        reader.readRow(srcBits + static_cast<size_t>(y) * srcStride, width, bgr.data());
        convert(dstBits + static_cast<size_t>(y) * dstStride, bgr.data());
    }
}

}  // namespace

DibMasks16::DibMasks16(const BITMAPINFO& info)
    : redMask(paletteWord(info, 0)), greenMask(paletteWord(info, 1)) {
    // Only the low 16 bits can meet a 16-bit pixel, so they alone decide the layout.
    redMask &= 0xFFFF;
    greenMask &= 0xFFFF;
    if (redMask != 0xF800 && redMask != 0x7C00) {
        redMask = 0x7C00;
    }
    if (greenMask != 0x07E0 && greenMask != 0x03E0) {
        greenMask = 0x03E0;
    }
}

DibPixelReader::DibPixelReader(const BITMAPINFO& info) : info_(info), masks_(info) {}

bool DibPixelReader::isReadableDepth(int bitCount) {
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

void DibPixelReader::readRow(const uint8_t* row, int width, uint8_t* bgr) const {
    auto const fromPalette = [&](int x, unsigned index) {
        std::memcpy(bgr + 3 * x, &info_.bmiColors[index], 3);
    };
    switch (info_.bmiHeader.biBitCount) {
        case 1:
            for (int x = 0; x < width; ++x) {
                fromPalette(x, (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 1 : 0);
            }
            break;
        case 4:
            for (int x = 0; x < width; ++x) {
                fromPalette(x, (x % 2) == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
            }
            break;
        case 8:
            for (int x = 0; x < width; ++x) {
                fromPalette(x, row[x]);
            }
            break;
        case 16: {
            unsigned const greenShift = masks_.green565() ? 3 : 2;
            unsigned const redShift = masks_.red565() ? 8 : 7;
            for (int x = 0; x < width; ++x) {
                uint32_t const pixel = row[2 * x] | (static_cast<uint32_t>(row[2 * x + 1]) << 8);
                bgr[3 * x] = static_cast<uint8_t>(pixel << 3);
                bgr[3 * x + 1] = static_cast<uint8_t>((pixel & masks_.greenMask) >> greenShift);
                bgr[3 * x + 2] = static_cast<uint8_t>((pixel & masks_.redMask) >> redShift);
            }
            break;
        }
        case 24:
            std::memcpy(bgr, row, static_cast<size_t>(width) * 3);
            break;
        case 32:
            for (int x = 0; x < width; ++x) {
                std::memcpy(bgr + 3 * x, row + 4 * x, 3);
            }
            break;
        default:
            std::memset(bgr, 0, static_cast<size_t>(width) * 3);
            break;
    }
}

uint32_t DibStride(int width, int bitCount) {
    return static_cast<uint32_t>((static_cast<int64_t>(bitCount) * width + 31) / 32 * 4);
}

bool MakeGrayscale(BITMAPINFO* srcInfo, uint8_t* srcBits, BITMAPINFO* dstInfo, uint8_t* dstBits) {
    if (srcInfo == nullptr || srcBits == nullptr || dstInfo == nullptr || dstBits == nullptr) {
        return false;
    }
    int const bitCount = srcInfo->bmiHeader.biBitCount;
    if (bitCount == 0) {
        return false;
    }
    for (int i = 0; i < 256; ++i) {
        auto const level = static_cast<uint8_t>(i);
        dstInfo->bmiColors[i] = RGBQUAD{level, level, level, 0};
    }
    if (bitCount < 8) {
        // Below 8 bits the index is the grey level, whatever colours the palette held.
        int const top = (1 << bitCount) - 1;
        for (int i = 0; i <= top; ++i) {
            auto const level = static_cast<uint8_t>(i * 255 / top);
            srcInfo->bmiColors[i] = RGBQUAD{level, level, level, 0};
        }
    }
    int const width = srcInfo->bmiHeader.biWidth;
    int const rows = std::min(srcInfo->bmiHeader.biHeight, dstInfo->bmiHeader.biHeight);
    if (width <= 0 || rows <= 0) {
        return true;
    }
    if (bitCount == 24 || bitCount == 32) {
        int const channels = bitCount / 8;
        cv::Mat const source(rows, width, CV_8UC(channels), srcBits, DibStride(width, bitCount));
        cv::Mat target(rows, width, CV_8UC1, dstBits, DibStride(width, 8));
        cv::cvtColor(source, target, channels == 3 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
        return true;
    }
    forEachRow(*srcInfo, srcBits, dstBits, 8, rows, [&](uint8_t* grey, const uint8_t* bgr) {
        for (int x = 0; x < width; ++x) {
            grey[x] = greyOf(bgr[3 * x], bgr[3 * x + 1], bgr[3 * x + 2]);
        }
    });
    return true;
}

bool Make24bits(BITMAPINFO* srcInfo, uint8_t* srcBits, BITMAPINFO* dstInfo, uint8_t* dstBits) {
    return imaging::CImageCodec::Make24bits(srcInfo, srcBits, dstInfo, dstBits);
}

bool Make16bits(BITMAPINFO* srcInfo, uint8_t* srcBits, BITMAPINFO* dstInfo, uint8_t* dstBits) {
    if (srcInfo == nullptr || srcBits == nullptr || dstInfo == nullptr || dstBits == nullptr) {
        return false;
    }
    if (!isPackableSource(srcInfo->bmiHeader.biBitCount)) {
        return false;
    }
    int const width = srcInfo->bmiHeader.biWidth;
    int const height = srcInfo->bmiHeader.biHeight;
    if (width <= 0 || height <= 0) {
        return true;
    }
    DibMasks16 const masks(*dstInfo);
    unsigned const redShift = masks.red565() ? 8 : 7;
    unsigned const greenShift = masks.green565() ? 3 : 2;
    forEachRow(*srcInfo, srcBits, dstBits, 16, height, [&](uint8_t* row, const uint8_t* bgr) {
        for (int x = 0; x < width; ++x) {
            uint32_t const blue = bgr[3 * x];
            uint32_t const green = bgr[3 * x + 1];
            uint32_t const red = bgr[3 * x + 2];
            uint32_t const word =
                ((red << redShift) & masks.redMask) | (blue >> 3) | ((green << greenShift) & masks.greenMask);
            row[2 * x] = static_cast<uint8_t>(word);
            row[2 * x + 1] = static_cast<uint8_t>(word >> 8);
        }
    });
    return true;
}

bool Make32bits(BITMAPINFO* srcInfo, uint8_t* srcBits, BITMAPINFO* dstInfo, uint8_t* dstBits) {
    if (srcInfo == nullptr || srcBits == nullptr || dstInfo == nullptr || dstBits == nullptr) {
        return false;
    }
    if (!isPackableSource(srcInfo->bmiHeader.biBitCount)) {
        return false;
    }
    int const width = srcInfo->bmiHeader.biWidth;
    int const height = srcInfo->bmiHeader.biHeight;
    if (width <= 0 || height <= 0) {
        return true;
    }
    forEachRow(*srcInfo, srcBits, dstBits, 32, height, [&](uint8_t* row, const uint8_t* bgr) {
        for (int x = 0; x < width; ++x) {
            std::memcpy(row + 4 * x, bgr + 3 * x, 3);
        }
    });
    return true;
}
