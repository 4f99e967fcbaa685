// The holder's JSON text and file forms. They live with the result JSON codec, not with the holder's
// bookkeeping, so that only programs that read or write holders as JSON link the codec.
#include <fstream>

#include "common/container/rcl_holder.h"
#include "common/container/rcl_json.h"
#include "common/strings/filesystem_utils.h"

namespace common::container {

std::string RclHolder::toJson() const {
    return json::ToJson(static_cast<TResultContainerList const&>(*this));
}

bool RclHolder::fromJson(std::string const& text) {
    clear();
    if (json::FromJson(text, *this)) {
        return true;
    }
    clear();
    return false;
}

bool RclHolder::toJsonFile(std::string const& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        return false;
    }
    std::string const text = toJson();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes, so a full disk shows here.
    out.close();
    return !out.fail();
}

bool RclHolder::fromJsonFile(std::string const& path) {
    std::string text;
    if (filesystemutils::readFile(path, text) != 0) {
        return false;
    }
    return fromJson(text);
}

}  // namespace common::container
