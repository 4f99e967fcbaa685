// The main function of the GoogleTest programs. CTest runs a program once per suite; a run in which
// every selected case skipped exits 77, which CTest reports as skipped rather than passed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (failed == 0 && unit.successful_test_count() == 0 && unit.skipped_test_count() > 0) {
        return 77;
    }
    return failed;
}
