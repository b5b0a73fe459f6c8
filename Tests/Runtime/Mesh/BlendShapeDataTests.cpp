/*
 * Checks how a blend shape's channels are looked up by name, by index and by name hash. Channels
 * are pushed straight into the list, so the expected indices are the order of pushing.
 */
#include <gtest/gtest.h>

#include "Runtime/Mesh/MeshClasses.h"

TEST(BlendShapeDataTests, ChannelsAreFoundByTheirExactName)
{
    BlendShapeData shapes;
    EXPECT_EQ(-1, shapes.GetChannelIndex("Smile"));
    for (const char* name : {"Smile", "Blink", "smile"})
    {
        BlendShapeChannel channel;
        channel.name = name;
        shapes.channels.push_back(channel);
    }
    EXPECT_EQ(3, shapes.GetChannelCount());
    struct Case
    {
        const char* name;
        int index;
    };
    // Case matters, and neither a prefix nor a longer name matches; a miss gives -1.
    const Case cases[] = {{"Smile", 0}, {"Blink", 1}, {"smile", 2}, {"Blin", -1}, {"", -1}, {"Blinks", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.index, shapes.GetChannelIndex(c.name)) << c.name;
}

TEST(BlendShapeDataTests, ChannelsAreFoundByIndexAndNameHash)
{
    BlendShapeData shapes;
    const struct
    {
        const char* name;
        uint32_t hash;
    } stored[] = {{"Smile", 0x1234u}, {"Blink", 0xBEEFu}, {"Wink", 0x1234u}};
    for (const auto& entry : stored)
    {
        BlendShapeChannel channel;
        channel.name = entry.name;
        // The hash is set by hand, so the lookup must compare the stored value and not one
        // computed from the name.
        channel.nameHash = entry.hash;
        shapes.channels.push_back(channel);
    }
    struct NameCase
    {
        int index;
        const char* name;
    };
    // An index outside 0 to 2 gives an empty string, not null.
    for (const NameCase& c : {NameCase{0, "Smile"}, NameCase{2, "Wink"}, NameCase{-1, ""}, NameCase{3, ""}})
        EXPECT_STREQ(c.name, shapes.GetChannelName(c.index)) << c.index;
    EXPECT_EQ(0, shapes.GetChannelIndexByHash(0x1234u)) << "the first with the hash";
    EXPECT_EQ(1, shapes.GetChannelIndexByHash(0xBEEFu));
    EXPECT_EQ(-1, shapes.GetChannelIndexByHash(0u));
}
