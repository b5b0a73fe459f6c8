// Super-sized screenshots on the recording device: the tiles' rendering and
// interleaving, what the capture changes and puts back, and its refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"
#include "Runtime/iOS/SupersampledCapture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// Reads answer tiles filled with the read's number (from 1), and fail from
// the read `failAt` on; `onRead` runs before each read answers.
class TileDevice : public RecordingGfxDevice
{
public:
    // Red carries the read's number and green the pixel's index within the tile, modulo 251 to fit
    // a byte. A result pixel therefore tells both which tile it came from and which place in that
    // tile. Pixel (3, 7) of a 100 wide tile has index 703, so its green is 703 - 2 * 251 = 201.
    bool ReadPixels(int, int, int width, int height, ColorRGBA32* pixels) override
    {
        ++reads;
        if (onRead)
            onRead();
        // The read is counted before this check, so a failing read shows in `reads` as well.
        // Counting starts at 1, which leaves 0 free to mean that no read fails.
        if (failAt != 0 && reads >= failAt)
            return false;
        const uint8_t value = uint8_t(reads);
        for (int i = 0; i < width * height; ++i)
            pixels[i] = ColorRGBA32(value, uint8_t(i % 251), 0, 255);
        return true;
    }
    int reads = 0;
    int failAt = 0;
    std::function<void()> onRead;
};

// The player loop hook is a plain function pointer and cannot carry captures, so a test's lambda
// is reached through this variable. TearDown empties it because such a lambda refers to locals of
// a test that has returned.
std::function<void()> s_OnRenderDisplay;
void RenderDisplayHook(int)
{
    if (s_OnRenderDisplay)
        s_OnRenderDisplay();
}

class SupersampledCaptureTests : public testing::Test
{
protected:
    // Device, texture limit, anisotropy limits and hooks are global to the process, so the old
    // values are kept for TearDown. The recording device goes in first, ahead of the state the
    // tests set on it.
    void SetUp() override
    {
        m_Previous = SetGfxDevice(&m_Device);
        m_MaxTextureSize = GetGraphicsCaps().maxTextureSize;
        // A fixed limit keeps the accepted picture sizes independent of the device that was
        // installed before.
        GetGraphicsCaps().maxTextureSize = 16384;
        Texture::GetAnisoLimits(m_MinAniso, m_MaxAniso);
        // 2 and 9 differ from each other and from the 16 expected during a capture, so a limit
        // left changed, or the two put back swapped, shows up.
        Texture::SetAnisoLimits(2, 9);
        m_Device.SetSRGBWrite(true);
        GetPlayerLoopHooks().renderDisplay = &RenderDisplayHook;
    }
    // The test's objects are destroyed while the recording device is still installed. The previous
    // device comes back last, before m_Device dies with the fixture.
    void TearDown() override
    {
        GetPlayerLoopHooks().renderDisplay = nullptr;
        s_OnRenderDisplay = nullptr;
        // Instance IDs are looked up again instead of keeping pointers, because a test may have
        // destroyed an object itself. The lookup then gives null and the entry is skipped.
        for (int32_t id : m_Owned)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectImmediate(object, false);
        GetRenderManager().ApplyPendingCameraChanges();
        Texture::SetAnisoLimits(m_MinAniso, m_MaxAniso);
        GetGraphicsCaps().maxTextureSize = m_MaxTextureSize;
        SetGfxDevice(m_Previous);
    }

    // Reset comes before the setters, so its defaults cannot overwrite them. The pending changes
    // are applied at the end so that the camera takes part in the very next render. Only the game
    // object's ID is recorded: the camera belongs to it and goes with it at tear-down.
    Camera& MakeCamera(const char* name, const Rectf& rect, bool orthographic)
    {
        Kemra::GameObject* gameObject = CreateGameObject(name, "Transform");
        m_Owned.push_back(gameObject->GetInstanceID());
        Camera* camera = static_cast<Camera*>(
            CreateObjectFromClassID(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        camera->Reset();
        camera->SetOrthographic(orthographic);
        camera->SetNormalizedViewportRect(rect);
        gameObject->AddComponentAndAwake(camera);
        GetRenderManager().ApplyPendingCameraChanges();
        return *camera;
    }
    // With `mipmaps` false the texture has a single level, the case in which the capture must
    // leave the bias alone. A failed InitTexture marks the test as failed but still returns the
    // texture.
    Texture2D& MakeTexture(bool mipmaps, float mipBias)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            CreateObjectFromClassID(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(16, 16, kTexFormatRGBA32, mipmaps ? Texture2D::kMipmapMask : 0));
        texture->GetSettings().m_MipBias = mipBias;
        m_Owned.push_back(texture->GetInstanceID());
        return *texture;
    }

    TileDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    std::vector<int32_t> m_Owned;
    int m_MaxTextureSize = 0;
    int m_MinAniso = 1;
    int m_MaxAniso = 16;
};

// The read number of result pixel (x, y): the tile of its position within its block.
uint8_t TileOf(const std::vector<unsigned char>& rgba, int fullWidth, int x, int y)
{
    // Red is the first of a pixel's four bytes. In a 200 pixel wide result, pixel (1, 1) starts at
    // byte (200 + 1) * 4 = 804.
    return rgba[(size_t(y) * size_t(fullWidth) + size_t(x)) * 4];
}
}

