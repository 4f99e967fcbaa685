// Conversions of one DIB's pixels (BITMAPINFO block and bottom-up rows) into another DIB of
// 8-bit grey, 16, 24 or 32 bits, and the pixel-reading rules they share with the palette
// reductions: how a pixel of any depth reads as blue, green and red.
#pragma once

#include <cstdint>

#include "common/container/bitmap_info.h"
#include "imaging/pixel_conversions.h"

// Reads the pixels of one source DIB as (B, G, R) bytes. Depths 1, 4 and 8 go through the
// palette, 16 through the masks (imaging::pixels::Masks16), 24 and 32 bits directly; any other
// depth reads black.
class DibPixelReader {
public:
    explicit DibPixelReader(const BITMAPINFO& info);

    // Writes width * 3 bytes B, G, R for the row.
    void readRow(const uint8_t* row, int width, uint8_t* bgr) const;

    static bool isReadableDepth(int bitCount);

private:
    const BITMAPINFO& info_;
    imaging::pixels::Masks16 masks_;
};

// The row length of a DIB: ((bitCount * width + 31) / 32) * 4.
uint32_t DibStride(int width, int bitCount);

// Each conversion reads the source's width, height and depth from its header and writes rows of
// the source's width into the destination's existing buffer, with the destination stride of
// the source width at the destination depth. They never allocate.

// 8-bit grey of min(source, destination) height rows; the destination palette becomes a grey
// ramp. A source of fewer than 8 bits gets a grey ramp over its own palette first (so 1 bit
// reads 0 and 255, and 4 bits index * 17), and keeps it. False for a null pointer or a source of
// 0 bits.
bool MakeGrayscale(BITMAPINFO* srcInfo, uint8_t* srcBits, BITMAPINFO* dstInfo, uint8_t* dstBits);
// 24 bits over all source rows; false only for a null pointer.
bool Make24bits(BITMAPINFO* srcInfo, uint8_t* srcBits, BITMAPINFO* dstInfo, uint8_t* dstBits);
// 16 bits packed with the destination header's masks (normalised; the header is not changed).
// False for a null pointer or a source depth other than 1, 4, 8, 16, 24 or 32.
bool Make16bits(BITMAPINFO* srcInfo, uint8_t* srcBits, BITMAPINFO* dstInfo, uint8_t* dstBits);
// 32 bits: B, G, R in the first three bytes of each pixel, the fourth left as it was. False for a
// null pointer or a source depth other than 1, 4, 8, 16, 24 or 32.
bool Make32bits(BITMAPINFO* srcInfo, uint8_t* srcBits, BITMAPINFO* dstInfo, uint8_t* dstBits);
