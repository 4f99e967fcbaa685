// The process-wide module loader, set up with the image analysis's static objects, must be in every
// program that links it, even one that never names it (this test does not): the symbol table of the
// running test program shows it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>

#include "support/tools.h"

namespace {

TEST(LegacyStaticObjects, ModuleLoaderSurvivesTheLink) {
    if (!paravon_test::haveTool("nm")) {
        GTEST_SKIP() << "nm is not installed";
    }
    char self[PATH_MAX] = {};
    ssize_t const n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    paravon_test::CommandResult const symbols =
        paravon_test::runTool("nm -C --defined-only '" + std::string(self, static_cast<size_t>(n)) + "'");
    ASSERT_TRUE(symbols.ok);
    EXPECT_NE(symbols.output.find(" DllLoader::m_DllLoader\n"), std::string::npos);
}

}  // namespace
