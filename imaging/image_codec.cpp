// The codec base: file operations over the buffer operations, raw-image allocation through the
// block registry, resolution arithmetic and the pixel conversions to 24-bit colour and 8-bit grey.
#include "imaging/image_codec.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/strings/filesystem_utils.h"
#include "common/strings/unicode_utils.h"
#include "imaging/raw_buffer_operations.h"
#include "imaging/thread_resources.h"

namespace imaging {

namespace {

constexpr uint16_t defaultRedMask = 0x7C00;
constexpr uint16_t defaultGreenMask = 0x3E0;

void setGreyRamp(tagBITMAPINFO& info) {
    for (int i = 0; i < 256; ++i) {
        auto const level = static_cast<uint8_t>(i);
        info.bmiColors[i] = tagRGBQUAD{level, level, level, 0};
    }
}

uint32_t paletteWord(const tagBITMAPINFO& info, int entry) {
    uint32_t word = 0;
    std::memcpy(&word, &info.bmiColors[entry], sizeof word);
    return word;
}

// How a 16-bit pixel splits into colours: blue is always the low 5 bits; red and green follow
// the masks kept in the first two palette entries, 5-5-5 unless they name 5-6-5 masks.
struct Masks16 {
    uint32_t red = defaultRedMask;
    uint32_t green = defaultGreenMask;
    uint32_t redShift = 7;
    uint32_t greenShift = 2;

    explicit Masks16(const tagBITMAPINFO& info) {
        auto const redWord = static_cast<uint16_t>(paletteWord(info, 0));
        auto const greenWord = static_cast<uint16_t>(paletteWord(info, 1));
        if (redWord == 0xF800) {
            red = redWord;
            redShift = 8;
        }
        if (greenWord == 0x7E0) {
            green = greenWord;
            greenShift = 3;
        }
    }

    uint32_t blueOf(uint32_t pixel) const { return (pixel & 0x1F) << 3; }
    uint32_t greenOf(uint32_t pixel) const { return (pixel & green) >> greenShift; }
    uint32_t redOf(uint32_t pixel) const { return (pixel & red) >> redShift; }

    void bgr(uint32_t pixel, uint8_t* out) const {
        out[0] = static_cast<uint8_t>(blueOf(pixel));
        out[1] = static_cast<uint8_t>(greenOf(pixel));
        out[2] = static_cast<uint8_t>(redOf(pixel));
    }
};

uint8_t greyOf(uint32_t blue, uint32_t green, uint32_t red) {
    return static_cast<uint8_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
}

// Calls put(x, value) with the palette index or pixel word of every pixel of a 1-, 4-, 8- or
// 16-bit row; the depth is chosen once per row, not per pixel.
template <class Put>
void forEachValue(const uint8_t* row, int width, int bitCount, Put put) {
    switch (bitCount) {
        case 1:
            for (int x = 0; x < width; ++x) {
                put(x, (row[x >> 3] >> (7 - (x & 7))) & 1);
            }
            break;
        case 4:
            for (int x = 0; x < width; ++x) {
                put(x, (x & 1) != 0 ? row[x >> 1] & 0x0F : row[x >> 1] >> 4);
            }
            break;
        case 8:
            for (int x = 0; x < width; ++x) {
                put(x, row[x]);
            }
            break;
        case 16:
            for (int x = 0; x < width; ++x) {
                uint16_t word = 0;
                std::memcpy(&word, row + 2 * x, sizeof word);
                put(x, word);
            }
            break;
        default:
            break;
    }
}

// One row of any depth as blue-green-red triples. Depths without a reading (0, 2, 3, 12, ...)
// give black pixels.
void rowToBgr(const tagBITMAPINFO& info, const Masks16& masks, const uint8_t* row, int width, uint8_t* bgr) {
    int const bitCount = info.bmiHeader.biBitCount;
    switch (bitCount) {
        case 1:
        case 4:
        case 8:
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
                std::memcpy(bgr + 3 * x, row + 4 * x, 3);
            }
            break;
        default:
            std::memset(bgr, 0, static_cast<size_t>(width) * 3);
            break;
    }
}

// Runs `use` over the whole file's bytes; 3 when the file cannot be read.
template <class Use>
eQI_Results withMappedFile(const wchar_t* path, Use use) {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    if (CImageCodec::MapFile(path, &data, &length) != QI_Result_Ok) {
        return QI_Result_CannotOpen;
    }
    eQI_Results const result = use(data, length);
    CImageCodec::UnmapFile(&data, &length);
    return result;
}

cv::Mat wrapPixels(uint8_t* pixels, int width, int height, int channels) {
    return cv::Mat(height, width, CV_8UC(channels), pixels,
                   CImageCodec::CalculateRowStride(static_cast<uint32_t>(width), channels * 8u, 32));
}

}  // namespace

