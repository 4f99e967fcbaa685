// A probe that records the largest single operator new request the code under test makes, so
// tests can show that damaged input is refused before a large allocation, and how many requests
// of how many bytes it makes (the benchmarks report those). A binary that
// uses it links support/allocation_probe.cpp, which replaces the global operator new and delete.
#pragma once

#include <cstddef>

namespace paravon_test {

// The largest single operator new request made while a probe is alive (one probe at a time).
class AllocationProbe {
public:
    AllocationProbe();
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;
    std::size_t largest() const;
    std::size_t calls() const;
    std::size_t bytes() const;
};

}  // namespace paravon_test
