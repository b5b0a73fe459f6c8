#include <gtest/gtest.h>

#include <string>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Runtime/iOS/IOSUtilities.h"

TEST(IOSUtilitiesTests, LanguagesByWholeCodeThenItsFirstTwoCharacters)
{
    struct Case
    {
        const char* code;
        int value;
    };
    const Case cases[] = {
        {"zh-Hans", 40}, {"zh-TW", 6}, {"pt-BR", 28}, {"en-GB", 10}, {"xx", 42}, {"zh-HK", 41},
        {"iw", 17}, {"nb-NO", 26}, {"e", 42}, {"", 42},
    };
    for (const Case& row : cases)
        EXPECT_EQ(row.value, LookupSystemLanguage(row.code)) << row.code;
    EXPECT_EQ(42, LookupSystemLanguage(nullptr));
}

TEST(IOSUtilitiesTests, SHA1HexDigests)
{
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", ComputeSHA1HexDigest("abc", 3));
    EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", ComputeSHA1HexDigest("", 0));
}

TEST(IOSUtilitiesTests, TheSystemLanguageIsComputedOnceFromTheShell)
{
    EXPECT_EQ(LookupSystemLanguage(KemraGetPreferredLanguage()), GetSystemLanguage());
    EXPECT_EQ(GetSystemLanguage(), GetSystemLanguage());
}
