#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/HashFunctions.h"

static uint32_t FinalMix(uint32_t h)
{
    h += h << 13;
    h ^= h >> 7;
    h += h << 3;
    h ^= h >> 17;
    h += h << 5;
    return h;
}

TEST(HashFunctionsTests, HashStringFNVKnownAnswers)
{
    const struct { const char* text; uint32_t hash; } cases[] = {
        {"", 0x5902879Eu},
        {"a", 0xD94AA0CFu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hash, HashStringFNV(c.text)) << '"' << c.text << '"';
    // The empty string is the offset basis put through the final mix.
    EXPECT_EQ(FinalMix(0x811C9DC5u), HashStringFNV(""));
    // FNV-1a of "foobar" is 0xBF9CF968 (published test vector), then the mix.
    EXPECT_EQ(FinalMix(0xBF9CF968u), HashStringFNV("foobar"));
}

TEST(HashFunctionsTests, HashStringFNVTakesBytesAsUnsigned)
{
    // 0xE9 as a signed char would be folded in as 0xFFFFFFE9.
    const uint32_t unsignedFold = (0x811C9DC5u ^ 0xE9u) * 0x01000193u;
    EXPECT_EQ(FinalMix(unsignedFold), HashStringFNV("\xE9"));
}

// Every way the string can end within a turn of the loop.
TEST(HashFunctionsTests, HashStringFNVStopsAtTheTerminatorWhereverItFalls)
{
    const char* text = "abcdefghij";
    for (size_t length = 0; length <= 10; ++length)
    {
        uint32_t fnv = 0x811C9DC5u;
        for (size_t i = 0; i < length; ++i)
            fnv = (fnv ^ static_cast<unsigned char>(text[i])) * 0x01000193u;
        EXPECT_EQ(FinalMix(fnv), HashStringFNV(std::string(text, length).c_str())) << length;
    }
}
