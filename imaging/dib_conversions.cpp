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

// What a packing into 16 or 32 bits does: refuse a null pointer or a source depth without a
// reading, write nothing for a source without pixels, else pack the rows.
enum class Packing { refused, empty, rows };

Packing packingOf(const BITMAPINFO* srcInfo, const uint8_t* srcBits, const BITMAPINFO* dstInfo,
                  const uint8_t* dstBits) {
    if (srcInfo == nullptr || srcBits == nullptr || dstInfo == nullptr || dstBits == nullptr) {
        return Packing::refused;
    }
    if (!DibPixelReader::isReadableDepth(srcInfo->bmiHeader.biBitCount)) {
        return Packing::refused;
    }
    if (srcInfo->bmiHeader.biWidth <= 0 || srcInfo->bmiHeader.biHeight <= 0) {
        return Packing::empty;
    }
    return Packing::rows;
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

DibPixelReader::DibPixelReader(const BITMAPINFO& info) : info_(info), masks_(info) {}

bool DibPixelReader::isReadableDepth(int bitCount) {
    return imaging::pixels::IsReadableDepth(bitCount);
}

void DibPixelReader::readRow(const uint8_t* row, int width, uint8_t* bgr) const {
    imaging::pixels::RowToBgr(info_, masks_, row, width, bgr);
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
            grey[x] = imaging::pixels::GreyOf(bgr[3 * x], bgr[3 * x + 1], bgr[3 * x + 2]);
        }
    });
    return true;
}

bool Make24bits(BITMAPINFO* srcInfo, uint8_t* srcBits, BITMAPINFO* dstInfo, uint8_t* dstBits) {
    return imaging::CImageCodec::Make24bits(srcInfo, srcBits, dstInfo, dstBits);
}

bool Make16bits(BITMAPINFO* srcInfo, uint8_t* srcBits, BITMAPINFO* dstInfo, uint8_t* dstBits) {
    Packing const packing = packingOf(srcInfo, srcBits, dstInfo, dstBits);
    if (packing != Packing::rows) {
        return packing == Packing::empty;
    }
    int const width = srcInfo->bmiHeader.biWidth;
    int const height = srcInfo->bmiHeader.biHeight;
    imaging::pixels::Masks16 const masks(*dstInfo);
    forEachRow(*srcInfo, srcBits, dstBits, 16, height, [&](uint8_t* row, const uint8_t* bgr) {
        for (int x = 0; x < width; ++x) {
            uint32_t const blue = bgr[3 * x];
            uint32_t const green = bgr[3 * x + 1];
            uint32_t const red = bgr[3 * x + 2];
            uint32_t const word = ((red << masks.redShift) & masks.red) | (blue >> 3) |
                                  ((green << masks.greenShift) & masks.green);
            row[2 * x] = static_cast<uint8_t>(word);
            row[2 * x + 1] = static_cast<uint8_t>(word >> 8);
        }
    });
    return true;
}

bool Make32bits(BITMAPINFO* srcInfo, uint8_t* srcBits, BITMAPINFO* dstInfo, uint8_t* dstBits) {
    Packing const packing = packingOf(srcInfo, srcBits, dstInfo, dstBits);
    if (packing != Packing::rows) {
        return packing == Packing::empty;
    }
    int const width = srcInfo->bmiHeader.biWidth;
    int const height = srcInfo->bmiHeader.biHeight;
    forEachRow(*srcInfo, srcBits, dstBits, 32, height, [&](uint8_t* row, const uint8_t* bgr) {
        for (int x = 0; x < width; ++x) {
            std::memcpy(row + 4 * x, bgr + 3 * x, 3);
        }
    });
    return true;
}
