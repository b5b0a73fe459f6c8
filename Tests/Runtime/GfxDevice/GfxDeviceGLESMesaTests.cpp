/*
 * Runs the OpenGL ES device in a headless GL context and checks it from both sides: through its
 * own getters and statistics, and by asking GL directly what state arrived. The fixtures start a
 * device before each of their tests; two tests stop it themselves to look at what shutdown does.
 * The shell's side is played by HeadlessGLESHooks, whose static members record device events and
 * presents. One test stands outside the fixtures because it needs device creation to fail.
 */
#include <cstring>
#include <vector>

#include "Platform/EAGL/HeadlessGLSurface.h"
#include "Runtime/GfxDevice/gles/DataBufferGLES.h"
#include "Runtime/GfxDevice/gles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"
#include "Runtime/GfxDevice/gles/GlslGpuProgramGLES.h"
#include "Tests/Runtime/GfxDevice/GLESDeviceFixture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class GfxDeviceGLESMesaTests : public GLESDeviceFixture
{
protected:
    // 3 is the selected rendering API, not the capability level, which comes out as 2.
    void SetUp() override { StartDevice(3); }

    // Only the bias varies; cull mode 2 is fixed and reaches GL as GL_BACK. The returned object
    // stays with the device, so callers do not free it.
    const DeviceRasterState* Raster(int depthBias)
    {
        GfxRasterState state;
        state.cullMode = 2;
        state.depthBias = depthBias;
        return m_Device->CreateRasterState(state);
    }

    // Asks GL itself, so a test sees what was really sent and not what the device remembers.
    static float RawFloat(GLenum name)
    {
        GLfloat value = 0.0f;
        glGetFloatv(name, &value);
        return value;
    }
};

TEST_F(GfxDeviceGLESMesaTests, StartUpPrintsBothLogLinesWithTheDriversVersion)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_NE(std::string::npos, s_Console.find("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n"));
    // The expected text is built from the detected version, so the test holds for any ES 3 minor
    // version the driver offers.
    const std::string created = "OPENGL LOG: Creating OpenGL ES " + std::to_string(caps.gles.majorVersion) + "." +
        std::to_string(caps.gles.minorVersion) + " graphics device\n";
    EXPECT_NE(std::string::npos, s_Console.find(created)) << s_Console;
    EXPECT_EQ(3, caps.gles.majorVersion);
    EXPECT_EQ(kGfxRendererOpenGLES3x, m_Device->GetRenderer());
    EXPECT_TRUE(m_Device->IsThreadable());
}

// The level can be read in three places, and they have to agree.
TEST_F(GfxDeviceGLESMesaTests, KindElevenWithTheSelectedAPIThreeIsLevelTwo)
{
    EXPECT_EQ(2, GetGraphicsCaps().gles.apiLevel);
    EXPECT_EQ(2, GetGfxDeviceLevel());
    EXPECT_EQ(2, m_Device->GetDeviceCapsValue());
}

TEST_F(GfxDeviceGLESMesaTests, WithoutComputeShadersComputeWorkIsRefused)
{
    // The refusals below mean something only when the capability is off, so the test stops here
    // otherwise.
    ASSERT_FALSE(GetGraphicsCaps().hasComputeShaders);
    const char* const kernel = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    EXPECT_EQ(nullptr, m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(kernel), std::strlen(kernel)));
    const uint32_t sizes[2] = {16, 16};
    // 77 and 78 are fillers: finding zeros afterwards proves the refused call wrote both ids
    // instead of leaving them as they were.
    uint32_t ids[2] = {77, 78};
    m_Device->CreateComputeConstantBuffers(2, sizes, ids);
    EXPECT_EQ(0u, ids[0]);
    EXPECT_EQ(0u, ids[1]);
    m_Device->CreateComputeBuffer(1, 4, 4, 0);
    EXPECT_TRUE(m_Device->GetComputeState().buffers.empty());
    uint32_t word = 5;
    // Reading from a buffer that was never made must leave the caller's memory alone, so the 5 has
    // to survive.
    m_Device->GetComputeBufferData(1, &word, 4);
    EXPECT_EQ(5u, word);
}

