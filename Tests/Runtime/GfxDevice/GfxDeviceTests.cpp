/*
 * Exercises the graphics device layer without a window: creating, borrowing and replacing the
 * current device, the state and matrices a device keeps, its surfaces and default vertex buffers,
 * and the per-frame chunks of the dynamic vertex buffer. The fixture restores the process-wide
 * state that device creation touches, so its tests can run in any order. Null and recording
 * devices stand on the stack where no real creation is needed. A chunk goes through GetChunk,
 * writing, ReleaseChunk and DrawChunk within one frame; the frame counter and the chunk ids are
 * shared by the buffers of the process, so tests that depend on them advance the frame first or
 * compare differences.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <thread>
#include <algorithm>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Tests/Support/HeadlessGLESHooks.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// Every test leaves no device behind and the process-wide record as it was.
class GfxDeviceTest : public testing::Test
{
protected:
    // Devices of the OpenGL ES kinds start on a headless surface.
    void SetUp() override
    {
        // Creating a device writes to the process-wide capabilities, so they are copied before a
        // test can change them and put back last in TearDown.
        m_SavedCaps = GetGraphicsCaps();
        HeadlessGLESHooks::Install();
    }
    void TearDown() override
    {
        // The device goes first, while the headless surface hooks it was started on are still
        // installed.
        DestroyGfxDevice();
        HeadlessGLESHooks::Release();
        SetSelectedRenderingAPI(0);
        SetGfxDeviceCreationHooks(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    GraphicsCaps m_SavedCaps;
};

// Compares bytes, not float values: 0.0 and -0.0 count as different, so a stray negation of a zero
// shows as well.
bool SameBits(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(Matrix4x4f)) == 0;
}

// Gives sixteen consecutive values from start on, so that an element moved, swapped or negated
// cannot go unnoticed. With start 1 element 5, which is row 1, column 1, holds 6.
Matrix4x4f Filled(float start)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = start + float(i);
    return m;
}

// What the creation seam saw.
bool s_DeviceExistedInCreatedList = true;
// The hooks are plain function pointers and carry no context, so what they see is kept in these
// variables. They outlive a test, and a test resets what it counts.
GfxDevice* s_ActivatedDevice = nullptr;
int s_SurfaceMapsMade = 0;
void RecordCreatedList()
{
    s_DeviceExistedInCreatedList = IsGfxDevicePresent();
}
void RecordSurfaceMap()
{
    ++s_SurfaceMapsMade;
}
void RecordActivation(GfxDevice& device)
{
    s_ActivatedDevice = &device;
}
// The entries go by position: the surface map hook, then the activation hook. The other three stay
// null, so creation has to cope with hooks that are not set.
const GfxDeviceCreationHooks kRecordingCreationHooks = {&RecordSurfaceMap, &RecordActivation, nullptr, nullptr, nullptr};
}

// Callers need no null check before creation: the accessors for use, for reading and for the real
// device all give the same default object, yet IsGfxDevicePresent still says no.
TEST_F(GfxDeviceTest, BeforeCreationTheDefaultNullDeviceAnswers)
{
    EXPECT_FALSE(IsGfxDevicePresent());
    EXPECT_EQ(kGfxRendererNull, GetGfxDevice().GetRenderer());
    EXPECT_EQ(&GetGfxDevice(), &GetGfxDeviceForRead());
    EXPECT_EQ(&GetGfxDevice(), &GetRealGfxDevice());
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
    EXPECT_TRUE(GetGfxDevice().IsValidState());
}

TEST_F(GfxDeviceTest, TheShellsInterfaceDecidesTheKindAndLevel)
{
    // A kind can be known and still not be made: 4 maps to Metal, but CreateGfxDevice returns null
    // for it. The level is compared only for the rows that yield a device.
    const struct { int api; bool made; GfxDeviceRenderer kind; int level; } cases[] = {
        {2, true, kGfxRendererOpenGLES20, 1},
        {3, true, kGfxRendererOpenGLES3x, 2},
        {4, false, kGfxRendererMetal, 0},
        {0, false, kGfxRendererNull, 0},
        {5, false, kGfxRendererNull, 0},
    };
    for (const auto& c : cases)
    {
        SetSelectedRenderingAPI(c.api);
        EXPECT_EQ(c.kind, GetRendererForRenderingAPI(c.api)) << c.api;
        GfxDevice* device = CreateGfxDevice(0);
        EXPECT_EQ(c.made, device != nullptr) << c.api;
        if (device == nullptr)
        {
            EXPECT_FALSE(IsGfxDevicePresent()) << c.api;
            continue;
        }
        EXPECT_EQ(device, &GetGfxDevice()) << c.api;
        EXPECT_EQ(c.kind, device->GetRenderer()) << c.api;
        EXPECT_EQ(c.level, GetGraphicsCaps().gles.apiLevel) << c.api;
        EXPECT_EQ(c.level, GetGfxDeviceLevel()) << c.api;
        // The driver's version meets the level's requirement.
        EXPECT_EQ("", CheckGraphicsAPIRequirement(GetGraphicsCaps())) << c.api;
        EXPECT_TRUE(TextureMapExists());
        // Destroyed inside the loop so that the next row starts with no device, which the rows
        // that make none rely on when they check that none is present.
        DestroyGfxDevice();
    }
    // The second argument picks the level within a kind: for the 3x kind 7 gives 4 and 4 gives 3.
    // A kind outside OpenGL gives 0 whatever is asked.
    EXPECT_EQ(4, GetGLESLevelForRenderer(kGfxRendererOpenGLES3x, 7));
    EXPECT_EQ(3, GetGLESLevelForRenderer(kGfxRendererOpenGLES3x, 4));
    EXPECT_EQ(13, GetGLESLevelForRenderer(kGfxRendererOpenGLCoreDesktop, 2));
    EXPECT_EQ(0, GetGLESLevelForRenderer(kGfxRendererMetal, 2));
}

TEST_F(GfxDeviceTest, TheCreatedListRunsBeforeTheDeviceExists)
{
    SetSelectedRenderingAPI(2);
    GlobalCallbacks::Get().gfxDeviceCreated.Register(RecordCreatedList);
    // Starts as true, the opposite of what is expected, so the test also fails if the callback is
    // not run at all.
    s_DeviceExistedInCreatedList = true;
    ASSERT_NE(nullptr, CreateGfxDevice(0));
    GlobalCallbacks::Get().gfxDeviceCreated.Unregister(RecordCreatedList);
    EXPECT_FALSE(s_DeviceExistedInCreatedList);
}

TEST_F(GfxDeviceTest, ASecondCreationNotMadeCurrentKeepsTheTextureIdsAndActivatesItsOwnBackBuffer)
{
    SetSelectedRenderingAPI(3);
    SetGfxDeviceCreationHooks(&kRecordingCreationHooks);
    // The counter lives as long as the process, so it is cleared before the creation that is to
    // raise it to 1.
    s_SurfaceMapsMade = 0;
    GfxDevice* first = CreateGfxDevice(0);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, s_ActivatedDevice);
    EXPECT_EQ(1, s_SurfaceMapsMade);

    // Only the addresses of these two ints matter: they serve as distinct native textures to look
    // up by id.
    int natives[2] = {};
    const TextureID a = first->CreateTextureID();
    const TextureID b = first->CreateTextureID();
    first->RegisterNativeTexture(a, &natives[0], 2);
    first->RegisterNativeTexture(b, &natives[1], 2);

    // With this flag the new device is handed back without taking the place of the current one. It
    // must not rebuild the texture map either, or the two ids registered through the first device
    // would be lost.
    GfxDevice* second = CreateGfxDevice(kGfxCreateNotCurrent);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(&natives[0], FindNativeTexture(a));
    EXPECT_EQ(&natives[1], FindNativeTexture(b));
    EXPECT_EQ(second, s_ActivatedDevice);
    EXPECT_TRUE(IsGfxDevicePresent());
    EXPECT_EQ(first, &GetGfxDevice());

    first->UnregisterNativeTexture(a);
    first->UnregisterNativeTexture(b);
    EXPECT_EQ(nullptr, FindNativeTexture(a));
    // The second device did not become the current one, so DestroyGfxDevice in TearDown would free
    // the first and leave this one. The test owns it and frees it here, while the headless hooks
    // are still in place.
    KEMRA_DELETE(second, kMemGfxDevice);
}

TEST_F(GfxDeviceTest, ABorrowedDeviceIsCurrentUntilReplacedAndNotFreed)
{
    // Lives on the stack and is gone before TearDown runs, so the test has to end with it no
    // longer set as the current device.
    RecordingGfxDevice recording;
    EXPECT_EQ(nullptr, SetGfxDevice(&recording));
    EXPECT_TRUE(IsGfxDevicePresent());
    EXPECT_EQ(&recording, &GetGfxDevice());
    GetGfxDevice().BeginFrame();
    GetGfxDevice().SetActiveDisplay(1);
    GetGfxDevice().EndFrame();
    EXPECT_EQ((std::vector<std::string>{"BeginFrame", "SetActiveDisplay(1)", "EndFrame"}), recording.calls);

    // Creating replaces the borrowed device; the borrowed one stays usable.
    SetSelectedRenderingAPI(2);
    ASSERT_NE(nullptr, CreateGfxDevice(0));
    EXPECT_EQ(kGfxRendererOpenGLES20, GetGfxDevice().GetRenderer());
    // The return value names the borrowed device that was replaced. A created device in that place
    // is reported as null, and it does not come back when the borrowed one is taken away below.
    EXPECT_EQ(nullptr, SetGfxDevice(&recording));
    EXPECT_EQ(&recording, SetGfxDevice(nullptr));
    EXPECT_FALSE(IsGfxDevicePresent());
}

TEST_F(GfxDeviceTest, TheNullDeviceCountsFramesAndThePluginShutdown)
{
    NullGfxDevice device;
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
    EXPECT_EQ(0, device.GetPluginShutdownEventCount());
    // The shutdown event has a counter of its own, apart from the frame counters, so the owner of
    // a device can tell that plugins were told.
    device.IssuePluginEvent(kGfxDevicePluginShutdownEvent);
    EXPECT_EQ(1, device.GetPluginShutdownEventCount());

    // The pixel starts with four distinct values so that a failed read can be shown to leave the
    // caller's memory untouched.
    ColorRGBA32 pixel(1, 2, 3, 4);
    EXPECT_FALSE(device.ReadPixels(0, 0, 1, 1, &pixel));
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), pixel);
}

namespace
{
std::vector<int> s_PluginEvents;
void PluginEventA(int eventID)
{
    s_PluginEvents.push_back(eventID);
}
// Adds one to the id so that the record tells this function's calls from those of PluginEventA.
void PluginEventB(int eventID)
{
    s_PluginEvents.push_back(eventID + 1);
}
// Returns the number of functions even when they do not fit, and writes none in that case, so a
// caller can learn the size it needs before it asks again.
int CollectTwo(GfxPluginRenderEventFunc* out, int capacity)
{
    if (capacity >= 2)
    {
        out[0] = &PluginEventA;
        out[1] = &PluginEventB;
    }
    return 2;
}
const GfxDevicePluginHooks kTwoPlugins = {&CollectTwo};
}

// With no plugin hooks the event is only recorded as a call. With two functions installed the
// before and after pair surrounds each function separately, not the two together, so state touched
// by the first is dealt with before the second runs.
TEST_F(GfxDeviceTest, PluginEventsRunEachBetweenTheRenderHooks)
{
    RecordingGfxDevice device;
    device.IssuePluginEvent(7);
    EXPECT_EQ((std::vector<std::string>{"IssuePluginEvent(7)"}), device.calls);

    SetGfxDevicePluginHooks(&kTwoPlugins);
    s_PluginEvents.clear();
    device.calls.clear();
    device.IssuePluginEvent(kGfxDevicePluginShutdownEvent);
    // The hooks are process-wide and TearDown does not clear them, so they are removed before the
    // checks.
    SetGfxDevicePluginHooks(nullptr);
    EXPECT_EQ((std::vector<std::string>{"IssuePluginEvent(4240)", "BeforePluginRender", "AfterPluginRender",
                  "BeforePluginRender", "AfterPluginRender"}),
        device.calls);
    // The event's id is 4240. The first function records it as it is and the second records 4241,
    // which also proves the order in which they ran.
    EXPECT_EQ((std::vector<int>{4240, 4241}), s_PluginEvents);
}

// State objects are found by the contents of their description, so callers may compare pointers to
// see whether two states are equal. The variants below differ from their base in a single field,
// which the comparison has to take into account.
TEST_F(GfxDeviceTest, EqualDescriptionsGiveOneStateObjectForTheDevicesLife)
{
    NullGfxDevice device;
    GfxBlendState blend;
    blend.srcBlend = 5;
    GfxBlendState otherBlend = blend;
    otherBlend.alphaToMask = true;
    EXPECT_EQ(device.CreateBlendState(blend), device.CreateBlendState(blend));
    EXPECT_NE(device.CreateBlendState(blend), device.CreateBlendState(otherBlend));
    // The object carries the description it was made from, so a backend can read it back later.
    EXPECT_EQ(5, device.CreateBlendState(blend)->sourceState.srcBlend);

    GfxDepthState depth;
    depth.depthFunc = 4;
    GfxDepthState otherDepth = depth;
    otherDepth.depthWrite = true;
    EXPECT_EQ(device.CreateDepthState(depth), device.CreateDepthState(depth));
    EXPECT_NE(device.CreateDepthState(depth), device.CreateDepthState(otherDepth));

    GfxStencilState stencil;
    GfxStencilState otherStencil;
    otherStencil.stencilZFailOpBack = 2;
    EXPECT_EQ(device.CreateStencilState(stencil), device.CreateStencilState(stencil));
    EXPECT_NE(device.CreateStencilState(stencil), device.CreateStencilState(otherStencil));

    GfxRasterState raster;
    raster.cullMode = 2;
    GfxRasterState otherRaster = raster;
    otherRaster.slopeScaledDepthBias = 1.0f;
    EXPECT_EQ(device.CreateRasterState(raster), device.CreateRasterState(raster));
    EXPECT_NE(device.CreateRasterState(raster), device.CreateRasterState(otherRaster));
    // Four kinds with two distinct descriptions each make 8; the repeated requests above have
    // added nothing.
    EXPECT_EQ(8u, device.GetStateObjectCount());
}

TEST_F(GfxDeviceTest, InvertingTheProjectionFlipsTheYRowAndTheFlipFactorOnlyOnAChange)
{
    NullGfxDevice device;
    device.SetProjectionMatrix(Filled(1.0f));
    // This has to be a copy. The getter gives a reference into the device's own block, which the
    // calls below rewrite, as the reference taken after the inversion relies on.
    const Matrix4x4f before = device.GetBuiltinParamValues().GetMatrixParam(kShaderMatProj);
    device.SetInvertProjectionMatrix(false);
    EXPECT_TRUE(SameBits(before, device.GetBuiltinParamValues().GetMatrixParam(kShaderMatProj)));

    device.SetInvertProjectionMatrix(true);
    const Matrix4x4f& inverted = device.GetBuiltinParamValues().GetMatrixParam(kShaderMatProj);
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            // Only the y row's scale and offset, in columns 1 and 3, change sign. The other two
            // elements of that row stay as they are, though they are not zero here. The element at
            // row 1, column 1 goes from 6 to -6.
            const bool flipped = row == 1 && (column == 1 || column == 3);
            EXPECT_EQ(flipped ? -before.Get(row, column) : before.Get(row, column), inverted.Get(row, column));
        }
    }
    EXPECT_EQ(-1.0f, device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x);
    // Asking for the same setting again must not negate a second time, which would bring 6 back
    // while the device still counts itself as inverted.
    device.SetInvertProjectionMatrix(true);
    EXPECT_EQ(-before.Get(1, 1), device.GetBuiltinParamValues().GetMatrixParam(kShaderMatProj).Get(1, 1));

    device.SetInvertProjectionMatrix(false);
    EXPECT_TRUE(SameBits(before, device.GetBuiltinParamValues().GetMatrixParam(kShaderMatProj)));
    EXPECT_EQ(1.0f, device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x);
}

// With GL conventions the matrix is left alone. Otherwise the whole y row is negated and the z row
// becomes half of z plus half of w, which takes clip depth from -w..w to 0..w: z = -w gives 0 and
// z = w gives w.
TEST_F(GfxDeviceTest, TheDeviceProjectionMapsDepthToZeroOneUnlessGLConventionsApply)
{
    NullGfxDevice device;
    const Matrix4x4f source = Filled(1.0f);
    Matrix4x4f gl = source;
    device.CalculateDeviceProjectionMatrix(gl, true, true);
    EXPECT_TRUE(SameBits(source, gl));

    Matrix4x4f mapped = source;
    device.CalculateDeviceProjectionMatrix(mapped, false, true);
    for (int column = 0; column < 4; ++column)
    {
        EXPECT_EQ(-source.Get(1, column), mapped.Get(1, column));
        // This row is a sum of two products and may round differently, so it is compared with a
        // tolerance; the rows that are copied or negated must be exact.
        EXPECT_FLOAT_EQ(0.5f * source.Get(2, column) + 0.5f * source.Get(3, column), mapped.Get(2, column));
        EXPECT_EQ(source.Get(0, column), mapped.Get(0, column));
        EXPECT_EQ(source.Get(3, column), mapped.Get(3, column));
    }
}

TEST_F(GfxDeviceTest, TheLODFadeValueIsQuantisedInSixteenthsUpToFifteen)
{
    NullGfxDevice device;
    // The value is cut down to sixteenths: 0.3 * 16 = 4.8 gives 4, or 0.25, and 0.99 * 16 = 15.84
    // gives 15, or 0.9375. For 1.0 the product is 16 and is held at 15. Sixteenths are exact in a
    // float, so plain equality will do.
    const struct { float value, quantised; } cases[] = {{1.0f, 0.9375f}, {0.99f, 0.9375f}, {0.5f, 0.5f}, {0.3f, 0.25f}};
    for (const auto& c : cases)
    {
        device.SetLODFadeValue(c.value);
        const Vector4f& fade = device.GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade);
        // The first component keeps the value as given and the second holds the quantised one, so
        // a shader can use either.
        EXPECT_EQ(c.value, fade.x) << c.value;
        EXPECT_EQ(c.quantised, fade.y) << c.value;
        EXPECT_EQ(0.0f, fade.z);
        EXPECT_EQ(0.0f, fade.w);
    }
}

TEST_F(GfxDeviceTest, FlipRectYMovesTheOriginToTheTop)
{
    // The new y is height - (y + rect height): 100 - (20 + 40) = 40. In the last row the rectangle
    // reaches to 110, so y would be -10; it is held at 0 and the 10 rows outside are taken off the
    // height.
    const struct { RectInt in; int height; RectInt out; } cases[] = {
        {RectInt(10, 20, 30, 40), 100, RectInt(10, 40, 30, 40)},
        {RectInt(0, 0, 50, 100), 100, RectInt(0, 0, 50, 100)},
        {RectInt(0, 90, 5, 20), 100, RectInt(0, 0, 5, 10)},
    };
    for (const auto& c : cases)
    {
        const RectInt flipped = FlipRectY(c.in, c.height);
        EXPECT_EQ(c.out.x, flipped.x);
        EXPECT_EQ(c.out.y, flipped.y);
        EXPECT_EQ(c.out.width, flipped.width);
        EXPECT_EQ(c.out.height, flipped.height);
    }
}

TEST_F(GfxDeviceTest, DefaultVertexBuffersHoldTheirWordsAndGrowToPowersOfTwo)
{
    RecordingGfxDevice device;
    // The second argument is the number of vertices needed. Asking for 0 still gives a buffer with
    // one vertex, so there is something to bind.
    VertexStreamSource colors = device.GetDefaultVertexBuffer(1, 0);
    ASSERT_NE(nullptr, colors.buffer);
    EXPECT_EQ(8u, colors.stride);
    EXPECT_EQ(1, device.GetDefaultVertexBufferCount(1));
    EXPECT_EQ(8u, colors.buffer->size);
    const uint8_t kindOne[8] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(kindOne, device.GetBufferData(colors.buffer), 8));

    // Five vertices round up to 8, and 8 * 8 bytes make 64. The same buffer object grows, so the
    // source taken earlier stays usable. The last vertex, at byte 56, shows that the new part was
    // filled as well.
    device.GetDefaultVertexBuffer(1, 5);
    EXPECT_EQ(8, device.GetDefaultVertexBufferCount(1));
    EXPECT_EQ(64u, colors.buffer->size);
    EXPECT_EQ(0, std::memcmp(kindOne, device.GetBufferData(colors.buffer) + 56, 8));
    // A smaller request leaves the larger buffer as it is.
    device.GetDefaultVertexBuffer(1, 3);
    EXPECT_EQ(8, device.GetDefaultVertexBufferCount(1));

    VertexStreamSource other = device.GetDefaultVertexBuffer(0, 2);
    ASSERT_NE(nullptr, other.buffer);
    EXPECT_NE(colors.buffer, other.buffer);
    const uint8_t kindZero[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
    // Offset 8 is the second vertex, so this checks that the pattern repeats and is not written
    // just once.
    EXPECT_EQ(0, std::memcmp(kindZero, device.GetBufferData(other.buffer) + 8, 8));
    EXPECT_EQ(2, device.GetDefaultVertexBufferCount(0));
}

TEST_F(GfxDeviceTest, RenderTargetSizesAreBoundByTheCapabilities)
{
    NullGfxDevice device;
    EXPECT_EQ(128, GetGraphicsCaps().maxRenderTextureSize);
    // The limit is inclusive and holds for width and height separately: 128 passes, and 129 on
    // either side fails.
    EXPECT_TRUE(device.IsRenderTargetSizeSupported(128, 128));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(129, 128));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(128, 129));
    EXPECT_EQ(0xC000, GfxDevice::GetDynamicBatchIndexLimit());
}

namespace
{
// A device whose surfaces cannot be made.
class FailingSurfaceDevice : public NullGfxDevice
{
public:
    // Fails the platform step for colour surfaces alone. Depth surfaces keep the inherited
    // behaviour, so one device shows both outcomes.
    bool CreateColorSurfacePlatform(RenderSurfaceBase*, int) override { return false; }
    // Asks for 20 bytes beyond the base record, as a backend with fields of its own would, so the
    // test can see whether that tail is cleared too.
    size_t GetRenderSurfaceRecordSize(bool) const override { return sizeof(RenderSurfaceBase) + 20; }
};
}

TEST_F(GfxDeviceTest, SurfaceRecordsAreZeroFilledAndAFailedPlatformPartIsStillReturnedEmpty)
{
    FailingSurfaceDevice device;
    RenderSurfaceHandle color = device.CreateRenderColorSurface(12, 64, 32, 1, 1, 2, 0, kSurfaceSRGB);
    // A failed platform part does not give a null handle. The caller gets a complete record with
    // kSurfaceEmpty added to the flags it passed, and has to look at that flag.
    ASSERT_NE(nullptr, color);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(color) % 16);
    EXPECT_EQ(12, color->textureID);
    EXPECT_EQ(64, color->width);
    EXPECT_EQ(32, color->height);
    EXPECT_EQ(1, color->samples);
    EXPECT_EQ(1, color->colorSurface);
    EXPECT_EQ(uint32_t(kSurfaceSRGB | kSurfaceEmpty), color->flags);
    const uint8_t* extra = reinterpret_cast<const uint8_t*>(color) + sizeof(RenderSurfaceBase);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(0, extra[i]);
    // The handle is taken by reference and set to null, so the caller is not left with a pointer
    // to a freed record.
    device.DestroyRenderSurface(color);
    EXPECT_EQ(nullptr, color);

    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(13, 8, 8, 1, 2, 1, 0);
    EXPECT_EQ(1, depth->volumeDepth);
    EXPECT_EQ(0u, depth->flags & kSurfaceEmpty);
    device.DestroyRenderSurface(depth);

    // The back buffer is never destroyed.
    RenderSurfaceHandle backBuffer = device.GetBackBufferColorSurface();
    ASSERT_NE(nullptr, backBuffer);
    EXPECT_EQ(1, backBuffer->backBuffer);
    device.DestroyRenderSurface(backBuffer);
    // For the back buffer the call does nothing at all: the caller's handle is not cleared either
    // and still equals the device's own.
    EXPECT_EQ(device.GetBackBufferColorSurface(), backBuffer);
}

TEST_F(GfxDeviceTest, SettingShadersOnTheMainThreadIsRefused)
{
    // Must exist before the call, as it gathers what is logged while it is alive.
    LogCapture log;
    NullGfxDevice device;
    device.SetShadersMainThread(nullptr, nullptr, nullptr);
    EXPECT_TRUE(log.Contains("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
}

TEST_F(GfxDeviceTest, InvalidatingForgetsTheUserStateAndMatricesFollowTheSetters)
{
    RecordingGfxDevice device;
    device.SetUserBackfaceMode(true);
    device.SetForceCullMode(2);
    // Both settings were moved away from their defaults first, so finding false and -1 afterwards
    // proves a reset. The value -1 stands for no forced cull mode.
    device.InvalidateState();
    EXPECT_FALSE(device.GetUserBackfaceMode());
    EXPECT_EQ(-1, device.GetForceCullMode());

    device.SetWorldMatrix(Filled(1.0f));
    device.SetViewMatrix(Filled(100.0f));
    // Setting the view resets the world.
    EXPECT_TRUE(SameBits(Matrix4x4f::Identity(), device.GetWorldMatrix()));
    // The world matrix is set again because the view setter has just replaced it with identity.
    // Callers have to set the view before the world; the projection setter below leaves both
    // alone.
    device.SetWorldMatrix(Filled(1.0f));
    device.SetProjectionMatrix(Filled(200.0f));
    EXPECT_TRUE(SameBits(Filled(1.0f), device.GetWorldMatrix()));
    EXPECT_TRUE(SameBits(Filled(100.0f), device.GetViewMatrix()));
    EXPECT_TRUE(SameBits(Filled(200.0f), device.GetProjectionMatrix()));
    // The combined matrix is projection * view in that order and is up to date as soon as either
    // setter returns. The product of these two matrices depends on the order, so a swap would be
    // noticed.
    EXPECT_TRUE(SameBits(Filled(200.0f) * Filled(100.0f),
        device.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj)));
    // Type 4 turns the inverted winding on and type 2 turns it off again, though the matrix is the
    // same: the type decides, not the matrix.
    device.SetWorldMatrixAndType(Filled(2.0f), 4);
    EXPECT_TRUE(device.GetInvertWinding());
    device.SetWorldMatrixAndType(Filled(2.0f), 2);
    EXPECT_FALSE(device.GetInvertWinding());
    device.SetGlobalDepthBias(1.5f, 2.5f);
    EXPECT_EQ(1.5f, device.GetGlobalDepthBias());
    EXPECT_EQ(2.5f, device.GetGlobalSlopeDepthBias());

    NullGfxDevice copy;
    copy.CopyBuiltinShaderParams(device);
    // Compares the whole block by bytes, so a value left out of the copy is found without naming
    // it here.
    EXPECT_EQ(0, std::memcmp(&copy.GetBuiltinParamValues(), &device.GetBuiltinParamValues(),
                     sizeof(BuiltinShaderParams)));
}

TEST_F(GfxDeviceTest, TheDynamicBufferIsToldTheFrame)
{
    RecordingGfxDevice device;
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &chunk));
    EXPECT_TRUE(vbo.IsChunkHandleValid(chunk));
    const uint32_t before = DynamicVBO::GetFrameCounter();
    // Returns the number of the frame that has ended, not the new one. That is the number the
    // buffers are to be told.
    const uint32_t old = DynamicVBO::AdvanceFrame();
    EXPECT_EQ(before, old);
    EXPECT_EQ(before + 1, DynamicVBO::GetFrameCounter());
    // The notification carries 16 bits, so the expected text is built from the low half of the old
    // counter as well.
    device.NotifyDynamicVBOFrame(uint16_t(old));
    EXPECT_EQ(1u, device.CountOf("NotifyDynamicVBOFrame(" + std::to_string(old & 0xFFFF) + ")"));
    // A handle of the frame before is no longer valid, and is renewed by the next request.
    EXPECT_FALSE(vbo.IsChunkHandleValid(chunk));
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &chunk));
    EXPECT_TRUE(vbo.IsChunkHandleValid(chunk));
    EXPECT_EQ(0, chunk.id) << "ids start again each frame";
    // The handle stores the low 31 bits of the frame counter, so the counter has to be masked
    // before the two are compared.
    EXPECT_EQ(DynamicVBO::GetFrameCounter() & 0x7FFFFFFFu, chunk.frame);
    EXPECT_FALSE(vbo.IsChunkHandleValid(DynamicVBOChunkHandle()));
}

TEST(DynamicVBOTests, SeveralChunksOfAFrameAreWrittenReleasedAndDrawn)
{
    static_assert(sizeof(DynamicVBOChunkHandle) == 24, "two pointers and two words");
    DynamicVBO vbo;
    DynamicVBOChunkHandle first, second;
    // The arguments are stride, vertices and indices: 60 * 3 = 180 bytes here and 12 * 4 = 48 for
    // the second chunk, which are the sizes written below. Without indices ibPtr stays null.
    ASSERT_TRUE(vbo.GetChunk(60, 3, 0, kPrimitiveTriangles, &first));
    ASSERT_TRUE(vbo.GetChunk(12, 4, 6, kPrimitiveTriangles, &second));
    ASSERT_NE(nullptr, first.vbPtr);
    EXPECT_EQ(nullptr, first.ibPtr);
    ASSERT_NE(nullptr, second.ibPtr);
    EXPECT_NE(first.id, second.id);
    std::memset(first.vbPtr, 0, 180);
    std::memset(second.vbPtr, 0, 48);
    const ChannelAssigns channels;
    // Releasing states how much was really written and has to come before drawing. The two chunks
    // are open at the same time, so each needs memory and a record of its own.
    vbo.ReleaseChunk(first, 3, 0);
    // A release claiming more than the chunk holds keeps what it holds.
    vbo.ReleaseChunk(second, 100, 60);
    vbo.DrawChunk(first, channels, 0, nullptr, nullptr, 0);
    EXPECT_EQ(1, vbo.GetDrawCount());
    EXPECT_EQ(3u, vbo.GetLastDrawVertexCount());
    vbo.DrawChunk(second, channels, 0, nullptr, nullptr, 0);
    EXPECT_EQ(2, vbo.GetDrawCount());
    EXPECT_EQ(4u, vbo.GetLastDrawVertexCount());
    EXPECT_EQ(6u, vbo.GetLastDrawIndexCount());
    // A handle never given out has no record and draws nothing.
    DynamicVBOChunkHandle unknown;
    // Too high for the few chunks of this test, so the lookup must deal with an id that has no
    // record rather than index past the end.
    unknown.id = 500;
    vbo.DrawChunk(unknown, channels, 0, nullptr, nullptr, 0);
    EXPECT_EQ(2, vbo.GetDrawCount());
}

TEST(DynamicVBOTests, AChunkOfTheFrameBeforeIsNeitherReleasedNorDrawn)
{
    DynamicVBO vbo;
    const ChannelAssigns channels;
    DynamicVBOChunkHandle old;
    ASSERT_TRUE(vbo.GetChunk(12, 4, 6, kPrimitiveTriangles, &old));
    // Ends the frame in two steps: the shared counter moves on, then this buffer is told which
    // frame is over. The old handle still holds pointers, but its frame number no longer matches.
    vbo.NewFrame(DynamicVBO::AdvanceFrame());
    vbo.ReleaseChunk(old, 4, 6);
    vbo.DrawChunk(old, channels, 0, nullptr, nullptr, 0);
    EXPECT_EQ(0, vbo.GetDrawCount());
    EXPECT_EQ(nullptr, vbo.GetChunkRecord(old, false));
    DynamicVBOChunkHandle current;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &current));
    vbo.ReleaseChunk(current, 3, 0);
    // Ids start again with the frame, so the old handle's id may now belong to the chunk just
    // released. The frame number has to be compared as well, or the old handle would draw the new
    // chunk.
    vbo.DrawChunk(old, channels, 0, nullptr, nullptr, 0);
    EXPECT_EQ(0, vbo.GetDrawCount());
    vbo.DrawChunk(current, channels, 0, nullptr, nullptr, 0);
    EXPECT_EQ(1, vbo.GetDrawCount());
    EXPECT_EQ(3u, vbo.GetLastDrawVertexCount());
    vbo.NewFrame(DynamicVBO::AdvanceFrame());
}

TEST(DynamicVBOTests, AnEndedFramesMemoryServesTheNextFramesChunksOfItsSize)
{
    DynamicVBO vbo;
    const uint32_t frame = DynamicVBO::GetFrameCounter();
    DynamicVBOChunkHandle first, second;
    // 88 * 768 = 67584 bytes, the block size on which the later requests turn.
    ASSERT_TRUE(vbo.GetChunk(88, 768, 0, kPrimitiveTriangles, &first));
    vbo.ReleaseChunk(first, 768, 0);
    // Within its frame a released chunk's memory stays its own.
    ASSERT_TRUE(vbo.GetChunk(88, 768, 0, kPrimitiveTriangles, &second));
    vbo.ReleaseChunk(second, 768, 0);
    EXPECT_NE(first.vbPtr, second.vbPtr);
    // Kept apart from the handles, as only the addresses are needed once the frame has ended.
    const void* const ended[2] = {first.vbPtr, second.vbPtr};
    vbo.NewFrame(DynamicVBO::AdvanceFrame());
    ASSERT_EQ(frame + 1, DynamicVBO::GetFrameCounter());
    // A small chunk takes no large block; both large ones go to large chunks.
    DynamicVBOChunkHandle small, again[2];
    ASSERT_TRUE(vbo.GetChunk(12, 4, 0, kPrimitiveTriangles, &small));
    EXPECT_NE(ended[0], small.vbPtr);
    EXPECT_NE(ended[1], small.vbPtr);
    for (DynamicVBOChunkHandle& chunk : again)
    {
        // 80 * 800 = 64000 bytes fit into a block of 67584, so a block is reused by its size in
        // bytes even though stride and vertex count differ. Both blocks must be handed out, and
        // not the same one twice.
        ASSERT_TRUE(vbo.GetChunk(80, 800, 0, kPrimitiveTriangles, &chunk));
        EXPECT_TRUE(chunk.vbPtr == ended[0] || chunk.vbPtr == ended[1]);
        std::memset(chunk.vbPtr, 0, 80 * 800);
    }
    EXPECT_NE(again[0].vbPtr, again[1].vbPtr);
    // Larger than the blocks: new memory.
    DynamicVBOChunkHandle larger;
    // 88 * 769 = 67672 bytes, 88 more than a block holds.
    ASSERT_TRUE(vbo.GetChunk(88, 769, 0, kPrimitiveTriangles, &larger));
    EXPECT_NE(again[0].vbPtr, larger.vbPtr);
    EXPECT_NE(again[1].vbPtr, larger.vbPtr);
    vbo.NewFrame(DynamicVBO::AdvanceFrame());
}

TEST(DynamicVBOTests, RefusesChunksItCannotHold)
{
    DynamicVBO vbo;
    DynamicVBOChunkHandle chunk;
    // The first row is twice the limit. In the second the product would wrap to 1 in 32 bits and
    // look tiny, so sizes must be worked out in a wider type. In the third the vertices fit and
    // the indices alone are too many.
    const struct { uint32_t stride, vertexCount, indexCount; } cases[] = {
        {DynamicVBO::kMaxChunkBytes, 2, 0},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0},
        {12, 1, DynamicVBO::kMaxChunkBytes},
    };
    for (const auto& c : cases)
    {
        // A pointer that is not null is planted so that the test sees the refusal clear it; a
        // caller that ignores the result then meets null, not an old address.
        chunk.vbPtr = &chunk;
        EXPECT_FALSE(vbo.GetChunk(c.stride, c.vertexCount, c.indexCount, kPrimitiveTriangles, &chunk));
        EXPECT_EQ(nullptr, chunk.vbPtr);
        EXPECT_EQ(nullptr, chunk.ibPtr);
        EXPECT_FALSE(vbo.LastRequestSucceeded());
    }
}

TEST(DynamicVBOTests, QuadsBecomeTwoTrianglesAndLeftoverCornersAreNotDrawn)
{
    DynamicVBO vbo;
    const ChannelAssigns channels;
    struct Case
    {
        uint32_t vertices;
        int draws;
        uint32_t indices;
    };
    // 10 corners: two quads, 12 indices; 3 corners: nothing to draw.
    for (const Case& c : {Case{10, 1, 12}, Case{3, 0, 0}, Case{0, 0, 0}})
    {
        // The draw count runs on over the cases, so the difference is checked and not the total.
        const int before = vbo.GetDrawCount();
        DynamicVBOChunkHandle chunk;
        // A request for 0 vertices succeeds too; it simply leads to no draw later.
        ASSERT_TRUE(vbo.GetChunk(12, c.vertices, 0, kPrimitiveQuads, &chunk));
        EXPECT_EQ(nullptr, chunk.ibPtr);
        vbo.ReleaseChunk(chunk, c.vertices, 0);
        vbo.DrawChunk(chunk, channels, 0, nullptr, nullptr, 0);
        EXPECT_EQ(before + c.draws, vbo.GetDrawCount()) << c.vertices;
        if (c.draws != 0)
        {
            EXPECT_EQ(c.indices, vbo.GetLastDrawIndexCount());
            EXPECT_EQ(kPrimitiveTriangles, vbo.GetLastPrimitiveType());
            // The caller asked for no indices, yet the handle now points to those made for the
            // quads. The draw is therefore an indexed one of triangles.
            const uint16_t* indices = static_cast<const uint16_t*>(chunk.ibPtr);
            ASSERT_NE(nullptr, indices);
            // Corners a, b, c, d become a, b, c and a, c, d. The second quad starts at 4 and gives
            // 4, 5, 6 and 4, 6, 7; corners 8 and 9 are left over and do not appear.
            const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
            EXPECT_EQ(0, std::memcmp(expected, indices, sizeof(expected)));
        }
    }
    // Quads with corner indices of their own.
    DynamicVBOChunkHandle indexed;
    ASSERT_TRUE(vbo.GetChunk(12, 4, 4, kPrimitiveQuads, &indexed));
    const uint16_t corners[4] = {3, 2, 1, 0};
    std::memcpy(indexed.ibPtr, corners, sizeof(corners));
    vbo.ReleaseChunk(indexed, 4, 4);
    // Here the split picks from the caller's own corners: 3, 2, 1, 0 become 3, 2, 1 and 3, 1, 0.
    // Four indices were asked for and six come out, so the index memory has to have room for the
    // larger number.
    const uint16_t expected[6] = {3, 2, 1, 3, 1, 0};
    EXPECT_EQ(0, std::memcmp(expected, indexed.ibPtr, sizeof(expected)));
}

TEST(DynamicVBOTests, JobThreadsTakeDistinctHandles)
{
    DynamicVBO vbo;
    // Starts the ids at 0 again; the check at the end expects the run to begin there.
    DynamicVBO::AdvanceFrame();
    constexpr int kThreads = 4, kPerThread = 200;
    // Filled with -1, which is not a valid id, so a slot that was missed sorts to the front and
    // fails. Each thread writes to its own range of 200 slots, so the vector needs no lock.
    std::vector<int32_t> ids(kThreads * kPerThread, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&vbo, &ids, t]() {
            for (int i = 0; i < kPerThread; ++i)
            {
                DynamicVBOChunkHandle handle;
                handle.Init(vbo);
                ids[t * kPerThread + i] = handle.id;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // After sorting, the 800 ids must be exactly 0 to 799. That rules out both an id given twice
    // and one skipped.
    std::sort(ids.begin(), ids.end());
    for (int i = 0; i < kThreads * kPerThread; ++i)
        EXPECT_EQ(i, ids[i]);
}

TEST(DynamicVBOTests, ChunksOfTwoBuffersAndJobHandlesOfOneFrameNeverShareAnId)
{
    DynamicVBO first, second;
    DynamicVBO::AdvanceFrame();
    // Three threads take 300 ids each and this thread takes 600 chunks, so 1500 ids come from one
    // shared count while it is under contention.
    constexpr int kThreads = 3, kPerThread = 300, kChunks = 300;
    std::vector<int32_t> ids(kThreads * kPerThread, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&first, &ids, t]() {
            for (int i = 0; i < kPerThread; ++i)
            {
                DynamicVBOChunkHandle handle;
                handle.Init(first);
                ids[t * kPerThread + i] = handle.id;
            }
        });
    // Meanwhile both buffers give out chunks of their own on this thread.
    std::vector<DynamicVBOChunkHandle> chunks(2 * kChunks);
    for (int c = 0; c < kChunks; ++c)
    {
        // Vertex counts run from 1 to 7 and repeat, so neighbouring chunks differ in size and a
        // mix-up of their records shows in the draws below.
        const uint32_t vertices = uint32_t(c % 7 + 1);
        ASSERT_TRUE(first.GetChunk(12, vertices, 0, kPrimitiveTriangles, &chunks[2 * c]));
        ASSERT_TRUE(second.GetChunk(12, vertices, 0, kPrimitiveTriangles, &chunks[2 * c + 1]));
    }
    for (std::thread& thread : threads)
        thread.join();
    // The threads have been joined, so growing the vector can no longer move memory they write to.
    for (const DynamicVBOChunkHandle& chunk : chunks)
        ids.push_back(chunk.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_LE(0, ids.front());
    // Only uniqueness is asked for here, by looking for equal neighbours in the sorted list; gaps
    // are not checked.
    EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end()) == ids.end()) << "an id was given twice";
    // Each chunk kept a record of its own: it draws the vertices it was given.
    const ChannelAssigns channels;
    for (int c = 0; c < kChunks; ++c)
    {
        const uint32_t vertices = uint32_t(c % 7 + 1);
        // The ids of the first buffer have gaps where the second buffer and the threads took
        // theirs. Each record must still be found by its id.
        first.ReleaseChunk(chunks[2 * c], vertices, 0);
        first.DrawChunk(chunks[2 * c], channels, 0, nullptr, nullptr, 0);
        ASSERT_EQ(vertices, first.GetLastDrawVertexCount()) << c;
    }
    EXPECT_EQ(kChunks, first.GetDrawCount());
}

TEST(ChannelAssignsTests, BindingMarksTheTargetAndTheSource)
{
    ChannelAssigns channels;
    EXPECT_EQ(0u, channels.GetTargetMap());
    EXPECT_EQ(-1, channels.GetSourceForTarget(27));
    // A target of -1 marks the source as used, bit 2 or 0x4, without giving it a target, so the
    // target map stays 0.
    channels.Bind(2, -1);
    EXPECT_EQ(0x4u, channels.GetSourceMap());
    EXPECT_EQ(0u, channels.GetTargetMap());
    channels.Bind(3, 5);
    EXPECT_EQ(3, channels.GetSourceForTarget(5));
    // Target 5 sets bit 5, which is 0x20. The source is then found from the target, not the other
    // way round.
    EXPECT_EQ(0x20u, channels.GetTargetMap());
    // Two masks of 4 bytes leave 28 bytes for 28 slots, so a slot is a single byte and a source
    // has to fit into it.
    static_assert(sizeof(ChannelAssigns) == 36, "two masks and 28 slots");

    // Mixed case is accepted, as in Vertex and TexCoord3. The first texture coordinate has no
    // digit in its name, so TEXCOORD0 is unknown although TexCoord3 is channel 6. An unknown or
    // empty name gives -1.
    const struct { const char* name; int channel; } cases[] = {
        {"texcoord", 3}, {"TEXCOORD0", -1}, {"Vertex", 0}, {"tangent", 7}, {"TexCoord3", 6}, {"", -1}, {"colour", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.channel, GetShaderChannelFromName(c.name)) << c.name;
    // Digits and the underscore pass through unchanged; only the small letter is raised.
    EXPECT_EQ("AB1_", ToUpperASCII("aB1_"));
}

TEST(BuiltinShaderValuesTests, AFreshDeviceHoldsTheDefaults)
{
    RecordingGfxDevice device;
    const BuiltinShaderParams& block = device.GetBuiltinParamValues();
    for (int v = 0; v < kBuiltinVectorParamCount; ++v)
    {
        const Vector4f& value = block.GetVectorParam(v);
        // Vectors 8 to 15 start with 1 in x and the rest are zero throughout, so a change in the
        // order of the vector parameters has to keep this range in step.
        const float x = v >= 8 && v < 16 ? 1.0f : 0.0f;
        EXPECT_TRUE(value.x == x && value.y == 0.0f && value.z == 0.0f && value.w == 0.0f) << v;
    }
    // (The matrices are the device's own: it sets its view and projection.)
    for (int m = kShaderMatViewProj + 1; m < kBuiltinMatrixParamCount; ++m)
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(0.0f, block.GetMatrixParam(m)[e]) << m;
    for (const BuiltinTextureParam& texture : block.m_Textures)
    {
        // Compared as four 32-bit words, so the order and width of the fields at the start of the
        // record matter, not just their values.
        const int32_t expected[4] = {0, 0, 5, -1};
        EXPECT_EQ(0, std::memcmp(expected, &texture, sizeof(expected)));
    }
}
