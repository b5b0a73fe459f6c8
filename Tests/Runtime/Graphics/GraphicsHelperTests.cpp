/*
 * Checks the helpers for block image copies, edge padding, render target set-up, clears and the
 * full-screen quad. The copy tests work on plain byte buffers: sources count upwards from 1 and
 * destinations start at 0xEE, so copied, zeroed and untouched bytes can be told apart. The device
 * tests make a recording device the current one, call a helper and read back what was recorded.
 * Capabilities, current device and shader hooks are global state, so they are put back after use.
 */
#include "Runtime/Graphics/GraphicsHelper.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateModeGeometry.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/Tesslar.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// Starting at 1 keeps zero out of the first 255 bytes, so a zero in a result is padding and not
// copied source. Later values wrap.
std::vector<uint8_t> Numbered(size_t count, int start = 1)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(start + i);
    return bytes;
}
}

TEST(GraphicsHelperTests, BlockImageIntoAnEquallyBlockedBuffer)
{
    // 6×6 DXT1 and 8×8 both round to 2×2 blocks of 8 bytes: no padding left.
    const std::vector<uint8_t> source = Numbered(32);
    std::vector<uint8_t> destination(32, 0xEE);
    CopyBlockImageIntoLargerImage(kTexFormatDXT1, source.data(), 6, 6, destination.data(), 8, 8, 1, source.size());
    EXPECT_EQ(destination, source);
}

TEST(GraphicsHelperTests, BlockImagePaddingIsZeroed)
{
    // 4×4 of format 12 into 16×8: one 16-byte block, 48 zero bytes, then a zero row of 64.
    const std::vector<uint8_t> source = Numbered(16);
    std::vector<uint8_t> destination(128, 0xEE);
    CopyBlockImageIntoLargerImage(12, source.data(), 4, 4, destination.data(), 16, 8, 1, source.size());
    EXPECT_EQ(std::memcmp(destination.data(), source.data(), 16), 0);
    for (size_t i = 16; i < 128; ++i)
        EXPECT_EQ(destination[i], 0) << i;
    // Without clearing, the padding is left alone.
    std::fill(destination.begin(), destination.end(), 0xEE);
    CopyBlockImageIntoLargerImage(12, source.data(), 4, 4, destination.data(), 16, 8, 0, source.size());
    EXPECT_EQ(destination[16], 0xEE);
    EXPECT_EQ(destination[127], 0xEE);
}

TEST(GraphicsHelperTests, BlockSizesAndEdgesFollowTheFormat)
{
    // Source and destination have the same size here, so the copy must reproduce the source. The
    // last column is the expected storage: format 49 at 10×5 and format 59 at 13×1 both take 32
    // bytes. A block count that came out too small would leave 0xEE or zeros at the end.
    const struct { TextureFormat format; int width, height; size_t bytes; } cases[] = {
        {34, 8, 4, 16}, {35, 8, 4, 16}, {41, 8, 4, 16}, {46, 8, 4, 16}, {36, 8, 4, 32}, {47, 8, 4, 32}, {44, 8, 4, 32},
        {49, 10, 5, 32}, {53, 24, 12, 32}, {59, 13, 1, 32}, {50, 6, 12, 32}};
    for (const auto& c : cases)
    {
        const std::vector<uint8_t> source = Numbered(c.bytes);
        std::vector<uint8_t> destination(c.bytes, 0xEE);
        CopyBlockImageIntoLargerImage(c.format, source.data(), c.width, c.height, destination.data(), c.width,
            c.height, 1, source.size());
        EXPECT_EQ(destination, source) << c.format;
    }
}