CImageCodec::~CImageCodec() = default;

eQI_Results CImageCodec::ReadFile(const wchar_t* path, TResultContainer* container) {
    return withMappedFile(
        path, [&](uint8_t* data, uint32_t length) { return ReadBuffer(data, length, container); });
}

eQI_Results CImageCodec::WriteFile(const wchar_t* path, int quality, TRawImageContainer* image) {
    if (path == nullptr || image == nullptr || image->bmi == nullptr) {
        return QI_Result_BadParameter;
    }
    std::string const folder =
        common::FilesystemUtils::GetPathBase(common::UnicodeUtils::UncheckedWStrToUtf8(path));
    if (!folder.empty() && !common::FilesystemUtils::IsDirectoryExists(folder)) {
        common::FilesystemUtils::MkDir(folder);
    }

    uint8_t* block = nullptr;
    uint32_t length = 0;
    eQI_Results result = WriteBuffer(&block, &length, quality, image);
    if (result == QI_Result_Ok) {
        if (block == nullptr || length == 0) {
            // An encoder that produced nothing has failed, whatever it answered.
            result = QI_Result_Failed;
        } else {
            FILE* file = nullptr;
            if (_wfopen_s(&file, path, L"wb") != 0) {
                result = QI_Result_CannotOpen;
            } else {
                bool const written = std::fwrite(block, 1, length, file) == length;
                if (std::fclose(file) != 0 || !written) {
                    result = QI_Result_Failed;
                }
            }
        }
    }
    FreeMemory(block);
    return result;
}

eQI_Results CImageCodec::GetFileImageInfo(const wchar_t* path, QI_ImageInfo* info) {
    if (path == nullptr || info == nullptr) {
        return QI_Result_BadParameter;
    }
    return withMappedFile(
        path, [&](uint8_t* data, uint32_t length) { return GetBufferImageInfo(data, length, info); });
}

eQI_ImageFormats CImageCodec::QuickDetectFormat(uint8_t*, uint32_t) {
    return QI_Format_Unknown;
}

uint32_t CImageCodec::CalculatePaletteLength(uint32_t bitCount) {
    return 4 * GetPaletteCount(bitCount);
}

uint32_t CImageCodec::GetPaletteCount(uint32_t bitCount) {
    return bitCount < 9 ? uint32_t{1} << bitCount : 0;
}

uint32_t CImageCodec::CalculateRowStride(uint32_t width, uint32_t bitCount, uint32_t alignBits) {
    return common::images::CalculateRowStride(width, bitCount, alignBits);
}

uint32_t CImageCodec::CalculateBitmapSize(uint32_t width, uint32_t height, uint32_t bitCount,
                                          uint32_t alignBits) {
    return common::images::CalculateBitmapSize(width, height, bitCount, alignBits);
}

uint32_t CImageCodec::DecodableBitmapSize(int64_t width, int64_t height, uint32_t bitCount) {
    switch (bitCount) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            return 0;
    }
    // Each side is checked first so that the product cannot overflow.
    if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) > maxDecodedPixels ||
        static_cast<uint64_t>(height) > maxDecodedPixels ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > maxDecodedPixels) {
        return 0;
    }
    // At most 2^28 pixels of 32 bits plus row padding: below 2^31, so it also fits an int.
    uint64_t const stride = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
    return static_cast<uint32_t>(stride * static_cast<uint64_t>(height));
}

TRawImageContainer* CImageCodec::AllocateRawImageContainer(uint32_t bitCount, int width, int height,
                                                           int imageSize, int xPelsPerMeter,
                                                           int yPelsPerMeter) {
    auto* image = new (AllocateMemory(sizeof(TRawImageContainer))) TRawImageContainer{};
    try {
        image->bmi = new (AllocateMemory(sizeof(tagBITMAPINFO))) tagBITMAPINFO{};
        tagBITMAPINFOHEADER& header = image->bmi->bmiHeader;
        header.biSize = sizeof(tagBITMAPINFOHEADER);
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = static_cast<uint16_t>(bitCount);
        header.biSizeImage = static_cast<uint32_t>(imageSize);
        header.biXPelsPerMeter = xPelsPerMeter;
        header.biYPelsPerMeter = yPelsPerMeter;
        setGreyRamp(*image->bmi);
        image->bits = AllocateMemory(static_cast<size_t>(static_cast<uint32_t>(imageSize)));
    } catch (...) {
        ReleaseRawImage(image);
        throw;
    }
    return image;
}

