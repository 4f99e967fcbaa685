// The processing request read into a holder: input images ("imagesList", "images"), ready-made
// containers ("List", "ContainerList"), portraits when "processParam"."useVizora" is true, chip
// data ("dtc"); then page indexes made unique and each page's images brought to one size.
#pragma once

#include <string>

#include "common/container/json/json_layer.h"

namespace common::container {
class RclHolder;
}

namespace common::container::json {

// False only for a request that is not an object (the holder is then unchanged); elements that
// cannot be read are skipped. Everything read is added with ownership.
bool FromJson(rapidjson::Value& request, common::container::RclHolder& holder);
// Parses with ReadString; a text that does not parse gives false.
bool FromJson(const std::string& text, common::container::RclHolder& holder);

}  // namespace common::container::json
