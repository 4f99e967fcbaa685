// The kept answers of the resource lookup and the inotify watches that decide whether they still
// hold. Any event in a watched folder drops every answer: changes are rare, lookups are many. The
// queue is read by the lookup itself, so a change made before a lookup is always seen by it. A
// child of fork gets a watch of its own: sharing the parent's descriptor, each would read events
// the other then never sees.
#include "common/resources/lookup_cache.h"

#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/system/quorvex_config.h"

namespace common_rc::details {

namespace {

// Everything that can change what a lookup finds in a folder: entries made, removed, renamed,
// written or changed in their attributes, and the folder itself going away.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                     IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// Answers are memory the lookup keeps on top of the archives' own caches: bounded in count and
// in the size of one answer.
constexpr std::size_t kMaxAnswers = 1024;
constexpr std::size_t kMaxAnswerSize = 16u << 20;

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The folder above a full path: "/" above "/x", nothing above "/".
std::string parentOf(const std::string& path) {
    if (path == "/") {
        return std::string();
    }
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The cache the fork handlers look after.
std::atomic<lookup_cache*> cacheToFork{nullptr};

}  // namespace

lookup_cache::~lookup_cache() {
    cacheToFork.store(nullptr);
    if (fd_ >= 0) {
        ::close(fd_);
    }
    // A lookup made by a later exit handler runs in full rather than on a closed descriptor.
    fd_ = -1;
}

std::uint64_t lookup_cache::stampLocked() const {
    if (fd_ < 0) {
        return 0;
    }
    // Both counts only grow, so their sum moves when either does.
    return changes_ + common::RootPathChanges();
}

std::uint64_t lookup_cache::stamp() {
    const std::lock_guard<std::mutex> lock(mutex_);
    openLocked();
    drainLocked();
    return stampLocked();
}

void lookup_cache::openLocked() {
    if (fd_ != -2) {
        return;
    }
    static const bool forkHandled =
        ::pthread_atfork(&lookup_cache::beforeFork, &lookup_cache::afterForkInParent,
                         &lookup_cache::afterForkInChild) == 0;
    if (!forkHandled) {
        fd_ = -1;
        return;
    }
    cacheToFork.store(this);
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        fd_ = -1;
    }
}

// The mutex is held across fork, so the child gets it in a known state, not halfway through a
// lookup of another thread.
void lookup_cache::beforeFork() {
    lookup_cache* cache = cacheToFork.load();
    if (cache != nullptr) {
        cache->mutex_.lock();
    }
}

void lookup_cache::afterForkInParent() {
    lookup_cache* cache = cacheToFork.load();
    if (cache != nullptr) {
        cache->mutex_.unlock();
    }
}

void lookup_cache::afterForkInChild() {
    lookup_cache* cache = cacheToFork.load();
    if (cache == nullptr) {
        return;
    }
    // The child's copy of the descriptor reads the parent's queue: it is closed (the parent's
    // stays open) and the child opens its own on its next lookup, with nothing kept.
    if (cache->fd_ >= 0) {
        ::close(cache->fd_);
        cache->fd_ = -2;
    }
    cache->watched_.clear();
    cache->answers_.clear();
    ++cache->generation_;
    ++cache->changes_;
    cache->mutex_.unlock();
}

lookup_cache::ticket lookup_cache::begin(const std::vector<std::string>& roots) {
    ticket t;
    // Before any file is looked at: what this lookup learns about a file is relied on only when
    // the file's times lie before this.
    t.started = coarseNow();
    const std::lock_guard<std::mutex> lock(mutex_);
    openLocked();
    if (fd_ < 0) {
        return t;
    }
    if (drainLocked() || roots != roots_) {
        answers_.clear();
        ++generation_;
        roots_ = roots;
    }
    // Every event up to here is counted: one that comes later moves the stamp past this one, so
    // whatever this lookup answers holds while the stamp stays.
    t.generation = generation_;
    t.valid = true;
    t.stamp = stampLocked();
    return t;
}

bool lookup_cache::find(const ticket& t, const std::string& name, std::string& out) {
    std::shared_ptr<const answer> kept;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!t.valid || t.generation != generation_) {
            return false;
        }
        const auto found = answers_.find(name);
        if (found == answers_.end()) {
            return false;
        }
        kept = found->second;
    }
    // Checked and copied outside the lock: the answer is never changed once kept. A file whose
    // every change the watches report needs no look of its own: the queue read in begin() stands.
    if (kept->checkAtUse) {
        file_identity now;
        if (!file_identity::of(kept->from.path, now) || now != kept->from.identity) {
            const std::lock_guard<std::mutex> lock(mutex_);
            const auto found = answers_.find(name);
            if (found != answers_.end() && found->second == kept) {
                answers_.erase(found);
            }
            return false;
        }
    }
    out.assign(kept->bytes);
    return true;
}

