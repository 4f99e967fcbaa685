// Pixel conversions between the depths of raw images: the grey ramp palette, the red-blue swap
// of colour rows and the conversions of any depth to 24-bit blue-green-red and to 8-bit grey.
// They live apart from the codec base so that codecs, loading and the DIB code share one copy.
#pragma once

#include <cstdint>

#include "common/container/result_container.h"

namespace imaging::pixels {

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