TEST(GraphicsHelperTests, BlockSourceLargerThanTheDestinationIsCut)
{
    // 12×4 DXT1 (3 blocks) into 8×8 (2×2 blocks): exactly sized buffers.
    const std::vector<uint8_t> source = Numbered(24);
    std::vector<uint8_t> destination(32, 0xEE);
    CopyBlockImageIntoLargerImage(kTexFormatDXT1, source.data(), 12, 4, destination.data(), 8, 8, 1, source.size());
    // Two of the three source blocks fit in the row. The third, with values 17 to 24, must not run
    // on into the second block row: byte 16 would then be 17 instead of 0.
    EXPECT_EQ(std::memcmp(destination.data(), source.data(), 16), 0);
    EXPECT_EQ(destination[16], 0);
    EXPECT_EQ(destination[31], 0);
    // More block rows than the destination has.
    const std::vector<uint8_t> tall = Numbered(8 * 3);
    // Room for one block where the source has three block rows; the last two are dropped.
    std::vector<uint8_t> small(8, 0xEE);
    CopyBlockImageIntoLargerImage(kTexFormatDXT1, tall.data(), 4, 12, small.data(), 4, 4, 1, tall.size());
    EXPECT_EQ(std::memcmp(small.data(), tall.data(), 8), 0);
}

TEST(GraphicsHelperTests, BlockSourceShortOfItsBlocksIsZeroFilled)
{
    // 6×6 of format 45 is stored in 18 bytes: the first two blocks and two bytes of the third.
    const std::vector<uint8_t> source = Numbered(18);
    std::vector<uint8_t> destination(32, 0xEE);
    CopyBlockImageIntoLargerImage(kTexFormatETC2_RGB, source.data(), 6, 6, destination.data(), 8, 8, 0, source.size());
    // The clear flag is 0, yet the tail is zero: a block the source can't fill completely is not
    // copied, so the values 17 and 18 are lost, and zeroing what the source lacks doesn't depend
    // on the flag.
    EXPECT_EQ(std::memcmp(destination.data(), source.data(), 16), 0);
    for (size_t i = 16; i < 32; ++i)
        EXPECT_EQ(destination[i], 0) << i;
}

TEST(GraphicsHelperTests, PadImageRepeatsTheLastColumnAndRow)
{
    // 2×2 valid pixels of a 4×3 Alpha8 image.
    std::vector<uint8_t> pixels = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0};
    ImageReference image(4, 3, 4, kTexFormatAlpha8, pixels.data());
    // Row 1 becomes 3, 4, 4, 4 and row 2 repeats all of it, so the corner takes the last valid
    // pixel, 4, and not one of the old zeros.
    PadImageByEdgeReplication(image, 2, 2);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4}));
    // Equal sizes change nothing.
    std::vector<uint8_t> full = Numbered(4 * 3);
    const std::vector<uint8_t> before = full;
    ImageReference fullImage(4, 3, 4, kTexFormatAlpha8, full.data());
    PadImageByEdgeReplication(fullImage, 4, 3);
    EXPECT_EQ(full, before);
}

TEST(GraphicsHelperTests, PadImageClampsASourceLargerThanTheImage)
{
    // An 8×2 source in a 4×4 RGBA32 image: exactly sized buffer.
    std::vector<uint8_t> pixels = Numbered(4 * 4 * 4);
    const std::vector<uint8_t> before = pixels;
    ImageReference image(4, 4, 16, kTexFormatRGBA32, pixels.data());
    // Width 8 is limited to 4, so no column is added, and rows 2 and 3 (bytes 32 to 63) repeat row
    // 1 (bytes 16 to 31).
    PadImageByEdgeReplication(image, 8, 2);
    EXPECT_EQ(std::memcmp(pixels.data(), before.data(), 32), 0);
    EXPECT_EQ(std::memcmp(&pixels[32], &before[16], 16), 0);
    EXPECT_EQ(std::memcmp(&pixels[48], &before[16], 16), 0);
    // Taller than the image: every row is valid, only the columns are extended.
    std::vector<uint8_t> tall = Numbered(4 * 4 * 4);
    const std::vector<uint8_t> tallBefore = tall;
    ImageReference tallImage(4, 4, 16, kTexFormatRGBA32, tall.data());
    // Height 9 is limited to 4. Column 3, bytes 12 to 15 of a row, repeats column 2, bytes 8 to
    // 11.
    PadImageByEdgeReplication(tallImage, 3, 9);
    for (int y = 0; y < 4; ++y)
    {
        EXPECT_EQ(std::memcmp(&tall[y * 16], &tallBefore[y * 16], 12), 0) << y;
        EXPECT_EQ(std::memcmp(&tall[y * 16 + 12], &tallBefore[y * 16 + 8], 4), 0) << y;
    }
}

