// The main of the test programs that ctest runs whole, each as one test: it tells ctest that
// tests were skipped (for a missing tool, which they name) by the status 77, and only when
// nothing failed, so that a skip never hides a failure beside it.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (status == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0) return 77;
    return status;
}
