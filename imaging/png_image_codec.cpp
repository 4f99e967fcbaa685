// PNG reading and writing over libpng. libpng reports errors by a long jump back to the frame
// that set its jump buffer; every such frame here is a small function that holds nothing needing
// destruction after setjmp, so a jump skips no destructor. Image sizes are checked against the
// bytes present before the pixel block is allocated.
#include "imaging/png_image_codec.h"

#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "common/strings/filesystem_utils.h"
#include "common/strings/unicode_utils.h"
#include "imaging/decoded_image.h"
#include "imaging/thread_resources.h"

namespace imaging {

namespace {

constexpr std::size_t signatureLength = 8;
constexpr uint8_t signature[signatureLength] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Limits set on every read: sides beyond 65535 pixels are refused by libpng itself, and no
// ancillary chunk may make it allocate more than 8 MB.
constexpr png_uint_32 maxSide = 65535;
constexpr png_alloc_size_t maxChunkBytes = 8000000;
// Deflate never expands data by more than this factor, so image rows that would need more from
// the bytes present cannot be there.
constexpr uint64_t maxInflateRatio = 1032;

// Room beyond the raw image size that an encoded buffer gets.
constexpr uint64_t encodeHeadroom = 100000;
// A chunk's length and type before its data, and its CRC after.
constexpr uint64_t chunkHeadLength = 8;
constexpr uint64_t chunkCrcLength = 4;
constexpr uint8_t imageDataType[4] = {'I', 'D', 'A', 'T'};

bool hasSignature(const uint8_t* data) {
    return std::memcmp(data, signature, signatureLength) == 0;
}

// libpng reads each chunk before the image data whole, into a block of the length the chunk
// declares, and it only warns when that length passes the chunk limit: a text chunk declaring
// 2 GiB in a file of 41 bytes makes it allocate and clear 2 GiB before the read fails. So the
// chunks up to the first image data are walked before libpng starts. Each must declare at most
// maxChunkBytes and have its data and CRC within the input; image data chunks are read in
// pieces and need no such bound. `readAt(offset, head)` reads a chunk's 8 head bytes at that
// offset of the whole PNG, false where it has none. A walk that runs out of input before any
// image data passes: libpng reports such a file as cut.
template <class ReadAt>
bool chunksBeforeImageDataFit(uint64_t inputLength, ReadAt readAt) {
    uint64_t offset = signatureLength;
    uint8_t head[chunkHeadLength];
    while (offset + chunkHeadLength <= inputLength && readAt(offset, head)) {
        if (std::memcmp(head + 4, imageDataType, sizeof imageDataType) == 0) {
            return true;
        }
        uint64_t const length = png_get_uint_32(head);
        if (length > maxChunkBytes || length + chunkHeadLength + chunkCrcLength > inputLength - offset) {
            return false;
        }
        offset += chunkHeadLength + length + chunkCrcLength;
    }
    return true;
}

bool bufferChunksFit(const uint8_t* data, uint64_t length) {
    return chunksBeforeImageDataFit(length, [&](uint64_t offset, uint8_t* head) {
        std::memcpy(head, data + offset, chunkHeadLength);
        return true;
    });
}

// libpng's read structures, created with the limits and destroyed with the object.
struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;

    ReadStructs() : png(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr)) {
        if (png != nullptr) {
            png_set_user_limits(png, maxSide, maxSide);
            png_set_chunk_malloc_max(png, maxChunkBytes);
            info = png_create_info_struct(png);
        }
    }
    ~ReadStructs() {
        if (png != nullptr) {
            png_destroy_read_struct(&png, &info, nullptr);
        }
    }
    ReadStructs(const ReadStructs&) = delete;
    ReadStructs& operator=(const ReadStructs&) = delete;
};

