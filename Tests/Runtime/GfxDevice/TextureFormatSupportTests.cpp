/*
 * Checks that a default GraphicsCaps supports texture formats 0 to 21 and no higher one.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

TEST(TextureFormatSupportTests, FreshRecordSupportsFormatsUpToTwentyOne)
{
    const GraphicsCaps caps;
    for (int format = 0; format < kTextureFormatSupportCount; ++format)
        EXPECT_EQ(caps.supportsTextureFormat[format], format <= 21) << format;
}
