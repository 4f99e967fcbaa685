// Loading the update overlay once per process and laying one of its entries over a resource
// file: removals by member path first, then the merge, then a compact rewrite.
#include "common/resources/update_file.h"

#include <mutex>
#include <utility>
#include <vector>

#include "common/container/jsoncpp_convert.h"
#include "common/container/jsoncpp_merge.h"
#include "common/resources/json_scalar.h"
#include "common/resources/resource_lookup.h"
#include "common/strings/filesystem_utils.h"
#include "common/strings/string_utils.h"
#include "common/system/environment.h"

namespace common::updatefile {

namespace {

// Guards the two below and the loading.
std::mutex updateFileExistMutex;
Json::Value updateFileData;
// Set once loading was tried or a value was given, so true does not mean that an overlay was
// found.
bool updateFileExist = false;

}  // namespace

// The file named by the environment variable comes first; the resource is searched only when that
// gave no text. The mutex is held throughout, so concurrent first callers wait for one load.
Json::Value* getUpdateFileData() {
    const std::lock_guard<std::mutex> lock(updateFileExistMutex);
    if (!updateFileExist) {
        std::string text;
        const std::string path = common::system::Environment::getVarValuesAsString("CONFIG_UPDATE_FILE");
        if (!path.empty()) {
            common::filesystemutils::readFile(path, text);
        }
        if (text.empty()) {
            // getFile would apply the overlay and so ask for it again while this mutex is held;
            // the original form avoids that recursion.
            common::resources::getFileOriginal(nullptr, "ConfigUpdate.json", text);
        }
        if (!text.empty()) {
            common::jsoncpp::convert(text, updateFileData);
        }
        updateFileExist = true;
    }
    return &updateFileData;
}

// Called before the first read, this keeps the overlay from being loaded at all.
void setUpdateFileData(const Json::Value& data) {
    if (data.empty()) {
        return;
    }
    const std::lock_guard<std::mutex> lock(updateFileExistMutex);
    updateFileData = data;
    updateFileExist = true;
}

}  // namespace common::updatefile

namespace common::resources {

namespace {

// Removes the member that the steps lead to; nothing when a step on the way is missing.
void removePath(Json::Value& document, const std::vector<std::string>& steps) {
    // Walks to the parent of the last step: for "a:b:c" it stops at b and removes c, leaving b in
    // place even if empty. The steps must not be empty, since back() is read.
    Json::Value* parent = &document;
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        // The non-const operator[] would create a missing member, so membership is tested before
        // descending.
        if (!parent->isObject() || !parent->isMember(steps[i])) {
            return;
        }
        parent = &(*parent)[steps[i]];
    }
    if (parent->isObject()) {
        parent->removeMember(steps.back());
    }
}

}  // namespace

void updateFileData(const std::string& fileName, std::string& text, Json::Value& overlay) {
    if (overlay.empty() || !overlay.isObject() || !overlay.isMember(fileName)) {
        return;
    }
    Json::Value document;
    // An empty document such as {} also returns here, so an update is never merged into it.
    if (common::jsoncpp::convert(text, document) != common::container::jsoncpp::parsed || document.empty()) {
        return;
    }
    // Const access yields null for a missing member instead of inserting one, so reading "remove"
    // or "update" leaves the shared overlay unchanged.
    const Json::Value& entry = std::as_const(overlay)[fileName];
    if (entry.isObject()) {
        const Json::Value& removals = entry["remove"];
        if (removals.isArray()) {
            for (const auto& removal : removals) {
                const std::vector<std::string> steps =
                    common::StringUtils::Split(details::scalarText(removal), ':');
                if (!steps.empty()) {
                    removePath(document, steps);
                }
            }
        }
        const Json::Value& update = entry["update"];
        if (!update.empty()) {
            common::jsoncpp::merge(document, update, true);
        }
    }
    // Runs for every named file, so the text is reformatted even when the entry removes and merges
    // nothing.
    common::container::jsoncpp::convert(document, text, true, 0);
}

void updateFileData(const std::string& fileName, std::string& text, std::string& overlay) {
    Json::Value parsed = common::container::jsoncpp::convert(overlay);
    updateFileData(fileName, text, parsed);
}

}  // namespace common::resources
