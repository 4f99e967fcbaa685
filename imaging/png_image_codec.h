// The PNG codec. This build does not read or write PNG yet: the class answers with the failure
// codes of CUnsupportedImageCodec and keeps its place in the codec family.
#pragma once

#include "imaging/unsupported_image_codec.h"

namespace imaging {

class CPngImageCodec : public CUnsupportedImageCodec {};

}  // namespace imaging
