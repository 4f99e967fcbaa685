// The WebP codec over libwebp's simple decoding and encoding calls. It decodes to 24-bit
// blue-green-red raw images and encodes any raw image as lossy WebP; the file operations are the
// codec base's. WebP carries no resolution, so images get 72 dots per inch both ways.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/image_codec.h"

namespace imaging {

class CWebPImageCodec : public CImageCodec {
public:
    // 0, 4 when the information step refuses the data, 8 for a null argument, no bytes or a
    // failed decode (the raw image then stays attached to the container).
    eQI_Results ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) override;
    // 0, 2 for a null argument or an image without header or pixels, 1 when libwebp produces
    // nothing (no block is handed out then).
    eQI_Results WriteBuffer(uint8_t** out, uint32_t* length, int quality, TRawImageContainer* image) override;
    eQI_Results GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) override;
    // QI_Format_WebP for at least 13 bytes that start as a RIFF "WEBP" file whose size field
    // does not exceed the bytes given.
    eQI_ImageFormats QuickDetectFormat(uint8_t* data, uint32_t length) override;

    // 0 for a plausible WebP of sides 1..7999; 1 for other sides; 2 for a null argument, data
    // that is not WebP or is too short for its pixel count.
    eQI_Results GetWebpImageInfo(uint8_t* data, std::size_t length, QI_ImageInfo* info);
    eQI_Results ReadWebpHelper(uint8_t* data, std::size_t length, TResultContainer* container);
};

}  // namespace imaging