TEST_F(GfxDeviceGLESMesaTests, StartAndShutdownAreReportedAsDeviceEvents)
{
    EXPECT_EQ(1, HeadlessGLESHooks::s_Events);
    EXPECT_EQ(m_Device, HeadlessGLESHooks::s_LastEventDevice);
    EXPECT_EQ(kGfxRendererOpenGLES3x, HeadlessGLESHooks::s_LastEventKind);
    StopDevice();
    // Start left the counter at 1 and shutdown brings it to 101, so one number shows that both
    // events came. The device pointer is already null for the second, but the renderer kind is
    // still passed.
    EXPECT_EQ(101, HeadlessGLESHooks::s_Events);
    EXPECT_EQ(nullptr, HeadlessGLESHooks::s_LastEventDevice);
    EXPECT_EQ(kGfxRendererOpenGLES3x, HeadlessGLESHooks::s_LastEventKind);
}

// The sum of both biases is cut toward zero: 1 + 0.6 = 1.6 gives 1, and 1 - 1.7 = -0.7 gives 0,
// where rounding down would give -1. A sum of 0 also switches the polygon offset off.
TEST_F(GfxDeviceGLESMesaTests, TheGlobalDepthBiasIsAddedAndTruncatedTowardZero)
{
    m_Device->SetGlobalDepthBias(0.6f, 0.0f);
    m_Device->SetRasterState(Raster(1));
    EXPECT_EQ(1.0f, RawFloat(GL_POLYGON_OFFSET_UNITS));
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    m_Device->SetGlobalDepthBias(-1.7f, 0.0f);
    m_Device->SetRasterState(Raster(1));
    EXPECT_EQ(0.0f, RawFloat(GL_POLYGON_OFFSET_UNITS));
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    // The bound state holds the resulting bias, not the 1 it was asked for.
    EXPECT_EQ(0, m_Device->GetCurrentRasterState()->sourceState.depthBias);
}

