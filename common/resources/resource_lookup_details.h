// The steps of the resource lookup (request name, result lists, archives, disk), the archive
// names and the cache of ZIP archives read into memory. The public forms are in resource_lookup.h.
#pragma once

#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/container/rcl_holder.h"
#include "common/resources/lookup_cache.h"
#include "common/resources/zip_mapped_file.h"

namespace common_rc {

// The name of a request: the string member "fileName" of a JSON object, empty when it has none;
// any text that is not JSON is the name itself.
std::string getFileNameFromJson(const std::string& text);

// Where a step puts the bytes it finds. A list gets every find as a container of type 64 owned
// by it; a string takes the first find only (the one a list's first container would hold), so a
// lookup into a string hands the entry over with a single copy, or none for bytes made anew.
class found_bytes {
public:
    explicit found_bytes(common::container::RclHolder& list) noexcept : list_(&list) {}
    explicit found_bytes(std::string& text) noexcept : text_(&text) {}

    void put(const void* data, std::size_t size);
    void put(std::string&& bytes);
    // Names the file the bytes put next come from, as it was before they were read; a string
    // keeps the file of its one find, so a kept answer can be checked against it later.
    void from(const std::string& path, const details::file_identity& identity);
    // The file of the string's find; null when none was named.
    const details::lookup_cache::source* source() const { return hasSource_ ? &source_ : nullptr; }

private:
    common::container::RclHolder* list_ = nullptr;
    std::string* text_ = nullptr;
    bool taken_ = false;
    bool hasSource_ = false;
    details::lookup_cache::source source_;
};

// Each step puts what it finds into `out` and tells whether it found anything.

// The byte-array containers of `source` in order: a compound file that holds the name ends the
// search; every ZIP archive that holds it adds its copy.
bool getFileFromRcl(const std::string& name, common::container::RclHolder& source, found_bytes& out);
// The archives in name order, each at the first of its candidate paths that exists; the first
// hit ends the search. Runs the database check first when it has not run yet.
bool getFileFromResource(const std::string& name, found_bytes& out);
// The file named, absolute or next to the module.
bool getFileFromDisk(const std::string& name, found_bytes& out);

// The whole search for `name` (result lists of the process and of the caller, archives, disk),
// logged step by step: kFileFound, or kFileNotFound for an empty name or a file found nowhere.
int findFile(const TResultContainerList* rcl, const std::string& name, found_bytes& out);

namespace details {

// The archive names, searched in their set order ("db.dat" before "resource.dat").
struct names_info {
    names_info() = default;
    names_info(const names_info&) = delete;
    names_info& operator=(const names_info&) = delete;

    // Guards `names`; held for the whole archive search.
    std::mutex mutex;
    std::set<std::string> names{"resource.dat", "db.dat"};
};

extern names_info resourceFileNames;

// An archive read whole and parsed, with the identity its file had before it was read.
struct cached_archive {
    file_identity identity;
    // The file's times lay behind the clock when it was read: an unchanged identity means
    // unchanged bytes. Otherwise the archive is read again at its next use.
    bool settled = false;
    common::zip::file archive;
};

// Archives by full path, each read whole and kept with its unpacked entries while its file stays
// the same (checked by one stat at every use). A file that is not a readable ZIP archive is kept
// with no entries, until it changes.
extern std::unordered_map<std::string, cached_archive> zipArchivesCache;
// Guards zipArchivesCache and every read of a cached archive. Taken after the names mutex.
extern std::mutex zipArchivesCacheMutex;

// Puts the archive at `path` in the cache unless it is there as the file now is; a missing or
// empty file adds nothing and drops what was kept for it.
void uploadCache(std::string_view path);
// A copy of the entry `name` of the cached archive at `path` (cached first when needed), made
// under the cache mutex; empty when the entry is missing.
std::string zipFileContent(std::string_view path, std::string_view name);
// The same copy put straight into `out`; false (nothing put) when the entry is missing or empty.
bool zipFileContent(std::string_view path, std::string_view name, found_bytes& out);

// Whether the file at `path` is a compound file. The answer is kept per path with the file's
// device, inode, size and change times, so only a file that changed since is read again.
bool isCompoundFile(const std::string& path);
// Forgets every kept answer of isCompoundFile.
void dropCompoundFileTests();

bool addResourceName(const std::string& name);
void removeResourceName(const std::string& name);

}  // namespace details

}  // namespace common_rc
