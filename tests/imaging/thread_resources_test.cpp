// The block registry: one entry per pointer whatever the thread, foreign pointers left alone,
// per-thread and process-wide sweeps, release from another thread, concurrent use (this binary
// also runs under ThreadSanitizer) and the sweep of outstanding blocks at process exit. Double
// frees and uses after free show up under AddressSanitizer.
#include "imaging/thread_resources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

using imaging::ThreadResourcesHolder;

// Runs `work` on a new thread and waits for it.
template <class Work>
void onOtherThread(Work work) {
    std::thread(work).join();
}

TEST(ThreadResourcesHolder, RecordsAPointerOnceWhateverTheThread) {
    ThreadResourcesHolder holder;
    auto* block = new unsigned char[8]();
    EXPECT_FALSE(holder.AddThreadResources(nullptr));
    EXPECT_FALSE(holder.PointerAlreadyOwned(block));
    EXPECT_TRUE(holder.AddThreadResources(block));
    EXPECT_TRUE(holder.AddThreadResources(block));
    onOtherThread([&] {
        EXPECT_TRUE(holder.AddThreadResources(block));
        // The repeat on this thread recorded nothing, so the thread has no entry to sweep.
        EXPECT_FALSE(holder.CleanupCurrentThreadResources());
    });
    EXPECT_TRUE(holder.PointerAlreadyOwned(block));

    // One release frees it; a second finds nothing (a double free would stop the sanitizer run).
    holder.FreeMemory(block);
    EXPECT_FALSE(holder.PointerAlreadyOwned(block));
    holder.FreeMemory(block);
    holder.FreeMemory(nullptr);
}

TEST(ThreadResourcesHolder, LeavesPointersItNeverRecordedAlone) {
    ThreadResourcesHolder holder;
    std::unique_ptr<unsigned char[]> foreign(new unsigned char[16]());
    EXPECT_FALSE(holder.CleanupThreadResources(foreign.get()));  // nothing recorded at all

    unsigned char* own = holder.AllocateMemory(32);
    EXPECT_TRUE(holder.CleanupThreadResources(foreign.get()));
    EXPECT_TRUE(holder.CleanupThreadResources(nullptr));
    foreign[15] = 7;  // still the caller's block
    EXPECT_TRUE(holder.PointerAlreadyOwned(own));
}

TEST(ThreadResourcesHolder, AllocatesZeroFilledRecordedBlocks) {
    ThreadResourcesHolder holder;
    unsigned char* block = holder.AllocateMemory(4096);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(holder.PointerAlreadyOwned(block));
    for (int i = 0; i < 4096; ++i) {
        ASSERT_EQ(block[i], 0) << i;
    }
    EXPECT_NE(holder.AllocateMemory(0), nullptr);
}

TEST(ThreadResourcesHolder, ThreadSweepLeavesOtherThreadsBlocks) {
    ThreadResourcesHolder holder;
    unsigned char* mine = holder.AllocateMemory(16);
    unsigned char* theirs = nullptr;
    onOtherThread([&] {
        theirs = holder.AllocateMemory(16);
        holder.AllocateMemory(16);
        EXPECT_TRUE(holder.CleanupCurrentThreadResources());
        EXPECT_FALSE(holder.PointerAlreadyOwned(theirs));
        EXPECT_FALSE(holder.CleanupCurrentThreadResources());
    });
    EXPECT_TRUE(holder.PointerAlreadyOwned(mine));
    mine[15] = 1;

    onOtherThread([&] { theirs = holder.AllocateMemory(16); });
    EXPECT_TRUE(holder.CleanupCurrentThreadResources());
    EXPECT_TRUE(holder.PointerAlreadyOwned(theirs));
    theirs[0] = 1;
    EXPECT_TRUE(holder.CleanupAllThreadResources());
    EXPECT_FALSE(holder.PointerAlreadyOwned(theirs));
    EXPECT_FALSE(holder.CleanupAllThreadResources());
}