// Each tile has the plain 100 x 50 size, and factor 2 takes 2 * 2 of them for a 200 x 100 result.
// The expected read number is 1 + x % 2 + 2 * (y % 2), so pixel (3, 2) must come from read 2.
TEST_F(SupersampledCaptureTests, FactorTwoRendersFourTilesAndInterleavesThem)
{
    MakeCamera("Main", Rectf(0.0f, 0.0f, 1.0f, 1.0f), true);
    // The call count runs on across tests, so only the difference over the capture means anything.
    const int before = GetRenderManager().GetRenderCamerasCallCount();
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(CaptureSupersampled(100, 50, 2, rgba));
    ASSERT_EQ(size_t(200) * 100 * 4, rgba.size());
    EXPECT_EQ(4, GetRenderManager().GetRenderCamerasCallCount() - before);
    EXPECT_EQ(4, m_Device.reads);
    // Rows of tiles outer, columns inner: read 1 (0, 0), 2 (1, 0), 3 (0, 1), 4 (1, 1).
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(1 + (x % 2) + 2 * (y % 2), TileOf(rgba, 200, x, y)) << x << "," << y;
    // Tile pixel (i, j) lands at (2i + x, 2j + y).
    EXPECT_EQ(uint8_t((7 * 100 + 3) % 251), rgba[(size_t(2 * 7 + 1) * 200 + size_t(2 * 3 + 1)) * 4 + 1]);
}

TEST_F(SupersampledCaptureTests, CamerasBiasesAnisotropyAndSRGBComeBackExactly)
{
    Camera& camera = MakeCamera("Main", Rectf(0.125f, 0.25f, 0.5f, 0.625f), false);
    Camera& ortho = MakeCamera("Overlay", Rectf(0.0f, 0.0f, 1.0f, 1.0f), true);
    // A copy taken by value, since the camera's own matrix changes while tiles render.
    const Matrix4x4f projection = camera.GetProjectionMatrix();
    Texture2D& mipped = MakeTexture(true, 0.375f);
    Texture2D& flat = MakeTexture(false, 0.25f);
    ASSERT_GT(mipped.CountMipmaps(), 1);
    std::vector<float> seenBias;
    std::vector<Matrix4x4f> seenProjection;
    // Runs in the middle of the capture, once per tile, and so sees the temporary state that is
    // gone again when CaptureSupersampled returns.
    m_Device.onRead = [&] {
        seenBias.push_back(mipped.GetSettings().m_MipBias);
        seenProjection.push_back(camera.GetProjectionMatrix());
        int minAniso = 0, maxAniso = 0;
        Texture::GetAnisoLimits(minAniso, maxAniso);
        EXPECT_EQ(16, minAniso);
        EXPECT_EQ(16, maxAniso);
        EXPECT_EQ(0.25f, flat.GetSettings().m_MipBias) << "one mip level: not sharpened";
    };
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(CaptureSupersampled(64, 32, 4, rgba));
    ASSERT_EQ(16u, seenBias.size());
    // Factor 4 lowers the bias by 1 + 2 = 3, from 0.375 to -2.625.
    EXPECT_EQ(0.375f - 3.0f, seenBias[0]) << "-1 - log2(4)";
    // The first tile moves half a pixel down-left, the last a quarter up-right.
    const Rectf pixels = camera.GetScreenViewportRect();
    // Clip space is 2 units wide, so one pixel is 1 / (width / 2) of it: in a 32 pixel wide
    // viewport half a pixel is 0.5 / 16 = 0.03125. Tile n of 4 is offset by n / 4 - 0.5 pixels,
    // which gives -0.5 for the first and 0.25 for the last. Index 15 is tile (3, 3).
    EXPECT_FLOAT_EQ(projection.Get(0, 2) - 0.5f / (pixels.width * 0.5f), seenProjection[0].Get(0, 2));
    EXPECT_FLOAT_EQ(projection.Get(1, 2) + 0.25f / (pixels.height * 0.5f), seenProjection[15].Get(1, 2));

    EXPECT_EQ(0.375f, mipped.GetSettings().m_MipBias);
    EXPECT_EQ(0.25f, flat.GetSettings().m_MipBias);
    int minAniso = 0, maxAniso = 0;
    Texture::GetAnisoLimits(minAniso, maxAniso);
    EXPECT_EQ(2, minAniso);
    EXPECT_EQ(9, maxAniso);
    EXPECT_TRUE(m_Device.GetSRGBWrite());
    const Rectf rect = camera.GetNormalizedViewportRect();
    // These fractions are exact in binary, so plain equality holds only if the rectangle returns
    // without rounding.
    EXPECT_EQ(0.125f, rect.x);
    EXPECT_EQ(0.25f, rect.y);
    EXPECT_EQ(0.5f, rect.width);
    EXPECT_EQ(0.625f, rect.height);
    // Compared bit by bit: a matrix that had the offset added and subtracted again could differ in
    // its last digits and would fail here.
    EXPECT_EQ(0, std::memcmp(&projection, &camera.GetProjectionMatrix(), sizeof(Matrix4x4f)));
    EXPECT_EQ(1.0f, ortho.GetNormalizedViewportRect().width);
}

