/*
 * Runs the gtest tests between set-up and removal of an isolated environment, returning gtest's
 * result.
 */
#include <gtest/gtest.h>

#include "common/test_env.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    quorl::test::SetUpIsolatedEnvironment();
    int rc = RUN_ALL_TESTS();
    quorl::test::TearDownIsolatedEnvironment();
    return rc;
}
