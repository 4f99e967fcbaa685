// The high tier of the resource lookup: a file's bytes as a string, with the update overlay laid
// over it; document descriptions and keyed files asked of the module bus; an entry of a ZIP
// archive that is itself a resource file. Requests are written with a JSON writer, so a name is
// always one string member, whatever characters it holds.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/container/jsoncpp_convert.h"
#include "common/container/vendor_enums.h"
#include "common/modularity/module_gateway.h"
#include "common/resources/resource_lookup.h"
#include "common/resources/update_file.h"
#include "common/resources/zip_sequential.h"
#include "common/strings/filesystem_utils.h"
#include "common/system/quorvex_config.h"

namespace common::resources {

namespace {

using common::container::RclHolder;

// {"<member>":"<value>"}, compact.
std::string requestText(const char* member, const std::string& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key(member);
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string requestText(const char* member, int value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key(member);
    writer.Int(value);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The first byte-array container of the list, or null.
const TResultContainer* firstByteArray(const TResultContainerList* list) {
    if (list == nullptr || list->List == nullptr) {
        return nullptr;
    }
    for (std::uint32_t i = 0; i < list->Count; ++i) {
        if (list->List[i].result_type == ZAVO_ResultType_Internal_ByteArray) {
            return &list->List[i];
        }
    }
    return nullptr;
}

void pointAt(std::string& out, unsigned char** data, std::size_t& size) {
    *data = reinterpret_cast<unsigned char*>(out.data());
    size = out.size();
}

// Asks the module bus for the text answering `request`: 0 with the text, 1 when the answer holds
// no byte array, else the command's own result with `text` unchanged.
int askModules(const std::string& request, std::string& text) {
    TResultContainerList* answer = nullptr;
    const int result =
        moduleprocessgl::process(ePC_Resource_GetFile, nullptr, const_cast<char*>(request.c_str()),
                                 reinterpret_cast<void**>(&answer), nullptr);
    if (answer == nullptr) {
        return result;
    }
    const TResultContainer* found = firstByteArray(answer);
    if (found == nullptr) {
        return 1;
    }
    if (found->buffer != nullptr) {
        text.assign(static_cast<const char*>(found->buffer), found->buf_length);
    } else {
        text.clear();
    }
    return 0;
}

}  // namespace

int getFileOriginal(TResultContainerList* rcl, const std::string& name, unsigned char** data,
                    std::size_t& size, std::string& out) {
    unsigned char* ignored = nullptr;
    if (data == nullptr) {
        data = &ignored;
    }
    *data = nullptr;
    size = 0;
    std::string request = requestText("fileName", name);
    RclHolder holder;
    void* list = nullptr;
    if (getFile(rcl, request.data(), &list, nullptr, holder) == kFileFound) {
        const TResultContainer* found = firstByteArray(static_cast<const TResultContainerList*>(list));
        if (found != nullptr && found->buffer != nullptr) {
            out.assign(static_cast<const char*>(found->buffer), found->buf_length);
            pointAt(out, data, size);
        }
        holder.clear();
    }
    if (*data == nullptr || size == 0) {
        if (common::filesystemutils::readFile(common::QuorvexConfig::GetFilePath(name), out) == 0) {
            pointAt(out, data, size);
        }
    }
    return 0;
}

int getFileOriginal(TResultContainerList* rcl, const std::string& name, std::string& out) {
    std::size_t size = 0;
    return getFileOriginal(rcl, name, nullptr, size, out);
}

int getFile(TResultContainerList* rcl, const std::string& name, unsigned char** data, std::size_t& size,
            std::string& out) {
    unsigned char* ignored = nullptr;
    if (data == nullptr) {
        data = &ignored;
    }
    getFileOriginal(rcl, name, data, size, out);
    Json::Value* overlay = common::updatefile::getUpdateFileData();
    if (overlay != nullptr && !overlay->empty() && !out.empty()) {
        updateFileData(name, out, *overlay);
        pointAt(out, data, size);
    }
    return 0;
}

int getFile(TResultContainerList* rcl, const std::string& name, std::string& out) {
    out.clear();
    std::size_t size = 0;
    return getFile(rcl, name, nullptr, size, out);
}

int getFile(const std::string& name, std::string& out) {
    return getFile(nullptr, name, out);
}

int getDocDesc(int documentId, std::string& text) {
    return askModules(requestText("id", documentId), text);
}

int getDocDesc(int documentId, Json::Value& description) {
    std::string text;
    const int result = getDocDesc(documentId, text);
    if (result == 0) {
        description = common::container::jsoncpp::convert(text);
    }
    return result;
}

int getFileFromJsonRa(const std::string& key, std::string& out) {
    out.clear();
    if (key.empty() || key.find('.') == std::string::npos) {
        return 0;
    }
    std::string text;
    if (askModules(requestText("file", key), text) == 0) {
        out = std::move(text);
    }
    return 0;
}

}  // namespace common::resources

namespace common::zip {

std::string FromZip(const std::string& archiveName, const std::string& name) {
    if (archiveName.empty() || name.empty()) {
        return {};
    }
    std::string archive;
    common::resources::getFile(archiveName, archive);
    return FromZip(reinterpret_cast<const unsigned char*>(archive.data()), archive.size(), name);
}

}  // namespace common::zip
