// Geometry values and single result containers to and from nlohmann/json values: the adapters of
// the request model. Only the library's forward declarations are included here; callers that
// build or read values include <nlohmann/json.hpp> themselves.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <opencv2/core/types.hpp>

#include "common/container/geometry.h"
#include "common/container/result_container.h"

namespace nlohmann_json_utils {

// Writers. They set their members in `target`; a null target becomes an object, other members
// of an object stay. A target that is neither null nor an object raises the library's type error.
void convert(cv::Rect_<int> const& rect, nlohmann::json& target);
void convert(cv::Point_<int> const& point, nlohmann::json& target);
void convert(tagPOINT point, nlohmann::json& target);

// The container as an object: "result_type", "buf_length", "page_idx", "list_idx" and "light" as
// unsigned 32-bit numbers, and "buffer", a binary value with the payload (types 42, 48 and 111:
// the bytes themselves; raw images: a JPEG at quality 100; every other type: empty). Null for a
// null pointer, a null buffer or a buf_length of 0.
nlohmann::json convert(TResultContainer* container);

// Readers. The target is zeroed first and filled only when every member is there; a member that
// is not a number or a boolean raises the library's type error and leaves the target zero.
void convert(nlohmann::json const& value, cv::Rect_<int>& rect);
void convert(nlohmann::json const& value, cv::Point_<int>& point);
void convert(nlohmann::json const& value, tagPOINT& point);

// A record read from a container object; "result_type" and a binary "buffer" are required (the
// library's out-of-range or type error otherwise). Types 42, 48 and 111 borrow the bytes of the
// value's binary: the record must not outlive `value` nor be released as an owned container, and
// its buf_length never exceeds the binary's size. Types 1 and 16 get a raw image decoded by the
// imaging library, which belongs to that library: release it with imaging::ReleaseRawImage on the
// same thread. Other types keep a null buffer.
TResultContainer convert(nlohmann::json const& value);

// True when "result_type", "light", "list_idx" and "page_idx" equal the record's fields taken as
// unsigned 32-bit numbers (numbers of any kind compare by value). A missing member raises the
// library's out-of-range error.
bool match(nlohmann::json const& description, TResultContainer const& container);

}  // namespace nlohmann_json_utils
