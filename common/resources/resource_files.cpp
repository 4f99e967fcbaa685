// The high tier of the resource lookup: a file's bytes as a string, with the update overlay laid
// over it; document descriptions and keyed files asked of the module bus; an entry of a ZIP
// archive that is itself a resource file. Requests are written with a JSON writer, so a name is
// always one string member, whatever characters it holds.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/container/jsoncpp_convert.h"
#include "common/container/vendor_enums.h"
#include "common/log/logger.h"
#include "common/modularity/module_gateway.h"
#include "common/resources/global_objects_store.h"
#include "common/resources/lookup_cache.h"
#include "common/resources/resource_lookup.h"
#include "common/resources/resource_lookup_details.h"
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

// Answers are kept only for lookups that read nothing but folders: no result list of the caller
// or of the process (their contents are not watched), and no log lines to write, since every
// step of a lookup logs what it does.
bool answerMayBeKept(const TResultContainerList* rcl) {
    if (rcl != nullptr && rcl->Count != 0) {
        return false;
    }
    if (static_cast<const TResultContainerList&>(global::getStore().resources).Count != 0) {
        return false;
    }
    // The process's logger is made once and lives until exit; asking it through a plain pointer
    // spares a shared count per lookup.
    static common::log::logger* const log = common::log::logger::instance().get();
    return !log->isEnabled();
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The settings the folders of a lookup follow from, cheap to read on every lookup: the data
// folder (the updates folder lies in it) and the database folder. The module's folder and the
// working folder do not change.
std::vector<std::string> lookupRoots() {
    return {common::QuorvexConfig::GetDataPath(), global::getStore().databasePath};
}

// The folders whose contents decide the lookup of `name`: the data and updates folders, the
// database folder, the module's folder, the working folder (archives named plainly) and the
// folders the name itself leads to (a name with folders in it, or a path).
std::vector<std::string> lookupFolders(const std::vector<std::string>& roots, const std::string& name) {
    std::vector<std::string> folders = roots;
    folders.push_back(common::QuorvexConfig::GetUpdatesPath());
    folders.push_back(folderOf(common::QuorvexConfig::GetDllPath("x")));
    folders.push_back(".");
    folders.push_back(folderOf(common::QuorvexConfig::GetPath(name)));
    folders.push_back(folderOf(common::QuorvexConfig::GetFilePath(name)));
    if (!name.empty() && name.front() == '/') {
        folders.push_back(folderOf(name));
    }
    return folders;
}

// The lookup of getFileOriginal; `*keptAt` (when given) becomes the stamp under which the answer
// was given or kept from memory, else 0.
int lookUp(TResultContainerList* rcl, const std::string& name, unsigned char** data, std::size_t& size,
           std::string& out, std::uint64_t* keptAt) {
    if (keptAt != nullptr) {
        *keptAt = 0;
    }
    unsigned char* ignored = nullptr;
    if (data == nullptr) {
        data = &ignored;
    }
    *data = nullptr;
    size = 0;
    // A name asked again, with nothing watched changed since, gets the answer it had.
    common_rc::details::lookup_cache& cache = common_rc::details::lookupCache();
    common_rc::details::lookup_cache::ticket ticket;
    if (answerMayBeKept(rcl)) {
        const std::vector<std::string> roots = lookupRoots();
        ticket = cache.begin(roots);
        if (cache.find(ticket, name, out)) {
            if (!out.empty()) {
                pointAt(out, data, size);
            }
            if (keptAt != nullptr) {
                *keptAt = ticket.stamp;
            }
            return 0;
        }
        if (!cache.watch(ticket, lookupFolders(roots, name))) {
            ticket.valid = false;
        }
    }
    out.clear();
    // The search of the command-style getFile, with the name it would read back out of its
    // request, writing the entry straight into `out` instead of through a list.
    common_rc::found_bytes found(out);
    const common_rc::details::lookup_cache::source* source = nullptr;
    if (common_rc::findFile(rcl, name, found) == kFileFound && !out.empty()) {
        pointAt(out, data, size);
        source = found.source();
    }
    common_rc::details::lookup_cache::source fileNextToModule;
    if (*data == nullptr || size == 0) {
        fileNextToModule.path = common::QuorvexConfig::GetFilePath(name);
        const bool known =
            common_rc::details::file_identity::of(fileNextToModule.path, fileNextToModule.identity);
        if (common::filesystemutils::readFile(fileNextToModule.path, out) == 0) {
            pointAt(out, data, size);
            source = known ? &fileNextToModule : nullptr;
        }
    }
    if (*data == nullptr || size == 0) {
        out.clear();
    }
    if (cache.keep(ticket, name, out, source) && keptAt != nullptr) {
        *keptAt = ticket.stamp;
    }
    return 0;
}

}  // namespace

int getFileOriginal(TResultContainerList* rcl, const std::string& name, unsigned char** data,
                    std::size_t& size, std::string& out) {
    return lookUp(rcl, name, data, size, out, nullptr);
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

int getFile(const std::string& name, std::string& out, std::uint64_t& missedAt) {
    out.clear();
    std::size_t size = 0;
    unsigned char* data = nullptr;
    lookUp(nullptr, name, &data, size, out, &missedAt);
    if (!out.empty()) {
        // Found: the overlay applies as in getFile, and there is no miss to report.
        missedAt = 0;
        Json::Value* overlay = common::updatefile::getUpdateFileData();
        if (overlay != nullptr && !overlay->empty()) {
            updateFileData(name, out, *overlay);
        }
    }
    return 0;
}

bool stillMissing(std::uint64_t missedAt) {
    return missedAt != 0 && common_rc::details::lookupCache().stamp() == missedAt && answerMayBeKept(nullptr);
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