TEST_F(GfxDeviceGLESMesaTests, AForcedCullModeReplacesTheStatesOwn)
{
    m_Device->SetRasterState(Raster(0));
    EXPECT_EQ(GLint(GL_BACK), [] { GLint v = 0; glGetIntegerv(GL_CULL_FACE_MODE, &v); return v; }());
    // Forcing a mode acts on the state already bound, with no new SetRasterState; the mode
    // reported for the current state changes as well.
    m_Device->SetForceCullMode(0);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(0, m_Device->GetCurrentRasterState()->sourceState.cullMode);
    // -1 lifts the force, and the state's own mode 2 applies again.
    m_Device->SetForceCullMode(-1);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(GfxDeviceGLESMesaTests, AnEmptyDepthSurfaceTurnsTheDepthTestAndWritesOff)
{
    // Works on a copy, so the empty flag does not stick to the device's own depth surface. The
    // copy must live as long as it is the bound target.
    RenderSurfaceGLES depth = *static_cast<RenderSurfaceGLES*>(m_Device->GetBackBufferDepthSurface());
    depth.flags |= kSurfaceEmpty;
    RenderTargetSetup setup = {};
    setup.color[0] = m_Device->GetBackBufferColorSurface();
    setup.depth = &depth;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    m_Device->SetRenderTargets(setup);
    GfxDepthState wanted;
    wanted.depthFunc = 4;
    wanted.depthWrite = true;
    // The depth state is set after the target because the outcome depends on the bound depth
    // surface: the description asks for test and writes, and neither is turned on.
    m_Device->SetDepthState(m_Device->CreateDepthState(wanted));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean writes = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    EXPECT_EQ(GL_FALSE, writes);

    setup.depth = m_Device->GetBackBufferDepthSurface();
    m_Device->SetRenderTargets(setup);
    // The same description, set again over a real depth surface, now takes full effect.
    m_Device->SetDepthState(m_Device->CreateDepthState(wanted));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    EXPECT_EQ(GL_TRUE, writes);
}

// Factors 5 and 10 are asked for, but the bound state reports 1 and 0. The device has put another
// state in place of the requested one, since blending has no effect when no channel is written.
TEST_F(GfxDeviceGLESMesaTests, ZeroWriteMasksBindTheNoColourState)
{
    GfxBlendState none;
    none.srcBlend = none.srcBlendAlpha = 5;
    none.dstBlend = none.dstBlendAlpha = 10;
    m_Device->SetBlendState(m_Device->CreateBlendState(none));
    const DeviceBlendStateGLES* bound = m_Device->GetCurrentBlendState();
    EXPECT_EQ(1, bound->sourceState.srcBlend);
    EXPECT_EQ(0, bound->sourceState.dstBlend);
    // Starts as all true, so the false values below must have come from GL.
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(GL_FALSE, mask[0]);
    EXPECT_EQ(GL_FALSE, mask[3]);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// State objects are looked up by content. The second request returns the first pointer and the
// count grows by one, not two, so a caller must not delete or alter what it gets.
TEST_F(GfxDeviceGLESMesaTests, EqualDescriptionsShareOneStateObjectForTheDevicesLife)
{
    GfxBlendState blend;
    blend.renderTargetWriteMask[0] = 0xF;
    blend.srcBlend = 5;
    const size_t before = m_Device->GetStateObjectCount();
    DeviceBlendState* first = m_Device->CreateBlendState(blend);
    EXPECT_EQ(first, m_Device->CreateBlendState(blend));
    EXPECT_EQ(before + 1, m_Device->GetStateObjectCount());
}

// Setting the view replaces the world matrix with identity, so a caller has to set the view first
// and the world after it.
TEST_F(GfxDeviceGLESMesaTests, TheViewMatrixResetsTheWorldMatrix)
{
    Matrix4x4f world;
    world.SetIdentity();
    world.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    m_Device->SetWorldMatrix(world);
    // Matrices are stored by columns: element 13 is the y translation and 14 the z translation.
    EXPECT_EQ(2.0f, m_Device->GetWorldMatrix()[13]);
    Matrix4x4f view;
    view.SetIdentity();
    view.SetPosition(Vector3f(0.0f, 0.0f, -5.0f));
    m_Device->SetViewMatrix(view);
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_EQ(0, std::memcmp(identity.GetPtr(), m_Device->GetWorldMatrix().GetPtr(), sizeof(identity)));
    // With the world back at identity, the product is the view alone, hence -5 and not -2.
    EXPECT_EQ(-5.0f, m_Device->GetWorldViewMatrix()[14]);
}

TEST_F(GfxDeviceGLESMesaTests, ARenderTargetAlreadyRequestedIsNotCountedAgainUnlessForced)
{
    RenderTargetSetup setup = BackBufferSetup();
    // Bound once before the baseline is read, so the result does not depend on which target was
    // active at the start.
    m_Device->SetRenderTargets(setup);
    const int changes = m_Device->GetFrameStats().m_Frame.renderTargetChanges;
    m_Device->SetRenderTargets(setup);
    EXPECT_EQ(changes, m_Device->GetFrameStats().m_Frame.renderTargetChanges);
    // Flag 0x10 makes an identical setup count as a change, while the earlier repeat without it
    // was not counted.
    setup.flags = 0x10;
    m_Device->SetRenderTargets(setup);
    EXPECT_EQ(changes + 1, m_Device->GetFrameStats().m_Frame.renderTargetChanges);
    EXPECT_EQ(m_Device->GetBackBufferColorSurface(), m_Device->GetActiveRenderColorSurface(0));
    EXPECT_EQ(1, m_Device->GetActiveRenderColorSurfaceCount());
}

TEST_F(GfxDeviceGLESMesaTests, AFrameClearsOnLoadAndPresentsThroughTheShell)
{
    m_Device->BeginFrame();
    EXPECT_TRUE(m_Device->IsInsideFrame());
    // Filled with 0x7F so that a read that wrote nothing would fail. The test issues no clear of
    // its own: the opaque black has to come from starting the frame.
    std::vector<ColorRGBA32> pixels(kSize * kSize, ColorRGBA32(0x7F, 0x7F, 0x7F, 0x7F));
    ASSERT_TRUE(m_Device->ReadPixels(0, 0, kSize, kSize, pixels.data()));
    for (const ColorRGBA32& pixel : pixels)
    {
        EXPECT_EQ(0, pixel.r);
        EXPECT_EQ(0, pixel.g);
        EXPECT_EQ(0, pixel.b);
        EXPECT_EQ(255, pixel.a);
    }
    const uint32_t frame = GetDataBufferPool().GetCurrentFrame();
    m_Device->EndFrame();
    EXPECT_FALSE(m_Device->IsInsideFrame());
    // Ending the frame, not presenting it, moves the data buffer pool on by one.
    EXPECT_EQ(frame + 1, GetDataBufferPool().GetCurrentFrame());
    m_Device->PresentFrame();
    EXPECT_EQ(1, HeadlessGLESHooks::s_Presents);
}

TEST_F(GfxDeviceGLESMesaTests, AThreeRangeDrawCountsThreeDrawCallsAndOneDrawBufferCall)
{
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    const float positions[9][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {-1, 1, 0},
        {-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}};
    m_Device->UpdateBuffer(vertices, 0, 0, sizeof(positions), positions, 0);
    VertexChannelsLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    EXPECT_EQ(declaration, m_Device->GetVertexDeclaration(layout));
    DrawBuffersRange ranges[3];
    for (int i = 0; i < 3; ++i)
    {
        ranges[i].firstVertex = uint32_t(i * 3);
        ranges[i].vertexCount = 3;
    }
    // Three vertices as separate lines make one line, with one vertex left over. That is why the
    // primitives add up as 1 + 1 + 1 while all nine vertices are counted.
    ranges[2].topology = kPrimitiveLines;
    ChannelAssigns channels;
    const VertexStreamSource stream = {vertices, 12};
    // Cleared after the setup calls, so the counters hold this draw alone.
    m_Device->GetFrameStats().ClearFrameStats();
    m_Device->DrawBuffers(nullptr, &stream, 1, ranges, 3, declaration, channels);
    m_Device->FinishRendering();
    const GfxDeviceStats::FrameCounters& stats = m_Device->GetFrameStats().m_Frame;
    EXPECT_EQ(3, stats.drawCalls);
    EXPECT_EQ(1, stats.drawBufferCalls);
    EXPECT_EQ(1 + 1 + 1, stats.primitives);
    EXPECT_EQ(9, stats.vertices);
    // Without a vertex declaration the draw is dropped whole, and the counter stays at 3.
    m_Device->DrawBuffers(nullptr, &stream, 1, ranges, 3, nullptr, channels);
    EXPECT_EQ(3, m_Device->GetFrameStats().m_Frame.drawCalls);
    m_Device->DeleteBuffer(vertices);
}

TEST_F(GfxDeviceGLESMesaTests, OperationsNotBuiltYetLogOneErrorNamingThemselves)
{
    // Has to exist before the call whose message it should catch.
    LogCapture log;
    EXPECT_FALSE(m_Device->CaptureScreenshot(nullptr, 0, 0, 1, 1, 0, 0));
    EXPECT_TRUE(log.Contains("CaptureScreenshot"));
    EXPECT_EQ(1u, log.Count());
    EXPECT_TRUE(m_Device->IsTextureUploadSupported());
}

TEST_F(GfxDeviceGLESMesaTests, TheNativeTextureRecordKeepsItsDimensionAndTheGLTextureSurvivesUnregistering)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // glGenTextures merely reserves a name; the first bind makes it a cube map. Without it
    // glIsTexture would be false at the end for the wrong reason.
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    const TextureID id = m_Device->CreateTextureID();
    // The native pointer is the GL name itself cast to a pointer, not an address. Dimension 4 is
    // the cube map in the translation table.
    m_Device->RegisterNativeTexture(id, reinterpret_cast<void*>(uintptr_t(texture)), 4);
    EXPECT_EQ(reinterpret_cast<void*>(uintptr_t(texture)), m_Device->LookupNativeObject(id));
    const GfxTextureBinding binding = {3, 4, id};
    m_Device->SetTextures(1, 1, &binding);
    GLint bound = 0;
    // Bindings are kept per texture unit, so unit 3, the one in the binding record, must be active
    // before asking.
    glActiveTexture(GL_TEXTURE3);
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    EXPECT_EQ(GLint(texture), bound);
    m_Device->UnregisterNativeTexture(id);
    EXPECT_EQ(nullptr, m_Device->LookupNativeObject(id));
    // Unregistering drops the device's record and nothing else. The texture still belongs to
    // whoever made it, so the test deletes it.
    EXPECT_TRUE(glIsTexture(texture));
    glDeleteTextures(1, &texture);
}

TEST_F(GfxDeviceGLESMesaTests, ThesRGBWriteWaitsForAnSRGBTargetWhereTheGPUNeedsOne)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    ASSERT_TRUE(caps.gles.hasSRGBWriteControl);
    caps.sRGBOnlyOnSRGBTargets = true;
    constexpr GLenum kFramebufferSRGB = 0x8DB9;
    RenderSurfaceGLES linear = *static_cast<RenderSurfaceGLES*>(m_Device->GetBackBufferColorSurface());
    // The copy no longer counts as the back buffer, so its own sRGB flag decides.
    linear.backBuffer = 0;
    RenderTargetSetup setup = {};
    setup.color[0] = &linear;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    m_Device->SetRenderTargets(setup);
    // The request is remembered though it cannot act on a linear target yet. Binding the sRGB
    // target below switches the write on without a second request.
    m_Device->SetSRGBWrite(true);
    EXPECT_FALSE(glIsEnabled(kFramebufferSRGB));
    RenderSurfaceGLES sRGB = linear;
    sRGB.flags |= kSurfaceSRGB;
    setup.color[0] = &sRGB;
    m_Device->SetRenderTargets(setup);
    EXPECT_TRUE(glIsEnabled(kFramebufferSRGB));
    m_Device->SetSRGBWrite(false);
    EXPECT_FALSE(glIsEnabled(kFramebufferSRGB));
}

