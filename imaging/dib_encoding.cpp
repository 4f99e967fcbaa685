// DIB encoders and BMP files. The two process-wide helpers each keep an image of their own
// between calls, so every use of one is serialised by its mutex.
#include "imaging/dib_encoding.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include "common/container/raw_image.h"
#include "common/fs/file_ops.h"
#include "common/log/logger.h"
#include "common/strings/filesystem_utils.h"
#include "imaging/dib_conversions.h"
#include "imaging/imaging_command_records.h"

namespace ImageIoDetail {
// This helper and the one below have separate locks, so an encoding to memory never makes a BMP
// write wait, nor the other way round.
CImageHelperLib g_ih;
}  // namespace ImageIoDetail

namespace OrnaDibProcDetail {
CImageHelperLib g_ih;
}  // namespace OrnaDibProcDetail

namespace {

constexpr const char* imageIoTag = "ImageIO";
constexpr const char* dibProcTag = "OrnaDibProc";

// Guards ImageIoDetail::g_ih.
std::mutex imageIoMutex;
// Guards OrnaDibProcDetail::g_ih.
std::mutex dibProcMutex;

template <class... Args>
void logInfo(const char* tag, fmt::string_view format, Args&&... args) {
    common::log::logger::instance()->log_internal(tag, common::log::level::Info, format,
                                                  std::forward<Args>(args)...);
}

// A raw-image result container around the record, as the helpers take one.
TResultContainer containerOf(TRawImageContainer* image) {
    TResultContainer container{};
    container.result_type = ZAVO_ResultType_RawImage;
    container.light = 0;
    // The length is that of the small record, not of the pixels; the pixels are reached through
    // the pointers inside the record.
    container.buf_length = sizeof(TRawImageContainer);
    // The container borrows the record, so the record has to outlive every helper call that is
    // given the container.
    container.buffer = image;
    return container;
}

// Both pointers must be non-null, and *out must be null or an array made with new[]. Null is fine
// because delete[] ignores it.
void releaseOutput(uint8_t** out, uint32_t* outLength) {
    *outLength = 0;
    delete[] * out;
    *out = nullptr;
}

// A field that does not lie wholly inside the data reads as 0: offset 34 in a 37-byte file needs
// bytes up to 38, so it gives 0. The copy through memcpy is needed because the offsets used, 10
// and 34, are not multiples of four.
uint32_t readWord(const uint8_t* data, size_t size, size_t offset) {
    uint32_t value = 0;
    if (offset + sizeof value <= size) {
        std::memcpy(&value, data + offset, sizeof value);
    }
    return value;
}

// The id of the table's current row; 255 for a row that does not exist.
int currentId(const TGraphicFormats& formats) {
    return formats.current < formats.ids.size() ? static_cast<int>(formats.ids[formats.current]) : 255;
}

}  // namespace

// Brings the pixels to 8 or 24 bits first when they have another depth, then hands them to the
// helper under the lock. On entry *out must be null or a new[] array, since a failed encoding
// deletes whatever it holds.
int saveImageToMemory(const TGraphicFormats& formats, TRawImageContainer* image, uint8_t** out,
                      uint32_t* outLength) {
    bool const usable = image != nullptr && image->bmi != nullptr && image->bits != nullptr;
    // Declared at function level because convertedRecord only points into it: its header and
    // pixels must still exist when the helper encodes them further down.
    TDib converted;
    TRawImageContainer convertedRecord{};
    TRawImageContainer* toEncode = usable ? image : nullptr;
    if (usable) {
        BITMAPINFOHEADER const& info = image->bmi->bmiHeader;
        // Depths 1, 4 and 8 become 8, and 16, 24 and 32 become 24. An image already at its target
        // depth skips the block below and is encoded straight from the caller's buffer.
        int const target = info.biBitCount <= 8 ? 8 : 24;
        if (info.biBitCount != target) {
            if (converted.MakeDib(info.biWidth, info.biHeight, target) != DIB_S_OK) {
                return -1;
            }
            // The grey conversion rewrites the palette of a source below 8 bits: it works on a
            // copy, so the caller's record stays as it is.
            BITMAPINFO source = *image->bmi;
            bool const done = target == 8
                                  ? MakeGrayscale(&source, image->bits, converted.header, converted.bits)
                                  : Make24bits(&source, image->bits, converted.header, converted.bits);
            if (!done) {
                return -1;
            }
            // The conversions are given pixels and palettes to work on; the resolution is carried
            // over here so that the encoded image keeps the physical size of the source.
            converted.header->bmiHeader.biXPelsPerMeter = info.biXPelsPerMeter;
            converted.header->bmiHeader.biYPelsPerMeter = info.biYPelsPerMeter;
            convertedRecord = TRawImageContainer{converted.header, converted.bits};
            toEncode = &convertedRecord;
        }
    }
    int const id = currentId(formats);
    // The value 255 marks a missing table row, not an image format, so it bypasses ConvertFormat.
    int const format = id == 255 ? 255 : ConvertFormat(static_cast<eImageFormat>(id));
    // Taken after the depth conversion, which works on local data and the caller's image and so
    // need not hold up other threads. The helper's initialised state is tested under the lock,
    // together with its use.
    std::lock_guard<std::mutex> lock(imageIoMutex);
    if (format == imaging::QI_Format_Unknown || toEncode == nullptr || out == nullptr ||
        outLength == nullptr || !ImageIoDetail::g_ih.IsInitialized()) {
        return -1;
    }
    TResultContainer container = containerOf(toEncode);
    imaging::QI_SaveFileParameters parameters{};
    parameters.format = static_cast<uint32_t>(format);
    // Level 0 gives quality 100, level 5 gives 60 and level 10 gives 20.
    parameters.quality = 100 - 8 * formats.compressionLevel;
    parameters.container = &container;
    parameters.outBuffer = out;
    parameters.outLength = outLength;
    logInfo(imageIoTag, "SaveImage to memory (format = {})...", id);
    int result = 0;
    try {
        result = ImageIoDetail::g_ih.WriteToBuffer(&parameters);
    } catch (const std::exception& error) {
        // An exception is turned into an ordinary non-zero result, so it takes the same clean-up
        // path as a failure the helper reports itself.
        result = 1;
        logInfo(imageIoTag, "SaveImage to memory EXCEPTION: {}", error.what());
    } catch (...) {
        result = 1;
        logInfo(imageIoTag, "SaveImage to memory EXCEPTION: unknown");
    }
    logInfo(imageIoTag, "SaveImage to memory (format = {}) done: {}", id, result);
    // Whatever the helper stored before it failed is dropped here. The function still returns 0,
    // so a caller recognises this failure by the null array and zero length.
    if (result != 0) {
        releaseOutput(out, outLength);
    }
    return 0;
}

