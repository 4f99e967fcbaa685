// The base of every image codec: the operations the imaging commands call on a codec (file
// operations built on the buffer ones), and the helpers all codecs share: raw-image allocation,
// row and palette arithmetic, resolution conversion, down-scaling to the maximum image side and
// the conversions to 24 bits and to 8-bit grey (whose bodies are in pixel_conversions.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "common/container/result_container.h"
#include "imaging/imaging_types.h"

namespace imaging {

// Raw images made here follow one layout: a zeroed record, a 1064-byte header block (40-byte
// header, grey-ramp palette) and a zeroed pixel block of bottom-up rows padded to 4 bytes, all
// three recorded in the block registry for the calling thread. A 16-bit image keeps its red and
// green bit masks in palette entries 0 and 1, as a bit-field DIB does.
class CImageCodec {
public:
    // Decoders refuse images of more pixels than this before allocating anything. The largest
    // picture a reader gives, an A3 page at 600 dpi (7016 x 9921), has some 70 million pixels, and
    // a hundred million leave it 40 percent of room; a decoded image then stays below 300 MB at
    // 24 bits (400 MB at 32), so that a request cannot make the service take gigabytes.
    static constexpr uint64_t maxDecodedPixels = 100'000'000;

    CImageCodec() = default;
    virtual ~CImageCodec();
    CImageCodec(const CImageCodec&) = delete;
    CImageCodec& operator=(const CImageCodec&) = delete;

    // Maps the file and decodes it with ReadBuffer; 3 when the file cannot be read.
    virtual eQI_Results ReadFile(const wchar_t* path, TResultContainer* container);
    virtual eQI_Results ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) = 0;
    // Encodes with WriteBuffer and writes the block to the file, creating its folder first.
    virtual eQI_Results WriteFile(const wchar_t* path, int quality, TRawImageContainer* image);
    // The new block is recorded in the block registry; the caller releases it through it.
    virtual eQI_Results WriteBuffer(uint8_t** out, uint32_t* length, int quality,
                                    TRawImageContainer* image) = 0;
    virtual eQI_Results GetFileImageInfo(const wchar_t* path, QI_ImageInfo* info);
    virtual eQI_Results GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) = 0;
    // The format the first bytes show, or QI_Format_Unknown.
    virtual eQI_ImageFormats QuickDetectFormat(uint8_t* data, uint32_t length);

    // The longest side a decoder delivers; 0xFFFFFFFF means no limit.
    uint32_t getMaxImageSide() const { return maxImageSide.load(std::memory_order_relaxed); }
    void setMaxImageSide(uint32_t side) { maxImageSide.store(side, std::memory_order_relaxed); }
    bool isRfsCall() const { return false; }

    // 4 * 2^bitCount bytes (2^bitCount entries) up to 8 bits per pixel, else 0.
    static uint32_t CalculatePaletteLength(uint32_t bitCount);
    static uint32_t GetPaletteCount(uint32_t bitCount);
    static uint32_t CalculateRowStride(uint32_t width, uint32_t bitCount, uint32_t alignBits);
    static uint32_t CalculateBitmapSize(uint32_t width, uint32_t height, uint32_t bitCount,
                                        uint32_t alignBits);
    // The pixel-block size of a decoded image, or 0 when a decoder must refuse the header: a
    // side not above 0, a depth other than 1, 4, 8, 16, 24 or 32, or more than maxDecodedPixels.
    static uint32_t DecodableBitmapSize(int64_t width, int64_t height, uint32_t bitCount);

    // Whether `inputLength` bytes of a compressed file can be taken for a picture of `pixels`
    // pixels. Empty or flat data cost a file next to nothing, so a header of a few bytes can declare
    // a picture of any size whose decode then takes seconds. Pictures up to 2^22 pixels (2048 x
    // 2048) decode in a fraction of a second and always pass; a larger one must bring at least a
    // byte per 1024 pixels, which scanned and photographed pictures do by far (deflate's own ratio,
    // which the PNG decoder holds to). Only flat synthetic pictures of that size come smaller.
    static bool PictureFitsInput(uint64_t pixels, uint64_t inputLength);

    // A new raw image (see above) of `imageSize` pixel bytes; the arguments are not checked.
    static TRawImageContainer* AllocateRawImageContainer(uint32_t bitCount, int width, int height,
                                                         int imageSize, int xPelsPerMeter, int yPelsPerMeter);
    // bitCount = components * 8; null unless 8 bits per component and 1, 3 or 4 components.
    static TRawImageContainer* AllocateRawImageContainer(uint32_t components, uint32_t bitsPerComponent,
                                                         int width, int height, int imageSize,
                                                         int xPelsPerMeter, int yPelsPerMeter);

    // Dots per inch or per centimetre to pixels per metre and back; QI_Density_None passes the
    // value through and an unknown unit gives 0.
    static int32_t GetPPM(uint16_t density, eQI_Density_Units unit);
    static int32_t GetDensity(int pelsPerMeter, eQI_Density_Units unit);

    // Shrinks a decoded raw image in place so that its longer side is maxImageSide.
    void DownScaleImageIfTooBig(TResultContainer& container) const;
    float CalculateResizingCoeff(uint32_t width, uint32_t height) const;

    // Swaps the first and third byte of every 24- or 32-bit pixel in place.
    static void SwapRedBlue(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bitCount);
    // Writes an 8-bit grey copy into an allocated 8-bit image of the same size. The grey of a 1-
    // or 4-bit pixel follows its index: the source palette is rewritten to a grey ramp first. An
    // 8-bit source is left for the caller to copy.
    static bool MakeGrayscale(tagBITMAPINFO* srcHeader, uint8_t* srcPixels, tagBITMAPINFO* dstHeader,
                              uint8_t* dstPixels);
    // Writes a 24-bit copy into an allocated 24-bit image of the same size; the destination
    // header is not touched.
    static bool Make24bits(tagBITMAPINFO* srcHeader, uint8_t* srcPixels, tagBITMAPINFO* dstHeader,
                           uint8_t* dstPixels);
    // A new 24-bit raw image with the picture, or null.
    static TRawImageContainer* Make24bits(const TRawImageContainer* image);

    // Reads a whole file into a buffer released with UnmapFile: 2 for a null argument, 3 for a
    // missing, empty or unreadable file (or one of 4 GiB or more).
    static eQI_Results MapFile(const wchar_t* path, uint8_t** data, uint32_t* length);
    static eQI_Results UnmapFile(uint8_t** data, uint32_t* length);

private:
    std::atomic<uint32_t> maxImageSide{0xFFFFFFFF};
};

}  // namespace imaging

// File access for the codecs, with wide (UTF-32) paths converted to UTF-8 without validation.
// 0 with the opened handle, -1 when an argument is null or the file cannot be opened.
int _wfopen_s(FILE** file, const wchar_t* path, const wchar_t* mode);
// The C library read of count elements; 0 for a null buffer or file (bufferSize is not used).
size_t fread_s(void* buffer, size_t bufferSize, size_t elementSize, size_t count, FILE* file);