TEST_F(GfxDeviceGLESMesaTests, ABufferIsLabelledWhereTheDriverHasLabels)
{
    ASSERT_TRUE(GetGraphicsCaps().gles.debugLabels);
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    const float data[4] = {};
    m_Device->UpdateBuffer(vertices, 0, 0, sizeof(data), data, 0);
    m_Device->SetBufferName(vertices, "Vertices of the quad");
    char label[64] = {};
    GLsizei length = 0;
    Layer().GetObjectLabel(0, GetDrawBufferGLName(vertices), sizeof(label), &length, label);
    // GL gives the length without the closing zero, so the string is built from that count.
    EXPECT_EQ(std::string("Vertices of the quad"), std::string(label, size_t(length)));
    m_Device->DeleteBuffer(vertices);
}

// Collects the GL names of objects the device made, stops it, then asks GL whether they still
// exist. A renderbuffer and a shader program owned by the test mark the limit of what shutdown may
// delete.
TEST_F(GfxDeviceGLESMesaTests, DestructionDeletesWhatTheDeviceMade)
{
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    const float data[4] = {};
    m_Device->UpdateBuffer(vertices, 0, 0, sizeof(data), data, 0);
    RenderSurfaceGLES color = {};
    FramebufferSetupGLES setup;
    setup.Init(nullptr, nullptr);
    GLuint renderbuffer = Layer().CreateRenderbuffer(1, Layer().GetTranslation().GetRenderTextureFormatRowIndex(0, false), 2, 2);
    color.width = color.height = 2;
    color.samples = color.volumeDepth = 1;
    color.colorSurface = 1;
    color.renderbuffer = renderbuffer;
    setup.Init(&color, nullptr);
    const GLuint framebuffer = Context().FindOrCreateFramebuffer(setup);
    const GLuint vertexArray = Context().GetDefaultVertexArray();
    const GLuint blit = Context().GetBlitProgram().program;
    // Confirms the objects exist beforehand; otherwise the false answers after shutdown would
    // prove nothing.
    ASSERT_TRUE(glIsFramebuffer(framebuffer));
    ASSERT_TRUE(glIsProgram(blit));
    const GLuint buffer = GetDrawBufferGLName(vertices);
    ASSERT_TRUE(glIsBuffer(buffer));
    // A shader's program is the shader's: it outlives the device.
    GlslProgramSetupGLES programSetup;
    // Both stages sit in one text, split by the VERTEX and FRAGMENT macros. The object must be
    // freed with the same memory label it was made with.
    GlslGpuProgramGLES* live = KEMRA_NEW(GlslGpuProgramGLES, kMemGfxDevice)(4,
        "#ifdef VERTEX\n#version 300 es\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
        "#ifdef FRAGMENT\n#version 300 es\nlayout(location = 0) out lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n",
        programSetup);
    const GLuint liveProgram = live->GetGLProgram();
    ASSERT_TRUE(glIsProgram(liveProgram));
    StopDevice();
    // The glIs queries need a current context, so the surface's is made current again after
    // shutdown.
    HeadlessGLESHooks::Surface().MakeCurrent();
    EXPECT_TRUE(glIsProgram(liveProgram));
    KEMRA_DELETE(live, kMemGfxDevice);
    EXPECT_FALSE(glIsBuffer(buffer));
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    EXPECT_FALSE(glIsProgram(blit));
    // 0 means that no vertex array object was made, which leaves nothing to check.
    if (vertexArray != 0)
    {
        EXPECT_FALSE(glIsVertexArray(vertexArray));
    }
    glDeleteRenderbuffers(1, &renderbuffer);
}

