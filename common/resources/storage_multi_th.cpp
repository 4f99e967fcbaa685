// Opening, holding and reading the shared compound-file storages of the resource databases.
#include "common/resources/storage_multi_th.h"

#include <sys/stat.h>

#include "common/fs/path.h"
#include "common/log/provider.h"
#include "common/resources/pole_utils.h"
#include "common/strings/filesystem_utils.h"

namespace ole {

// The whole open runs under the mutex, so two threads asking for the same file cannot both open
// it. Keys are normalised path texts, which lets different spellings with one normal form share a
// storage.
void StorageMultiTh::init(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    const std::string key = common::fs::Path(path).toString();
    if (storages.count(key) != 0) {
        return;
    }
    const common::log::provider log("ole::StorageMultiTh::init");
    struct stat info {};
    const bool sizeKnown = ::stat(key.c_str(), &info) == 0;
    Held held;
    // Before finishInit, a file of 73400319 bytes is read into memory and one of 73400320 is
    // opened on disk. A failed stat also takes the memory road.
    if (!initFinished && (!sizeKnown || info.st_size < kMemoryLimit)) {
        std::string bytes;
        common::filesystemutils::readFile(key, bytes);
        // The storage keeps a raw pointer to this stream. Held owns the stream through a
        // unique_ptr, so moving Held into the map leaves its address unchanged.
        held.memoryStream = std::make_unique<std::stringstream>(
            std::move(bytes), std::ios::in | std::ios::out | std::ios::binary);
        held.storagePtr = std::make_shared<POLE::Storage>(held.memoryStream.get());
        if (!held.storagePtr->open(false)) {
            return;
        }
    } else {
        held.storagePtr = POLE::Utils::GetOleStorage(key);
        if (!held.storagePtr) {
            return;
        }
    }
    storages.emplace(key, std::move(held));
    // Only a successful open gets here, so a failed file never becomes the default for the
    // overloads without a path.
    if (firstPath.empty()) {
        firstPath = key;
    }
}

void StorageMultiTh::getFile(const std::string& path, const std::string& name, std::string& out) {
    out.clear();
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = storages.find(common::fs::Path(path).toString());
    if (it != storages.end()) {
        POLE::Utils::ReadFromOLE(it->second.storagePtr.get(), name, out);
    }
}

void StorageMultiTh::getFile(const std::string& name, std::string& out) {
    out.clear();
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = storages.find(firstPath);
    if (it != storages.end()) {
        POLE::Utils::ReadFromOLE(it->second.storagePtr.get(), name, out);
    }
}

POLE::Storage* StorageMultiTh::storage(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = storages.find(common::fs::Path(path).toString());
    return it != storages.end() ? it->second.storagePtr.get() : nullptr;
}

POLE::Storage* StorageMultiTh::storage() {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = storages.find(firstPath);
    return it != storages.end() ? it->second.storagePtr.get() : nullptr;
}

void StorageMultiTh::reset() {
    std::lock_guard<std::mutex> lock(mutex);
    storages.clear();
    firstPath.clear();
}

// The steps of reset are repeated here because calling it would lock the non-recursive mutex
// twice. Setting the flag under the same lock keeps an init from loading another memory copy in
// between.
void StorageMultiTh::finishInit() {
    std::lock_guard<std::mutex> lock(mutex);
    storages.clear();
    firstPath.clear();
    initFinished = true;
}

}  // namespace ole
