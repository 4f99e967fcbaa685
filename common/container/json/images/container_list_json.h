// Lists of result containers as JSON text and back ({"Count", "List"}, one container object per
// entry), one container from a whole text, the merge of two JSON objects, and the in-process list
// of file images by address. The list readers own what they read: the container model frees it.
#pragma once

#include <string>
#include <vector>

#include "common/container/json/json_layer.h"
#include "common/container/result_container.h"

namespace common::container::json {

std::string ToJson(std::vector<TResultContainer*>& containers);
std::string ToJson(const TResultContainerPointersList& list);
std::string ToJson(const TResultContainerList& list);
// The document's compact text; empty for a null root or an empty object or array.
std::string ToJson(rapidjson::Document& document);

// Appends the containers of "List" (each a new container, scalar new); "Count" is not read. When
// every entry of the vector then is a raw image under light 6 on page 0, the entries are numbered
// 0, 1, 2, ... False without a "List" array.
bool FromJson(rapidjson::Value& value, std::vector<TResultContainer*>& containers);
bool FromJson(std::string& text, std::vector<TResultContainer*>& containers);
// A new pointer array (array new) of the containers read; the old contents are overwritten.
bool FromJson(rapidjson::Value& value, TResultContainerPointersList& list);
bool FromJson(std::string& text, TResultContainerPointersList& list);
// From "List", else from the object under "ContainerList": a new record array (array new).
bool FromJson(rapidjson::Value& value, TResultContainerList& list);
bool FromJson(const std::string& text, TResultContainerList& list);
// One container object as a whole text, without a holder.
bool FromJson(const std::string& text, TResultContainer& container);

// The members of the first object that the second lacks, then every member of the second. An empty
// text gives the other unchanged; a text that is not a JSON object contributes nothing.
std::string MergeJson(std::string& first, std::string& second);
std::string MergeJson(const char* first, const char* second);

// {"imagesList": [...]}: one element per file image (type 2) of the list, with the buffer's address
// in this process ("ptr"), "size", "type" (when not empty), "light" and "pageIdx".
std::string ToImagesJson(const TResultContainerList& list, const std::string& type);
// One element; null for anything but a file image with a buffer.
rapidjson::Value ToImageJson(const TResultContainer& container, Allocator& allocator,
                             const std::string& type);

}  // namespace common::container::json
