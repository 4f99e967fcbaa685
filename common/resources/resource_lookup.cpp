// The low tier of the resource lookup: the name out of the request, the search of result lists,
// archives and disk in that order, the cache of ZIP archives, the archive names and the resource
// list. Every step logs under its own tag, so a missing table can be traced in the log.
#include "common/resources/resource_lookup.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "common/container/json/json_text.h"
#include "common/container/vendor_enums.h"
#include "common/log/logger.h"
#include "common/resources/database_check.h"
#include "common/resources/global_objects_store.h"
#include "common/resources/lookup_cache.h"
#include "common/resources/modules_free_listener.h"
#include "common/resources/pole_utils.h"
#include "common/resources/resource_lookup_details.h"
#include "common/strings/filesystem_utils.h"
#include "common/system/quorvex_config.h"

namespace common_rc {

namespace details {

names_info resourceFileNames;
std::unordered_map<std::string, common::zip::file> zipArchivesCache;
std::mutex zipArchivesCacheMutex;

namespace {

// Every program that can fill the cache also empties it after the modules-free command.
[[maybe_unused]] const bool modulesFreeListenerAttached =
    (common::resources::attachModulesFreeListener(), true);

}  // namespace

}  // namespace details

namespace {

using common::container::RclHolder;
using common::log::level;

constexpr const char* kGetFileTag = "common::resources::getFile()";
constexpr const char* kResourceTag = "::getFileFromResource()";
constexpr const char* kDiskTag = "::getFileFromDisk()";

template <class... Args>
void logInfo(const char* tag, fmt::string_view format, Args&&... args) {
    common::log::logger::instance()->log_internal(tag, level::Info, format, std::forward<Args>(args)...);
}

// Adds an owned copy of the bytes as a byte-array container.
void addFound(RclHolder& out, const void* bytes, std::size_t size) {
    TResultContainer found{};
    found.result_type = ZAVO_ResultType_Internal_ByteArray;
    found.buf_length = static_cast<std::uint32_t>(size);
    found.buffer = const_cast<void*>(bytes);
    out.addCopy(found);
}

void addFound(RclHolder& out, const std::string& bytes) {
    addFound(out, bytes.data(), bytes.size());
}

// The path the archive `archive` is read from: the first candidate that is a file, or empty.
// Candidates are tried one by one, as each costs the file system a look.
std::string archivePath(const std::string& archive, const std::string& updatesFolder,
                        const std::string& dataFolder) {
    using common::FilesystemUtils;
    const auto isFile = [](const std::string& path) { return FilesystemUtils::FileExists(path); };
    const std::string& databaseFolder = global::getStore().databasePath;
    std::string candidate;
    if (archive == "db.dat" && !databaseFolder.empty()) {
        if (isFile(candidate = FilesystemUtils::JoinPath(databaseFolder, archive))) {
            return candidate;
        }
    } else {
        if (FilesystemUtils::IsDirectoryExists(updatesFolder) &&
            isFile(candidate = FilesystemUtils::JoinPath(updatesFolder, archive))) {
            return candidate;
        }
        if (isFile(candidate = FilesystemUtils::JoinPath(dataFolder, archive)) ||
            isFile(candidate = common::QuorvexConfig::GetPath(archive))) {
            return candidate;
        }
    }
    return isFile(archive) ? archive : std::string();
}

}  // namespace

std::string getFileNameFromJson(const std::string& text) {
    const rapidjson::Document document = common::container::json::ReadString(text);
    if (document.IsNull()) {
        return text;
    }
    if (!document.IsObject()) {
        return {};
    }
    const auto member = document.FindMember("fileName");
    if (member == document.MemberEnd() || !member->value.IsString()) {
        return {};
    }
    return std::string(member->value.GetString(), member->value.GetStringLength());
}

bool getFileFromRcl(const std::string& name, RclHolder& source, RclHolder& out) {
    bool found = false;
    for (TResultContainer* container : source.getRcList(ZAVO_ResultType_Internal_ByteArray)) {
        if (container->buffer == nullptr || container->buf_length == 0) {
            continue;
        }
        if (POLE::Utils::IsOleStorage(container->buffer, container->buf_length)) {
            std::string bytes;
            POLE::Utils::ExtractFromOleAndTryUnzip(container->buffer, container->buf_length, name, bytes);
            if (!bytes.empty()) {
                addFound(out, bytes);
                return true;
            }
            continue;
        }
        try {
            const common::zip::mapped_file archive(common::zip::byte_view(
                static_cast<const unsigned char*>(container->buffer), container->buf_length));
            const common::zip::byte_view content = archive.fileContent(name);
            if (!content.empty()) {
                addFound(out, content.data(), content.size());
                found = true;
            }
        } catch (const std::range_error&) {
            // A damaged archive holds nothing; the search goes on.
        }
    }
    return found;
}

bool getFileFromResource(const std::string& name, RclHolder& out) {
    using common::FilesystemUtils;
    const std::string updatesFolder = common::QuorvexConfig::GetUpdatesPath();
    const std::string dataFolder = common::QuorvexConfig::GetDataPath();
    if (!FilesystemUtils::IsDirectoryExists(dataFolder)) {
        FilesystemUtils::MkDir(dataFolder);
    }
    // The check looks files up itself, so it runs before the names mutex is taken.
    common::resources::details::checkDataBaseOnce();

    bool found = false;
    {
        const std::lock_guard<std::mutex> lock(details::resourceFileNames.mutex);
        for (const auto& archive : details::resourceFileNames.names) {
            logInfo(kResourceTag, "looking in {}...", archive);
            const std::string path = archivePath(archive, updatesFolder, dataFolder);
            if (path.empty()) {
                continue;
            }
            std::string bytes;
            if (POLE::Utils::IsOleStorage(path)) {
                POLE::Utils::ExtractFromOleAndTryUnzip(path, name, bytes);
                if (!bytes.empty()) {
                    logInfo(kResourceTag, "{} found in OLE: {}", name, path);
                }
            } else {
                bytes = details::zipFileContent(path, name);
                if (!bytes.empty()) {
                    logInfo(kResourceTag, "{} found in ZIP: {}", name, path);
                }
            }
            if (!bytes.empty()) {
                addFound(out, bytes);
                found = true;
                break;
            }
        }
    }
    if (!found) {
        logInfo(kResourceTag, "SDK update path: '{}'", updatesFolder);
        logInfo(kResourceTag, "SDK data path: '{}'", dataFolder);
    }
    return found;
}

bool getFileFromDisk(const std::string& name, RclHolder& out) {
    const std::string path = common::QuorvexConfig::GetPath(name);
    logInfo(kDiskTag, "Try load resource '{}'...", name);
    if (!common::FilesystemUtils::FileExists(path)) {
        logInfo(kDiskTag, "Resource '{}' is not found", name);
        return false;
    }
    std::string bytes;
    common::filesystemutils::readFile(path, bytes);
    if (bytes.empty()) {
        return false;
    }
    addFound(out, bytes);
    logInfo(kDiskTag, "Resource '{}' found in: '{}'", name, path);
    return true;
}

namespace details {

void uploadCache(std::string_view path) {
    const std::lock_guard<std::mutex> lock(zipArchivesCacheMutex);
    const std::string key(path);
    if (zipArchivesCache.count(key) != 0) {
        return;
    }
    std::size_t size = 0;
    unsigned char* buffer = common::FilesystemUtils::GetMemoryMappedFile(key, size);
    if (buffer == nullptr || size == 0) {
        common::FilesystemUtils::ReleaseMemoryMappedFile(buffer);
        return;
    }
    std::vector<unsigned char> bytes(buffer, buffer + size);
    common::FilesystemUtils::ReleaseMemoryMappedFile(buffer);
    common::zip::file archive;
    try {
        archive = std::move(bytes);
    } catch (const std::range_error&) {
        // Kept without entries, as a file that is no ZIP archive at all is.
        archive = common::zip::file();
    }
    zipArchivesCache.emplace(key, std::move(archive));
}

std::string zipFileContent(std::string_view path, std::string_view name) {
    uploadCache(path);
    const std::lock_guard<std::mutex> lock(zipArchivesCacheMutex);
    const auto cached = zipArchivesCache.find(std::string(path));
    if (cached == zipArchivesCache.end()) {
        return {};
    }
    const common::zip::byte_view content = cached->second.fileContent(name);
    return std::string(reinterpret_cast<const char*>(content.data()), content.size());
}

bool addResourceName(const std::string& name) {
    bool added = false;
    {
        const std::lock_guard<std::mutex> lock(resourceFileNames.mutex);
        added = resourceFileNames.names.insert(name).second;
    }
    lookupCache().invalidate();
    return added;
}

void removeResourceName(const std::string& name) {
    {
        const std::lock_guard<std::mutex> lock(resourceFileNames.mutex);
        resourceFileNames.names.erase(name);
    }
    lookupCache().invalidate();
}

}  // namespace details

}  // namespace common_rc