TRawImageContainer* CImageCodec::AllocateRawImageContainer(uint32_t components, uint32_t bitsPerComponent,
                                                           int width, int height, int imageSize,
                                                           int xPelsPerMeter, int yPelsPerMeter) {
    if (bitsPerComponent != 8 || (components != 1 && components != 3 && components != 4)) {
        return nullptr;
    }
    return AllocateRawImageContainer(components * 8, width, height, imageSize, xPelsPerMeter, yPelsPerMeter);
}

int32_t CImageCodec::GetPPM(uint16_t density, eQI_Density_Units unit) {
    switch (unit) {
        case QI_Density_None:
            return density;
        case QI_Density_Inch:
            return static_cast<int32_t>(static_cast<double>(static_cast<float>(density * 100)) / 2.54);
        case QI_Density_Centimeter:
            return density * 100;
        default:
            return 0;
    }
}

int32_t CImageCodec::GetDensity(int pelsPerMeter, eQI_Density_Units unit) {
    switch (unit) {
        case QI_Density_None:
            return pelsPerMeter;
        case QI_Density_Inch:
            return static_cast<int32_t>(pelsPerMeter / 100.0 * 2.54);
        case QI_Density_Centimeter:
            return pelsPerMeter / 100;
        default:
            return 0;
    }
}

void CImageCodec::DownScaleImageIfTooBig(TResultContainer& container) const {
    auto* image = static_cast<TRawImageContainer*>(container.buffer);
    if (container.result_type != ZAVO_ResultType_RawImage || image == nullptr || image->bmi == nullptr) {
        return;
    }
    tagBITMAPINFOHEADER const& header = image->bmi->bmiHeader;
    uint32_t const side = getMaxImageSide();
    uint32_t const longer =
        std::max(static_cast<uint32_t>(header.biWidth), static_cast<uint32_t>(header.biHeight));
    if (longer <= side) {
        return;
    }
    float const factor = static_cast<float>(side) / static_cast<float>(longer);
    common::images::ResizeImage(container, static_cast<int>(static_cast<float>(header.biWidth) * factor),
                                static_cast<int>(static_cast<float>(header.biHeight) * factor));
}

float CImageCodec::CalculateResizingCoeff(uint32_t width, uint32_t height) const {
    uint32_t const side = getMaxImageSide();
    uint32_t const longer = std::max(width, height);
    return longer > side ? static_cast<float>(side) / static_cast<float>(longer) : 1.0f;
}

void CImageCodec::SwapRedBlue(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bitCount) {
    if (pixels == nullptr || width == 0 || height == 0 || (bitCount != 24 && bitCount != 32) ||
        width > static_cast<uint32_t>(std::numeric_limits<int>::max()) ||
        height > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
        return;
    }
    cv::Mat image = wrapPixels(pixels, static_cast<int>(width), static_cast<int>(height), bitCount / 8);
    cv::cvtColor(image, image, bitCount == 24 ? cv::COLOR_BGR2RGB : cv::COLOR_BGRA2RGBA);
}

