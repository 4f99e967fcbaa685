// Tests of the process figures against ps(1) and id(1).
#include "common/system/process.h"

#include <cstdlib>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/system/run_command.h"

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

TEST(ProcessMemory, HeapGrowsWithAllocations) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
#else
    const std::size_t before = Process::getCurrentHeapSize();
    auto block = std::make_unique<char[]>(64 * 1024);
    block[0] = 1;
    EXPECT_GE(Process::getCurrentHeapSize(), before + 64 * 1024);
#endif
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
