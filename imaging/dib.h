// The in-memory device-independent bitmap TDib (a 1064-byte BITMAPINFO block and bottom-up
// pixel rows padded to 4 bytes) and TGraphicFormats, the table of file formats a DIB can be
// encoded in. They are the working objects of the DIB conversions, geometry and encoders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/container/bitmap_info.h"

// Status codes of the DIB family; callers treat anything but DIB_S_OK as a failure.
constexpr uint32_t DIB_S_OK = 0;
constexpr uint32_t DIB_E_INVALIDARG = 0x80070057;
constexpr uint32_t DIB_E_FAIL = 0x80004005;

// An owned bitmap. The header block lives from construction to destruction; the pixel buffer
// (array new, biSizeImage bytes) is made by BuildImage and replaced or released as listed below.
class TDib {
public:
    TDib();
    virtual ~TDib();
    TDib(const TDib&) = delete;
    TDib& operator=(const TDib&) = delete;

    // Releases the pixels; the header keeps its contents.
    void LocalFree();

    // Allocates zeroed pixels for the header's width, height and depth and records the stride
    // and biSizeImage. A buffer held before is not released. When the allocation fails, or the
    // size does not fit biSizeImage, `bits` stays null (and the failure is logged).
    void BuildImage();
    void BuildImage(int width, int height, int bitCount, int xPelsPerMeter, int yPelsPerMeter);

    // ((bitCount * width + 31) / 32) * 4, in 32-bit signed arithmetic.
    static long CalculateStride(int width, int bitCount);
    long CalculateStride() const;

    // A new zeroed image with a grey-ramp palette (5-5-5 bit fields for 16 bits) and no
    // resolution. DIB_E_INVALIDARG for a side or depth below 1, DIB_E_FAIL when no pixel
    // buffer could be made.
    uint32_t MakeDib(long width, long height, long bitCount);
    // A copy of the source's header (GetHeaderSize of its depth) and pixels.
    uint32_t MakeDibFromDib(const TDib* source);

    // Header bytes including the palette: 48 for 1 bit, 104 for 4, 1064 for 8, else 40. Every
    // header copy between DIBs copies this many bytes.
    static unsigned GetHeaderSize(int bitCount);
    unsigned GetHeaderSize() const;

    uint32_t SetResolution(int x, int y);
    uint32_t GetResolution(long* x, long* y) const;

    // Copies the header, the stride and the pixels into the target's existing buffer, which must
    // be at least as large as this image's (DIB_E_INVALIDARG and no change otherwise).
    uint32_t CopyDib(TDib* target) const;
    // Becomes the byte-wise minimum of two images of one size, written into this DIB's existing
    // buffer; nothing changes when the sizes differ or the buffer is too small.
    void MakeHDRDib(const TDib* first, const TDib* second);

    // This image as 8-bit grey or 24-bit colour in the target.
    uint32_t ToGrayscale(TDib* target);
    uint32_t To24bits(TDib* target);

    std::wstring auxText1;
    std::wstring auxText2;
    BITMAPINFO* header = nullptr;
    uint8_t* bits = nullptr;
    long stride = 0;
};

enum eImageFormat : int32_t {
    eImageFormat_BMP = 0,
    eImageFormat_JPEG = 1,
    eImageFormat_PNG = 2,
    eImageFormat_TIFF = 3,
    eImageFormat_GIF = 4,
    eImageFormat_Reserved5 = 5,
    eImageFormat_Reserved6 = 6,
    eImageFormat_WSQ = 7,
    eImageFormat_JPEG2000 = 8,
    eImageFormat_WEBP = 9,
};

// The eight encodable formats in their fixed order, with the chosen row and the compression
// level (encoder quality 100 - 8 * level).
class TGraphicFormats {
public:
    TGraphicFormats();

    // The table with the first row of `id` chosen; throws std::runtime_error for an id without
    // a row.
    static TGraphicFormats CreateById(eImageFormat id, int level);

    int compressionLevel = 5;
    unsigned current = 0;
    std::vector<std::string> names;
    std::vector<std::string> extensions;
    std::vector<eImageFormat> ids;
};

// The imaging format code (imaging::eQI_ImageFormats) of a table id; 255 for ids without one.
int ConvertFormat(eImageFormat format);
