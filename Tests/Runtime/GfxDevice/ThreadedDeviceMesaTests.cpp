// The OpenGL ES device on Mesa, driven directly and through the threaded
// client with a render thread: each headless draw reads back the same
// pixels, the pixels the rule gives, and while the render thread runs the
// device's context is not current on the main thread.
#include <gtest/gtest.h>

#include <EGL/egl.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/gles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Runtime/GfxDevice/GLESRedProgram.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The kind picks the clear colour and the destination blend factor in DrawCaseOn, and whether a
// triangle follows the clear at all.
enum DrawKind
{
    kClearOnly,
    kSolidTriangle,
    kAdditiveTriangle,
};

struct DrawCase
{
    const char* name;
    DrawKind kind;
    // Only r, g and b are checked against this value. Alpha is compared just between the direct
    // and the threaded run.
    ColorRGBA32 expected;
};

// Draws one case on `device` (8 x 8 back buffer) and reads it back.
std::vector<ColorRGBA32> DrawCaseOn(GfxDevice& device, DrawKind kind, int size)
{
    // Both locals live outside the ownership scope: the program is deleted at the end under a
    // second scope, and the setup points at the channels that DrawBuffers takes later.
    GlslGpuProgramGLES* program = nullptr;
    ChannelAssigns channels;
    {
        // The program is built with the device's context, wherever that is current.
        GfxDeviceOwnershipScope ownership;
        GlslProgramSetupGLES setup;
        setup.channels = &channels;
        setup.shaderName = "Test/Red";
        program = new GlslGpuProgramGLES(4, kGLESRedProgram, setup);
    }
    device.BeginFrame();
    RenderTargetSetup targets = {};
    targets.color[0] = device.GetBackBufferColorSurface();
    targets.depth = device.GetBackBufferDepthSurface();
    targets.colorCount = 1;
    targets.cubemapFace = -1;
    device.SetRenderTargets(targets);
    device.SetViewport(RectInt(0, 0, size, size));
    GfxRasterState raster;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depth;
    device.SetDepthState(device.CreateDepthState(depth));
    GfxBlendState blend;
    std::memset(blend.renderTargetWriteMask, 15, 4);
    blend.srcBlend = 1;
    // Factors 1 and 1 add the triangle to what is there: red (1, 0, 0) over the blue clear (0, 0,
    // 1) reads back as 255, 0, 255. With a destination factor of 0 the triangle replaces the
    // clear.
    blend.dstBlend = kind == kAdditiveTriangle ? 1 : 0;
    blend.srcBlendAlpha = 1;
    device.SetBlendState(device.CreateBlendState(blend));
    // Green for the clear alone, blue under the additive triangle, black under the solid one. Each
    // differs from the red of the triangle, so a missing draw shows in the pixels.
    const float clear[4] = {0, kind == kClearOnly ? 1.0f : 0.0f, kind == kAdditiveTriangle ? 1.0f : 0.0f, 1};
    device.Clear(7, clear, 1.0f, 0);
    VertexBuffer* vertices = device.CreateVertexBuffer();
    if (kind != kClearOnly)
    {
        // One triangle over the whole target.
        const float positions[3][3] = {{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}};
        // The long edge runs along x + y = 2 through (1, 1), so the whole square from -1 to 1 lies
        // inside one triangle. No pixel is drawn twice, which would matter when blending adds.
        device.UpdateBuffer(vertices, 0, 0, sizeof(positions), positions, 0);
        VertexChannelsLayout layout;
        layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
        GpuProgram* programs[kShaderStageCount] = {nullptr, program};
        device.SetShadersThreadable(programs, nullptr, nullptr);
        DrawBuffersRange range;
        range.vertexCount = 3;
        // The stride of 12 is three floats of 4 bytes, matching the layout's single channel of 3
        // floats at offset 0.
        const VertexStreamSource stream = {vertices, 12};
        device.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels);
    }
    std::vector<ColorRGBA32> pixels(size_t(size * size));
    // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value. The
    // read comes before EndFrame, while the frame is still open.
    EXPECT_TRUE(device.ReadPixels(0, 0, size, size, pixels.data()));
    device.EndFrame();
    device.SetShadersThreadable(nullptr, nullptr, nullptr);
    device.DeleteBuffer(vertices);
    // The program was bound by commands the render thread may still have to run. They are unbound
    // and waited for here, so that the delete below cannot overtake them.
    device.FinishRendering();
    GfxDeviceOwnershipScope ownership;
    delete program;
    return pixels;
}

