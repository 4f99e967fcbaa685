// BMP reading and writing. The reader takes every size from the file's headers only after
// checking it against the bytes present, so a damaged or hostile header can neither make it
// allocate more than the file describes nor read past the data.
#include "imaging/bmp_image_codec.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/container/raw_image.h"
#include "imaging/decoded_image.h"
#include "imaging/raw_buffer_operations.h"
#include "imaging/thread_resources.h"

namespace imaging {

namespace {

constexpr uint32_t fileHeaderSize = 14;
constexpr uint32_t headersSize = fileHeaderSize + sizeof(tagBITMAPINFOHEADER);  // 54
constexpr uint32_t pixelOffsetField = 10;
// Red and green masks of a bit-field file: behind a 40-byte info header, or inside a longer one
// at the same place.
constexpr uint32_t bitMasksOffset = headersSize;
constexpr uint32_t compressionNone = 0;       // BI_RGB
constexpr uint32_t compressionBitFields = 3;  // BI_BITFIELDS: plain rows described by masks

bool hasSignature(const uint8_t* data) {
    return data[0] == 'B' && data[1] == 'M';
}

uint32_t readWord(const uint8_t* data) {
    uint32_t word = 0;
    std::memcpy(&word, data, sizeof word);
    return word;
}

void writeWord(uint8_t* data, uint32_t word) {
    std::memcpy(data, &word, sizeof word);
}

tagBITMAPINFOHEADER readInfoHeader(const uint8_t* data) {
    tagBITMAPINFOHEADER header;
    std::memcpy(&header, data + fileHeaderSize, sizeof header);
    return header;
}

// Rows this reader can copy as they are stored: plain rows, or 16- and 32-bit rows described by
// bit masks. Run-length and embedded JPEG or PNG data are not understood.
bool hasPlainRows(const tagBITMAPINFOHEADER& header) {
    return header.biCompression == compressionNone || (header.biCompression == compressionBitFields &&
                                                       (header.biBitCount == 16 || header.biBitCount == 32));
}

// Palette entries stored in the file: biClrUsed when it names fewer than the depth allows.
uint32_t storedPaletteEntries(const tagBITMAPINFOHEADER& header) {
    uint32_t const entries = CImageCodec::GetPaletteCount(header.biBitCount);
    return header.biClrUsed != 0 && header.biClrUsed < entries ? header.biClrUsed : entries;
}

}  // namespace

eQI_Results CBmpImageCodec::ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) {
    if (data == nullptr || length == 0 || container == nullptr) {
        return QI_Result_BadParameter;
    }
    if (length < headersSize || !hasSignature(data)) {
        return QI_Result_InvalidData;
    }
    tagBITMAPINFOHEADER const header = readInfoHeader(data);
    int64_t const height = std::llabs(static_cast<int64_t>(header.biHeight));
    uint32_t const imageSize = DecodableBitmapSize(header.biWidth, height, header.biBitCount);
    if (header.biSize < sizeof(tagBITMAPINFOHEADER) || imageSize == 0 || !hasPlainRows(header) ||
        (header.biSizeImage != 0 && imageSize > header.biSizeImage)) {
        return QI_Result_InvalidData;
    }

    // Everything that is copied must be present before anything is allocated.
    uint64_t const paletteOffset = uint64_t{fileHeaderSize} + header.biSize;
    uint32_t const paletteEntries = header.biBitCount <= 8 ? storedPaletteEntries(header) : 0;
    uint64_t const pixelOffset = readWord(data + pixelOffsetField);
    // The masks of a 40-byte header follow it and come before the rows; a file whose rows start
    // right behind the header has none, and its first pixels must not be taken for masks.
    bool const hasMasks =
        header.biBitCount == 16 && header.biCompression == compressionBitFields &&
        (header.biSize >= sizeof(tagBITMAPINFOHEADER) + 8 || pixelOffset >= bitMasksOffset + 8);
    if (paletteOffset + uint64_t{4} * paletteEntries > length || pixelOffset + imageSize > length ||
        (hasMasks && bitMasksOffset + 8 > length)) {
        return QI_Result_InvalidData;
    }

    TRawImageContainer* image = AllocateRawImageContainer(
        header.biBitCount, header.biWidth, static_cast<int>(height), static_cast<int>(imageSize),
        header.biXPelsPerMeter, header.biYPelsPerMeter);
    std::memcpy(image->bmi->bmiColors, data + paletteOffset, size_t{4} * paletteEntries);
    if (hasMasks) {
        // The 16-bit conversions read the red and green masks from the first two entries.
        std::memcpy(&image->bmi->bmiColors[0], data + bitMasksOffset, 8);
    }
    if (header.biHeight > 0) {
        std::memcpy(image->bits, data + pixelOffset, imageSize);
    } else {
        // Top-down rows: store them bottom-up, whatever the depth.
        uint32_t const stride = imageSize / static_cast<uint32_t>(height);
        for (int64_t row = 0; row < height; ++row) {
            std::memcpy(image->bits + (height - 1 - row) * stride, data + pixelOffset + row * stride, stride);
        }
    }

    AttachDecodedImage(*container, image);
    DownScaleImageIfTooBig(*container);
    return QI_Result_Ok;
}