bool CImageCodec::MakeGrayscale(tagBITMAPINFO* srcHeader, uint8_t* srcPixels, tagBITMAPINFO* dstHeader,
                                uint8_t* dstPixels) {
    if (srcHeader == nullptr || srcPixels == nullptr || dstHeader == nullptr || dstPixels == nullptr) {
        return false;
    }
    int const bitCount = srcHeader->bmiHeader.biBitCount;
    if (bitCount == 0) {
        return false;
    }
    setGreyRamp(*dstHeader);
    if (bitCount < 8) {
        int const entries = 1 << bitCount;
        for (int i = 0; i < entries; ++i) {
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
        cv::Mat target =
            wrapPixels(dstPixels, dstHeader->bmiHeader.biWidth, dstHeader->bmiHeader.biHeight, 1);
        cv::cvtColor(wrapPixels(srcPixels, width, height, bitCount / 8), target,
                     bitCount == 24 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
        return true;
    }
    uint32_t const srcStride = CalculateRowStride(static_cast<uint32_t>(width), bitCount, 32);
    uint32_t const dstStride = CalculateRowStride(static_cast<uint32_t>(width), 8, 32);
    // 1-, 4- and 16-bit pixels through a table of the grey of every palette index or pixel word
    // (64 KiB for 16 bits, cheaper than the arithmetic per pixel); other depths give black.
    std::vector<uint8_t> greys;
    if (bitCount == 1 || bitCount == 4) {
        for (int i = 0; i < (1 << bitCount); ++i) {
            tagRGBQUAD const& entry = srcHeader->bmiColors[i];
            greys.push_back(greyOf(entry.rgbBlue, entry.rgbGreen, entry.rgbRed));
        }
    } else if (bitCount == 16) {
        Masks16 const masks(*srcHeader);
        greys.resize(0x10000);
        for (uint32_t pixel = 0; pixel < 0x10000; ++pixel) {
            greys[pixel] = greyOf(masks.blueOf(pixel), masks.greenOf(pixel), masks.redOf(pixel));
        }
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* grey = dstPixels + static_cast<size_t>(y) * dstStride;
        if (greys.empty()) {
            std::memset(grey, 0, static_cast<size_t>(width));
            continue;
        }
        forEachValue(srcPixels + static_cast<size_t>(y) * srcStride, width, bitCount,
                     [&](int x, uint32_t value) { grey[x] = greys[value]; });
    }
    return true;
}

bool CImageCodec::Make24bits(tagBITMAPINFO* srcHeader, uint8_t* srcPixels, tagBITMAPINFO* dstHeader,
                             uint8_t* dstPixels) {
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
        CalculateRowStride(static_cast<uint32_t>(width), srcHeader->bmiHeader.biBitCount, 32);
    uint32_t const dstStride = CalculateRowStride(static_cast<uint32_t>(width), 24, 32);
    for (int y = 0; y < height; ++y) {
        rowToBgr(*srcHeader, masks, srcPixels + static_cast<size_t>(y) * srcStride, width,
                 dstPixels + static_cast<size_t>(y) * dstStride);
    }
    return true;
}

TRawImageContainer* CImageCodec::Make24bits(const TRawImageContainer* image) {
    if (image == nullptr || image->bmi == nullptr || image->bits == nullptr) {
        return nullptr;
    }
    tagBITMAPINFOHEADER const& header = image->bmi->bmiHeader;
    if (header.biWidth <= 0 || header.biHeight <= 0) {
        return nullptr;
    }
    uint32_t const size = CalculateBitmapSize(static_cast<uint32_t>(header.biWidth),
                                              static_cast<uint32_t>(header.biHeight), 24, 32);
    TRawImageContainer* converted =
        AllocateRawImageContainer(24, header.biWidth, header.biHeight, static_cast<int>(size),
                                  header.biXPelsPerMeter, header.biYPelsPerMeter);
    if (!Make24bits(image->bmi, image->bits, converted->bmi, converted->bits)) {
        ReleaseRawImage(converted);
        return nullptr;
    }
    return converted;
}

eQI_Results CImageCodec::MapFile(const wchar_t* path, uint8_t** data, uint32_t* length) {
    if (path == nullptr || data == nullptr || length == nullptr) {
        return QI_Result_BadParameter;
    }
    size_t size = 0;
    unsigned char* buffer = common::FilesystemUtils::GetMemoryMappedFile(std::wstring(path), size);
    if (buffer == nullptr) {
        return QI_Result_CannotOpen;
    }
    if (size > std::numeric_limits<uint32_t>::max()) {
        common::FilesystemUtils::ReleaseMemoryMappedFile(buffer);
        return QI_Result_CannotOpen;
    }
    *data = buffer;
    *length = static_cast<uint32_t>(size);
    return QI_Result_Ok;
}

eQI_Results CImageCodec::UnmapFile(uint8_t** data, uint32_t* length) {
    if (length != nullptr) {
        *length = 0;
    }
    if (data == nullptr || *data == nullptr) {
        return QI_Result_BadParameter;
    }
    common::FilesystemUtils::ReleaseMemoryMappedFile(*data);
    *data = nullptr;
    return QI_Result_Ok;
}

}  // namespace imaging

int _wfopen_s(FILE** file, const wchar_t* path, const wchar_t* mode) {
    if (file == nullptr || path == nullptr || mode == nullptr) {
        return -1;
    }
    *file = std::fopen(common::UnicodeUtils::UncheckedWStrToUtf8(path).c_str(),
                       common::UnicodeUtils::UncheckedWStrToUtf8(mode).c_str());
    return *file != nullptr ? 0 : -1;
}

size_t fread_s(void* buffer, size_t, size_t elementSize, size_t count, FILE* file) {
    if (buffer == nullptr || file == nullptr) {
        return 0;
    }
    return std::fread(buffer, elementSize, count, file);
}
