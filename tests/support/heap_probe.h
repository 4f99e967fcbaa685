// A probe of the heap as a whole: the most bytes live at once while it is alive, counted from
// every malloc, calloc, realloc and aligned allocation (operator new's too), so that the image
// libraries' own blocks count as well as ours. Tests and the fuzz replay use it to show that a
// hostile input is refused before it costs memory. A binary that uses it links
// support/heap_probe.cpp: under a sanitizer that counts through the sanitizer's allocator hooks,
// otherwise it replaces the C allocator's entry points with counting ones over glibc's.
#pragma once

#include <cstddef>

namespace paravon_test {

// One probe at a time; it counts the allocations of every thread.
class HeapProbe {
public:
    HeapProbe();
    ~HeapProbe();
    HeapProbe(const HeapProbe&) = delete;
    HeapProbe& operator=(const HeapProbe&) = delete;

    // The most bytes that were live at once beyond those live when the probe began.
    std::size_t peak() const;
    // The bytes live now beyond those live when the probe began (0 when fewer are).
    std::size_t live() const;
};

inline constexpr std::size_t kMiB = std::size_t{1} << 20;

}  // namespace paravon_test
