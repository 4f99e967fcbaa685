// The Windows device-independent bitmap header as the vendor interface carries it: the
// 40-byte header followed by a 256-entry palette, 1064 bytes in all. Every raw image of the
// result model points to one such block, whatever its bit depth.
#pragma once

#include <cstdint>

struct tagBITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;  // positive: rows are stored bottom row first
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

struct tagRGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

// Unlike the Windows declaration the palette has its full 256 entries, so sizeof gives the
// size of the block that the result model allocates and copies.
struct tagBITMAPINFO {
    tagBITMAPINFOHEADER bmiHeader;
    tagRGBQUAD bmiColors[256];
};

using BITMAPINFOHEADER = tagBITMAPINFOHEADER;
using RGBQUAD = tagRGBQUAD;
using BITMAPINFO = tagBITMAPINFO;

static_assert(sizeof(tagBITMAPINFOHEADER) == 40);
static_assert(sizeof(tagRGBQUAD) == 4);
static_assert(sizeof(tagBITMAPINFO) == 1064);
