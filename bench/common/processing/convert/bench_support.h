// Shared by the conversion benchmarks: the memory an operation adds at its peak, measured in a
// fresh run of the benchmark program itself ("<program> --peak-rss <name> <argument>"), so that
// neither earlier benchmarks nor the allocator's retained heap of this process blur the figure.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "bench/memory_use.h"

namespace processing_bench {

// Operations by name; each prepares its input from the argument, then calls `measure` with the
// operation itself, which is run once between two readings of the peak resident set.
using Measured =
    std::function<void(long argument, const std::function<void(const std::function<void()>&)>& measure)>;

inline std::map<std::string, Measured>& operations() {
    static std::map<std::string, Measured> table;
    return table;
}

// The peak resident set of this process's memory (VmHWM). Unlike ru_maxrss it starts afresh at
// exec, so the figure never carries the launching process's peak.
inline long peakKb() {
    return bench_memory::statusKb("VmHWM:");
}

// Handles "--peak-rss <name> <argument>": prints "<peak before> <peak after>" in kB and returns
// true; false for any other command line.
inline bool runPeakRssMode(int argc, char** argv) {
    if (argc != 4 || std::strcmp(argv[1], "--peak-rss") != 0) {
        return false;
    }
    auto const it = operations().find(argv[2]);
    if (it == operations().end()) {
        std::fprintf(stderr, "unknown operation %s\n", argv[2]);
        std::exit(2);
    }
    it->second(std::atol(argv[3]), [](const std::function<void()>& operation) {
        long const before = peakKb();
        operation();
        std::printf("%ld %ld\n", before, peakKb());
    });
    return true;
}

// The megabytes that the named operation adds to the peak resident set of a fresh process over
// what its prepared input already took; -1 when the run failed.
inline double addedPeakRssMb(const std::string& name, long argument) {
    char self[4096];
    ssize_t const length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return -1;
    }
    self[length] = '\0';
    std::string const command =
        std::string("'") + self + "' --peak-rss " + name + " " + std::to_string(argument);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    long before = 0;
    long after = 0;
    int const read = std::fscanf(pipe, "%ld %ld", &before, &after);
    if (::pclose(pipe) != 0 || read != 2) {
        return -1;
    }
    return static_cast<double>(after - before) / 1024.0;
}

}  // namespace processing_bench
