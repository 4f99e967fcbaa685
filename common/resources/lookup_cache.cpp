// The kept answers of the resource lookup and the inotify watches that decide whether they still
// hold. Any event in a watched folder drops every answer: changes are rare, lookups are many.
#include "common/resources/lookup_cache.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

}  // namespace

lookup_cache::~lookup_cache() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

lookup_cache::ticket lookup_cache::begin(const std::vector<std::string>& roots) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ == -2) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) {
            fd_ = -1;
        }
    }
    if (fd_ < 0) {
        return {};
    }
    if (drainLocked() || roots != roots_) {
        answers_.clear();
        ++generation_;
        roots_ = roots;
    }
    return {generation_, true};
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

void lookup_cache::keep(const ticket& t, const std::string& name, const std::string& bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!t.valid || t.generation != generation_) {
        return;
    }
    // A change while the lookup ran may have come too late for it: its answer is not kept.
    if (drainLocked()) {
        answers_.clear();
        ++generation_;
        return;
    }
    if (bytes.size() > kMaxAnswerSize) {
        return;
    }
    if (answers_.size() >= kMaxAnswers) {
        answers_.clear();
    }
    answers_[name] = std::make_shared<const std::string>(bytes);
}

void lookup_cache::invalidate() {
    const std::lock_guard<std::mutex> lock(mutex_);
    answers_.clear();
    ++generation_;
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
    }
    return any;
}

lookup_cache& lookupCache() {
    static lookup_cache cache;
    return cache;
}

}  // namespace common_rc::details
