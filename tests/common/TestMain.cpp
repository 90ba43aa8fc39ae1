#include "common/FirebirdLock.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Before any test: the engine reads the variable when it first starts.
    krk::test::EnsureFirebirdLock();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
