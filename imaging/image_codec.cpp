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

// Decodes one row of any DIB depth into blue-green-red triples. Depths without a reading (0, 2,
// 3, ...) give black pixels.
class RowReader {
public:
    explicit RowReader(const tagBITMAPINFO& info) : info_(info), bitCount_(info.bmiHeader.biBitCount) {
        if (bitCount_ == 16) {
            // 16-bit images keep their red and green masks in the first two palette entries;
            // masks other than the 5-5-5 and 5-6-5 ones fall back to 5-5-5.
            auto const red = static_cast<uint16_t>(paletteWord(info, 0));
            auto const green = static_cast<uint16_t>(paletteWord(info, 1));
            redMask_ = (red == 0xF800 || red == 0x7C00) ? red : defaultRedMask;
            greenMask_ = (green == 0x3E0 || green == 0x7E0) ? green : defaultGreenMask;
        }
    }

    void read(const uint8_t* row, int width, uint8_t* bgr) const {
        for (int x = 0; x < width; ++x, bgr += 3) {
            switch (bitCount_) {
                case 1:
                    putEntry(((row[x / 8] >> (7 - x % 8)) & 1) != 0 ? 1 : 0, bgr);
                    break;
                case 4:
                    putEntry(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F, bgr);
                    break;
                case 8:
                    putEntry(row[x], bgr);
                    break;
                case 16: {
                    uint32_t const pixel = row[2 * x] | (row[2 * x + 1] << 8);
                    bgr[0] = static_cast<uint8_t>((pixel & 0x1F) << 3);
                    bgr[1] = static_cast<uint8_t>((pixel & greenMask_) >> (greenMask_ == 0x3E0 ? 2 : 3));
                    bgr[2] = static_cast<uint8_t>((pixel & redMask_) >> (redMask_ == 0x7C00 ? 7 : 8));
                    break;
                }
                case 24:
                    std::memcpy(bgr, row + 3 * x, 3);
                    break;
                case 32:
                    std::memcpy(bgr, row + 4 * x, 3);
                    break;
                default:
                    bgr[0] = bgr[1] = bgr[2] = 0;
                    break;
            }
        }
    }

private:
    void putEntry(int index, uint8_t* bgr) const {
        tagRGBQUAD const& entry = info_.bmiColors[index];
        bgr[0] = entry.rgbBlue;
        bgr[1] = entry.rgbGreen;
        bgr[2] = entry.rgbRed;
    }

    const tagBITMAPINFO& info_;
    int bitCount_;
    uint16_t redMask_ = defaultRedMask;
    uint16_t greenMask_ = defaultGreenMask;
};

cv::Mat wrapPixels(uint8_t* pixels, int width, int height, int channels) {
    return cv::Mat(height, width, CV_8UC(channels), pixels,
                   CImageCodec::CalculateRowStride(static_cast<uint32_t>(width), channels * 8u, 32));
}

}  // namespace

CImageCodec::~CImageCodec() = default;

eQI_Results CImageCodec::ReadFile(const wchar_t* path, TResultContainer* container) {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    if (MapFile(path, &data, &length) != QI_Result_Ok) {
        return QI_Result_CannotOpen;
    }
    eQI_Results const result = ReadBuffer(data, length, container);
    UnmapFile(&data, &length);
    return result;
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
    uint8_t* data = nullptr;
    uint32_t length = 0;
    if (MapFile(path, &data, &length) != QI_Result_Ok) {
        return QI_Result_CannotOpen;
    }
    eQI_Results const result = GetBufferImageInfo(data, length, info);
    UnmapFile(&data, &length);
    return result;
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
    RowReader const reader(*srcHeader);
    uint32_t const srcStride = CalculateRowStride(static_cast<uint32_t>(width), bitCount, 32);
    uint32_t const dstStride = CalculateRowStride(static_cast<uint32_t>(width), 8, 32);
    std::vector<uint8_t> bgr(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        reader.read(srcPixels + static_cast<size_t>(y) * srcStride, width, bgr.data());
        uint8_t* grey = dstPixels + static_cast<size_t>(y) * dstStride;
        for (int x = 0; x < width; ++x) {
            uint8_t const* pixel = &bgr[3 * static_cast<size_t>(x)];
            grey[x] = static_cast<uint8_t>((299 * pixel[2] + 587 * pixel[1] + 114 * pixel[0] + 500) / 1000);
        }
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
    RowReader const reader(*srcHeader);
    uint32_t const srcStride =
        CalculateRowStride(static_cast<uint32_t>(width), srcHeader->bmiHeader.biBitCount, 32);
    uint32_t const dstStride = CalculateRowStride(static_cast<uint32_t>(width), 24, 32);
    for (int y = 0; y < height; ++y) {
        reader.read(srcPixels + static_cast<size_t>(y) * srcStride, width,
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
