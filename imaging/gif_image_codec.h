// The GIF codec. This build does not read or write GIF yet: the class answers with the failure
// codes of CUnsupportedImageCodec and keeps its place in the codec family.
#pragma once

#include "imaging/unsupported_image_codec.h"

namespace imaging {

class CGifImageCodec : public CUnsupportedImageCodec {};

}  // namespace imaging
