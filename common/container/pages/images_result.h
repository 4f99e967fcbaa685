// The Images result (type 37): every image of a processed document in one record, one field per
// graphic field type, each image as base64 JPEG text with where it came from (result type, page,
// light, rectangle, chip origin), plus the sources that contributed. Beside it, the joined image of
// the white-light pages of a two-page document.
#pragma once

#include <string>

#include <json/value.h>

#include "common/container/result_container.h"

namespace common::container {

class RclHolder;

// Builds the Images result from the graphic-field results and page images of `source` (merging an
// Images result that is there already) and puts it into `target` in place of its own type-37
// records. `params`."processParam"."jpegImageSizeMax" bounds each JPEG in bytes (missing: no
// bound). `source` and `target` may be one holder.
void generateImagesContainer(const RclHolder& source, RclHolder& target);
void generateImagesContainer(const Json::Value& params, const RclHolder& source, RclHolder& target);

// "VISUAL", "MRZ", "BARCODE", "MAGNETIC", "FINGERPRINT", "LIVE", "EXTERNAL", "RFID" or "UNKNOWN".
std::string getSourceName(unsigned resultType);

// Joins the white-light images of the two pages of a two-page (ID-3) document into one page image
// of light 6 on page 2, the second page above the first as displayed. 0 when the image was added,
// 1 when nothing was done.
int generateId3x2Image(RclHolder& holder);

}  // namespace common::container

namespace common {

// The image as base64 JPEG text (start quality 85, at most `maxBytes` bytes unless 0, quality not
// below `minQuality`); empty when it cannot be encoded.
std::string toBase64(const TRawImageContainer& image, unsigned long maxBytes, unsigned long minQuality);

}  // namespace common
