// The codec base: file operations over the buffer operations, raw-image allocation through the
// block registry and resolution arithmetic; the pixel conversions it offers are in
// pixel_conversions.cpp.
#include "imaging/image_codec.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "common/strings/filesystem_utils.h"
#include "common/strings/unicode_utils.h"
#include "imaging/pixel_conversions.h"
#include "imaging/raw_buffer_operations.h"
#include "imaging/thread_resources.h"

namespace imaging {

namespace {

// Runs `use` over the whole file's bytes; 3 when the file cannot be read.
template <class Use>
eQI_Results withMappedFile(const wchar_t* path, Use use) {
    // The bytes handed to the callable live only while it runs, because UnmapFile follows at once.
    // A decoder called this way must copy whatever it wants to keep.
    uint8_t* data = nullptr;
    uint32_t length = 0;
    // Every MapFile failure becomes CannotOpen here, its BadParameter for a null path included. A
    // caller that wants BadParameter for a null path has to test it beforehand, as
    // GetFileImageInfo does and ReadFile does not.
    if (CImageCodec::MapFile(path, &data, &length) != QI_Result_Ok) {
        return QI_Result_CannotOpen;
    }
    eQI_Results const result = use(data, length);
    CImageCodec::UnmapFile(&data, &length);
    return result;
}

}  // namespace

CImageCodec::~CImageCodec() = default;

eQI_Results CImageCodec::ReadFile(const wchar_t* path, TResultContainer* container) {
    // ReadBuffer is virtual, so the derived codec's decoder runs. A null container is not tested
    // here but passed on to it.
    return withMappedFile(
        path, [&](uint8_t* data, uint32_t length) { return ReadBuffer(data, length, container); });
}

// Encodes the whole picture in memory first and touches the target file only once there is a block
// to write. Only the record and its header are checked here; missing pixels are left for
// WriteBuffer to judge.
eQI_Results CImageCodec::WriteFile(const wchar_t* path, int quality, TRawImageContainer* image) {
    if (path == nullptr || image == nullptr || image->bmi == nullptr) {
        return QI_Result_BadParameter;
    }
    std::string const folder =
        common::FilesystemUtils::GetPathBase(common::UnicodeUtils::UncheckedWStrToUtf8(path));
    if (!folder.empty() && !common::FilesystemUtils::IsDirectoryExists(folder)) {
        // The result of MkDir is not looked at: if the folder still does not exist, opening the
        // file fails below and gives CannotOpen. The folder is made before encoding, so it stays
        // even when the encoder fails.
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
            // Mode "wb" empties an existing file, so opening it this late leaves an earlier file
            // intact when encoding fails.
            if (_wfopen_s(&file, path, L"wb") != 0) {
                result = QI_Result_CannotOpen;
            } else {
                bool const written = std::fwrite(block, 1, length, file) == length;
                // fclose stands first in the test so that the handle is closed after a short write
                // too. Its own result counts because buffered bytes may reach the disk only on
                // closing.
                if (std::fclose(file) != 0 || !written) {
                    result = QI_Result_Failed;
                }
            }
        }
    }
    // Every path after the parameter check meets here, so the encoder's block is released whether
    // or not the file was written.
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
    // Four bytes per entry: 8 bits per pixel gives 4 * 256 = 1024 bytes, and 24 gives 0 because
    // GetPaletteCount reports no palette.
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

// Works out the size in 64 bits and returns 0 as the refusal, so callers must test for 0 before
// allocating. The stride rounds each row up to whole 32-bit words: 5 pixels of 24 bits are 120
// bits, (120 + 31) / 32 = 4 words, 16 bytes.
uint32_t CImageCodec::DecodableBitmapSize(int64_t width, int64_t height, uint32_t bitCount) {
    if (!pixels::IsReadableDepth(static_cast<int>(bitCount))) {
        return 0;
    }
    // Each side is checked first so that the product cannot overflow.
    if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) > maxDecodedPixels ||
        static_cast<uint64_t>(height) > maxDecodedPixels ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > maxDecodedPixels) {
        return 0;
    }
    // At most maxDecodedPixels pixels of 32 bits plus row padding: below 2^31, so it also fits an
    // int.
    uint64_t const stride = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
    return static_cast<uint32_t>(stride * static_cast<uint64_t>(height));
}

bool CImageCodec::PictureFitsInput(uint64_t pixels, uint64_t inputLength) {
    constexpr uint64_t alwaysDecodedPixels = uint64_t{1} << 22;
    constexpr uint64_t maxPixelsPerByte = 1024;
    // Dividing the pixels, rather than multiplying the length, cannot overflow even when the
    // caller passes the largest uint64_t for an unknown length. A picture of 10,000,000 pixels
    // needs 10,000,000 / 1024 = 9765 bytes.
    return pixels <= alwaysDecodedPixels || pixels / maxPixelsPerByte <= inputLength;
}