struct WriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;

    WriteStructs() : png(png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr)) {
        if (png != nullptr) {
            info = png_create_info_struct(png);
        }
    }
    ~WriteStructs() {
        if (png != nullptr) {
            png_destroy_write_struct(&png, &info);
        }
    }
    WriteStructs(const WriteStructs&) = delete;
    WriteStructs& operator=(const WriteStructs&) = delete;
};

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr openFile(const wchar_t* path, const wchar_t* mode) {
    FILE* file = nullptr;
    return FilePtr(_wfopen_s(&file, path, mode) == 0 ? file : nullptr);
}

uint64_t fileSize(FILE* file) {
    struct stat status {};
    return ::fstat(fileno(file), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

// The walk of chunksBeforeImageDataFit over an opened file, which is left right behind the
// signature for libpng.
bool fileChunksFit(FILE* file) {
    bool const fit = chunksBeforeImageDataFit(fileSize(file), [&](uint64_t offset, uint8_t* head) {
        return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
               std::fread(head, 1, chunkHeadLength, file) == chunkHeadLength;
    });
    return ::fseeko(file, static_cast<off_t>(signatureLength), SEEK_SET) == 0 && fit;
}

// Opens a PNG file for reading and consumes its signature: 3 when it cannot be opened, 4 when
// it does not start with the signature or a chunk before its image data does not fit.
eQI_Results openPngFile(const wchar_t* path, FilePtr& file) {
    file = openFile(path, L"rb");
    if (file == nullptr) {
        return QI_Result_CannotOpen;
    }
    uint8_t head[signatureLength];
    if (fread_s(head, sizeof head, 1, sizeof head, file.get()) != sizeof head || !hasSignature(head) ||
        !fileChunksFit(file.get())) {
        return QI_Result_InvalidData;
    }
    return QI_Result_Ok;
}

void fillInfo(png_structp png, png_infop info, QI_ImageInfo* imageInfo) {
    imageInfo->width = static_cast<int32_t>(png_get_image_width(png, info));
    imageInfo->height = png_get_image_height(png, info);
    imageInfo->bitCount = uint32_t{png_get_channels(png, info)} * png_get_bit_depth(png, info);
    imageInfo->xPelsPerMeter = png_get_x_pixels_per_meter(png, info);
    imageInfo->yPelsPerMeter = png_get_y_pixels_per_meter(png, info);
}

// The jump frames. Each returns 4 when libpng raised an error after its setjmp.
eQI_Results decodeGuarded(CPngImageCodec& codec, const ReadStructs& read, TResultContainer* container,
                          uint64_t inputLength) {
    if (setjmp(png_jmpbuf(read.png)) != 0) {
        return QI_Result_InvalidData;
    }
    return codec.ReadPng(read.png, read.info, container, inputLength) == 0 ? QI_Result_Ok
                                                                           : QI_Result_InvalidData;
}

eQI_Results readInfoGuarded(const ReadStructs& read, QI_ImageInfo* imageInfo) {
    if (setjmp(png_jmpbuf(read.png)) != 0) {
        return QI_Result_InvalidData;
    }
    png_set_sig_bytes(read.png, static_cast<int>(signatureLength));
    png_read_info(read.png, read.info);
    fillInfo(read.png, read.info, imageInfo);
    return QI_Result_Ok;
}

// Writes the whole stream: 8-bit images as grey, 24-bit ones as RGB, rows top row first. The
// compression settings favour size for grey pages and speed for colour.
eQI_Results encodeGuarded(const WriteStructs& write, const TRawImageContainer& image, bool withScale) {
    if (setjmp(png_jmpbuf(write.png)) != 0) {
        return QI_Result_InvalidData;
    }
    tagBITMAPINFOHEADER const& header = image.bmi->bmiHeader;
    bool const grey = header.biBitCount == 8;
    png_set_compression_level(write.png, grey ? 9 : 2);
    png_set_compression_strategy(write.png, grey ? Z_DEFAULT_STRATEGY : Z_HUFFMAN_ONLY);
    png_set_filter(write.png, PNG_FILTER_TYPE_BASE, grey ? PNG_FILTER_NONE : PNG_FILTER_SUB);
    auto const width = static_cast<png_uint_32>(header.biWidth);
    auto const height = static_cast<png_uint_32>(header.biHeight);
    png_set_IHDR(write.png, write.info, width, height, 8, grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A density below zero has no meaning and would not fit the chunk's range.
    auto const xPelsPerMeter = static_cast<png_uint_32>(std::max(header.biXPelsPerMeter, 0));
    auto const yPelsPerMeter = static_cast<png_uint_32>(std::max(header.biYPelsPerMeter, 0));
    if (withScale && xPelsPerMeter > 0 && yPelsPerMeter > 0) {
        png_set_sCAL(write.png, write.info, PNG_SCALE_METER, static_cast<double>(xPelsPerMeter),
                     static_cast<double>(yPelsPerMeter));
    }
    png_set_pHYs(write.png, write.info, xPelsPerMeter, yPelsPerMeter, PNG_RESOLUTION_METER);
    png_write_info(write.png, write.info);
    png_set_bgr(write.png);
    uint32_t const stride = CImageCodec::CalculateRowStride(width, grey ? 8 : 24, 32);
    for (png_uint_32 row = height; row-- > 0;) {
        png_write_row(write.png, image.bits + static_cast<std::size_t>(row) * stride);
    }
    png_write_end(write.png, write.info);
    return QI_Result_Ok;
}

// One encode: the image as the encoder takes it (8- and 24-bit images as they are, any other
// depth as a 24-bit copy that lives as long as this object) and libpng's write structures.
class PngEncoder {
public:
    explicit PngEncoder(TRawImageContainer* image) : image_(image) {
        if (image == nullptr || image->bmi == nullptr || image->bits == nullptr) {
            status_ = QI_Result_BadParameter;
            return;
        }
        tagBITMAPINFOHEADER const& header = image->bmi->bmiHeader;
        if (header.biWidth <= 0 || header.biHeight <= 0) {
            // libpng refuses such a header; saying so here keeps an existing file untouched.
            status_ = QI_Result_InvalidData;
            return;
        }
        if (header.biBitCount != 8 && header.biBitCount != 24) {
            copy_ = CImageCodec::Make24bits(image);
            image_ = copy_;
            if (copy_ == nullptr) {
                status_ = QI_Result_BadParameter;
                return;
            }
        }
        if (write_.info == nullptr) {
            status_ = QI_Result_InvalidData;
        }
    }
    ~PngEncoder() { ReleaseRawImage(copy_); }
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    // 0 when the image can be encoded, else the result the operation gives.
    eQI_Results status() const { return status_; }
    png_structp png() const { return write_.png; }
    // The pixel-block size of the rows the encoder reads.
    uint64_t rawSize() const {
        tagBITMAPINFOHEADER const& header = image_->bmi->bmiHeader;
        return uint64_t{CImageCodec::CalculateRowStride(static_cast<uint32_t>(header.biWidth),
                                                        header.biBitCount, 32)} *
               static_cast<uint32_t>(header.biHeight);
    }
    eQI_Results encode(bool withScale) const { return encodeGuarded(write_, *image_, withScale); }

private:
    TRawImageContainer* image_;
    TRawImageContainer* copy_ = nullptr;
    WriteStructs write_;
    eQI_Results status_ = QI_Result_Ok;
};

void createParentFolder(const wchar_t* path) {
    std::string const folder =
        common::FilesystemUtils::GetPathBase(common::UnicodeUtils::UncheckedWStrToUtf8(path));
    if (!folder.empty() && !common::FilesystemUtils::IsDirectoryExists(folder)) {
        common::FilesystemUtils::MkDir(folder);
    }
}

void flushNothing(png_structp) {}

}  // namespace

eQI_Results CPngImageCodec::ReadFile(const wchar_t* path, TResultContainer* container) {
    if (path == nullptr || container == nullptr) {
        return QI_Result_BadParameter;
    }
    FilePtr file;
    if (eQI_Results const opened = openPngFile(path, file); opened != QI_Result_Ok) {
        return opened;
    }
    ReadStructs const read;
    if (read.info == nullptr) {
        return QI_Result_InvalidData;
    }
    png_init_io(read.png, file.get());
    return decodeGuarded(*this, read, container, fileSize(file.get()));
}

eQI_Results CPngImageCodec::ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) {
    if (data == nullptr || length == 0 || container == nullptr) {
        return QI_Result_BadParameter;
    }
    if (length <= signatureLength - 1 || !hasSignature(data) || !bufferChunksFit(data, length)) {
        return QI_Result_InvalidData;
    }
    ReadStructs const read;
    if (read.info == nullptr) {
        return QI_Result_InvalidData;
    }
    MemoryIo io{data, length, signatureLength};
    png_set_read_fn(read.png, &io, PNG_read_data);
    return decodeGuarded(*this, read, container, length);
}

int CPngImageCodec::ReadPng(png_struct_def* png, png_info_def* info, TResultContainer* container,
                            uint64_t inputLength) {
    if (png == nullptr || info == nullptr || container == nullptr) {
        return 1;
    }
    png_set_sig_bytes(png, static_cast<int>(signatureLength));
    png_read_info(png, info);
    png_uint_32 const width = png_get_image_width(png, info);
    png_uint_32 const height = png_get_image_height(png, info);
    int const colorType = png_get_color_type(png, info);
    int const bitDepth = png_get_bit_depth(png, info);
    bool const colour = (colorType & PNG_COLOR_MASK_COLOR) != 0;
    uint32_t const channels = colour ? 3 : 1;

    // Checked before libpng or this decoder allocates rows: the pixel count, and whether the
    // stored rows (a filter byte and the packed samples each) can come from the bytes present.
    uint32_t const imageSize = DecodableBitmapSize(width, height, channels * 8);
    uint64_t const storedRowBytes = 1 + (uint64_t{width} * png_get_channels(png, info) * bitDepth + 7) / 8;
    if (imageSize == 0 || storedRowBytes * height / maxInflateRatio > inputLength) {
        png_error(png, "Image too large");
    }

    png_set_strip_16(png);
    if ((colorType & PNG_COLOR_MASK_PALETTE) != 0) {
        png_set_palette_to_rgb(png);
    }
    if (colour) {
        png_set_bgr(png);
    }
    // Packed grey samples are widened and scaled to 0..255: the raw image has no packed grey.
    if (!colour && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
        // libpng compares the widened samples with the transparent level as stored, so 2- and
        // 4-bit transparent pixels would keep their grey. As an alpha channel they are
        // composited over white like every other transparency.
        if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
            png_set_tRNS_to_alpha(png);
        }
    }
    png_set_strip_alpha(png);
    png_color_16 white{};
    white.red = white.green = white.blue = white.gray = 255;
    png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    int const passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    uint32_t const stride = imageSize / height;
    if (png_get_rowbytes(png, info) > stride) {
        png_error(png, "Unexpected row layout");
    }

    TRawImageContainer* image = AllocateRawImageContainer(
        channels, 8, static_cast<int>(width), static_cast<int>(height), static_cast<int>(imageSize),
        static_cast<int>(png_get_x_pixels_per_meter(png, info)),
        static_cast<int>(png_get_y_pixels_per_meter(png, info)));
    AttachDecodedImage(*container, image);

    // PNG rows run top-down and raw rows bottom-up. An interlaced image is read pass by pass
    // into the same rows, which libpng fills in place.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 row = 0; row < height; ++row) {
            png_read_row(png, image->bits + static_cast<std::size_t>(height - 1 - row) * stride, nullptr);
        }
    }
    DownScaleImageIfTooBig(*container);
    return 0;
}

