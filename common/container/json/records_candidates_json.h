// JSON writers and readers of the document-type descriptions: one document of the list that
// recognition considered, and the description of one document-type candidate.
#pragma once

#include "common/container/json/json_layer.h"

struct TOCRDocInfo;
struct TFDSIDList;

namespace common::container::json {

// Texts go into the fixed arrays only when they fit with their terminator; the reader keeps every
// field that is missing or of the wrong kind.
rapidjson::Value ToJson(const TOCRDocInfo& document, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TOCRDocInfo& document);

// The reader clears the record first. Count never claims more identifiers than List holds.
rapidjson::Value ToJson(const TFDSIDList& candidate, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TFDSIDList& candidate);

}  // namespace common::container::json