namespace
{
// Keeps every device clear with its arguments.
class ClearRecordingDevice : public RecordingGfxDevice
{
public:
    struct ClearCall
    {
        uint32_t flags;
        float color[4];
        float depth;
        int stencil;
    };
    // Doesn't call the base class, so a clear appears in clears and adds nothing to calls; a test
    // that expects no activity has to look at both. The colour is copied because the caller's
    // array may not outlive the call.
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override
    {
        ClearCall call = {clearFlags, {color[0], color[1], color[2], color[3]}, depth, stencil};
        clears.push_back(call);
    }
    std::vector<ClearCall> clears;
};

// Fields not set here are zero. colorSurface is 1 even for the surface a test passes as depth.
RenderSurfaceBase MakeSurface(int width, int height, uint8_t loadAction, uint8_t storeAction)
{
    RenderSurfaceBase surface = {};
    surface.width = width;
    surface.height = height;
    surface.loadAction = loadAction;
    surface.storeAction = storeAction;
    surface.colorSurface = 1;
    return surface;
}

// Makes m_Device the current device for one test, with default capabilities. gtest builds a new
// fixture for each test, so the recordings start empty.
class GraphicsHelperDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GetGraphicsCaps() = GraphicsCaps();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The global pointer must be dropped here, before the member it points to is destroyed
        // with the fixture.
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = GraphicsCaps();
    }

    ClearRecordingDevice m_Device;
};
}

// Pending actions go with one set-up only: the surfaces' own bytes are spent.
TEST_F(GraphicsHelperDeviceTest, RenderTargetsTakeThePendingActionsOnce)
{
    // The load and store pairs (2, 1), (0, 1) and (2, 0) all differ, so actions taken from the
    // wrong surface would show.
    RenderSurfaceBase first = MakeSurface(8, 8, 2, 1);
    RenderSurfaceBase second = MakeSurface(8, 8, 0, 1);
    RenderSurfaceBase depth = MakeSurface(8, 8, 2, 0);
    RenderSurfaceHandle colors[] = {&first, &second};
    SetRenderTargetsFromSurfaces(m_Device, 2, colors, &depth, 1, 3, 4);
    const RenderTargetSetup& setup = m_Device.lastRenderTargets;
    EXPECT_EQ(&first, setup.color[0]);
    EXPECT_EQ(&second, setup.color[1]);
    EXPECT_EQ(&depth, setup.depth);
    EXPECT_EQ(2, setup.colorCount);
    EXPECT_EQ(1, setup.mipLevel);
    EXPECT_EQ(3, setup.cubemapFace);
    EXPECT_EQ(4u, setup.flags);
    EXPECT_EQ((std::vector<int>{2, 1, 0, 1, 2, 0}),
        (std::vector<int>{setup.colorLoadAction[0], setup.colorStoreAction[0], setup.colorLoadAction[1],
            setup.colorStoreAction[1], setup.depthLoadAction, setup.depthStoreAction}));
    // The set-up must reset the surfaces after taking their actions; otherwise the second call
    // below, with the same surfaces, would repeat the load actions of the first.
    for (const RenderSurfaceBase* surface : {&first, &second, &depth})
    {
        EXPECT_EQ(0, surface->loadAction);
        EXPECT_EQ(0, surface->storeAction);
    }
    SetRenderTargetsFromSurfaces(m_Device, 2, colors, &depth, 0, -1, 0);
    EXPECT_EQ(0, m_Device.lastRenderTargets.colorLoadAction[0]);
    EXPECT_EQ(0, m_Device.lastRenderTargets.depthLoadAction);
}

