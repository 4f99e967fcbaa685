// TIFF reading through libtiff's RGBA interface and Deflate writing, on files and on memory.
// A memory handle opened for reading never grows its record, so an offset in a hostile file
// cannot make the codec allocate, and it maps the caller's bytes, so a buffer reads every layout
// a file does; the RGBA raster is bounded by the decoder pixel cap.
#include "imaging/tiff_image_codec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "common/strings/filesystem_utils.h"
#include "common/strings/unicode_utils.h"
#include "imaging/decoded_image.h"
#include "imaging/thread_resources.h"

namespace imaging {

namespace {

constexpr const char* memoryName = "nnm";
constexpr int deflateLevel = 9;

// Closes a libtiff handle at scope end.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// An RGBA reader begun on a handle, ended at scope end.
class RgbaImage {
public:
    // Begins with stop-on-error off; on failure writes libtiff's reason to standard error.
    explicit RgbaImage(TIFF* tiff) {
        char message[1024] = {};
        began_ = TIFFRGBAImageBegin(&image_, tiff, 0, message) != 0;
        if (!began_) {
            std::fprintf(stderr, "CTiffImageCodec::ReadFileHelper() error: %s\n", message);
        }
    }
    ~RgbaImage() {
        if (began_) {
            TIFFRGBAImageEnd(&image_);
        }
    }
    RgbaImage(const RgbaImage&) = delete;
    RgbaImage& operator=(const RgbaImage&) = delete;

    bool began() const { return began_; }
    TIFFRGBAImage& get() { return image_; }

private:
    TIFFRGBAImage image_{};
    bool began_ = false;
};

// The resolution of one axis in pixels per metre: 0 without a ResolutionUnit tag.
int32_t pelsPerMeter(TIFF* tiff, ttag_t resolutionTag) {
    float resolution = 0;
    TIFFGetFieldDefaulted(tiff, resolutionTag, &resolution);
    uint16_t unit = 0;
    if (TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit) != 1 || unit == 0) {
        return 0;
    }
    // Values beyond an int would make the cast undefined; such a file has no usable density.
    if (!(resolution >= 0.0f && resolution < 2147483648.0f)) {
        return 0;
    }
    auto const density = static_cast<uint16_t>(static_cast<int32_t>(resolution));
    return CImageCodec::GetPPM(density, static_cast<eQI_Density_Units>(unit - 1));
}

TIFF* openMemory(CTiffImageCodec::MemoryIo& record, const char* mode) {
    return TIFFClientOpen(memoryName, mode, &record, CTiffImageCodec::tiff_Read, CTiffImageCodec::tiff_Write,
                          CTiffImageCodec::tiff_Seek, CTiffImageCodec::tiff_Close, CTiffImageCodec::tiff_Size,
                          CTiffImageCodec::tiff_Map, CTiffImageCodec::tiff_Unmap);
}

// A read record over the caller's bytes; libtiff only reads through it.
CTiffImageCodec::MemoryIo readRecord(uint8_t* data, uint32_t length) {
    CTiffImageCodec::MemoryIo record;
    if (data != nullptr && length != 0) {
        record.buffer = data;
        record.size = length;
    }
    return record;
}

void createParentFolder(const wchar_t* path) {
    std::string const folder =
        common::FilesystemUtils::GetPathBase(common::UnicodeUtils::UncheckedWStrToUtf8(path));
    if (!folder.empty() && !common::FilesystemUtils::IsDirectoryExists(folder)) {
        common::FilesystemUtils::MkDir(folder);
    }
}

}  // namespace

CTiffImageCodec::CTiffImageCodec() {
    TIFFSetErrorHandler(ErrorHandler);
    TIFFSetErrorHandlerExt(ErrorHandlerExt);
    TIFFSetWarningHandler(WarningHandler);
    TIFFSetWarningHandlerExt(WarningHandlerExt);
}

void CTiffImageCodec::ErrorHandler(const char*, const char*, va_list) {}
void CTiffImageCodec::ErrorHandlerExt(thandle_t, const char*, const char*, va_list) {}
void CTiffImageCodec::WarningHandler(const char*, const char*, va_list) {}
void CTiffImageCodec::WarningHandlerExt(thandle_t, const char*, const char*, va_list) {}

TIFF* CTiffImageCodec::_TIFFOpen(const wchar_t* path, const char* mode) {
    if (path == nullptr || mode == nullptr) {
        return nullptr;
    }
    return TIFFOpen(common::UnicodeUtils::UncheckedWStrToUtf8(path).c_str(), mode);
}

