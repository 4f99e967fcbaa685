// Definitions of the codec objects and of the block registry. They share this one translation
// unit because only within one are static objects built in the order they are written.
#include "imaging/codec_objects.h"

#include "imaging/thread_resources.h"

namespace imaging {

CJpegImageCodec jpegImageCodec;
CBmpImageCodec bmpImageCodec;
CTiffImageCodec tiffImageCodec;
CPngImageCodec pngImageCodec;
CWebPImageCodec webpImageCodec;
CJpg2KImageCodec j2kImageCodec;
CWsqImageCodec wsqImageCodec;
CGifImageCodec gifImageCodec;

namespace {

ThreadResourcesHolder _resourceHolder;

}  // namespace

const std::array<CImageCodec*, 8>& allCodecs() {
    static const std::array<CImageCodec*, 8> codecs = {
        &jpegImageCodec, &bmpImageCodec, &tiffImageCodec, &pngImageCodec,
        &webpImageCodec, &j2kImageCodec, &wsqImageCodec,  &gifImageCodec,
    };
    return codecs;
}

namespace detail {

ThreadResourcesHolder& resourceHolder() {
    return _resourceHolder;
}

}  // namespace detail

}  // namespace imaging