// The device's clear takes the depth and stencil whenever the viewport covers
// the target or the device clears partial viewports itself; otherwise the
// clear is drawn, and without the clear shader nothing happens at all.
TEST_F(GraphicsHelperDeviceTest, TheDeviceClearsWholeTargetsAndPartialOnesOnlyWhenItCan)
{
    RenderSurfaceBase color = MakeSurface(8, 8, 0, 0);
    RenderSurfaceHandle colors[] = {&color};
    // The viewport is judged against the bound target, so an 8×8 one has to be set first.
    SetRenderTargetsFromSurfaces(m_Device, 1, colors, nullptr, 0, -1, 0);
    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 0.5f);
    // Starting one column in, or ending one row short, is enough to miss covering the 8×8 target.
    // This fixture installs no shader hooks, so the last two rows clear nothing.
    const struct
    {
        RectInt viewport;
        bool partialClear;
        size_t deviceClears;
    } cases[] = {
        {RectInt(0, 0, 8, 8), false, 1},
        {RectInt(0, 0, 8, 8), true, 1},
        {RectInt(1, 1, 6, 6), true, 1},
        {RectInt(1, 0, 7, 8), false, 0},
        {RectInt(0, 0, 8, 7), false, 0},
    };
    for (const auto& c : cases)
    {
        m_Device.clears.clear();
        m_Device.calls.clear();
        GetGraphicsCaps().hasPartialViewportClear = c.partialClear;
        m_Device.SetViewport(c.viewport);
        GraphicsHelper::Clear(kGfxClearAll, red, 0.25f, 3, GetShaderPassContext());
        ASSERT_EQ(c.deviceClears, m_Device.clears.size()) << c.viewport.x << "," << c.viewport.height;
        EXPECT_EQ(0u, m_Device.CountOf("DrawChunk"));
        if (c.deviceClears == 0)
            continue;
        // Alpha 0.5, depth 0.25 and stencil 3 are neither 0 nor 1, so a default slipping in for an
        // argument would be noticed.
        const ClearRecordingDevice::ClearCall& call = m_Device.clears[0];
        EXPECT_EQ(7u, call.flags);
        EXPECT_EQ(0.5f, call.color[3]);
        EXPECT_EQ(0.25f, call.depth);
        EXPECT_EQ(3, call.stencil);
    }
}

