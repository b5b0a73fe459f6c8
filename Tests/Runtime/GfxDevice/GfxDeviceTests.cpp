#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// Every test leaves no device behind.
class GfxDeviceTest : public testing::Test
{
protected:
    void TearDown() override { DestroyGfxDevice(); }
};

int s_CreatedCalls = 0;
void CountCreated()
{
    ++s_CreatedCalls;
}
}

TEST_F(GfxDeviceTest, BeforeCreationTheDefaultNullDeviceAnswers)
{
    EXPECT_FALSE(IsGfxDevicePresent());
    EXPECT_EQ(kGfxRendererNull, GetGfxDevice().GetRenderer());
    EXPECT_EQ("Null", GetGraphicsCaps().rendererString);
    EXPECT_TRUE(GetGfxDevice().IsValidState());
}

TEST_F(GfxDeviceTest, CreatingMakesANullDeviceWithZeroCapsAndRunsTheCreatedList)
{
    GlobalCallbacks::Get().gfxDeviceCreated.Register(CountCreated);
    s_CreatedCalls = 0;
    CreateGfxDevice();
    GlobalCallbacks::Get().gfxDeviceCreated.Unregister(CountCreated);

    EXPECT_EQ(1, s_CreatedCalls);
    ASSERT_TRUE(IsGfxDevicePresent());
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(&GetGfxDevice().GetCaps(), &caps);
    EXPECT_EQ("Null", caps.rendererString);
    EXPECT_EQ("", caps.vendorString);
    EXPECT_EQ("", caps.versionString);
    EXPECT_EQ(0, caps.vendorID);
    EXPECT_EQ(0, caps.rendererID);
    EXPECT_EQ(0, caps.shaderCaps);
    EXPECT_EQ(0.0f, caps.videoMemoryMB);
    EXPECT_FALSE(caps.hasRenderToTexture);
    for (bool supported : caps.supportsRenderTextureFormat)
        EXPECT_FALSE(supported);
    EXPECT_EQ(0, caps.npotRT);
    EXPECT_FALSE(caps.usesHalfTexelOffset);
    EXPECT_FALSE(caps.hasSRGBReadWrite);
    EXPECT_EQ("", CheckGraphicsAPIRequirement(caps));
}

TEST_F(GfxDeviceTest, TheNullDeviceCountsFramesAndRecordsThePluginShutdown)
{
    CreateGfxDevice();
    NullGfxDevice& device = static_cast<NullGfxDevice&>(GetGfxDevice());
    for (int i = 0; i < 3; ++i)
    {
        device.BeginFrame();
        EXPECT_TRUE(device.IsInsideFrame());
        device.EndFrame();
        device.PresentFrame();
    }
    EXPECT_FALSE(device.IsInsideFrame());
    EXPECT_EQ(3, device.GetBeginFrameCount());
    EXPECT_EQ(3, device.GetEndFrameCount());
    EXPECT_EQ(3, device.GetPresentFrameCount());
    EXPECT_TRUE(device.IsValidState());
    EXPECT_TRUE(device.HandleInvalidState());

    EXPECT_EQ(0, device.GetPluginShutdownEventCount());
    device.SendPluginShutdownEvent();
    EXPECT_EQ(1, device.GetPluginShutdownEventCount());

    ColorRGBA32 pixel(1, 2, 3, 4);
    EXPECT_FALSE(device.ReadPixels(0, 0, 1, 1, &pixel));
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), pixel);
}

TEST_F(GfxDeviceTest, ADrawingDeviceBelowShaderLevelTwoIsRefusedWithAReason)
{
    GraphicsCaps caps;
    caps.renderer = kGfxRendererOpenGLES20;
    caps.shaderCaps = 10;
    EXPECT_EQ("the device's shader level 1.0 is below the 2.0 the engine needs", CheckGraphicsAPIRequirement(caps));
    caps.shaderCaps = 20;
    EXPECT_EQ("", CheckGraphicsAPIRequirement(caps));
}

TEST_F(GfxDeviceTest, ABorrowedDeviceIsActiveUntilReplacedAndNotFreed)
{
    RecordingGfxDevice recording;
    EXPECT_EQ(nullptr, SetGfxDevice(&recording));
    EXPECT_TRUE(IsGfxDevicePresent());
    EXPECT_EQ(&recording, &GetGfxDevice());
    EXPECT_EQ("Recording", GetGraphicsCaps().rendererString);
    GetGfxDevice().BeginFrame();
    GetGfxDevice().SetActiveDisplay(1);
    GetGfxDevice().EndFrame();
    EXPECT_EQ((std::vector<std::string>{"BeginFrame", "SetActiveDisplay(1)", "EndFrame"}), recording.calls);

    // Creating replaces the borrowed device; the borrowed one stays usable.
    CreateGfxDevice();
    EXPECT_EQ(kGfxRendererNull, GetGfxDevice().GetRenderer());
    EXPECT_EQ(nullptr, SetGfxDevice(&recording));
    EXPECT_EQ(&recording, SetGfxDevice(nullptr));
    EXPECT_FALSE(IsGfxDevicePresent());
}

