// The low tier of the resource lookup: the name out of the request, the search of result lists,
// archives and disk in that order, the cache of ZIP archives, the archive names and the resource
// list. Every step logs under its own tag, so a missing table can be traced in the log.
#include "common/resources/resource_lookup.h"

#include <sys/stat.h>

#include <ctime>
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
std::unordered_map<std::string, cached_archive> zipArchivesCache;
std::mutex zipArchivesCacheMutex;

namespace {

struct compound_file_test {
    file_identity file;
    bool compound = false;
};

// More paths than the archive names lead to means paths of files that came and went.
constexpr std::size_t kMostCompoundFileTests = 64;

std::unordered_map<std::string, compound_file_test> compoundFileTests;
std::mutex compoundFileTestsMutex;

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

}  // namespace

void found_bytes::put(const void* data, std::size_t size) {
    if (list_ != nullptr) {
        addFound(*list_, data, size);
    } else if (!taken_) {
        text_->assign(static_cast<const char*>(data), size);
        taken_ = true;
    }
}

void found_bytes::from(const std::string& path, const details::file_identity& identity) {
    if (text_ != nullptr && !taken_) {
        source_.path = path;
        source_.identity = identity;
        hasSource_ = true;
    }
}

void found_bytes::put(std::string&& bytes) {
    if (list_ != nullptr) {
        addFound(*list_, bytes.data(), bytes.size());
    } else if (!taken_) {
        *text_ = std::move(bytes);
        taken_ = true;
    }
}

