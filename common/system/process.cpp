// Process figures from /proc/self/statm, getrusage and the allocator's statistics.
#include "common/system/process.h"

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

std::size_t getCurrentRSS() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) {
        return 0;
    }
    long residentPages = 0;
    const int read = std::fscanf(file, "%*s%ld", &residentPages);
    std::fclose(file);
    if (read != 1 || residentPages < 0) {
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