eQI_Results CPngImageCodec::WriteBuffer(uint8_t** out, uint32_t* length, int, TRawImageContainer* image) {
    if (out == nullptr || length == nullptr) {
        return QI_Result_BadParameter;
    }
    PngEncoder const encoder(image);
    if (encoder.status() != QI_Result_Ok) {
        return encoder.status();
    }
    uint64_t const capacity =
        std::min<uint64_t>(encoder.rawSize() + encodeHeadroom, std::numeric_limits<uint32_t>::max());
    uint8_t* block = AllocateMemory(capacity);
    MemoryIo io{block, capacity, 0};
    png_set_write_fn(encoder.png(), &io, PNG_write_data, flushNothing);
    if (encoder.encode(false) != QI_Result_Ok) {
        FreeMemory(block);
        *out = nullptr;
        return QI_Result_InvalidData;
    }
    *out = block;
    *length = static_cast<uint32_t>(io.offset);
    return QI_Result_Ok;
}

eQI_Results CPngImageCodec::WriteFile(const wchar_t* path, int, TRawImageContainer* image) {
    if (path == nullptr) {
        return QI_Result_BadParameter;
    }
    // Checked before the file is touched, so that an image that cannot be written leaves an
    // existing file as it was.
    PngEncoder const encoder(image);
    if (encoder.status() != QI_Result_Ok) {
        return encoder.status();
    }
    createParentFolder(path);
    FilePtr file = openFile(path, L"wb");
    if (file == nullptr) {
        return QI_Result_CannotOpen;
    }
    png_init_io(encoder.png(), file.get());
    eQI_Results const result = encoder.encode(true);
    if (std::fclose(file.release()) != 0 && result == QI_Result_Ok) {
        return QI_Result_Failed;
    }
    return result;
}