// Flipped, the texture's v runs the other way along the same four corners.
TEST_F(GraphicsHelperDeviceTest, TheFullScreenQuadSpansTheExtentsAndFlips)
{
    for (bool flip : {false, true})
    {
        // The extents differ, 0.5 across and 0.75 up, so exchanged axes would fail.
        DrawFullScreenQuadImmediate(m_Device, nullptr, flip, 0.5f, 0.75f);
        // The device keeps raw bytes, which are copied into real vertices instead of being cast.
        // The count is asserted before anything is indexed.
        std::vector<ImmediateVertex> vertices(m_Device.lastReleasedVertices.size() / sizeof(ImmediateVertex));
        ASSERT_EQ(4u, vertices.size()) << flip;
        std::memcpy(vertices.data(), m_Device.lastReleasedVertices.data(), vertices.size() * sizeof(ImmediateVertex));
        const float position[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        // The positions stay put and v is swapped between the edges: corner (0, 0) has v 0
        // unflipped and 0.75 flipped.
        const float bottom = flip ? 0.75f : 0.0f;
        const float top = flip ? 0.0f : 0.75f;
        const float uv[4][2] = {{0, bottom}, {0, top}, {0.5f, top}, {0.5f, bottom}};
        for (size_t i = 0; i < 4; ++i)
        {
            const ImmediateVertex& v = vertices[i];
            EXPECT_EQ(position[i][0], v.vertex.x) << flip << i;
            EXPECT_EQ(position[i][1], v.vertex.y) << flip << i;
            EXPECT_FLOAT_EQ(0.1f, v.vertex.z);
            EXPECT_EQ(1.0f, v.color.w);
            // Unit 3 must carry the same coordinates as unit 0, so filling the first unit alone
            // isn't enough.
            for (int unit : {0, 3})
            {
                EXPECT_EQ(uv[i][0], v.texCoords[unit].x) << flip << i << " unit " << unit;
                EXPECT_EQ(uv[i][1], v.texCoords[unit].y) << flip << i << " unit " << unit;
            }
        }
    }
}

namespace
{
// The hook is a plain function with no context argument, so it finds its shader through this
// static. Outside the test it is null, which the lookup returns as not found.
Shader* s_SevenPassClearShader = nullptr;

Object* FindSevenPassClearShader(int, const char* name)
{
    return std::string(name) == Shader::kClearShaderName ? s_SevenPassClearShader : nullptr;
}
// Installed by address, so it has to outlive the call that installs it.
const ShaderAssetHooks kSevenPassBuiltins = {&FindSevenPassClearShader, nullptr};
}

// A clear shader of another make (not one pass per flag combination) is not
// trusted to pick a pass: an inset clear then does nothing, silently.
TEST_F(GraphicsHelperDeviceTest, AClearShaderWithoutEightPassesDrawsNothing)
{
    StartObjectModel();
    Shader* shader = static_cast<Shader*>(CreateObjectFromClassID(48, 0, kMemBaseObject, kCreateObjectDefault));
    Tesslar::IntShader* runtime = KEMRA_NEW(Tesslar::IntShader, kMemShader)();
    Tesslar::SubShader* subShader = KEMRA_NEW(Tesslar::SubShader, kMemShader)();
    // Three clear flags have eight combinations, so seven passes is the nearest miss.
    for (int pass = 0; pass < 7; ++pass)
        subShader->AddPass(KEMRA_NEW(Tesslar::Pass, kMemShader)(Tesslar::Pass::kNormal));
    runtime->AddSubShader(subShader);
    shader->SetParsedShader(runtime);
    // Set before the hooks are installed, because the lookup returns whatever this holds.
    s_SevenPassClearShader = shader;
    SetShaderAssetHooks(&kSevenPassBuiltins);
    // Proves that the lookup reaches this shader. With none found the clear would also draw
    // nothing, and the test would pass for the wrong reason.
    ASSERT_EQ(shader, Shader::GetClearShader());

    RenderSurfaceBase color = MakeSurface(8, 8, 0, 0);
    RenderSurfaceHandle colors[] = {&color};
    SetRenderTargetsFromSurfaces(m_Device, 1, colors, nullptr, 0, -1, 0);
    // Together with the inset viewport this rules out the device's own clear and leads to the
    // shader path.
    GetGraphicsCaps().hasPartialViewportClear = false;
    m_Device.SetViewport(RectInt(1, 1, 6, 6));
    // Emptied after the target and viewport are set, so that what remains comes from the clear
    // alone.
    m_Device.calls.clear();
    GraphicsHelper::Clear(kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0, GetShaderPassContext());
    EXPECT_TRUE(m_Device.clears.empty());
    // gtest evaluates the streamed part only on failure, so front() isn't called on an empty list.
    EXPECT_TRUE(m_Device.calls.empty()) << m_Device.calls.front();

    // The order matters: hooks first, so no lookup can return a deleted shader, then the shader,
    // then the object model it was created in.
    SetShaderAssetHooks(nullptr);
    s_SevenPassClearShader = nullptr;
    DeleteObject(shader);
    StopObjectModel();
}