namespace common::resources {

using common::container::RclHolder;

int getFile(void* rcl, char* request, void** outRcl, char** /*outText*/, RclHolder& holder) {
    holder.clear();
    if (request == nullptr) {
        common_rc::logInfo(common_rc::kGetFileTag, "Error: file name not defined!");
        return kFileNotFound;
    }
    if (outRcl != nullptr) {
        *outRcl = const_cast<TResultContainerList*>(&static_cast<const TResultContainerList&>(holder));
    }
    const std::string name = common_rc::getFileNameFromJson(request);
    if (name.empty()) {
        common_rc::logInfo(common_rc::kGetFileTag, "Error: file name is empty!");
        return kFileNotFound;
    }
    common_rc::logInfo(common_rc::kGetFileTag, "Try load: {}", name);

    RclHolder lists;
    lists.addNoCopy(global::getStore().resources);
    if (rcl != nullptr) {
        lists.addNoCopy(static_cast<const TResultContainerList*>(rcl));
    }
    if (common_rc::getFileFromRcl(name, lists, holder)) {
        common_rc::logInfo(common_rc::kGetFileTag, "File {} found in Rcl", name);
        return kFileFound;
    }
    if (common_rc::getFileFromResource(name, holder)) {
        common_rc::logInfo(common_rc::kGetFileTag, "File {} found in resource", name);
        return kFileFound;
    }
    if (common_rc::getFileFromDisk(name, holder)) {
        common_rc::logInfo(common_rc::kGetFileTag, "File {} found on disk", name);
        return kFileFound;
    }
    common_rc::logInfo(common_rc::kGetFileTag, "File {} not found.", name);
    return kFileNotFound;
}

bool addResourceName(const std::string& name) {
    return common_rc::details::addResourceName(name);
}

void removeResourceName(const std::string& name) {
    common_rc::details::removeResourceName(name);
}

void setRclResources(TResultContainerList* list) {
    RclHolder& resources = global::getStore().resources;
    resources.clear();
    if (list != nullptr) {
        resources.addNoCopy(*list);
    }
    // Misses remembered without the list do not hold with it, nor necessarily after it.
    common_rc::details::lookupCache().touch();
}

void dropZipCache() {
    {
        const std::lock_guard<std::mutex> lock(common_rc::details::zipArchivesCacheMutex);
        common_rc::details::zipArchivesCache.clear();
    }
    // Answers found in the dropped archives go with them: the next lookup reads the files again.
    common_rc::details::lookupCache().invalidate();
}

}  // namespace common::resources