TEST_F(GfxDeviceTest, MatricesStartAsIdentityAndKeepWhatWasSet)
{
    RecordingGfxDevice device;
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_EQ(0, std::memcmp(identity.GetPtr(), device.GetWorldMatrix().GetPtr(), sizeof(identity)));
    EXPECT_EQ(0, std::memcmp(identity.GetPtr(), device.GetViewMatrix().GetPtr(), sizeof(identity)));
    EXPECT_EQ(0, std::memcmp(identity.GetPtr(), device.GetProjectionMatrix().GetPtr(), sizeof(identity)));

    Matrix4x4f world, view, projection;
    for (int i = 0; i < 16; ++i)
    {
        world[i] = float(i);
        view[i] = float(100 + i);
        projection[i] = float(200 + i);
    }
    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    EXPECT_EQ(0, std::memcmp(world.GetPtr(), device.GetWorldMatrix().GetPtr(), sizeof(world)));
    EXPECT_EQ(0, std::memcmp(view.GetPtr(), device.GetViewMatrix().GetPtr(), sizeof(view)));
    EXPECT_EQ(0, std::memcmp(projection.GetPtr(), device.GetProjectionMatrix().GetPtr(), sizeof(projection)));
}

TEST_F(GfxDeviceTest, SharedStateFollowsTheSetters)
{
    RecordingGfxDevice device;
    EXPECT_FALSE(device.GetSRGBWrite());
    device.SetSRGBWrite(true);
    EXPECT_TRUE(device.GetSRGBWrite());
    device.SetInvertProjectionMatrix(true);
    device.SetInvertProjectionMatrix(false);
    EXPECT_FALSE(device.GetInvertProjectionMatrix());
    device.NotifyDynamicVBOFrame(device.GetDynamicVBO().AdvanceFrame());
    device.NotifyDynamicVBOFrame(device.GetDynamicVBO().AdvanceFrame());
    EXPECT_EQ(2u, device.GetNotifiedDynamicVBOFrame());
    EXPECT_EQ(1u, device.CountOf("NotifyDynamicVBOFrame(2)"));
}

TEST(DynamicVBOTests, AChunkIsWrittenReleasedAndDrawnOnce)
{
    DynamicVBO vbo;
    void* vertices = nullptr;
    ASSERT_TRUE(vbo.GetChunk(60, 3, 0, kPrimitiveTriangles, &vertices, nullptr));
    ASSERT_NE(nullptr, vertices);
    std::memset(vertices, 0, 180);

    // One chunk at a time.
    void* second = &second;
    EXPECT_FALSE(vbo.GetChunk(60, 3, 0, kPrimitiveTriangles, &second, nullptr));
    EXPECT_EQ(nullptr, second);

    // The buffer does not read the channels; any storage stands in for them.
    alignas(16) static const char s_Channels[64] = {};
    const ChannelAssigns& channels = *reinterpret_cast<const ChannelAssigns*>(s_Channels);
    vbo.DrawChunk(channels, nullptr);
    EXPECT_EQ(0, vbo.GetDrawCount());  // not released yet
    vbo.ReleaseChunk(3, 0);
    vbo.DrawChunk(channels, nullptr);
    EXPECT_EQ(1, vbo.GetDrawCount());
    EXPECT_EQ(3u, vbo.GetLastDrawVertexCount());
}

TEST(DynamicVBOTests, RefusesChunksItCannotHold)
{
    DynamicVBO vbo;
    void* vertices = &vertices;
    void* indices = &indices;
    const struct { uint32_t stride, vertexCount, indexCount; bool withIndices; } cases[] = {
        {60, 0, 0, false},
        {0, 3, 0, false},
        {DynamicVBO::kMaxChunkBytes, 2, 0, false},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0, false},
        {60, 3, 3, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(vbo.GetChunk(c.stride, c.vertexCount, c.indexCount, kPrimitiveTriangles, &vertices,
            c.withIndices ? &indices : nullptr));
        EXPECT_EQ(nullptr, vertices);
    }
    ASSERT_TRUE(vbo.GetChunk(12, 4, 6, kPrimitiveTriangles, &vertices, &indices));
    EXPECT_NE(nullptr, indices);
    // A release claiming more than the chunk holds draws only what it holds.
    vbo.ReleaseChunk(100, 6);
    alignas(16) static const char s_Channels[64] = {};
    vbo.DrawChunk(*reinterpret_cast<const ChannelAssigns*>(s_Channels), nullptr);
    EXPECT_EQ(4u, vbo.GetLastDrawVertexCount());
}
