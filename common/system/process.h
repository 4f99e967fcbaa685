// Memory figures of the running process (resident now, resident peak, heap in use) and whether it
// runs with root rights. Figures are bytes; 0 when they cannot be read.
#pragma once

#include <cstddef>

namespace common::system {

class Process {
public:
    static std::size_t getCurrentProcessMemory();
    static std::size_t getPeakProcessMemory();
    // Bytes the allocator has handed out in ordinary allocations.
    static std::size_t getCurrentHeapSize();
};

namespace user {
// True when the effective user id is 0.
bool HasRootRights();
}  // namespace user

}  // namespace common::system

std::size_t getCurrentRSS();
std::size_t getPeakRSS();
