// The kept answers of the resource lookup and the inotify watches that decide whether they still
// hold. Any event in a watched folder drops every answer: changes are rare, lookups are many. A
// watcher thread turns the descriptor becoming readable into a stamp that callers can compare
// without a system call.
#include "common/resources/lookup_cache.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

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

// What the watcher's epoll set reports: the inotify descriptor, or the request to stop.
constexpr std::uint64_t kInotifyReady = 1;
constexpr std::uint64_t kStopRequested = 2;

// The cache whose watcher runs, for the fork handler.
std::atomic<lookup_cache*> cacheWithWatcher{nullptr};

bool addInotify(int pollFd, int inotifyFd) {
    // Edge-triggered: each event the kernel queues wakes the watcher once, whether or not the
    // queue has been read since, so the watcher never has to read it.
    struct epoll_event event {};
    event.events = EPOLLIN | EPOLLET;
    event.data.u64 = kInotifyReady;
    return ::epoll_ctl(pollFd, EPOLL_CTL_ADD, inotifyFd, &event) == 0;
}

}  // namespace

lookup_cache::~lookup_cache() {
    stopWatcher();
    if (fd_ >= 0) {
        ::close(fd_);
    }
    // A lookup made by a later exit handler runs in full rather than on a closed descriptor.
    fd_ = -1;
}

std::uint64_t lookup_cache::stamp() const noexcept {
    if (!watching_.load(std::memory_order_acquire)) {
        return 0;
    }
    // Both counts only grow, so their sum moves when either does.
    return changes_.load(std::memory_order_acquire) + common::RootPathChanges();
}

void lookup_cache::openLocked() {
    if (fd_ != -2) {
        return;
    }
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        fd_ = -1;
        return;
    }
    startWatcherLocked();
}

void lookup_cache::startWatcherLocked() {
    // Without the thread the stamp stays 0 and lookups work as they do without it.
    pollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    struct epoll_event stop {};
    stop.events = EPOLLIN;
    stop.data.u64 = kStopRequested;
    bool ready = pollFd_ >= 0 && stopFd_ >= 0 && ::epoll_ctl(pollFd_, EPOLL_CTL_ADD, stopFd_, &stop) == 0 &&
                 addInotify(pollFd_, fd_);
    if (ready) {
        static const bool forkHandled =
            ::pthread_atfork(nullptr, nullptr, &lookup_cache::afterForkInChild) == 0;
        ready = forkHandled;
    }
    if (ready) {
        try {
            watcher_ = std::thread([this] { watchLoop(); });
        } catch (const std::system_error&) {
            ready = false;
        }
    }
    if (!ready) {
        for (int* fd : {&pollFd_, &stopFd_}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
        return;
    }
    cacheWithWatcher.store(this);
    watching_.store(true, std::memory_order_release);
}

void lookup_cache::watchLoop() {
    for (;;) {
        struct epoll_event events[2];
        const int n = ::epoll_wait(pollFd_, events, 2, -1);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        bool stop = false;
        for (int i = 0; i < n; ++i) {
            if (events[i].data.u64 == kStopRequested) {
                stop = true;
            } else {
                changes_.fetch_add(1, std::memory_order_release);
            }
        }
        if (stop) {
            break;
        }
    }
    // Nothing raises the stamp for outside changes any more: it is not to be relied on.
    watching_.store(false, std::memory_order_release);
}

void lookup_cache::stopWatcher() {
    cacheWithWatcher.store(nullptr);
    watching_.store(false, std::memory_order_release);
    if (watcher_.joinable()) {
        if (forked_) {
            // The thread is the parent's; the stop descriptor too, so it is not written.
            watcher_.detach();
        } else {
            const std::uint64_t one = 1;
            while (::write(stopFd_, &one, sizeof one) < 0 && errno == EINTR) {
            }
            watcher_.join();
        }
    }
    for (int* fd : {&pollFd_, &stopFd_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

void lookup_cache::afterForkInChild() {
    // A child of fork has no watcher thread: its stamp stays 0, so it never relies on one.
    lookup_cache* cache = cacheWithWatcher.load();
    if (cache != nullptr) {
        cache->forked_ = true;
        cache->watching_.store(false);
    }
}

lookup_cache::ticket lookup_cache::begin(const std::vector<std::string>& roots) {
    const std::lock_guard<std::mutex> lock(mutex_);
    openLocked();
    if (fd_ < 0) {
        return {};
    }
    // Taken before the queue is read: an event that arrives after the read moves the stamp later
    // than this, so whatever this lookup answers holds while the stamp stays.
    const std::uint64_t before = stamp();
    if (drainLocked() || roots != roots_) {
        answers_.clear();
        ++generation_;
        roots_ = roots;
    }
    return {generation_, true, before};
}

bool lookup_cache::find(const ticket& t, const std::string& name, std::string& out) {
    std::shared_ptr<const std::string> answer;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!t.valid || t.generation != generation_) {
            return false;
        }
        const auto found = answers_.find(name);
        if (found == answers_.end()) {
            return false;
        }
        answer = found->second;
    }
    // Copied outside the lock: the answer is never changed once kept.
    out.assign(*answer);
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

bool lookup_cache::keep(const ticket& t, const std::string& name, const std::string& bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!t.valid || t.generation != generation_) {
        return false;
    }
    // A change while the lookup ran may have come too late for it: its answer is not kept.
    if (drainLocked()) {
        answers_.clear();
        ++generation_;
        return false;
    }
    if (bytes.size() > kMaxAnswerSize) {
        return false;
    }
    if (answers_.size() >= kMaxAnswers) {
        answers_.clear();
    }
    answers_[name] = std::make_shared<const std::string>(bytes);
    return true;
}

void lookup_cache::invalidate() {
    const std::lock_guard<std::mutex> lock(mutex_);
    answers_.clear();
    ++generation_;
    changes_.fetch_add(1, std::memory_order_release);
}

void lookup_cache::touch() {
    changes_.fetch_add(1, std::memory_order_release);
}

bool lookup_cache::drainLocked() {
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
        if (fd_ < 0 || pollFd_ < 0 || !addInotify(pollFd_, fd_)) {
            watching_.store(false, std::memory_order_release);
        }
    }
    if (any) {
        // Synchronously: the watcher may not have woken for these events yet, and once they are
        // read it never will.
        changes_.fetch_add(1, std::memory_order_release);
    }
    return any;
}

lookup_cache& lookupCache() {
    static lookup_cache cache;
    return cache;
}

}  // namespace common_rc::details
