// The BMP codec: reads and writes uncompressed Windows device-independent bitmap files with no
// outside library. The library's raw image is itself a DIB, so reading is a checked copy and
// writing puts a file header in front of a copy.
#pragma once

#include "imaging/image_codec.h"

namespace imaging {

class CBmpImageCodec : public CImageCodec {
public:
    // Decodes rows of 1, 4, 8, 16, 24 or 32 bits, bottom-up or top-down, stored plainly or as
    // bit fields, into a raw image of the file's depth with bottom-up rows. Every size is checked
    // against the data before anything is allocated: a bad or truncated file gives 4 and leaves
    // the container as it was.
    eQI_Results ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) override;
    // A 54-byte file header and info header, the palette up to 8 bits per pixel, then the rows.
    eQI_Results WriteBuffer(uint8_t** out, uint32_t* length, int quality, TRawImageContainer* image) override;
    eQI_Results GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) override;
    eQI_ImageFormats QuickDetectFormat(uint8_t* data, uint32_t length) override;

    eQI_Results ImageHeaderToInfo(tagBITMAPINFOHEADER* header, QI_ImageInfo* info);
};

}  // namespace imaging
