// Recording and releasing one block in the imaging block registry while 10, 1000 or 10000 other
// blocks are outstanding, against the same work on a bare std::unordered_set under a mutex (the
// least any registry of pointers must do). The block allocation is part of both loops.
#include <mutex>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>

#include "imaging/thread_resources.h"

namespace {

void BM_RegistryRecordAndRelease(benchmark::State& state) {
    imaging::ThreadResourcesHolder holder;
    for (int64_t i = 0; i < state.range(0); ++i) {
        holder.AllocateMemory(64);
    }
    for (auto _ : state) {
        unsigned char* block = holder.AllocateMemory(64);
        benchmark::DoNotOptimize(block);
        holder.CleanupThreadResources(block);
    }
}
BENCHMARK(BM_RegistryRecordAndRelease)->Arg(10)->Arg(1000)->Arg(10000);

void BM_HashSetRecordAndRelease(benchmark::State& state) {
    std::mutex mutex;
    std::unordered_set<unsigned char*> blocks;
    for (int64_t i = 0; i < state.range(0); ++i) {
        blocks.insert(new unsigned char[64]());
    }
    for (auto _ : state) {
        auto* block = new unsigned char[64]();
        {
            std::lock_guard<std::mutex> lock(mutex);
            blocks.insert(block);
        }
        benchmark::DoNotOptimize(block);
        {
            std::lock_guard<std::mutex> lock(mutex);
            blocks.erase(block);
        }
        delete[] block;
    }
    for (unsigned char* block : blocks) {
        delete[] block;
    }
}
BENCHMARK(BM_HashSetRecordAndRelease)->Arg(10)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