TRawImageContainer* CImageCodec::AllocateRawImageContainer(uint32_t bitCount, int width, int height,
                                                           int imageSize, int xPelsPerMeter,
                                                           int yPelsPerMeter) {
    // Placement new puts the record into a registry block, so it must be freed through
    // ReleaseRawImage and not with delete. The braces null its pointers, which the catch block
    // relies on.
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
        pixels::SetGreyRamp(*image->bmi);
        // The cast through uint32_t keeps a size of 2^31 or more, which arrives as a negative int,
        // from being sign-extended into a huge size_t.
        image->bits = AllocateMemory(static_cast<size_t>(static_cast<uint32_t>(imageSize)));
    } catch (...) {
        // If the header or pixel allocation throws, the pointers not yet set are still null, so
        // only what was allocated is there to release.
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
            // The cast drops the fraction: 72 dots per inch give 7200 / 2.54 = 2834.6, so 2834.
            // The product is at most 6,553,500, which a float holds exactly.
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
            // Integer division, so the remainder is lost: 2834 pixels per metre give 28 per
            // centimetre.
            return pelsPerMeter / 100;
        default:
            return 0;
    }
}

void CImageCodec::DownScaleImageIfTooBig(TResultContainer& container) const {
    auto* image = static_cast<TRawImageContainer*>(container.buffer);
    // The result type is tested first: the buffer was cast without knowing what it holds, and is
    // dereferenced only once the type says raw image.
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
    // One factor serves both sides and so keeps the proportions: with a limit of 1000, a 4000 x
    // 3000 image gets 0.25 and becomes 1000 x 750. Fractions of a pixel are cut off.
    float const factor = static_cast<float>(side) / static_cast<float>(longer);
    common::images::ResizeImage(container, static_cast<int>(static_cast<float>(header.biWidth) * factor),
                                static_cast<int>(static_cast<float>(header.biHeight) * factor));
}

float CImageCodec::CalculateResizingCoeff(uint32_t width, uint32_t height) const {
    uint32_t const side = getMaxImageSide();
    uint32_t const longer = std::max(width, height);
    // The same factor as in DownScaleImageIfTooBig, for callers that have only the dimensions. It
    // is 1 within the limit, so it never asks for enlarging.
    return longer > side ? static_cast<float>(side) / static_cast<float>(longer) : 1.0f;
}

void CImageCodec::SwapRedBlue(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bitCount) {
    // The parameter is also called pixels, but a name before :: is looked up only among
    // namespaces, types and templates, so this still reaches the namespace's function.
    pixels::SwapRedBlue(pixels, width, height, bitCount);
}

bool CImageCodec::MakeGrayscale(tagBITMAPINFO* srcHeader, uint8_t* srcPixels, tagBITMAPINFO* dstHeader,
                                uint8_t* dstPixels) {
    return pixels::MakeGrayscale(srcHeader, srcPixels, dstHeader, dstPixels);
}

bool CImageCodec::Make24bits(tagBITMAPINFO* srcHeader, uint8_t* srcPixels, tagBITMAPINFO* dstHeader,
                             uint8_t* dstPixels) {
    return pixels::Make24bits(srcHeader, srcPixels, dstHeader, dstPixels);
}

TRawImageContainer* CImageCodec::Make24bits(const TRawImageContainer* image) {
    if (image == nullptr || image->bmi == nullptr || image->bits == nullptr) {
        return nullptr;
    }
    tagBITMAPINFOHEADER const& header = image->bmi->bmiHeader;
    // A negative height, which marks a top-down DIB, is refused too: the sides are cast to
    // unsigned for the size below.
    if (header.biWidth <= 0 || header.biHeight <= 0) {
        return nullptr;
    }
    uint32_t const size = CalculateBitmapSize(static_cast<uint32_t>(header.biWidth),
                                              static_cast<uint32_t>(header.biHeight), 24, 32);
    TRawImageContainer* converted =
        AllocateRawImageContainer(24, header.biWidth, header.biHeight, static_cast<int>(size),
                                  header.biXPelsPerMeter, header.biYPelsPerMeter);
    // The new image belongs to this function until it is returned, so a failed conversion has to
    // release it here.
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
        // The caller gets no pointer on this path, so the buffer must be released here. The output
        // slots are written only on success.
        common::FilesystemUtils::ReleaseMemoryMappedFile(buffer);
        return QI_Result_CannotOpen;
    }
    *data = buffer;
    *length = static_cast<uint32_t>(size);
    return QI_Result_Ok;
}

// Clears both slots, so a second call finds a null pointer and returns BadParameter instead of
// releasing twice. The length is reset even when there is no buffer.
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

// Once the arguments pass, *file is always assigned, and is null when opening fails. The converted
// strings are temporaries that last until fopen has returned.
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
    // Returns complete elements, not bytes, and nothing here limits the read to the buffer: the
    // caller must provide elementSize * count bytes.
    return std::fread(buffer, elementSize, count, file);
}
