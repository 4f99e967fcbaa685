// Tests of the process figures against ps(1) and id(1).
#include "common/system/process.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/system/run_command.h"

// The C library's allocator, under its own names (glibc).
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void __libc_free(void* block);

namespace {

using common::system::Process;

TEST(ProcessMemory, ResidentSizeMatchesPs) {
    bool ok = false;
    const std::string ps = paravon_test::runCommand("ps -o rss= -p " + std::to_string(::getpid()), &ok);
    const std::size_t ours = getCurrentRSS();
    if (!ok) {
        GTEST_SKIP() << "ps is not available";
    }
    const double theirs = std::strtod(ps.c_str(), nullptr) * 1024;
    ASSERT_GT(theirs, 0);
    EXPECT_NEAR(static_cast<double>(ours), theirs, theirs * 0.1 + 4 * 1024 * 1024);
    EXPECT_EQ(Process::getCurrentProcessMemory() > 0, true);
    EXPECT_GE(getPeakRSS(), ours / 2);
    EXPECT_GE(Process::getPeakProcessMemory(), getCurrentRSS() - 4 * 1024 * 1024);
}

TEST(ProcessMemory, ForkedChildReadsItsOwnFigure) {
    const std::size_t parent = getCurrentRSS();
    ASSERT_GT(parent, 0u);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only the child grows: a figure read through the parent's descriptor would not move.
        constexpr std::size_t kGrowth = 64 * 1024 * 1024;
        auto block = std::make_unique<char[]>(kGrowth);
        for (std::size_t i = 0; i < kGrowth; i += 4096) {
            block[i] = 1;
        }
        ::_exit(getCurrentRSS() >= parent + kGrowth / 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The figure is the C library allocator's. A sanitizer build routes malloc to the sanitizer's own
// allocator, which that figure does not see, so the block is taken from the C library's allocator by
// its own entry point: the test then holds in every build.
TEST(ProcessMemory, HeapGrowsWithAllocations) {
    const std::size_t before = Process::getCurrentHeapSize();
    constexpr std::size_t kBlock = 64 * 1024;
    void* const block = __libc_malloc(kBlock);
    ASSERT_NE(block, nullptr);
    static_cast<char*>(block)[0] = 1;
    const std::size_t during = Process::getCurrentHeapSize();
    __libc_free(block);
    EXPECT_GE(during, before + kBlock);
}

TEST(ProcessUser, RootRightsFollowTheEffectiveUser) {
    bool ok = false;
    const std::string id = paravon_test::runCommand("id -u", &ok);
    if (!ok) {
        GTEST_SKIP() << "id is not available";
    }
    EXPECT_EQ(common::system::user::HasRootRights(), std::atoi(id.c_str()) == 0);
}

}  // namespace
