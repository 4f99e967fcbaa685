// The JPEG codec. This build does not read or write JPEG yet: the class answers with the failure
// codes of CUnsupportedImageCodec and keeps its place in the codec family.
#pragma once

#include "imaging/unsupported_image_codec.h"

namespace imaging {

class CJpegImageCodec : public CUnsupportedImageCodec {};

}  // namespace imaging