TEST(ThreadResourcesHolder, ReleaseFromAnotherThreadFreesOnceAndKeepsTheEntry) {
    ThreadResourcesHolder holder;
    unsigned char* block = nullptr;
    onOtherThread([&] { block = holder.AllocateMemory(64); });
    // The entry of the recording thread stays, empty, until a sweep.
    EXPECT_TRUE(holder.CleanupThreadResources(block));
    EXPECT_FALSE(holder.PointerAlreadyOwned(block));
    EXPECT_TRUE(holder.CleanupThreadResources(block));
    EXPECT_TRUE(holder.CleanupAllThreadResources());
    EXPECT_FALSE(holder.CleanupThreadResources(block));
}

TEST(ThreadResourcesHolder, ConcurrentRecordingAndCrossThreadRelease) {
    ThreadResourcesHolder holder;
    constexpr int threads = 4;
    constexpr int rounds = 500;
    std::vector<std::atomic<unsigned char*>> handOver(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                unsigned char* block = holder.AllocateMemory(32);
                block[0] = static_cast<unsigned char>(i);
                holder.AddThreadResources(block);
                // Release whatever the neighbour handed over, and hand over our own block.
                if (unsigned char* other = handOver[(t + 1) % threads].exchange(nullptr)) {
                    holder.FreeMemory(other);
                }
                if (unsigned char* previous = handOver[t].exchange(block)) {
                    holder.CleanupThreadResources(previous);
                }
            }
            holder.CleanupCurrentThreadResources();
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_FALSE(holder.CleanupAllThreadResources());
}

TEST(ImagingRegistry, FreeFunctionsWorkOnTheProcessWideRegistry) {
    unsigned char* block = imaging::AllocateMemory(10);
    EXPECT_TRUE(imaging::detail::resourceHolder().PointerAlreadyOwned(block));
    EXPECT_TRUE(imaging::CleanupThreadResources(static_cast<const unsigned char*>(block)));
    EXPECT_FALSE(imaging::detail::resourceHolder().PointerAlreadyOwned(block));

    block = imaging::AllocateMemory(10);
    imaging::FreeMemory(block);
    EXPECT_FALSE(imaging::detail::resourceHolder().PointerAlreadyOwned(block));

    imaging::AllocateMemory(10);
    EXPECT_TRUE(imaging::CleanupCurrentThreadResources());
    EXPECT_FALSE(imaging::CleanupCurrentThreadResources());
    imaging::AllocateMemory(10);
    EXPECT_TRUE(imaging::CleanupAllThreadResources());
    EXPECT_FALSE(imaging::CleanupAllThreadResources());
}

TEST(ImagingRegistry, ReleaseRawImageFreesOnlyTheLibrarysImages) {
    auto* image = reinterpret_cast<TRawImageContainer*>(imaging::AllocateMemory(sizeof(TRawImageContainer)));
    image->bmi = reinterpret_cast<tagBITMAPINFO*>(imaging::AllocateMemory(sizeof(tagBITMAPINFO)));
    image->bits = imaging::AllocateMemory(16);
    unsigned char* const bits = image->bits;
    imaging::ReleaseRawImage(image);
    EXPECT_FALSE(imaging::detail::resourceHolder().PointerAlreadyOwned(bits));

    // A record the caller made keeps its blocks, even ones the library made.
    TRawImageContainer own{};
    own.bits = imaging::AllocateMemory(16);
    imaging::ReleaseRawImage(&own);
    EXPECT_TRUE(imaging::detail::resourceHolder().PointerAlreadyOwned(own.bits));
    imaging::ReleaseRawImage(nullptr);
    imaging::FreeMemory(own.bits);
}

// Blocks still outstanding when the process ends are freed by the registry's destructor: the
// leak check that runs after it finds nothing, and nothing is freed twice.
TEST(ImagingRegistryDeathTest, ExitFreesOutstandingBlocks) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            imaging::AllocateMemory(1000);
            std::thread([] { imaging::AllocateMemory(2000); }).join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
