// The answers of the resource lookup by name (found bytes, or nothing), kept while nothing they
// depend on has changed, checked at every lookup: the folders a lookup reads are watched through
// inotify, whose queue each lookup reads (one system call) before it trusts a kept answer. A
// found answer whose file's changes may not reach a watch (a symbolic or hard link, a file in a
// folder not watched) is also checked against its file's identity (one stat).
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/resources/file_identity.h"

namespace common_rc::details {

class lookup_cache {
public:
    lookup_cache() = default;
    ~lookup_cache();
    lookup_cache(const lookup_cache&) = delete;
    lookup_cache& operator=(const lookup_cache&) = delete;

    // The state a lookup starts from: the answers kept so far are dropped when anything watched
    // changed or `roots` (the settings the watched folders follow from) are not those of the
    // answers. `valid` is false when answers can be neither given nor kept (no inotify, a folder
    // that cannot be watched).
    struct ticket {
        std::uint64_t generation = 0;
        bool valid = false;
        // stamp() as it was before the watched folders were read for this lookup.
        std::uint64_t stamp = 0;
        // The coarse clock before any file was looked at for this lookup.
        timespec started{};
    };
    ticket begin(const std::vector<std::string>& roots);

    // Where a found answer's bytes came from, as seen before they were read.
    struct source {
        std::string path;
        file_identity identity;
    };

    // The kept answer for `name`: true with `out` set (empty for a name found nowhere). A found
    // answer whose file is no longer the one it was read from is dropped here.
    bool find(const ticket& t, const std::string& name, std::string& out);
    // Watches the folders the lookup of `name` reads (the first existing one above each that
    // does not exist), before the lookup itself runs. False when that is not possible.
    bool watch(const ticket& t, const std::vector<std::string>& folders);
    // Keeps the answer, unless something changed since `t` was taken, or the bytes came from a
    // file not known (null `from`) or changed too recently to be told apart from a later change;
    // true when it was kept. A miss (empty bytes) needs no source.
    bool keep(const ticket& t, const std::string& name, const std::string& bytes, const source* from);
    // Drops every answer: archives or names changed in ways the watches do not see.
    void invalidate();
    // Moves the stamp only: a setting the answers are checked against on every lookup changed.
    void touch();

    // A number that moves whenever an answer given or kept under an earlier stamp may no longer
    // hold: every change made through this library and every event in a watched folder up to
    // this call (the inotify queue is read here). 0 when it cannot be relied on (no inotify).
    std::uint64_t stamp();

private:
    struct answer {
        std::string bytes;
        bool hasSource = false;
        source from;
        // The file's identity is looked at on every use: its changes may not reach a watch.
        bool checkAtUse = true;
    };

    // Reads every pending event; true when there was one. Called with `mutex_` held.
    bool drainLocked();
    bool watchLocked(const std::string& folder);
    // True when every change of the file at `path` reaches one of the watches as an event.
    bool reportedByWatchLocked(const std::string& path) const;
    // Opens the descriptor on first use, and again in a child of fork. Called with `mutex_` held.
    void openLocked();
    std::uint64_t stampLocked() const;
    static void beforeFork();
    static void afterForkInParent();
    static void afterForkInChild();

    // Guards everything below.
    std::mutex mutex_;
    int fd_ = -2;  // -2 not opened yet, -1 inotify not available
    std::uint64_t changes_ = 1;  // raised by every drained event and every in-process change
    std::uint64_t generation_ = 1;
    std::vector<std::string> roots_;  // the settings the answers were found under
    std::unordered_map<std::string, int> watched_;
    std::unordered_map<std::string, std::shared_ptr<const answer>> answers_;
};

lookup_cache& lookupCache();

}  // namespace common_rc::details
