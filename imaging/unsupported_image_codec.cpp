// Failure answers of the codec classes whose format this build does not handle yet.
#include "imaging/unsupported_image_codec.h"

namespace imaging {

// Each method only checks its arguments and then returns a fixed failure code, without reading the
// data or touching the container.
eQI_Results CUnsupportedImageCodec::ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) {
    if (data == nullptr || length == 0 || container == nullptr) {
        return QI_Result_BadParameter;
    }
    return QI_Result_Failed;
}

eQI_Results CUnsupportedImageCodec::WriteBuffer(uint8_t** out, uint32_t* length, int,
                                                TRawImageContainer* image) {
    // Neither output is written on any path, so a caller must not rely on them after the call.
    if (out == nullptr || length == nullptr || image == nullptr) {
        return QI_Result_BadParameter;
    }
    return QI_Result_Failed;
}

eQI_Results CUnsupportedImageCodec::GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) {
    // Zero length counts as a bad argument, while a single byte already gets the unknown-format
    // answer below.
    if (data == nullptr || length == 0 || info == nullptr) {
        return QI_Result_BadParameter;
    }
    return QI_Result_UnknownFormat;
}

}  // namespace imaging
