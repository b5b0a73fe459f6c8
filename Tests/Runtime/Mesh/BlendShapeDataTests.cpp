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
    const Case cases[] = {{"Smile", 0}, {"Blink", 1}, {"smile", 2}, {"Blin", -1}, {"", -1}, {"Blinks", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.index, shapes.GetChannelIndex(c.name)) << c.name;
}