namespace {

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

bool getFileFromRcl(const std::string& name, RclHolder& source, found_bytes& out) {
    bool found = false;
    for (TResultContainer* container : source.getRcList(ZAVO_ResultType_Internal_ByteArray)) {
        if (container->buffer == nullptr || container->buf_length == 0) {
            continue;
        }
        if (POLE::Utils::IsOleStorage(container->buffer, container->buf_length)) {
            std::string bytes;
            POLE::Utils::ExtractFromOleAndTryUnzip(container->buffer, container->buf_length, name, bytes);
            if (!bytes.empty()) {
                out.put(std::move(bytes));
                return true;
            }
            continue;
        }
        try {
            const common::zip::mapped_file archive(common::zip::byte_view(
                static_cast<const unsigned char*>(container->buffer), container->buf_length));
            const common::zip::byte_view content = archive.fileContent(name);
            if (!content.empty()) {
                out.put(content.data(), content.size());
                found = true;
            }
        } catch (const std::range_error&) {
            // A damaged archive holds nothing; the search goes on.
        }
    }
    return found;
}

bool getFileFromResource(const std::string& name, found_bytes& out) {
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
            if (details::isCompoundFile(path)) {
                details::file_identity identity;
                const bool known = details::file_identity::of(path, identity);
                std::string bytes;
                POLE::Utils::ExtractFromOleAndTryUnzip(path, name, bytes);
                if (!bytes.empty()) {
                    logInfo(kResourceTag, "{} found in OLE: {}", name, path);
                    if (known) {
                        out.from(path, identity);
                    }
                    out.put(std::move(bytes));
                    found = true;
                    break;
                }
            } else if (details::zipFileContent(path, name, out)) {
                logInfo(kResourceTag, "{} found in ZIP: {}", name, path);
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

bool getFileFromDisk(const std::string& name, found_bytes& out) {
    const std::string path = common::QuorvexConfig::GetPath(name);
    logInfo(kDiskTag, "Try load resource '{}'...", name);
    if (!common::FilesystemUtils::FileExists(path)) {
        logInfo(kDiskTag, "Resource '{}' is not found", name);
        return false;
    }
    details::file_identity identity;
    const bool known = details::file_identity::of(path, identity);
    std::string bytes;
    common::filesystemutils::readFile(path, bytes);
    if (bytes.empty()) {
        return false;
    }
    if (known) {
        out.from(path, identity);
    }
    out.put(std::move(bytes));
    logInfo(kDiskTag, "Resource '{}' found in: '{}'", name, path);
    return true;
}

int findFile(const TResultContainerList* rcl, const std::string& name, found_bytes& out) {
    using common::resources::kFileFound;
    using common::resources::kFileNotFound;
    if (name.empty()) {
        logInfo(kGetFileTag, "Error: file name is empty!");
        return kFileNotFound;
    }
    logInfo(kGetFileTag, "Try load: {}", name);

    RclHolder lists;
    lists.addNoCopy(global::getStore().resources);
    if (rcl != nullptr) {
        lists.addNoCopy(rcl);
    }
    if (getFileFromRcl(name, lists, out)) {
        logInfo(kGetFileTag, "File {} found in Rcl", name);
        return kFileFound;
    }
    if (getFileFromResource(name, out)) {
        logInfo(kGetFileTag, "File {} found in resource", name);
        return kFileFound;
    }
    if (getFileFromDisk(name, out)) {
        logInfo(kGetFileTag, "File {} found on disk", name);
        return kFileFound;
    }
    logInfo(kGetFileTag, "File {} not found.", name);
    return kFileNotFound;
}

namespace details {

namespace {

// The cached archive at `path` as the file now is, read again when it changed or was read while
// it could still change unseen; null when there is no file. Called with the cache mutex held.
cached_archive* currentArchiveLocked(const std::string& path) {
    const timespec now = coarseNow();
    file_identity identity;
    if (!file_identity::of(path, identity)) {
        zipArchivesCache.erase(path);
        return nullptr;
    }
    const auto kept = zipArchivesCache.find(path);
    if (kept != zipArchivesCache.end() && kept->second.settled && kept->second.identity == identity) {
        return &kept->second;
    }
    std::size_t size = 0;
    unsigned char* buffer = common::FilesystemUtils::GetMemoryMappedFile(path, size);
    if (buffer == nullptr || size == 0) {
        common::FilesystemUtils::ReleaseMemoryMappedFile(buffer);
        zipArchivesCache.erase(path);
        return nullptr;
    }
    std::vector<unsigned char> bytes(buffer, buffer + size);
    common::FilesystemUtils::ReleaseMemoryMappedFile(buffer);
    cached_archive entry;
    entry.identity = identity;
    entry.settled = identity.settledBefore(now);
    try {
        entry.archive = std::move(bytes);
    } catch (const std::range_error&) {
        // Kept without entries, as a file that is no ZIP archive at all is: a partly written
        // archive is read again once it changes.
        entry.archive = common::zip::file();
    }
    cached_archive& slot = zipArchivesCache[path];
    slot = std::move(entry);
    return &slot;
}

}  // namespace

void uploadCache(std::string_view path) {
    const std::lock_guard<std::mutex> lock(zipArchivesCacheMutex);
    currentArchiveLocked(std::string(path));
}

std::string zipFileContent(std::string_view path, std::string_view name) {
    std::string bytes;
    found_bytes out(bytes);
    zipFileContent(path, name, out);
    return bytes;
}

bool zipFileContent(std::string_view path, std::string_view name, found_bytes& out) {
    const std::string key(path);
    const std::lock_guard<std::mutex> lock(zipArchivesCacheMutex);
    const cached_archive* cached = currentArchiveLocked(key);
    if (cached == nullptr) {
        return false;
    }
    const common::zip::byte_view content = cached->archive.fileContent(name);
    if (content.empty()) {
        return false;
    }
    out.from(key, cached->identity);
    out.put(content.data(), content.size());
    return true;
}

bool isCompoundFile(const std::string& path) {
    // Taken before the stat: a file written after this instant gets times of this instant or
    // later (file times are never behind the coarse clock), so it can never look like a file whose
    // times were already earlier than this instant.
    const timespec now = coarseNow();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return POLE::Utils::IsOleStorage(path);
    }
    const file_identity file(st);
    {
        const std::lock_guard<std::mutex> lock(compoundFileTestsMutex);
        const auto kept = compoundFileTests.find(path);
        if (kept != compoundFileTests.end() && kept->second.file == file) {
            return kept->second.compound;
        }
    }
    const bool compound = POLE::Utils::IsOleStorage(path);
    // A file changed within the current tick of the clock may change again with the same times
    // and size; its answer is not kept until its times lie in the past.
    if (file.settledBefore(now)) {
        const std::lock_guard<std::mutex> lock(compoundFileTestsMutex);
        if (compoundFileTests.size() >= kMostCompoundFileTests && compoundFileTests.count(path) == 0) {
            compoundFileTests.clear();
        }
        compoundFileTests.insert_or_assign(path, compound_file_test{file, compound});
    }
    return compound;
}

void dropCompoundFileTests() {
    const std::lock_guard<std::mutex> lock(compoundFileTestsMutex);
    compoundFileTests.clear();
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
    common_rc::found_bytes out(holder);
    return common_rc::findFile(static_cast<const TResultContainerList*>(rcl), name, out);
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
    common_rc::details::dropCompoundFileTests();
    // Answers found in the dropped archives go with them: the next lookup reads the files again.
    common_rc::details::lookupCache().invalidate();
}

}  // namespace common::resources
