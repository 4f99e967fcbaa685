// The process-wide codec objects, one per format, through which every imaging command works.
// They are built during static initialisation in one fixed order, the block registry right
// after them, and allCodecs() lists them in that same order.
#pragma once

#include <array>

#include "imaging/bmp_image_codec.h"
#include "imaging/gif_image_codec.h"
#include "imaging/jpeg2000_image_codec.h"
#include "imaging/jpeg_image_codec.h"
#include "imaging/png_image_codec.h"
#include "imaging/tiff_image_codec.h"
#include "imaging/webp_image_codec.h"
#include "imaging/wsq_image_codec.h"

namespace imaging {

extern CJpegImageCodec jpegImageCodec;
extern CBmpImageCodec bmpImageCodec;
extern CTiffImageCodec tiffImageCodec;
extern CPngImageCodec pngImageCodec;
extern CWebPImageCodec webpImageCodec;
extern CJpg2KImageCodec j2kImageCodec;
extern CWsqImageCodec wsqImageCodec;
extern CGifImageCodec gifImageCodec;

// The eight codec objects in their order of construction.
const std::array<CImageCodec*, 8>& allCodecs();

}  // namespace imaging
