// Guidance animation codes for the next scan: one code per document side telling whether it shows
// a portrait, an MRZ, a PDF417 barcode, or is a passport-size page, taken from the document
// description when there is one and otherwise from what the recognition found.
#pragma once

#include <json/value.h>

#include <vector>

#include "common/container/rcl_holder.h"

namespace common::animation {

// Empty, one or two codes (see the code table in the implementation).
std::vector<int> getAnimationType(common::container::RclHolder const& holder, bool bothSides,
                                  bool expectBarcode, bool defaultPair);
// Whether "document"."barcodeRects" holds an entry of "codeType" 16 (PDF417).
bool docHavePDF417(Json::Value& description);

}  // namespace common::animation
