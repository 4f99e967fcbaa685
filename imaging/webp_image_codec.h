// The WebP codec. This build does not read or write WebP yet: the class answers with the failure
// codes of CUnsupportedImageCodec and keeps its place in the codec family.
#pragma once

#include "imaging/unsupported_image_codec.h"

namespace imaging {

class CWebPImageCodec : public CUnsupportedImageCodec {};

}  // namespace imaging
