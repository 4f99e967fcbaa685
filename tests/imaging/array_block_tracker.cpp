// The array allocation (the operators are in replaced_array_new.cpp) mallocs as usual and, while
// a tracker is alive, keeps the set of blocks it handed out. The set itself allocates through
// plain new, which is not replaced, so tracking never recurses.
#include "array_block_tracker.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_set>

#include "replaced_array_new.h"

namespace {

std::mutex gMutex;
// Guarded by gMutex; null while no tracker is alive.
std::unordered_set<void*>* gLive = nullptr;

}  // namespace

namespace imaging_test {

void* arrayAllocate(std::size_t size) {
    void* block = mallocBlock(size);
    std::lock_guard<std::mutex> lock(gMutex);
    if (gLive != nullptr) {
        gLive->insert(block);
    }
    return block;
}

void arrayRelease(void* block) noexcept {
    if (block == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gLive != nullptr) {
            gLive->erase(block);
        }
    }
    std::free(block);
}

ArrayBlockTracker::ArrayBlockTracker() {
    auto* live = new std::unordered_set<void*>();
    std::lock_guard<std::mutex> lock(gMutex);
    gLive = live;
}

ArrayBlockTracker::~ArrayBlockTracker() {
    std::unordered_set<void*>* live = nullptr;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        live = gLive;
        gLive = nullptr;
    }
    delete live;
}

std::size_t ArrayBlockTracker::live() const {
    std::lock_guard<std::mutex> lock(gMutex);
    return gLive != nullptr ? gLive->size() : 0;
}

}  // namespace imaging_test