eQI_Results CTiffImageCodec::ReadFile(const wchar_t* path, TResultContainer* container) {
    if (path == nullptr || container == nullptr) {
        return QI_Result_BadParameter;
    }
    TiffPtr const tiff(_TIFFOpen(path, "r"));
    if (tiff == nullptr) {
        return QI_Result_Failed;
    }
    return ReadFileHelper(tiff.get(), container);
}

eQI_Results CTiffImageCodec::ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) {
    MemoryIo record = readRecord(data, length);
    TiffPtr const tiff(openMemory(record, "r"));
    if (tiff == nullptr) {
        return QI_Result_Failed;
    }
    return ReadFileHelper(tiff.get(), container);
}

eQI_Results CTiffImageCodec::GetFileImageInfo(const wchar_t* path, QI_ImageInfo* info) {
    if (path == nullptr || info == nullptr) {
        return QI_Result_BadParameter;
    }
    TiffPtr const tiff(_TIFFOpen(path, "r"));
    if (tiff == nullptr) {
        return QI_Result_Failed;
    }
    return ReadInfoHelper(tiff.get(), info);
}

eQI_Results CTiffImageCodec::GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) {
    MemoryIo record = readRecord(data, length);
    TiffPtr const tiff(openMemory(record, "r"));
    if (tiff == nullptr) {
        return QI_Result_Failed;
    }
    return ReadInfoHelper(tiff.get(), info);
}

eQI_ImageFormats CTiffImageCodec::QuickDetectFormat(uint8_t* data, uint32_t length) {
    if (data == nullptr || length <= 8) {
        return QI_Format_Unknown;
    }
    bool const little = data[0] == 'I' && data[1] == 'I' && data[2] == 0x2A && data[3] == 0x00;
    bool const big = data[0] == 'M' && data[1] == 'M' && data[2] == 0x00 && data[3] == 0x2A;
    return little || big ? QI_Format_Tiff : QI_Format_Unknown;
}

eQI_Results CTiffImageCodec::ReadInfoHelper(TIFF* tiff, QI_ImageInfo* info) {
    if (tiff == nullptr || info == nullptr) {
        return QI_Result_BadParameter;
    }
    RgbaImage rgba(tiff);
    if (!rgba.began()) {
        return QI_Result_InvalidData;
    }
    TIFFRGBAImage const& image = rgba.get();
    info->bitCount = uint32_t{image.bitspersample} * image.samplesperpixel;
    info->width = static_cast<int32_t>(image.width);
    info->height = image.height;
    info->xPelsPerMeter = static_cast<uint32_t>(pelsPerMeter(tiff, TIFFTAG_XRESOLUTION));
    info->yPelsPerMeter = static_cast<uint32_t>(pelsPerMeter(tiff, TIFFTAG_YRESOLUTION));
    info->format = QI_Format_Tiff;
    return QI_Result_Ok;
}

eQI_Results CTiffImageCodec::ReadFileHelper(TIFF* tiff, TResultContainer* container) {
    if (tiff == nullptr || container == nullptr) {
        return QI_Result_BadParameter;
    }
    RgbaImage rgba(tiff);
    if (!rgba.began()) {
        return QI_Result_BadParameter;
    }
    TIFFRGBAImage& image = rgba.get();
    image.stoponerr = 1;
    image.req_orientation = ORIENTATION_BOTLEFT;

    uint32_t const width = image.width;
    uint32_t const height = image.height;
    // Palette images carry colours, not grey levels: they come out as 24-bit colour.
    bool const palette = image.photometric == PHOTOMETRIC_PALETTE;
    uint32_t const samples = palette ? 3 : image.samplesperpixel;
    uint32_t const bitsPerSample = std::max<uint32_t>(image.bitspersample, 8);
    if (bitsPerSample != 8 || (samples != 1 && samples != 3 && samples != 4)) {
        return QI_Result_InvalidData;
    }
    uint32_t const imageSize = DecodableBitmapSize(width, height, samples * 8);
    // The raster takes 4 bytes a pixel, the same bound as a 32-bit image. Compressed strips (a
    // blank fax page, say) can declare far more pixels than the file could carry.
    toff_t const inputLength = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
    if (imageSize == 0 || DecodableBitmapSize(width, height, 32) == 0 ||
        !PictureFitsInput(uint64_t{width} * height, inputLength)) {
        return QI_Result_InvalidData;
    }
    auto* raster = static_cast<uint32_t*>(_TIFFmalloc(static_cast<tmsize_t>(uint64_t{width} * height * 4)));
    if (raster == nullptr) {
        return QI_Result_BadParameter;
    }
    struct RasterFree {
        void operator()(uint32_t* pixels) const { _TIFFfree(pixels); }
    };
    std::unique_ptr<uint32_t, RasterFree> const rasterOwner(raster);
    if (TIFFRGBAImageGet(&image, raster, width, height) == 0) {
        return QI_Result_InvalidData;
    }

    TRawImageContainer* raw = AllocateRawImageContainer(
        samples, 8, static_cast<int>(width), static_cast<int>(height), static_cast<int>(imageSize),
        pelsPerMeter(tiff, TIFFTAG_XRESOLUTION), pelsPerMeter(tiff, TIFFTAG_YRESOLUTION));
    if (raw == nullptr) {
        return QI_Result_InvalidData;
    }
    // Raster row 0 is the bottom row, as in the raw image. Each raster pixel is red, green, blue
    // and alpha in memory; the raw pixel takes blue, green, red (and alpha) of them, or the first
    // byte alone for grey, in one pass.
    uint32_t const stride = imageSize / height;
    for (uint32_t y = 0; y < height; ++y) {
        const auto* source = reinterpret_cast<const uint8_t*>(raster + static_cast<std::size_t>(y) * width);
        uint8_t* target = raw->bits + static_cast<std::size_t>(y) * stride;
        switch (samples) {
            case 1:
                for (uint32_t x = 0; x < width; ++x) {
                    target[x] = source[4 * std::size_t{x}];
                }
                break;
            case 3:
                for (uint32_t x = 0; x < width; ++x, target += 3, source += 4) {
                    target[0] = source[2];
                    target[1] = source[1];
                    target[2] = source[0];
                }
                break;
            default:
                for (uint32_t x = 0; x < width; ++x, target += 4, source += 4) {
                    target[0] = source[2];
                    target[1] = source[1];
                    target[2] = source[0];
                    target[3] = source[3];
                }
                break;
        }
    }
    AttachDecodedImage(*container, raw);
    DownScaleImageIfTooBig(*container);
    return QI_Result_Ok;
}

