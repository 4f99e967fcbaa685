// The slot of the chip-data JSON serialiser: one process-wide pointer, null unless a serialiser is
// registered. The container writer asks it for the JSON of chip payloads; without one they are
// not written. The registry never owns the serialiser.
#pragma once

#include <string>

#include "common/container/json/json_layer.h"
#include "common/container/result_container.h"

class IRFIDJson {
public:
    // The JSON value of the container's chip payload, built in the document's allocator.
    virtual rapidjson::Value ToJson(TResultContainer const& container,
                                    common::container::json::Allocator& allocator) = 0;
    // The chip payload as JSON text.
    virtual std::string ToJsonText(TResultContainer const* container) = 0;

protected:
    ~IRFIDJson() = default;
};

namespace rfidserialize {

// Registers the serialiser (null unregisters), replacing any earlier one. Call it before any
// JSON is written or read: the slot has no lock.
void setSerialzer(IRFIDJson* serializer);
IRFIDJson* getSerializer();

}  // namespace rfidserialize
