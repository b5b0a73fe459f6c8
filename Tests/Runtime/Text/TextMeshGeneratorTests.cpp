#include <gtest/gtest.h>

#include "Runtime/Text/TextMeshGenerator.h"

namespace
{
class TextMeshGeneratorTest : public testing::Test
{
protected:
    void TearDown() override { TextMeshGenerator::Flush(); }
};
}

TEST_F(TextMeshGeneratorTest, EqualTextAndSettingsShareOneGenerator)
{
    TextMeshSettings settings;
    settings.fontSize = 12;
    TextMeshGenerator* first = TextMeshGenerator::Get(UTF16String("Score"), settings);
    EXPECT_EQ(first, TextMeshGenerator::Get(UTF16String("Score"), settings));
    EXPECT_NE(first, TextMeshGenerator::Get(UTF16String("Scores"), settings));
    TextMeshSettings bigger = settings;
    bigger.fontSize = 13;
    EXPECT_NE(first, TextMeshGenerator::Get(UTF16String("Score"), bigger));
    TextMeshSettings red = settings;
    red.color = ColorRGBA32(255, 0, 0, 255);
    EXPECT_NE(first, TextMeshGenerator::Get(UTF16String("Score"), red));
    EXPECT_NE(first, TextMeshGenerator::Get(UTF16String(""), settings));
    EXPECT_EQ(5, TextMeshGenerator::GetCachedCount());
}

TEST_F(TextMeshGeneratorTest, GarbageCollectDropsGeneratorsUnusedForMoreThanFiveFrames)
{
    TextMeshSettings settings;
    TextMeshGenerator::Get(UTF16String("idle"), settings);
    TextMeshGenerator::Get(UTF16String("busy"), settings);
    for (int frame = 1; frame <= 5; ++frame)
    {
        TextMeshGenerator::GarbageCollect();
        if (frame == 3)
            TextMeshGenerator::Get(UTF16String("busy"), settings);
    }
    // Five frames unused: both stay.
    EXPECT_EQ(2, TextMeshGenerator::GetCachedCount());
    TextMeshGenerator::GarbageCollect();
    ASSERT_EQ(1, TextMeshGenerator::GetCachedCount());
    TextMeshGenerator* busy = TextMeshGenerator::Get(UTF16String("busy"), settings);
    EXPECT_EQ(6u, busy->GetLastUsedFrame());
    // Last used at frame 6 now: it goes at frame 12.
    for (int frame = 7; frame <= 11; ++frame)
        TextMeshGenerator::GarbageCollect();
    EXPECT_EQ(1, TextMeshGenerator::GetCachedCount());
    TextMeshGenerator::GarbageCollect();
    EXPECT_EQ(0, TextMeshGenerator::GetCachedCount());
}

TEST_F(TextMeshGeneratorTest, FlushEmptiesTheCache)
{
    TextMeshSettings settings;
    TextMeshGenerator::Get(UTF16String("a"), settings);
    TextMeshGenerator::Get(UTF16String("b"), settings);
    TextMeshGenerator::Flush();
    EXPECT_EQ(0, TextMeshGenerator::GetCachedCount());
    TextMeshGenerator::Flush();
    EXPECT_EQ(0, TextMeshGenerator::GetCachedCount());
}