eQI_Results CPngImageCodec::GetFileImageInfo(const wchar_t* path, QI_ImageInfo* info) {
    if (path == nullptr || info == nullptr) {
        return QI_Result_BadParameter;
    }
    FilePtr file;
    if (eQI_Results const opened = openPngFile(path, file); opened != QI_Result_Ok) {
        return opened;
    }
    info->format = QI_Format_Png;
    ReadStructs const read;
    if (read.info == nullptr) {
        return QI_Result_InvalidData;
    }
    png_init_io(read.png, file.get());
    return readInfoGuarded(read, info);
}

eQI_Results CPngImageCodec::GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) {
    if (data == nullptr || info == nullptr || length < signatureLength || !hasSignature(data)) {
        return QI_Result_Failed;
    }
    ReadStructs const read;
    if (read.png == nullptr) {
        return QI_Result_Failed;
    }
    if (read.info == nullptr || !bufferChunksFit(data, length)) {
        return QI_Result_InvalidData;
    }
    MemoryIo io{data, length, signatureLength};
    png_set_read_fn(read.png, &io, PNG_read_data);
    eQI_Results const result = readInfoGuarded(read, info);
    if (result == QI_Result_Ok) {
        info->format = QI_Format_Png;
    }
    return result;
}

eQI_ImageFormats CPngImageCodec::QuickDetectFormat(uint8_t* data, uint32_t length) {
    return data != nullptr && length > signatureLength && hasSignature(data) ? QI_Format_Png
                                                                             : QI_Format_Unknown;
}

int CPngImageCodec::ProbePng(uint8_t* data, uint32_t length) {
    return data != nullptr && length >= signatureLength && png_sig_cmp(data, 0, signatureLength) == 0 ? 0 : 1;
}

void CPngImageCodec::PNG_read_data(png_struct_def* png, uint8_t* dst, std::size_t n) {
    auto* io = static_cast<MemoryIo*>(png_get_io_ptr(png));
    if (io == nullptr || io->buffer == nullptr || io->offset > io->size || n > io->size - io->offset) {
        png_error(png, "PNG Read Error");
    }
    std::memcpy(dst, io->buffer + io->offset, n);
    io->offset += n;
}

void CPngImageCodec::PNG_write_data(png_struct_def* png, uint8_t* src, std::size_t n) {
    auto* io = static_cast<MemoryIo*>(png_get_io_ptr(png));
    if (io == nullptr || io->buffer == nullptr || io->offset > io->size || n > io->size - io->offset) {
        png_error(png, "PNG Write Error");
    }
    std::memcpy(io->buffer + io->offset, src, n);
    io->offset += n;
}

}  // namespace imaging