uint32_t SaveImage(TDib* dib, const std::wstring& path, const TGraphicFormats& formats, uint8_t** out,
                   uint32_t* outLength, const DibFileTime& fileTime) {
    if (dib == nullptr || out == nullptr || outLength == nullptr) {
        return DIB_ERROR_MISSING_ARGUMENT;
    }
    // The caller has to initialise *out: a non-null value is taken for an array from an earlier
    // call and deleted.
    if (*out != nullptr) {
        releaseOutput(out, outLength);
    }
    logInfo(dibProcTag, "SaveImage to memory (format = {})...", currentId(formats));
    // A DIB without header or pixels is not refused here. Its null pointers make saveImageToMemory
    // answer -1, so the caller gets the image error 56, not 12.
    TRawImageContainer record{dib->header, dib->bits};
    uint32_t code = 0;
    // An encoding that brought no bytes back has failed, whatever saveImageToMemory answered.
    if (saveImageToMemory(formats, &record, out, outLength) != 0 || *out == nullptr || *outLength == 0) {
        logInfo(dibProcTag, "SaveImage to memory: ZAVO_Error_ImageIOError");
        code = DIB_ERROR_IMAGE_IO;
    } else {
        logInfo(dibProcTag, "SaveImage to memory OK");
        if (!path.empty()) {
            code = static_cast<uint32_t>(SaveImage(*out, *outLength, path, fileTime));
        }
    }
    // This also covers a good encoding whose file could not be written: the bytes are freed as
    // well, so the caller never holds an array together with an error code. It sets the length to
    // 0 even when *out was null from the start.
    if (code != 0) {
        releaseOutput(out, outLength);
    }
    logInfo(dibProcTag, "SaveImage: finished.");
    return code;
}

int SaveImage(const uint8_t* bytes, uint32_t length, const std::wstring& path, const DibFileTime& fileTime) {
    if (bytes == nullptr || path.empty()) {
        return static_cast<int>(DIB_ERROR_MISSING_ARGUMENT);
    }
    if (!common::filesystemutils::writeFile(path, common::type::span<const unsigned char>(bytes, length))) {
        return static_cast<int>(DIB_ERROR_IMAGE_IO);
    }
    if (fileTime.time_since_epoch().count() != 0) {
        // The count is in nanoseconds and the division drops the fraction: 1,999,999,999 becomes 1
        // second. A time within the first second after the epoch passes the test above and is set
        // as 0.
        auto const seconds = fileTime.time_since_epoch().count() / 1000000000;
        common::fs::setFileWriteTime(common::fs::Path(path), static_cast<long>(seconds));
    }
    return 0;
}

uint32_t SaveImage(TDib* dib, const std::wstring& path, const TGraphicFormats& formats,
                   const DibFileTime& fileTime) {
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    uint32_t const code = SaveImage(dib, path, formats, &bytes, &length, fileTime);
    // After a failure the pointer is null, which delete[] accepts, so both outcomes share this
    // line.
    delete[] bytes;
    return code;
}

