// The registry of every block the imaging library hands out (containers, lists, raw images,
// headers, pixel rows, file bytes, encoded buffers), keyed by the thread that made it. The
// library releases a pointer only when the registry holds it, and a thread or the whole process
// can drop everything still outstanding in one call.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "common/container/result_container.h"

namespace imaging {

// Every recorded block was made with array new, zero-filled, and is freed with array delete.
// A pointer is recorded at most once, whatever the thread. Blocks the library hands out must be
// released only through it; freeing one by other means leaves an entry a later sweep frees again.
class ThreadResourcesHolder {
public:
    ThreadResourcesHolder() = default;
    // Frees every block still recorded.
    ~ThreadResourcesHolder();
    ThreadResourcesHolder(const ThreadResourcesHolder&) = delete;
    ThreadResourcesHolder& operator=(const ThreadResourcesHolder&) = delete;

    // Records the block for the calling thread unless some thread already holds it. False only
    // for null.
    bool AddThreadResources(unsigned char* block);
    bool PointerAlreadyOwned(unsigned char* block);
    // A new zero-filled block, recorded for the calling thread.
    unsigned char* AllocateMemory(std::size_t size);
    void FreeMemory(unsigned char* block);
    // Frees the block when any thread holds it; a block the registry never recorded is left
    // alone. True when the registry still has an entry for at least one thread.
    bool CleanupThreadResources(unsigned char* block);
    // Frees every block of the calling thread and drops its entry; true when it had one.
    bool CleanupCurrentThreadResources();
    // Frees every block of every thread; true when there was any entry.
    bool CleanupAllThreadResources();

private:
    using Blocks = std::unordered_set<unsigned char*>;

    // Guards threads_ and owners_. Blocks leave both maps under it and are freed after it is
    // released, so a large free never holds up other threads.
    std::mutex mutex_;
    // Per thread, the blocks it recorded. A thread keeps its (possibly empty) entry until a
    // sweep removes it, as the release results report.
    std::map<std::thread::id, Blocks> threads_;
    // Block to recording thread, so a release finds its block without scanning every list.
    std::unordered_map<unsigned char*, std::thread::id> owners_;
};

// The process-wide registry (built right after the codec objects).
unsigned char* AllocateMemory(std::size_t size);
void FreeMemory(unsigned char* block);
bool CleanupThreadResources(const unsigned char* block);
bool CleanupCurrentThreadResources();
bool CleanupAllThreadResources();

// Frees a raw image that the library handed out: pixel rows, header block and the record, each
// through the registry. A record that the registry does not hold is left alone with its blocks.
void ReleaseRawImage(TRawImageContainer* image);

namespace detail {
ThreadResourcesHolder& resourceHolder();
// Same as CleanupAllThreadResources; kept for the library's own shutdown paths.
bool ReleaseResources();
}  // namespace detail

}  // namespace imaging
