// Reduction of 8-, 16-, 24- and 32-bit DIBs to palette indices (8, 4 or 1 bit per pixel) against a
// palette the caller puts in the destination header, with Floyd-Steinberg error diffusion in
// serpentine order and a lazily filled inverse colour map, as the two-pass colour quantiser of
// the IJG JPEG library does its second pass.
#pragma once

#include <cstdint>
#include <vector>

#include "common/container/bitmap_info.h"

// The error-limit table for errors -255 to 255 and the pointer to its entry for 0. Every
// reduction fills it again before it starts; the diffusion does not apply it.
extern int32_t err_limit[511];
extern int32_t* error_limit;
void MakeErrorLimit();

// Nearest palette entries by the squared distance (1 dB)^2 + (3 dG)^2 + (2 dR)^2, for colours
// quantised to cells of 8 blue, 4 green and 8 red levels: a colour gets the entry nearest to the
// centre of its cell (the lower index on a tie). Cells are filled a box of 4 x 8 x 4 at a time,
// when first asked for.
class DibInverseColorMap {
public:
    // Entries are read as blue, green, red; count must be 1 to 256.
    DibInverseColorMap(const RGBQUAD* palette, int count);

    int indexOf(int blue, int green, int red);

private:
    void fillBox(int blueCell, int greenCell, int redCell);

    const RGBQUAD* palette_;
    int count_;
    // [blue >> 3][green >> 2][red >> 3]: 0 while unfilled, else the index + 1.
    std::vector<int32_t> cells_;
};

// One index byte per pixel, rows of the source width at 8 bits. False for a null pointer, a
// source below 8 bits, a destination palette of 0 or more than 256 entries (biClrUsed), or a
// source depth other than 8, 16, 24 and 32 (unless the image is empty).
bool Make256(BITMAPINFO* srcInfo, uint8_t* srcBits, BITMAPINFO* dstInfo, uint8_t* dstBits);
// As Make256, packed two indices per byte (first pixel in the high nibble); the destination's
// biSizeImage bytes are cleared first.
bool Make16(BITMAPINFO* srcInfo, uint8_t* srcBits, BITMAPINFO* dstInfo, uint8_t* dstBits);
// One bit per pixel, set for every index other than 0; other source depths read as black. The
// destination's biSizeImage bytes are cleared first.
bool MakeBW(BITMAPINFO* srcInfo, uint8_t* srcBits, BITMAPINFO* dstInfo, uint8_t* dstBits);
