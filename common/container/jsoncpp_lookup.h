// Lookups and small edits in jsoncpp trees: values found by a '|'-separated path with array
// conditions, numbers removed from a separated list kept as text, and a container picked by result
// type from the JSON text form of a result list.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

namespace common::jsoncpp {

// Walks `path` (segments separated by '|'). On an object a segment is a member name; on an array it
// is a plain index (no '=') or conditions "name=value" separated by ',', where the value "exist"
// asks only for the member, and otherwise an integer member must equal the value read as a decimal
// number or a text member must equal it exactly. With `firstMatch` the first matching element is
// taken; several matches give, on the last segment only, an array of copies of them, which stays
// valid until the next such lookup on the thread. Every miss gives jsoncpp's null value.
Json::Value const& getValue(Json::Value const& root, std::string const& path, bool firstMatch);

namespace update {

// Reads the value's text as numbers separated by `separator`, removes those in `ids` and writes the
// rest back as text with the same separator (so the numbers come out normalised). Nothing happens
// for empty `ids` or for a value without a text form (an array or an object).
void removeFromStringValue(Json::Value& value, std::vector<int> const& ids, std::string const& separator);

}  // namespace update

}  // namespace common::jsoncpp

namespace common::container::jsoncpp {

// In the "List" array of a list object, the first container whose "result_type" equals
// `resultType`: its member `member` when that is not empty and present, else the container. A null
// value (set to null again on every miss) when none matches.
Json::Value& getRcFromRcl(Json::Value& list, int resultType, std::string const& member);

}  // namespace common::container::jsoncpp
