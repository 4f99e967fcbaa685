// The records of the imaging commands that write images (3, 7, 9) and of the commands that work
// on bare pixel buffers (13 to 16). Their layouts are part of the library's C-style interface and
// must not change.
#pragma once

#include <cstdint>

#include "common/container/geometry.h"
#include "common/container/result_container.h"
#include "imaging/imaging_types.h"

namespace imaging {

// The write request of commands 3 (file) and 9 (block). Command 7 takes the same record with a
// TResultContainerList in `container` and the target folder in `fileName`.
struct QI_SaveFileParameters {
    uint32_t format;  // eQI_ImageFormats
    // On the scale of the format's encoder (JPEG: 0 to 100).
    int32_t quality;
    TResultContainer* container;
    const wchar_t* fileName;
    // Command 9 stores the new block and its length through these.
    uint8_t** outBuffer;
    uint32_t* outLength;
};

// The buffer commands take bottom-up rows padded to 4 bytes, 8, 24 or 32 bits per pixel.

// Command 13: `src` resized into the caller's `dst`, bilinear when `linear`, else bicubic.
struct QI_ResizeBufferParameters {
    uint8_t* src;
    int32_t bitCount;
    int32_t width;
    int32_t height;
    uint8_t* dst;
    int32_t dstWidth;
    int32_t dstHeight;
    bool linear;
};

// Command 14: cropped in place; width and height receive the cropped size.
struct QI_CropBufferParameters {
    uint8_t* buffer;
    int32_t bitCount;
    int32_t width;
    int32_t height;
    tagRECT rect;
};

// Command 15: flipped in place.
struct QI_FlipBufferParameters {
    uint8_t* buffer;
    int32_t bitCount;
    int32_t width;
    int32_t height;
    eQI_FlipModes mode;
};

// Command 16: turned in place; width and height receive the turned size.
struct QI_RotateBufferParameters {
    uint8_t* buffer;
    int32_t bitCount;
    int32_t width;
    int32_t height;
    eQI_Rotations rotation;
};

}  // namespace imaging
