// ole::StorageMultiTh: the process-wide holder of the open compound-file resource databases,
// one storage per file, every access serialised by one mutex. A file below 70 MiB is read into
// memory once and served from there until finishInit; larger files are read from disk.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "common/resources/pole_storage.h"

namespace ole {

class StorageMultiTh {
public:
    // Files of this size and above are read from disk.
    static constexpr long long kMemoryLimit = 0x4600000;

    StorageMultiTh() = default;
    ~StorageMultiTh() = default;
    StorageMultiTh(const StorageMultiTh&) = delete;
    StorageMultiTh& operator=(const StorageMultiTh&) = delete;

    // Opens the compound file at `path` unless a storage of that file is held already. A file
    // that does not open as a compound file is not held, so a later call tries it again.
    void init(const std::string& path);
    // The stream `name` of the storage held for `path` (none: `out` is left empty).
    void getFile(const std::string& path, const std::string& name, std::string& out);
    // The stream `name` of the first storage that was opened.
    void getFile(const std::string& name, std::string& out);
    // The storage held for `path`, or the first one opened; null when none. The pointer stays
    // valid only until reset.
    POLE::Storage* storage(const std::string& path);
    POLE::Storage* storage();

    // Drops every storage and memory copy; the next init opens again.
    void reset();
    // reset, and from now on open every file on disk.
    void finishInit();

private:
    struct Held {
        std::unique_ptr<std::stringstream> memoryStream;  // the file's bytes on the memory road
        std::shared_ptr<POLE::Storage> storagePtr;        // declared last: released first
    };

    // Guards storages, firstPath and initFinished, and every read of a held storage.
    std::mutex mutex;
    // Keyed by the normalised path text.
    std::map<std::string, Held> storages;
    std::string firstPath;
    bool initFinished = false;
};

}  // namespace ole
