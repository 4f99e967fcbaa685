// Pixel conversions between the depths of raw images: the grey ramp palette, the red-blue swap
// of colour rows and the conversions of any depth to 24-bit blue-green-red and to 8-bit grey.
// They live apart from the codec base so that codecs, loading and the DIB code share one copy.
#pragma once

#include <cstdint>

#include "common/container/result_container.h"

namespace imaging::pixels {

// How a 16-bit pixel splits into colours: blue is always the low 5 bits; red and green follow
// the masks kept in the first two palette entries (only their low 16 bits count), whatever
// biCompression says: red 0xF800 and green 0x07E0 name 5-6-5, any other value reads as 5-5-5.
// The low bits of a colour are not filled: 0x1F reads 0xF8.
struct Masks16 {
    explicit Masks16(const tagBITMAPINFO& info);

    uint32_t blueOf(uint32_t pixel) const { return (pixel & 0x1F) << 3; }
    uint32_t greenOf(uint32_t pixel) const { return (pixel & green) >> greenShift; }
    uint32_t redOf(uint32_t pixel) const { return (pixel & red) >> redShift; }

    void bgr(uint32_t pixel, uint8_t* out) const {
        out[0] = static_cast<uint8_t>(blueOf(pixel));
        out[1] = static_cast<uint8_t>(greenOf(pixel));
        out[2] = static_cast<uint8_t>(redOf(pixel));
    }

    uint32_t red = 0x7C00;
    uint32_t green = 0x03E0;
    // How far a mask's bits lie above the top of an 8-bit colour: 8 or 7 for red, 3 or 2 for green.
    uint32_t redShift = 7;
    uint32_t greenShift = 2;
};

// The grey of a blue-green-red colour: (299 R + 587 G + 114 B) / 1000, rounded.
uint8_t GreyOf(uint32_t blue, uint32_t green, uint32_t red);
// True for the depths a row can be read at: 1, 4, 8, 16, 24 and 32 bits.
bool IsReadableDepth(int bitCount);
// Writes one row of any depth as width blue-green-red triples: depths 1, 4 and 8 through the
// palette, 16 through the masks, 24 and 32 bits directly. Other depths (0, 2, 3, 12, ...) give
// black pixels.
void RowToBgr(const tagBITMAPINFO& info, const Masks16& masks, const uint8_t* row, int width, uint8_t* bgr);

// Entry i of all 256 palette entries becomes (i, i, i, 0).
void SetGreyRamp(tagBITMAPINFO& info);
// Swaps the first and third byte of every 24- or 32-bit pixel of bottom-up rows padded to 4
// bytes; other depths and empty images are left alone.
void SwapRedBlue(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bitCount);
// Writes an 8-bit grey copy into an allocated 8-bit image of the same size. The grey of a 1-
// or 4-bit pixel follows its index: the source palette is rewritten to a grey ramp first. An
// 8-bit source is left for the caller to copy.
bool MakeGrayscale(tagBITMAPINFO* srcHeader, uint8_t* srcPixels, tagBITMAPINFO* dstHeader,
                   uint8_t* dstPixels);
// Writes a 24-bit copy into an allocated 24-bit image of the same size; the destination header
// is not touched. Depths without a reading give black pixels.
bool Make24bits(tagBITMAPINFO* srcHeader, uint8_t* srcPixels, tagBITMAPINFO* dstHeader, uint8_t* dstPixels);

}  // namespace imaging::pixels
