/*
 * Pins the numeric platform code and the two-letter codes of sample languages, with numbers that
 * have no code.
 */
#include <gtest/gtest.h>

#include "Runtime/Player/Managers/PlatformCode.h"

TEST(PlatformCode, ThePlatformIsThePhonePlayer)
{
    EXPECT_EQ(8, GetRuntimePlatform());
}

TEST(PlatformCode, LanguagesHaveTheirTwoLetterCodes)
{
    const struct
    {
        int language;
        const char* code;
    } rows[] = {{0, "af"}, {6, "zh"}, {10, "en"}, {17, "he"}, {26, "no"}, {31, "hr"}, {39, "vi"}, {40, ""}, {-1, ""},
        {1000, ""}};
    for (const auto& row : rows)
    {
        // Starting from stale text shows that 40, -1 and 1000 empty the string.
        EngineString code("stale");
        GetSystemLanguageCode(code, row.language);
        EXPECT_EQ(row.code, code) << row.language;
    }
}
