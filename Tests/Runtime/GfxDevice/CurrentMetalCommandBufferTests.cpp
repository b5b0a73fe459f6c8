#include <gtest/gtest.h>

#include "Runtime/GfxDevice/NullGfxDevice.h"

namespace
{
// Stands in for the Metal device: one command buffer per frame.
class FrameRecordingDevice : public NullGfxDevice
{
public:
    FrameRecordingDevice() : NullGfxDevice(kGfxRendererMetal) {}
    void BeginFrame() override
    {
        NullGfxDevice::BeginFrame();
        // The count already includes this frame: the first frame gives 1 and picks slot 1, the
        // second gives 2 and picks slot 0.
        m_CurrentMetalCommandBuffer = &m_Frames[GetBeginFrameCount() % 2];
    }
    void* Buffer(int frame) { return &m_Frames[frame % 2]; }

private:
    int m_Frames[2] = {};
};

TEST(CurrentMetalCommandBufferTests, NoneOutsideAFrameNorFromADeviceThatRecordsNone)
{
    NullGfxDevice plain(kGfxRendererNull);
    EXPECT_EQ(nullptr, plain.CurrentMetalCommandBuffer());
    plain.BeginFrame();
    EXPECT_EQ(nullptr, plain.CurrentMetalCommandBuffer());
    plain.EndFrame();

    FrameRecordingDevice metal;
    EXPECT_EQ(nullptr, metal.CurrentMetalCommandBuffer());
    metal.BeginFrame();
    EXPECT_EQ(metal.Buffer(1), metal.CurrentMetalCommandBuffer());
    metal.EndFrame();
    EXPECT_EQ(nullptr, metal.CurrentMetalCommandBuffer());
    metal.BeginFrame();
    EXPECT_EQ(metal.Buffer(2), metal.CurrentMetalCommandBuffer());
}
} // namespace
