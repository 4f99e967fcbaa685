// Runs a test's checks in a fresh copy of the test program: for a test of process-wide state that
// nothing can put back once changed (a switch that latches for good), so that the test holds however
// often it runs in one process, and leaves that state as it found it for the tests after it.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace paravon_test {

// Runs `body` and ends the process, with status 0 when it failed no check, else 1 after writing each
// failure with its place to standard error.
template <class Body>
[[noreturn]] void runChecksAndExit(Body& body) {
    ::testing::TestPartResultArray failures;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
        body();
    }
    int failed = 0;
    for (int i = 0; i < failures.size(); ++i) {
        const ::testing::TestPartResult& result = failures.GetTestPartResult(i);
        if (result.failed()) {
            ++failed;
            std::fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?",
                         result.line_number(), result.message());
        }
    }
    std::fflush(stderr);
    std::_Exit(failed == 0 ? 0 : 1);
}

// Runs `body`, which checks with the usual assertions, in a new process that GoogleTest starts from
// this program and that runs only the current test, up to this call. The copy's failures come back
// as its output, with their places, and fail the current test.
template <class Body>
void inFreshProcess(Body body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runChecksAndExit(body), ::testing::ExitedWithCode(0), "")
        << "the checks that ran in a fresh copy of the program failed";
}

}  // namespace paravon_test
