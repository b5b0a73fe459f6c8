/*
 * Fills the global keyword table to its limit and checks keyword sets parsed from text or set bit
 * by bit. The table is shared by the whole process, so the test rebuilds it before and after.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Support/LogCapture.h"

// In the program that runs the runtime initialise table: logging once needs
// the runtime's record of logged messages.
TEST(ShaderKeywordTests, BuiltinsComeFirstAndTheTableHoldsAtMost128)
{
    ShaderKeyword::CleanupTable();
    ShaderKeyword::InitializeTable();
    EXPECT_EQ(0, ShaderKeyword::Create("SPOT"));
    EXPECT_EQ(31, ShaderKeyword::Create("ETC1_EXTERNAL_ALPHA"));
    EXPECT_EQ(32, ShaderKeyword::Create("MY_FIRST"));
    EXPECT_EQ(32, ShaderKeyword::Create("MY_FIRST"));

    // Double and trailing spaces add no empty keyword.
    const ShaderKeywordSet set = ShaderKeywordSet::FromString("SPOT  MY_FIRST ");
    EXPECT_EQ(2, set.Count());
    EXPECT_TRUE(set.IsEnabled(0));
    EXPECT_TRUE(set.IsEnabled(32));
    EXPECT_EQ(0, ShaderKeywordSet::FromString("").Count());

    char name[32];
    // Takes the remaining indices, 33 to 127, in order.
    for (int i = ShaderKeyword::GetKeywordCount(); i < 128; ++i)
    {
        std::snprintf(name, sizeof(name), "FILL_%d", i);
        EXPECT_EQ(i, ShaderKeyword::Create(name));
    }
    LogCapture log;
    // Once the table is full, a new name gets the last index, 127, and the repeat is not logged
    // again.
    EXPECT_EQ(127, ShaderKeyword::Create("ONE_TOO_MANY"));
    EXPECT_EQ(127, ShaderKeyword::Create("ONE_TOO_MANY"));
    EXPECT_EQ(1u, log.CountContaining("Maximum number (128) of shader keywords exceeded, keyword ONE_TOO_MANY will "
                                      "be ignored.\nYou will have to delete some shaders or make them use less "
                                      "keywords.\nKeywords used in project now: DIRECTIONAL"));
    // Leave the runtime's table as its initialisation made it.
    ShaderKeyword::CleanupTable();
    ShaderKeyword::InitializeTable();

    ShaderKeywordSet bits;
    // These indices sit on the edges of 32-bit words and of the whole range.
    for (int k : {0, 31, 32, 127})
        bits.Enable(k);
    EXPECT_EQ(4, bits.Count());
}