// The first row asks for 1024 * 30 = 30720 pixels across, above 16384. The third passes a limit of
// 65536, but 30720 * 23040 * 4 is about 2.8 billion bytes, above 1 GiB. In the last, 1024 *
// 2147483647 wraps to -1024 in 32 bits and would look small, so the size check has to hold up
// against overflow.
TEST_F(SupersampledCaptureTests, PicturesPastTheTextureSizeOrOneGibibyteAreRefusedBeforeAnythingChanges)
{
    MakeCamera("Main", Rectf(0.0f, 0.0f, 1.0f, 1.0f), true);
    const struct
    {
        int width, height, factor, maxTextureSize;
        const char* why;
    } rows[] = {
        {1024, 768, 30, 16384, "larger than the device's texture size"},
        {100, 50, 100000, 16384, "larger than the device's texture size"},
        {1024, 768, 30, 65536, "needs more than 1 GiB"},
        {1024, 768, 2147483647, 65536, "larger than the device's texture size"},
    };
    for (const auto& row : rows)
    {
        GetGraphicsCaps().maxTextureSize = row.maxTextureSize;
        const int calls = GetRenderManager().GetRenderCamerasCallCount();
        LogCapture log;
        // Starts with eight bytes in it, so the check for empty proves that a refusal clears the
        // caller's buffer.
        std::vector<unsigned char> rgba(8, 1);
        EXPECT_FALSE(CaptureSupersampled(row.width, row.height, row.factor, rgba)) << row.factor;
        EXPECT_TRUE(rgba.empty()) << row.factor;
        EXPECT_TRUE(log.Contains(row.why)) << row.factor;
        EXPECT_EQ(calls, GetRenderManager().GetRenderCamerasCallCount()) << row.factor;
        EXPECT_EQ(0, m_Device.reads) << row.factor;
        int minAniso = 0, maxAniso = 0;
        Texture::GetAnisoLimits(minAniso, maxAniso);
        EXPECT_EQ(9, maxAniso) << row.factor;
    }
}

// Rows of tiles are the outer loop, so read 3 of a factor 2 capture is tile (0, 1). That tile has
// been rendered by the time its read fails, hence three renders, and the fourth tile is not
// started.
TEST_F(SupersampledCaptureTests, AFailedTileReadEndsTheCaptureAndPutsEverythingBack)
{
    MakeCamera("Main", Rectf(0.0f, 0.0f, 1.0f, 1.0f), true);
    Texture2D& mipped = MakeTexture(true, 0.5f);
    m_Device.failAt = 3;
    const int calls = GetRenderManager().GetRenderCamerasCallCount();
    LogCapture log;
    std::vector<unsigned char> rgba;
    EXPECT_FALSE(CaptureSupersampled(32, 16, 2, rgba));
    EXPECT_TRUE(rgba.empty());
    EXPECT_EQ(3, m_Device.reads);
    EXPECT_EQ(3, GetRenderManager().GetRenderCamerasCallCount() - calls);
    EXPECT_TRUE(log.Contains("Reading tile (0, 1) of a screen shot failed"));
    EXPECT_EQ(0.5f, mipped.GetSettings().m_MipBias);
    int minAniso = 0, maxAniso = 0;
    Texture::GetAnisoLimits(minAniso, maxAniso);
    EXPECT_EQ(2, minAniso);
}

// The capture changes cameras and textures at its start and puts them back at its end. Here one of
// each disappears in between, and the capture must still finish all four tiles without touching
// the dead objects.
TEST_F(SupersampledCaptureTests, ObjectsDestroyedWhileTilesRenderAreSkipped)
{
    MakeCamera("Main", Rectf(0.0f, 0.0f, 1.0f, 1.0f), true);
    Camera& doomed = MakeCamera("Doomed", Rectf(0.0f, 0.0f, 0.5f, 0.5f), false);
    Texture2D& mipped = MakeTexture(true, 0.5f);
    Kemra::GameObject* doomedObject = &doomed.GetGameObject();
    Texture2D* doomedTexture = &mipped;
    // As a camera's OnPostRender would, after the first tile's cameras.
    s_OnRenderDisplay = [&] {
        // The hook can run again for later tiles, so the pointers are set to null after the first
        // pass to avoid destroying anything twice.
        if (doomedObject != nullptr)
            DestroyObjectImmediate(doomedObject, false);
        if (doomedTexture != nullptr)
            DestroyObjectImmediate(doomedTexture, false);
        doomedObject = nullptr;
        doomedTexture = nullptr;
    };
    std::vector<unsigned char> rgba;
    EXPECT_TRUE(CaptureSupersampled(16, 16, 2, rgba));
    EXPECT_EQ(4, m_Device.reads);
    // Null only if the hook ran, which shows that the objects really went away during the capture.
    EXPECT_EQ(nullptr, doomedObject);
}
