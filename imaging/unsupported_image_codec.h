// The common body of the codec classes whose format this build cannot read or write yet. Each
// such format keeps its own class and file, so the codec family and its fixed order are complete;
// the format's real codec replaces the class body.
#pragma once

#include "imaging/image_codec.h"

namespace imaging {

// Reports "format not supported by this build" through the codec interface's own codes: the
// decoder and encoder fail (1), the information probe recognises nothing (8) and the quick test
// answers QI_Format_Unknown. Null arguments give 2, as for every codec.
class CUnsupportedImageCodec : public CImageCodec {
public:
    eQI_Results ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) override;
    eQI_Results WriteBuffer(uint8_t** out, uint32_t* length, int quality, TRawImageContainer* image) override;
    eQI_Results GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) override;
};

}  // namespace imaging
