// The answers of the resource lookup by name (found bytes, or nothing), kept while nothing they
// depend on can have changed. The folders a lookup reads are watched through inotify, so a file
// created, replaced, moved or written there is seen by the very next lookup, at the cost of one
// read of the watch descriptor per lookup instead of the file system searches.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
        // stamp() as it was before the watched folders were read for this lookup.
        std::uint64_t stamp = 0;
    };
    ticket begin(const std::vector<std::string>& roots);

    // The kept answer for `name`: true with `out` set (empty for a name found nowhere).
    bool find(const ticket& t, const std::string& name, std::string& out);
    // Watches the folders the lookup of `name` reads (the first existing one above each that
    // does not exist), before the lookup itself runs. False when that is not possible.
    bool watch(const ticket& t, const std::vector<std::string>& folders);
    // Keeps the answer, unless something changed since `t` was taken; true when it was kept.
    bool keep(const ticket& t, const std::string& name, const std::string& bytes);
    // Drops every answer: archives or names changed in ways the watches do not see.
    void invalidate();
    // Moves the stamp only: a setting the answers are checked against on every lookup changed.
    void touch();

    // A number that moves whenever an answer given or kept under an earlier stamp may no longer
    // hold, read without a system call or a lock; 0 when it cannot be relied on (no inotify, the
    // watcher thread not running, or a child of fork).
    //
    // Changes made through this library (invalidate, touch, SetRootPath) move it before they
    // return, so the very next use sees them. A file changed in a watched folder, by this process
    // or another, moves it once the watcher thread has woken on the inotify descriptor:
    // microseconds later, not within the call that made the change. Lookups themselves still
    // read the descriptor and see such a change at once.
    std::uint64_t stamp() const noexcept;

private:
    // Reads every pending event; true when there was one. Called with `mutex_` held.
    bool drainLocked();
    bool watchLocked(const std::string& folder);
    // Opens the descriptor and starts the watcher on first use. Called with `mutex_` held.
    void openLocked();
    void startWatcherLocked();
    void watchLoop();
    void stopWatcher();
    static void afterForkInChild();

    // Raised by the watcher thread, by every drained event and by every in-process change.
    std::atomic<std::uint64_t> changes_{1};
    // True while the watcher thread of this process waits on the descriptor.
    std::atomic<bool> watching_{false};
    int pollFd_ = -1;  // epoll set: the inotify descriptor and stopFd_
    int stopFd_ = -1;  // eventfd written to stop the watcher
    std::thread watcher_;
    bool forked_ = false;  // this is a child of fork: the watcher belongs to the parent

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
