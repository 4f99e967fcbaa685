// Document descriptions come from the resource lookup as JSON objects whose keys all lie under
// "document".
#include "rclhelp/docdesc/document_description.h"

#include <json/value.h>

#include "common/resources/resource_lookup.h"

namespace rclhelp::docdesc {

namespace {

Json::Value descriptionOf(int documentId) {
    Json::Value description;
    common::resources::getDocDesc(documentId, description);
    return description;
}

// The integer under "document", or the default when the path or an integer is not there.
int documentInt(Json::Value const& description, char const* key, int fallback) {
    if (!description.isObject()) {
        return fallback;
    }
    Json::Value const& document = description["document"];
    if (!document.isObject()) {
        return fallback;
    }
    Json::Value const& value = document[key];
    return value.isInt() ? value.asInt() : fallback;
}

}  // namespace

int getRotateAngleForDoc(int documentId) {
    return documentInt(descriptionOf(documentId), "dOrientation", 0);
}

}  // namespace rclhelp::docdesc