uint32_t SaveBMPImage(const TRawImageContainer* image, const std::wstring& path) {
    uint32_t code = DIB_ERROR_MISSING_ARGUMENT;
    if (image != nullptr && !path.empty()) {
        std::lock_guard<std::mutex> lock(dibProcMutex);
        code = DIB_ERROR_IMAGE_IO;
        if (OrnaDibProcDetail::g_ih.IsInitialized()) {
            // The helper keeps its image between calls, so the one left by an earlier call is let
            // go before the new one is written.
            OrnaDibProcDetail::g_ih.ReleaseImage();
            // The cast is there because the container's buffer pointer is not const.
            TResultContainer container = containerOf(const_cast<TRawImageContainer*>(image));
            imaging::QI_SaveFileParameters parameters{};
            parameters.format = imaging::QI_Format_Bmp;
            parameters.quality = 0;
            parameters.container = &container;
            parameters.fileName = path.c_str();
            code = OrnaDibProcDetail::g_ih.WriteToFile(&parameters) == 0 ? 0 : DIB_ERROR_IMAGE_IO;
        }
    }
    logInfo(dibProcTag, "Saving image finished ({:#08X})", code);
    return code;
}

uint32_t SaveBMPImage(TDib* dib, const std::wstring& path) {
    uint32_t code = DIB_ERROR_MISSING_ARGUMENT;
    if (dib != nullptr && !path.empty()) {
        TRawImageContainer const record{dib->header, dib->bits};
        code = SaveBMPImage(&record, path);
    }
    logInfo(dibProcTag, "Saving image finished ({:#08X})", code);
    return code;
}

uint32_t OpenBMPImage(const std::wstring& path, TRawImageContainer* image) {
    if (image == nullptr) {
        return DIB_ERROR_MISSING_ARGUMENT;
    }
    // A BMP file starts with a 14-byte file header, followed by the info header. The bit count is
    // 14 bytes into the info header, at 14 + 14 = 28, and the image size 20 bytes into it, at 14 +
    // 20 = 34.
    constexpr size_t infoOffset = 14;
    constexpr size_t bitCountOffset = 28;
    constexpr size_t sizeImageOffset = 34;
    uint32_t code = DIB_ERROR_IMAGE_IO;
    unsigned char* file = nullptr;
    try {
        size_t size = 0;
        file = common::FilesystemUtils::GetMemoryMappedFile(path, size);
        if (file != nullptr && size >= 2 && file[0] == 'B' && file[1] == 'M') {
            uint16_t bitCount = 0;
            if (bitCountOffset + sizeof bitCount <= size) {
                std::memcpy(&bitCount, file + bitCountOffset, sizeof bitCount);
            }
            uint32_t const sizeImage = readWord(file, size, sizeImageOffset);
            uint32_t const pixelOffset = readWord(file, size, 10);
            std::unique_ptr<tagBITMAPINFO[]> header(new tagBITMAPINFO[1]());
            // A 24-bit file has no palette to fetch, so 40 + 4 = 44 bytes are taken; other depths
            // take the whole 1064-byte block.
            size_t const wanted = bitCount == 24 ? sizeof(BITMAPINFOHEADER) + 4 : sizeof(tagBITMAPINFO);
            // Sizes are unsigned: without the test a file shorter than 14 bytes would wrap to a
            // huge available length. Where fewer bytes are available than wanted, the rest of the
            // block keeps its zeros.
            size_t const available = size > infoOffset ? size - infoOffset : 0;
            std::memcpy(header.get(), file + infoOffset, std::min(wanted, available));
            // Every row the header describes gets its bytes, also when the image-size field is 0 or
            // too small for them. Both sizes come from the file: no larger buffer is made than the
            // file itself.
            uint64_t const rows = common::container::dibPixelBlockSize(header[0].bmiHeader);
            if (sizeImage <= size && rows <= size) {
                // A size field of 0 with rows of 320 bytes gives 320, and a field of 400 with the
                // same rows gives 400.
                size_t const pixelBytes = std::max<size_t>(sizeImage, rows);
                std::unique_ptr<uint8_t[]> pixels(new uint8_t[pixelBytes]());
                if (pixelOffset < size) {
                    std::memcpy(pixels.get(), file + pixelOffset,
                                std::min<size_t>(pixelBytes, size - pixelOffset));
                }
                // Ownership passes to the record once both blocks exist and are filled. An
                // exception before this point frees them through the unique_ptrs and leaves the
                // record as it was.
                image->bmi = header.release();
                image->bits = pixels.release();
                code = 0;
            }
        }
    } catch (const std::exception& error) {
        logInfo(dibProcTag, "OpenBMPImage: EXCEPTION CAUGHT: Error occurred: {}", error.what());
        code = DIB_ERROR_IMAGE_IO;
    } catch (...) {
        logInfo(dibProcTag, "OpenBMPImage: EXCEPTION CAUGHT");
        code = DIB_ERROR_IMAGE_IO;
    }
    // Placed after the handlers so that the mapping is released on success, on a refused file and
    // after an exception alike.
    if (file != nullptr) {
        common::FilesystemUtils::ReleaseMemoryMappedFile(file);
    }
    logInfo(dibProcTag, "Opening image finished ({:#08X})", code);
    return code;
}

uint8_t* AllocateBuffer(uint32_t size) {
    return new uint8_t[size]();
}
