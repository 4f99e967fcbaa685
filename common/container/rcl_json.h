// How a holder of result containers is written as JSON text and read back. The holder's JSON
// members take the codec as an IRclJsonCodec; their plain forms use the result JSON codec,
// whose list and holder functions are declared here and defined with the rest of that codec.
#pragma once

#include <string>

#include "common/container/result_container.h"

namespace common::container {

class RclHolder;

class IRclJsonCodec {
public:
    // The list as compact JSON text.
    virtual std::string write(TResultContainerList const& list) const = 0;

    // Reads the text and adds what it builds to the holder, with ownership. False when the
    // text is not JSON of the expected shape; the holder may then hold part of what was read.
    virtual bool read(std::string const& text, RclHolder& holder) const = 0;

protected:
    ~IRclJsonCodec() = default;
};

// The result JSON codec as an IRclJsonCodec.
IRclJsonCodec const& resultJsonCodec();

}  // namespace common::container

namespace common::container::json {

// The list as compact JSON text: an object with "Count" and "List".
std::string ToJson(TResultContainerList const& list);

// Reads images, containers and processing parameters from the text into the holder, adding
// the records it builds with ownership. False when the text is not JSON of the expected shape.
bool FromJson(std::string const& text, RclHolder& holder);

}  // namespace common::container::json