class ThreadedDeviceMesaTests : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        // The check is on before the device starts and goes off only after the base tear-down, so
        // both ends of the device's life are covered.
        SetGLContextOwnerCheckGLES(true);
        StartDevice(3);
    }
    void TearDown() override
    {
        GLESDeviceFixture::TearDown();
        SetGLContextOwnerCheckGLES(false);
    }
};

const DrawCase kCases[] = {
    {"clear", kClearOnly, {0, 255, 0, 255}},
    {"solid triangle", kSolidTriangle, {255, 0, 0, 255}},
    {"additive triangle", kAdditiveTriangle, {255, 0, 255, 255}},
};
}

TEST_F(ThreadedDeviceMesaTests, EachDrawReadsBackTheSamePixelsDirectlyAndThroughTheRenderThread)
{
    // Opened before the first draw, so that the search at the end covers the direct run, the
    // threaded run and the deletion of the client.
    LogCapture log;
    std::vector<std::vector<ColorRGBA32>> direct;
    for (const DrawCase& row : kCases)
        direct.push_back(DrawCaseOn(*m_Device, row.kind, kSize));
    // The direct device is stopped before the client creates its own. The pixels in `direct` are
    // plain copies and outlast it.
    StopDevice();

    GfxDevice* device = CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded);
    ASSERT_NE(nullptr, device);
    GfxDeviceClient* client = static_cast<GfxDeviceClient*>(device);
    // Without a thread the comparison below would pass and say nothing about threading.
    ASSERT_TRUE(client->GetWorker()->HasThread());
    SetGfxDevice(client);
    // The render thread holds the context: the main thread has none.
    EXPECT_EQ(EGL_NO_CONTEXT, eglGetCurrentContext());
    for (size_t i = 0; i < std::size(kCases); ++i)
    {
        SCOPED_TRACE(kCases[i].name);
        const std::vector<ColorRGBA32> threaded = DrawCaseOn(*client, kCases[i].kind, kSize);
        // DrawCaseOn takes ownership on this thread twice, to build and to delete the program.
        // This shows that the context was handed back each time.
        EXPECT_EQ(EGL_NO_CONTEXT, eglGetCurrentContext());
        // The sizes must agree first, since memcmp reads threaded.size() pixels from both vectors.
        ASSERT_EQ(direct[i].size(), threaded.size());
        EXPECT_EQ(0, std::memcmp(direct[i].data(), threaded.data(), threaded.size() * sizeof(ColorRGBA32)));
        const ColorRGBA32& expected = kCases[i].expected;
        for (const ColorRGBA32& pixel : threaded)
        {
            EXPECT_EQ(expected.r, pixel.r);
            EXPECT_EQ(expected.g, pixel.g);
            EXPECT_EQ(expected.b, pixel.b);
        }
    }
    // The global pointer is cleared first, so that it does not name a deleted device.
    SetGfxDevice(nullptr);
    KEMRA_DELETE(device, kMemGfxDevice);
    EXPECT_FALSE(log.Contains("holds no GL context"));
}

// The check itself: a draw on a thread without the context is reported.
TEST_F(ThreadedDeviceMesaTests, TheContextCheckReportsACallWithoutAContext)
{
    LogCapture log;
    // The context is given up for a single Submit and then taken back, so exactly one report is
    // expected and the tear-down runs with the context again.
    m_Device->ReleaseThreadOwnership();
    m_Device->GetLayer().Submit(0);
    m_Device->AcquireThreadOwnership();
    EXPECT_EQ(1u, log.CountContaining("GL call Submit on a thread that holds no GL context"));
}
