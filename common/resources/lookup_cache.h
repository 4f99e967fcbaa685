// The answers of the resource lookup by name (found bytes, or nothing), kept while nothing they
// depend on can have changed. The folders a lookup reads are watched through inotify, so a file
// created, replaced, moved or written there is seen by the very next lookup, at the cost of one
// read of the watch descriptor per lookup instead of the file system searches.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace common_rc::details {

class lookup_cache {
public:
    lookup_cache() = default;
    ~lookup_cache();
    lookup_cache(const lookup_cache&) = delete;
    lookup_cache& operator=(const lookup_cache&) = delete;

    // The state a lookup starts from: the answers kept so far are dropped when anything watched
    // changed or `roots` (the settings the watched folders follow from) are not those of the
    // answers. `valid` is false when answers can
    // be neither given nor kept (no inotify, a folder that cannot be watched).
    struct ticket {
        std::uint64_t generation = 0;
        bool valid = false;
    };
    ticket begin(const std::vector<std::string>& roots);

    // The kept answer for `name`: true with `out` set (empty for a name found nowhere).
    bool find(const ticket& t, const std::string& name, std::string& out);
    // Watches the folders the lookup of `name` reads (the first existing one above each that
    // does not exist), before the lookup itself runs. False when that is not possible.
    bool watch(const ticket& t, const std::vector<std::string>& folders);
    // Keeps the answer, unless something changed since `t` was taken.
    void keep(const ticket& t, const std::string& name, const std::string& bytes);
    // Drops every answer: archives or names changed in ways the watches do not see.
    void invalidate();

private:
    // Reads every pending event; true when there was one. Called with `mutex_` held.
    bool drainLocked();
    bool watchLocked(const std::string& folder);

    // Guards everything below.
    std::mutex mutex_;
    int fd_ = -2;  // -2 not opened yet, -1 inotify not available
    std::uint64_t generation_ = 1;
    std::vector<std::string> roots_;  // the settings the answers were found under
    std::unordered_map<std::string, int> watched_;
    std::unordered_map<std::string, std::shared_ptr<const std::string>> answers_;
};

lookup_cache& lookupCache();

}  // namespace common_rc::details