eQI_Results CTiffImageCodec::WriteFile(const wchar_t* path, int, TRawImageContainer* image) {
    if (path == nullptr || image == nullptr) {
        return QI_Result_BadParameter;
    }
    createParentFolder(path);
    TIFF* tiff = _TIFFOpen(path, "w");
    if (tiff == nullptr) {
        return QI_Result_CannotOpen;
    }
    eQI_Results const result = WriteFileHelper(tiff, image);
    TIFFClose(tiff);
    return result;
}

eQI_Results CTiffImageCodec::WriteBuffer(uint8_t** out, uint32_t* length, int, TRawImageContainer* image) {
    if (out == nullptr || length == nullptr || image == nullptr) {
        return QI_Result_BadParameter;
    }
    std::vector<uint8_t> bytes;
    MemoryIo record;
    record.storage = &bytes;
    TIFF* tiff = openMemory(record, "w");
    if (tiff == nullptr) {
        return QI_Result_Failed;
    }
    eQI_Results result = WriteFileHelper(tiff, image);
    // Closing writes the directory; only then is the file whole.
    TIFFClose(tiff);
    *out = nullptr;
    *length = 0;
    if (result != QI_Result_Ok) {
        return result;
    }
    if (record.size == 0 || record.size > std::numeric_limits<uint32_t>::max()) {
        return QI_Result_Failed;
    }
    try {
        uint8_t* block = AllocateMemory(record.size);
        std::memcpy(block, bytes.data(), record.size);
        *out = block;
        *length = static_cast<uint32_t>(record.size);
    } catch (const std::bad_alloc&) {
        result = QI_Result_OutOfMemory;
    }
    return result;
}

