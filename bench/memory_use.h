// Memory figures beside the time of benchmarks that allocate on every iteration: the resident
// memory a run adds at its peak (VmHWM, reset through /proc/self/clear_refs when the run starts)
// and the fresh pages an iteration touches (minor page faults, all threads), so that a regression
// in memory shows as plainly as one in time.
#pragma once

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string_view>

#include <benchmark/benchmark.h>

namespace bench_memory {

// A size line of /proc/self/status in kB, -1 when missing.
inline long statusKb(const char* key) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return -1;
    }
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        long value = 0;
        char name[64];
        if (std::sscanf(line, "%63s %ld", name, &value) == 2 && std::string_view(name) == key) {
            kb = value;
            break;
        }
    }
    std::fclose(status);
    return kb;
}

inline long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Made right before the timed loop, reported right after it.
class MemoryUse {
public:
    MemoryUse() {
        std::ofstream("/proc/self/clear_refs") << "5";
        resident_ = statusKb("VmRSS:");
        faults_ = minorFaults();
    }

    // "peak_MiB": resident memory added at the run's peak; "touched_MiB": fresh pages an
    // iteration touches, on average.
    void report(benchmark::State& state) const {
        const long faults = minorFaults() - faults_;
        state.counters["peak_MiB"] = static_cast<double>(statusKb("VmHWM:") - resident_) / 1024.0;
        state.counters["touched_MiB"] = benchmark::Counter(static_cast<double>(faults) * 4096.0 / (1 << 20),
                                                           benchmark::Counter::kAvgIterations);
    }

private:
    long resident_ = 0;
    long faults_ = 0;
};

}  // namespace bench_memory
