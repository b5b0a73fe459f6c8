#include <gtest/gtest.h>

// The one main of every test program, so engine start-up calls that tests
// rely on live in a single place.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