TEST(GfxDeviceGLESStartTests, WithoutAContextTheDeviceRefusesBeforeAnyGLCall)
{
    HeadlessGLESHooks::Install();
    // Makes surface creation fail. Both ways of creating a device have to return null, and no
    // start event may be reported for a device that never existed.
    HeadlessGLSurface::SetCreateFailsForTesting(true);
    SetSelectedRenderingAPI(3);
    EXPECT_EQ(nullptr, CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
    EXPECT_EQ(nullptr, CreateRealGfxDevice(kGfxRendererOpenGLES3x, false));
    EXPECT_EQ(0, HeadlessGLESHooks::s_Events);
    HeadlessGLSurface::SetCreateFailsForTesting(false);
    // Creation works again by now, so this second refusal is due to the missing hooks alone.
    SetGfxDeviceGLESHooks(nullptr);
    EXPECT_EQ(nullptr, CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
    HeadlessGLESHooks::Release();
    // The selected API is process-wide and would otherwise carry over into the next test.
    SetSelectedRenderingAPI(0);
}

class GfxDeviceGLESHighLevelMesaTests : public GLESDeviceFixture
{
protected:
    // Shell API 5 asks for the highest OpenGL ES level, where points could take the desktop point-size switch.
    void SetUp() override { StartDevice(5); }
};

TEST_F(GfxDeviceGLESHighLevelMesaTests, PointsDrawWithoutTheDesktopPointSizeSwitch)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Guards against a driver that offers less: without this level the case in question would not
    // be reached, and the test would pass for nothing.
    ASSERT_TRUE(caps.gles.isES31OrDesktop) << caps.gles.apiLevel;
    EXPECT_TRUE(caps.isGLES);
    EXPECT_FALSE(caps.isDesktop);
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    const float positions[2][3] = {{0, 0, 0}, {0.5f, 0.5f, 0}};
    m_Device->UpdateBuffer(vertices, 0, 0, sizeof(positions), positions, 0);
    VertexChannelsLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    DrawBuffersRange range;
    range.vertexCount = 2;
    range.topology = kPrimitivePoints;
    ChannelAssigns channels;
    const VertexStreamSource stream = {vertices, 12};
    // GL errors stay pending until read, and there may be several, so the loop empties them. The
    // check after the draw then sees just what the draw raised.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    {
        m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels);
        m_Device->FinishRendering();
    }
    // OpenGL ES has no GL_PROGRAM_POINT_SIZE: switching it would be an invalid enum.
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    EXPECT_EQ(1, m_Device->GetFrameStats().m_Frame.drawCalls);
    m_Device->DeleteBuffer(vertices);
}
} // namespace
