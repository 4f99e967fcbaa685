// Hand-over of a freshly decoded raw image to the container a decoder fills. Shared by the codecs
// so that decoding into a container that already holds one of the library's images releases that
// image instead of losing it.
#pragma once

#include "common/container/result_container.h"
#include "imaging/thread_resources.h"

namespace imaging {

// Makes `image` the container's raw image (result type 1, length 16). A raw image the container
// held before is released through the block registry, which leaves one the caller made alone.
inline void AttachDecodedImage(TResultContainer& container, TRawImageContainer* image) {
    if ((container.result_type == ZAVO_ResultType_RawImage ||
         container.result_type == ZAVO_ResultType_RawUncroppedImage) &&
        container.buffer != nullptr) {
        ReleaseRawImage(static_cast<TRawImageContainer*>(container.buffer));
    }
    container.result_type = ZAVO_ResultType_RawImage;
    container.buf_length = sizeof(TRawImageContainer);
    container.buffer = image;
}

}  // namespace imaging
