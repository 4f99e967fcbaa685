// The image analysis's own device-independent-bitmap containers: a borrowed pair of header block
// and pixel rows laid out as the library's raw image, the same pair owning both arrays, an
// image-control class whose image lives in a bitmap, the colour maps of palette images, and the
// binding of an image view onto a raw image.
#pragma once

#include <cstddef>

#include "common/container/bitmap_info.h"
#include "common/container/result_container.h"
#include "imageanalysis/image_control.h"

#pragma pack(push, 4)

// The header block (always room for 256 palette entries) and the pixel rows, padded to 4 bytes.
// Laid out as TRawImageContainer, so a pointer to either may be handed to code expecting the
// other. Owns nothing.
struct RawImageContainerR {
    tagBITMAPINFO* header = nullptr;
    unsigned char* bits = nullptr;
};

#pragma pack(pop)

static_assert(sizeof(RawImageContainerR) == sizeof(TRawImageContainer));
static_assert(alignof(RawImageContainerR) == alignof(TRawImageContainer));
static_assert(offsetof(RawImageContainerR, header) == offsetof(TRawImageContainer, bmi));
static_assert(offsetof(RawImageContainerR, bits) == offsetof(TRawImageContainer, bits));

// Owns both arrays. Copies go through the container model's raw-image copy and release.
class RawImageContainer : public RawImageContainerR {
public:
    // A zeroed 1064-byte header block with biSize 40, biPlanes 1 and a grey palette (entry i is
    // i, i, i, 0); no pixels.
    RawImageContainer();
    RawImageContainer(RawImageContainer const& source);
    ~RawImageContainer();
    RawImageContainer& operator=(RawImageContainer const& source);

    // Copies 1064 bytes of `header` into the own block and biSizeImage bytes of `bits` into a
    // new pixel array; returns 0. A null header changes nothing; null bits leave no pixels.
    int load(tagBITMAPINFO const* header, unsigned char const* bits);

private:
    void copyFrom(RawImageContainerR const& source);
    void release();
};

// An image-control image whose image lives in a bitmap. depth() is the bitmap's bits per pixel,
// so its row step ignores the channel count. It owns its header block and the pixels create()
// makes.
class CRawImageContainer : public IImageControl {
public:
    CRawImageContainer();
    ~CRawImageContainer() override;
    CRawImageContainer(CRawImageContainer const&) = delete;
    CRawImageContainer& operator=(CRawImageContainer const&) = delete;

    int width() const override;
    int height() const override;
    int nChannels() const override { return m_nChannels; }
    unsigned char* pdata() const override { return m_bits; }
    int depth() const override;
    // A pixel spans depth() bits, the whole bits per pixel.
    int depthPix() const override { return depth(); }
    // ((width() * depth()) / 8 + 3) / 4 * 4.
    int widthStep() const override;
    // width * bitsPerPixel / 8 rounded up to a multiple of `align`.
    static int widthStep(int width, int bitsPerPixel, int align);

    int setWidth(int value) override;
    int setHeight(int value) override;
    int setnChannels(int value) override;
    int setDepth(int value) override;
    int setpData(unsigned char* data) override;
    // Stored as biSizeImage.
    int setSizeData(int value) override;
    // Forgets the pixel pointer; nothing else changes and nothing is released.
    int zeroize() override;

    using IImageControl::create;
    // IImageControl::create, then the colour map for `depth` written into the palette.
    int create(int width, int height, int depth, int nChannels) override;

    int resolutionX() const;
    int resolutionY() const;
    int setResolution(int x, int y);

    tagBITMAPINFO* header() const { return m_header; }

private:
    tagBITMAPINFO* m_header;
    unsigned char* m_bits = nullptr;
    int m_nChannels = 0;
};

// Fills `map` for 1, 4 or 8 bits per pixel; other depths leave it untouched. Returns 0.
int initColorMap(int bitsPerPixel, tagRGBQUAD* map);
// Bytes of the colour map: 8, 64, 1024 for 1, 4, 8 bits; 12 (three masks) for 16 bits; else 0.
int sizeColorMap(int bitsPerPixel);
// Makes `view` reference the raw image's pixels with the geometry of its header; 0, or 1 for
// null pixels.
int ref(IImageControlRef& view, RawImageContainerR& raw);
