// Process figures from /proc/self/statm, getrusage and the allocator's statistics.
#include "common/system/process.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {

// The resident-page count from "/proc/self/statm" ("size resident ..."), read through one descriptor
// kept open: a read costs one system call where opening the file anew costs four, and the logger
// asks for the figure on every line. A forked child drops the inherited descriptor, which still
// names the parent, and opens its own.
class StatmReader {
public:
    StatmReader() {
        ::pthread_atfork([] { instance().mutex_.lock(); }, [] { instance().mutex_.unlock(); },
                         [] {
                             StatmReader& reader = instance();
                             if (reader.descriptor_ >= 0) {
                                 ::close(reader.descriptor_);
                                 reader.descriptor_ = -1;
                             }
                             reader.mutex_.unlock();
                         });
    }

    static StatmReader& instance() {
        static StatmReader reader;
        return reader;
    }

    long residentPages() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (descriptor_ < 0) {
            descriptor_ = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
            if (descriptor_ < 0) {
                return -1;
            }
        }
        char text[128];
        const ssize_t length = ::pread(descriptor_, text, sizeof text - 1, 0);
        if (length <= 0) {
            return -1;
        }
        text[length] = '\0';
        long pages = 0;
        return std::sscanf(text, "%*s%ld", &pages) == 1 ? pages : -1;
    }

private:
    // Guards the descriptor; held across fork so the child finds it in a known state.
    std::mutex mutex_;
    int descriptor_ = -1;
};

}  // namespace

std::size_t getCurrentRSS() {
    const long residentPages = StatmReader::instance().residentPages();
    if (residentPages < 0) {
        return 0;
    }
    return static_cast<std::size_t>(residentPages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::size_t getPeakRSS() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_maxrss < 0) {
        return 0;
    }
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

namespace common::system {

std::size_t Process::getCurrentProcessMemory() {
    return getCurrentRSS();
}

std::size_t Process::getPeakProcessMemory() {
    return getPeakRSS();
}

std::size_t Process::getCurrentHeapSize() {
    // mallinfo2 carries the same figure as mallinfo without its 32-bit wrap above 2 GiB.
    return mallinfo2().uordblks;
}

bool user::HasRootRights() {
    return geteuid() == 0;
}

}  // namespace common::system
