/*
 * Checks the points where textures, shader property sheets, devices and uploads meet. The fixture
 * sets up the class-level state of textures and shader property names before each test and undoes
 * it afterwards, together with the device, the selected API and the graphics caps. Within it,
 * tests either install a local recording device, create devices through CreateGfxDevice, or use a
 * null device directly. The decode table is a pure function of its two arguments and is tested
 * without the fixture.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/AsyncUploadManager.h"
#include "Runtime/Graphics/RenderSurfaceRegistry.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Support/HeadlessGLESHooks.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// The graphics assets' seams are installed for each test and removed after.
class GraphicsSeamsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Copied before anything can alter the global caps, so TearDown can put them back for the
        // next test.
        m_SavedCaps = GetGraphicsCaps();
        // Devices of the OpenGL ES kinds start on a headless surface.
        HeadlessGLESHooks::Install();
        Texture::InitializeClass();
        InitializeShaderPropertyNames();
    }
    void TearDown() override
    {
        // A test's device may be a local of its body and already destroyed by now, so the current
        // pointer is cleared before anything else is taken down.
        SetGfxDevice(nullptr);
        DestroyGfxDevice();
        HeadlessGLESHooks::Release();
        SetSelectedRenderingAPI(0);
        CleanupShaderPropertyNames();
        Texture::CleanupClass();
        GetGraphicsCaps() = m_SavedCaps;
    }
    GraphicsCaps m_SavedCaps;
};
}

TEST(TextureDecodeValuesTests, EachUsageModeHasItsVectorForBothSamplings)
{
    // With sRGB sampling the multiplier can be a power: 2 to the 2.2 is 4.5947938 and 5 to the 2.2
    // is 34.493244. Mode 4 gives the same vector either way, and the unknown mode -1 gets the same
    // values as mode 0.
    const struct { int usage; bool sRGB; float x, y, z; } cases[] = {
        {1, false, 2.0f, 0.01f, 0.0f}, {7, true, 4.5947938f, 0.01f, 0.0f}, {2, false, 5.0f, 1.0f, 0.0f},
        {5, true, 34.493244f, 2.2f, 0.0f}, {4, false, 2.0f, 0.01f, -1.0f}, {4, true, 2.0f, 0.01f, -1.0f},
        {0, false, 1.0f, 0.01f, 0.0f}, {3, true, 1.0f, 0.01f, 0.0f}, {-1, false, 1.0f, 0.01f, 0.0f},
    };
    for (const auto& c : cases)
    {
        const Vector4f values = GetTextureDecodeValues(c.usage, c.sRGB);
        // The comparison is exact, so even a small change of precision in the computed powers
        // fails.
        EXPECT_EQ(c.x, values.x) << c.usage;
        EXPECT_EQ(c.y, values.y) << c.usage;
        EXPECT_EQ(c.z, values.z) << c.usage;
        EXPECT_EQ(0.0f, values.w) << c.usage;
    }
}

TEST_F(GraphicsSeamsTest, ASheetReadsATexturesIdSizesAndDecodeValues)
{
    RenderTexture texture(kMemTexture);
    texture.SetWidth(64);
    texture.SetHeight(32);
    // Mode 2 without sRGB decodes to 5, 1, 0, 0, the vector expected from the sheet below.
    texture.SetUsageMode(2);
    EXPECT_GT(texture.GetTextureID(), 10);
    ShaderPropertySheet sheet;
    const int name = FastPropertyName::IDFromName("_MainTex");
    sheet.SetTexture(name, &texture);
    // The record does not hold the vectors itself. Its texelSizeValue and hdrDecodeValue say where
    // in the same sheet they are, and are passed back to GetValueAt.
    const TextureEnvironment& record =
        sheet.GetValueAt<TextureEnvironment>(sheet.FindPropertyIndex(name, ShaderPropertySheet::kTexture));
    EXPECT_EQ(texture.GetTextureID(), record.textureID);
    EXPECT_EQ(2, record.boundDimension);
    // The reciprocals of width and height come first, then the sizes themselves.
    EXPECT_EQ(Vector4f(1.0f / 64.0f, 1.0f / 32.0f, 64.0f, 32.0f), sheet.GetValueAt<Vector4f>(record.texelSizeValue));
    EXPECT_EQ(Vector4f(5.0f, 1.0f, 0.0f, 0.0f), sheet.GetValueAt<Vector4f>(record.hdrDecodeValue));
    // The sign reverses only the vertical texel size, here from 1/32 to -1/32.
    texture.SetVerticalTexelSizeSign(true);
    EXPECT_EQ(-1.0f / 32.0f, texture.GetTexelSizeY());
}

TEST_F(GraphicsSeamsTest, TheBackBufferIsTheActiveTargetWhileNoRenderTextureIsMade)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    // Nonzero actions are set so that carrying them into the setup, and resetting them afterwards,
    // can both be seen.
    device.GetBackBufferColorSurface()->loadAction = 2;
    device.GetBackBufferDepthSurface()->storeAction = 1;
    RenderTexture::SetActive(nullptr);
    ASSERT_EQ(1u, device.CountOf("SetRenderTargets"));
    EXPECT_EQ(1, device.lastRenderTargets.colorCount);
    EXPECT_EQ(device.GetBackBufferColorSurface(), device.lastRenderTargets.color[0]);
    EXPECT_EQ(device.GetBackBufferDepthSurface(), device.lastRenderTargets.depth);
    EXPECT_EQ(-1, device.lastRenderTargets.cubemapFace);
    EXPECT_EQ(2, device.lastRenderTargets.colorLoadAction[0]);
    EXPECT_EQ(1, device.lastRenderTargets.depthStoreAction);
    // The surfaces' actions are used once.
    EXPECT_EQ(0, device.GetBackBufferColorSurface()->loadAction);
    EXPECT_EQ(0, device.GetBackBufferDepthSurface()->storeAction);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    RenderTexture::ReleaseAll();
    // ReleaseAll binds the back buffer again even though no render texture was made.
    EXPECT_EQ(2u, device.CountOf("SetRenderTargets"));
}

TEST_F(GraphicsSeamsTest, DeviceCreationMakesTheSurfaceMapAndActivatesTheNewDevicesBackBuffer)
{
    SetSelectedRenderingAPI(2);
    GfxDevice* device = CreateGfxDevice(0);
    ASSERT_NE(nullptr, device);
    EXPECT_TRUE(RenderSurfaceRegistryExists());
    EXPECT_EQ(0u, GetRenderSurfaceRegistrySize());
    // Creating the device already bound its back buffer; the test makes no SetActive call.
    EXPECT_EQ(device->GetBackBufferColorSurface(), device->GetActiveRenderColorSurface(0));

    GfxDevice* second = CreateGfxDevice(kGfxCreateNotCurrent);
    ASSERT_NE(nullptr, second);
    // The second device gets its own back buffer bound although it is not the current one, and the
    // first stays current.
    EXPECT_EQ(second->GetBackBufferColorSurface(), second->GetActiveRenderColorSurface(0));
    EXPECT_EQ(device, &GetGfxDevice());
    // This device never became the current one, so the test deletes it itself.
    KEMRA_DELETE(second, kMemGfxDevice);
}

TEST_F(GraphicsSeamsTest, TheDeviceDrivesTheAsynchronousUploads)
{
    NullGfxDevice device;
    AsyncUploadManager& manager = GetAsyncUploadManager();
    // Without a read thread the read fails at once; either way the fence passes.
    AsyncUploadCommand* command = manager.GetCommand();
    ASSERT_NE(nullptr, command);
    command->imageSize = 64;
    command->imageCount = 1;
    command->path = "missing.resS";
    const uint64_t fence = manager.QueueCommand(*command);
    // Queueing alone does not pass the fence; it passes once the device has been asked to
    // synchronise up to it.
    EXPECT_FALSE(manager.IsFencePassed(fence));
    EXPECT_TRUE(device.SyncAsyncResourceUpload(0, fence, 4));
    EXPECT_TRUE(manager.IsFencePassed(fence));
}