eQI_Results CBmpImageCodec::WriteBuffer(uint8_t** out, uint32_t* length, int, TRawImageContainer* image) {
    if (out == nullptr || length == nullptr || image == nullptr || image->bmi == nullptr ||
        image->bits == nullptr) {
        return QI_Result_BadParameter;
    }
    tagBITMAPINFOHEADER const& header = image->bmi->bmiHeader;
    uint32_t const paletteLength = CalculatePaletteLength(header.biBitCount);
    // The file holds the rows the header describes; an image-size field that claims more is not
    // read past them, and one that claims fewer leaves the rest of the rows zero.
    uint64_t const imageSize = common::container::dibPixelBlockSize(header);
    uint64_t const total = uint64_t{headersSize} + paletteLength + imageSize;
    if (imageSize == 0 || total > std::numeric_limits<uint32_t>::max()) {
        return QI_Result_BadParameter;
    }

    uint8_t* block = AllocateMemory(total);
    block[0] = 'B';
    block[1] = 'M';
    writeWord(block + 2, static_cast<uint32_t>(total));
    writeWord(block + 6, 0);
    writeWord(block + pixelOffsetField, headersSize + paletteLength);
    // The header goes in as it is; an image size other than 0 says what the file holds.
    tagBITMAPINFOHEADER written = header;
    if (written.biSizeImage != 0) {
        written.biSizeImage = static_cast<uint32_t>(imageSize);
    }
    std::memcpy(block + fileHeaderSize, &written, sizeof written);
    std::memcpy(block + headersSize, image->bmi->bmiColors, paletteLength);
    std::memcpy(block + headersSize + paletteLength, image->bits, common::container::dibPixelBytes(header));
    *out = block;
    *length = static_cast<uint32_t>(total);
    return QI_Result_Ok;
}

eQI_Results CBmpImageCodec::GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) {
    if (data == nullptr || length == 0 || info == nullptr) {
        return QI_Result_BadParameter;
    }
    if (length < headersSize || !hasSignature(data)) {
        return QI_Result_InvalidData;
    }
    tagBITMAPINFOHEADER header = readInfoHeader(data);
    return ImageHeaderToInfo(&header, info);
}

eQI_ImageFormats CBmpImageCodec::QuickDetectFormat(uint8_t* data, uint32_t length) {
    if (data == nullptr || length < headersSize + 1 || !hasSignature(data)) {
        return QI_Format_Unknown;
    }
    tagBITMAPINFOHEADER const header = readInfoHeader(data);
    if (header.biSize < sizeof(tagBITMAPINFOHEADER)) {
        return QI_Format_Unknown;
    }
    // The height is taken as unsigned, as the buffer detection does.
    uint32_t const size = CalculateBitmapSize(static_cast<uint32_t>(header.biWidth),
                                              static_cast<uint32_t>(header.biHeight), header.biBitCount, 32);
    return header.biSizeImage == 0 || header.biSizeImage == size ? QI_Format_Bmp : QI_Format_Unknown;
}

eQI_Results CBmpImageCodec::ImageHeaderToInfo(tagBITMAPINFOHEADER* header, QI_ImageInfo* info) {
    if (header == nullptr || info == nullptr) {
        return QI_Result_BadParameter;
    }
    if (header->biWidth <= 0 || header->biSize < sizeof(tagBITMAPINFOHEADER)) {
        return QI_Result_InvalidData;
    }
    info->width = header->biWidth;
    info->height = static_cast<uint32_t>(std::llabs(static_cast<int64_t>(header->biHeight)));
    info->bitCount = header->biBitCount;
    info->xPelsPerMeter = static_cast<uint32_t>(header->biXPelsPerMeter);
    info->yPelsPerMeter = static_cast<uint32_t>(header->biYPelsPerMeter);
    info->format = QI_Format_Bmp;
    return QI_Result_Ok;
}

}  // namespace imaging
