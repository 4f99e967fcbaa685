// The update overlay of the resource files: one JSON document, named by "CONFIG_UPDATE_FILE" or
// found as the resource "ConfigUpdate.json", that lists per resource file the member paths to
// remove and the members to merge in. Every read through common::resources::getFile applies it.
#pragma once

#include <string>

#include <json/value.h>

namespace common::updatefile {

// The overlay, loaded by the first call (found or not, it is never loaded again).
Json::Value* getUpdateFileData();
// Replaces the overlay and marks it loaded; an empty value is ignored. The overlay must not be
// replaced while lookups run.
void setUpdateFileData(const Json::Value& data);

}  // namespace common::updatefile

namespace common::resources {

// Applies the overlay's entry for `fileName` to `text`: "remove" paths (steps joined by ":") are
// removed, "update" is merged in, and the text is written back compactly. Text that does not
// parse as JSON, and a file the overlay does not name, stay as they are.
void updateFileData(const std::string& fileName, std::string& text, Json::Value& overlay);
// The same with the overlay given as JSON text.
void updateFileData(const std::string& fileName, std::string& text, std::string& overlay);

}  // namespace common::resources
