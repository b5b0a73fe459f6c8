#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Runtime/Core/GUID.h"

TEST(GUIDTests, ToStringWritesEachWordLowNibbleFirst)
{
    const struct { GUID guid; const char* text; } cases[] = {
        {{{0x12345678, 0x9ABCDEF0, 0, 0xFFFFFFFF}}, "876543210fedcba900000000ffffffff"},
        {{{1, 0, 0, 0}}, "10000000000000000000000000000000"},
        {{{0x10, 0, 0, 0}}, "01000000000000000000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, GUIDToString(c.guid));
}

TEST(GUIDTests, GeneratedGUIDsAreRandomVersionFour)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i)
    {
        GUID guid = GenerateGUID();
        EXPECT_TRUE(guid.IsValid());
        uint8_t bytes[16];
        memcpy(bytes, guid.data, sizeof(bytes));
        EXPECT_EQ(0x40, bytes[6] & 0xF0);
        EXPECT_EQ(0x80, bytes[8] & 0xC0);
        seen.insert(GUIDToString(guid).c_str());
    }
    EXPECT_EQ(64u, seen.size());
    GUID zero = {};
    EXPECT_FALSE(zero.IsValid());
}
