#include <gtest/gtest.h>

#include "Runtime/Core/Hash128.h"

TEST(Hash128Tests, PrintsBytesInMemoryOrderHighNibbleFirst)
{
    Hash128 hash;
    hash.bytes[0] = 0x01;
    hash.bytes[1] = 0xAB;
    EXPECT_EQ("01ab0000000000000000000000000000", Hash128ToString(hash));
    hash.bytes[15] = 0xF0;
    EXPECT_EQ("01ab00000000000000000000000000f0", Hash128ToString(hash));
}

TEST(Hash128Tests, ResetMakesItInvalid)
{
    Hash128 hash;
    EXPECT_FALSE(hash.IsValid());
    hash.bytes[9] = 3;
    EXPECT_TRUE(hash.IsValid());
    hash.Reset();
    EXPECT_FALSE(hash.IsValid());
    EXPECT_EQ(Hash128(), hash);
    EXPECT_EQ(std::string(32, '0'), Hash128ToString(hash));
}
