// How a holder of result containers is written as JSON text and read back: the list and request
// functions of the result JSON codec that the holder's JSON members call. They are defined with the
// rest of that codec (common_container_json_images).
#pragma once

#include <string>

#include "common/container/result_container.h"

namespace common::container {
class RclHolder;
}  // namespace common::container

namespace common::container::json {

// The list as compact JSON text: an object with "Count" and "List".
std::string ToJson(TResultContainerList const& list);

// Reads images, containers and processing parameters from the text into the holder, adding
// the records it builds with ownership. False when the text is not JSON of the expected shape.
bool FromJson(std::string const& text, RclHolder& holder);

}  // namespace common::container::json