bool lookup_cache::watch(const ticket& t, const std::vector<std::string>& folders) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!t.valid || fd_ < 0) {
        return false;
    }
    for (const std::string& folder : folders) {
        if (!watchLocked(folder)) {
            return false;
        }
    }
    return true;
}

bool lookup_cache::watchLocked(const std::string& folder) {
    // The folder itself when it exists, else the first existing folder above it: its creation
    // there is an event too.
    std::string path = withoutTrailingSlash(folder.empty() ? std::string(".") : folder);
    if (path.front() != '/') {
        // Relative to the working folder as it is now; watched under its full path.
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) == nullptr) {
            return false;
        }
        path = path == "." ? std::string(cwd) : std::string(cwd) + "/" + path;
    }
    for (int depth = 0; !path.empty() && depth < 256; ++depth) {
        if (watched_.count(path) != 0) {
            return true;
        }
        if (isDirectory(path)) {
            const int wd = ::inotify_add_watch(fd_, path.c_str(), kWatchMask);
            if (wd >= 0) {
                watched_.emplace(path, wd);
                return true;
            }
            if (errno != ENOENT && errno != ENOTDIR) {
                return false;  // out of watches, or not allowed
            }
        }
        path = parentOf(path);
    }
    return false;
}

bool lookup_cache::reportedByWatchLocked(const std::string& path) const {
    // Writes to a file reach the watch of the folder they were made through: a file with one
    // name, not a link, in a watched folder cannot change unreported (writes through a mapping
    // aside, which change no times promptly either).
    if (path.empty() || path.front() != '/' || path.find("/./") != std::string::npos ||
        path.find("/../") != std::string::npos || path.find("//") != std::string::npos) {
        return false;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        return false;
    }
    return watched_.count(parentOf(path)) != 0;
}

bool lookup_cache::keep(const ticket& t, const std::string& name, const std::string& bytes,
                        const source* from) {
    if (!t.valid || bytes.size() > kMaxAnswerSize) {
        return false;
    }
    if (!bytes.empty() && (from == nullptr || !from->identity.settledBefore(t.started))) {
        return false;
    }
    auto kept = std::make_shared<answer>();
    kept->bytes = bytes;
    if (!bytes.empty()) {
        kept->hasSource = true;
        kept->from = *from;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    if (t.generation != generation_) {
        return false;
    }
    // A change while the lookup ran may have come too late for it: its answer is not kept.
    if (drainLocked()) {
        answers_.clear();
        ++generation_;
        return false;
    }
    if (kept->hasSource) {
        kept->checkAtUse = !reportedByWatchLocked(kept->from.path);
    }
    if (answers_.size() >= kMaxAnswers) {
        answers_.clear();
    }
    answers_[name] = std::move(kept);
    return true;
}

void lookup_cache::invalidate() {
    const std::lock_guard<std::mutex> lock(mutex_);
    answers_.clear();
    ++generation_;
    ++changes_;
}

void lookup_cache::touch() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++changes_;
}

bool lookup_cache::drainLocked() {
    if (fd_ < 0) {
        return false;
    }
    bool any = false;
    bool overflow = false;
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        any = true;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
            struct inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            overflow = overflow || (event.mask & IN_Q_OVERFLOW) != 0;
            if ((event.mask & (IN_IGNORED | IN_MOVE_SELF)) != 0) {
                // The watch is gone with its folder, or follows it elsewhere: whatever stands at
                // that path later is watched anew.
                if ((event.mask & IN_MOVE_SELF) != 0) {
                    ::inotify_rm_watch(fd_, event.wd);
                }
                for (auto it = watched_.begin(); it != watched_.end(); ++it) {
                    if (it->second == event.wd) {
                        watched_.erase(it);
                        break;
                    }
                }
            }
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event.len);
        }
    }
    if (overflow) {
        // Events were lost, among them perhaps the end of some watch: start again from none.
        ::close(fd_);
        watched_.clear();
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) {
            fd_ = -1;
        }
    }
    if (any) {
        // Whoever reads the queue drops the answers: a later reader finds it empty.
        answers_.clear();
        ++generation_;
        ++changes_;
    }
    return any;
}

lookup_cache& lookupCache() {
    static lookup_cache cache;
    return cache;
}

}  // namespace common_rc::details
