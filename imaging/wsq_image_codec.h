// The WSQ codec over our WSQ kit (imaging/wsq): fingerprint images decode to 8-bit grey raw
// images with the resolution of the file's NIST comment, and any raw image encodes as its grey
// version at the fixed bit rate of 0.75 bits per pixel. The file reading and writing are the
// codec base's, apart from the information call, which reads the whole file itself.
#pragma once

#include <cstdint>

#include "imaging/image_codec.h"

namespace imaging {

class CWsqImageCodec : public CImageCodec {
public:
    // 0; 1 for a null argument or no bytes; 4 when the kit refuses the data (the container is
    // then left as it was).
    eQI_Results ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) override;
    // 0; 2 for a null argument or an image without header or pixels; 7 when no temporary grey
    // image can be made; 1 when the kit fails or produces nothing (no block is handed out). The
    // quality is not used: the bit rate is fixed.
    eQI_Results WriteBuffer(uint8_t** out, uint32_t* length, int quality, TRawImageContainer* image) override;
    // 2 for a null argument, 3 when the file cannot be opened, 4 for a short read; else what
    // GetBufferImageInfo gives for the whole file.
    eQI_Results GetFileImageInfo(const wchar_t* path, QI_ImageInfo* info) override;
    // 0; 1 for a null argument or no bytes; 4 when the header cannot be read.
    eQI_Results GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) override;
    // QI_Format_Wsq for more than 4 bytes starting FF A0 FF (the start marker and the next
    // marker's first byte).
    eQI_ImageFormats QuickDetectFormat(uint8_t* data, uint32_t length) override;
};

}  // namespace imaging
