// Merging of jsoncpp trees and of JSON texts: the resource layer lays its update overlay over a
// resource file this way, and callers combine settings texts with it.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

namespace common::jsoncpp {

// Merges the members of `source` into `target`, in the byte order of their names: a member that
// is an object in `target` is merged into recursively, always overwriting; any other member is
// set from `source` when `overwrite` is on, and added only where `target` lacks it otherwise. A
// source that is not an object, or a target that can hold no members, changes nothing.
void merge(Json::Value& target, Json::Value const& source, bool overwrite);
// `out` receives the compact text of the second text's tree merged into the first's.
void merge(std::string const& first, std::string const& second, std::string& out);
// Merges the texts in order, skipping null pointers and empty texts; a text that does not parse
// is skipped once a tree exists. A single text is copied unchanged.
void merge(std::vector<std::string*> const& texts, std::string& out);

}  // namespace common::jsoncpp
