// Feeds arbitrary text to the readers of document descriptions (the JSON the resource database
// holds per document): the description read as the fallback of a holder without one, every reader
// of its keys, and the readers that take the text itself. Any crash, exception, sanitizer report or
// leak is a finding; a description without the keys reads as their defaults.
#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/container/rcl_holder.h"
#include "rclhelp/docdesc/document_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    namespace docdesc = rclhelp::docdesc;
    const common::container::RclHolder none;
    Json::Value description;
    docdesc::convertDocDesc(none, text.c_str(), description);
    docdesc::docID(description);
    docdesc::getDocFormat(description);
    docdesc::getDocType(description);
    docdesc::isMainDocument(description);
    docdesc::getDocSizeMM(description);
    docdesc::getEmbedType(description);
    docdesc::getPhotoReplacementFlag(description);
    docdesc::isHandwrittenDocument(description);
    std::vector<int> ids;
    docdesc::getChildDocList(description, ids);
    docdesc::getPairPageDocList(description, ids);
    docdesc::getConflictDocList(description, ids);
    docdesc::isHandwrittenDocument(text);
    docdesc::getChildDocList(text, ids);
    docdesc::getPairPageDocList(text, ids);
    return 0;
}