eQI_Results CTiffImageCodec::WriteFileHelper(TIFF* tiff, TRawImageContainer* image) {
    if (tiff == nullptr || image == nullptr || image->bmi == nullptr || image->bits == nullptr) {
        return QI_Result_BadParameter;
    }
    tagBITMAPINFOHEADER const& header = image->bmi->bmiHeader;
    if (header.biWidth <= 0 || header.biHeight <= 0) {
        return QI_Result_BadParameter;
    }
    // Palette and 16-bit pixels have no TIFF sample layout of their own here: they are written
    // as 24-bit colour.
    TRawImageContainer* converted = nullptr;
    struct ConvertedRelease {
        TRawImageContainer*& image;
        ~ConvertedRelease() { ReleaseRawImage(image); }
    } const release{converted};
    TRawImageContainer* source = image;
    if (header.biBitCount != 8 && header.biBitCount != 24 && header.biBitCount != 32) {
        converted = Make24bits(image);
        if (converted == nullptr) {
            return QI_Result_BadParameter;
        }
        source = converted;
    }
    uint32_t const width = static_cast<uint32_t>(header.biWidth);
    uint32_t const height = static_cast<uint32_t>(header.biHeight);
    uint32_t const bitCount = source->bmi->bmiHeader.biBitCount;
    uint16_t const samples = static_cast<uint16_t>(bitCount / 8);

    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    if (samples == 4) {
        // The fourth byte of a raw pixel has no defined meaning; readers must not take it as alpha.
        uint16_t const extra[1] = {EXTRASAMPLE_UNSPECIFIED};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    auto const xDensity = static_cast<uint16_t>(GetDensity(header.biXPelsPerMeter, QI_Density_Inch));
    auto const yDensity = static_cast<uint16_t>(GetDensity(header.biYPelsPerMeter, QI_Density_Inch));
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<double>(xDensity));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<double>(yDensity));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, deflateLevel);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, width * samples));

    tmsize_t const scanlineSize = TIFFScanlineSize(tiff);
    std::size_t const rowBytes = std::size_t{width} * samples;
    if (scanlineSize <= 0 || static_cast<std::size_t>(scanlineSize) < rowBytes) {
        return QI_Result_BadParameter;
    }
    std::vector<uint8_t> scanline(static_cast<std::size_t>(scanlineSize), 0);
    uint32_t const stride = CalculateRowStride(width, bitCount, 32);
    for (uint32_t row = 0; row < height; ++row) {
        std::memcpy(scanline.data(), source->bits + std::size_t{height - 1 - row} * stride, rowBytes);
        SwapRedBlue(scanline.data(), width, 1, bitCount);
        if (TIFFWriteScanline(tiff, scanline.data(), row, 0) < 0) {
            return QI_Result_Failed;
        }
    }
    return QI_Result_Ok;
}

tmsize_t CTiffImageCodec::tiff_Read(thandle_t handle, void* dst, tmsize_t n) {
    auto* record = static_cast<MemoryIo*>(handle);
    if (record == nullptr || record->buffer == nullptr || n <= 0 || record->position >= record->size) {
        return 0;
    }
    uint64_t const count = std::min<uint64_t>(static_cast<uint64_t>(n), record->size - record->position);
    std::memcpy(dst, record->buffer + record->position, count);
    record->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t CTiffImageCodec::tiff_Write(thandle_t handle, void* src, tmsize_t n) {
    auto* record = static_cast<MemoryIo*>(handle);
    if (record == nullptr || record->storage == nullptr || n < 0) {
        return 0;
    }
    auto const count = static_cast<uint64_t>(n);
    if (record->position + count > record->size) {
        reallocateBuffer(record, record->position + count);
    }
    if (count != 0) {
        std::memcpy(record->buffer + record->position, src, count);
    }
    record->position += count;
    return n;
}

toff_t CTiffImageCodec::tiff_Seek(thandle_t handle, toff_t offset, int whence) {
    if (offset == static_cast<toff_t>(-1)) {
        return static_cast<toff_t>(-1);
    }
    auto* record = static_cast<MemoryIo*>(handle);
    if (record == nullptr) {
        return 0;
    }
    uint64_t target = 0;
    switch (whence) {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = record->position + offset;
            break;
        case SEEK_END:
            target = record->size + offset;
            break;
        default:
            record->position = 0;
            return 0;
    }
    // Only a write record grows here; a read record just stands beyond its data.
    if (target > record->size && record->storage != nullptr) {
        reallocateBuffer(record, target);
    }
    record->position = target;
    return target;
}

int CTiffImageCodec::tiff_Close(thandle_t) {
    return 0;
}

toff_t CTiffImageCodec::tiff_Size(thandle_t handle) {
    auto* record = static_cast<MemoryIo*>(handle);
    return record != nullptr ? record->size : 0;
}

int CTiffImageCodec::tiff_Map(thandle_t handle, void** base, toff_t* size) {
    // libtiff's unmapped road refuses some valid layouts (uncompressed tiles among them), while
    // the mapped one reads everything a file opened with TIFFOpen reads. Only a read record is
    // mapped: its bytes are the caller's and stay put, and libtiff never writes through a map.
    auto* record = static_cast<MemoryIo*>(handle);
    if (record == nullptr || record->storage != nullptr || record->buffer == nullptr || base == nullptr ||
        size == nullptr) {
        return 0;
    }
    *base = record->buffer;
    *size = record->size;
    return 1;
}

void CTiffImageCodec::tiff_Unmap(thandle_t, void*, toff_t) {}

uint64_t CTiffImageCodec::reallocateBuffer(MemoryIo* record, uint64_t n) {
    if (record == nullptr) {
        return 0;
    }
    if (record->storage != nullptr && n > record->size) {
        // The storage grows geometrically underneath, so many small writes stay linear.
        record->storage->resize(n, 0);
        record->buffer = record->storage->data();
        record->size = n;
    }
    return record->size;
}

}  // namespace imaging
