/*
 * Covers what the texture classes have in common: default settings, sampling parameters, the ID
 * registry, reloading and cleanup. Textures run over the recording device, so the checks look at
 * the parameters and uploads it received instead of at pixels. Making a texture also talks to the
 * device, and the cases that count calls therefore clear the recordings first. Anisotropy limits
 * and the master texture limit are process-wide; the fixture resets them after each case.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/ImageReference.h"
#include "Runtime/Graphics/Texture.h"
#include "Tests/Runtime/Graphics/TextureFixture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// LastAniso gives -1 when nothing was received, a level that no case expects, so a missing device
// call fails the comparison.
class TextureTests : public TextureFixture
{
protected:
    // The anisotropy the device last received.
    int LastAniso() const { return m_Device.textureParams.empty() ? -1 : m_Device.textureParams.back().anisoLevel; }
};

// The colour space hook is a plain function pointer without a context argument, so the value it
// returns has to live in a static that the case can change.
int s_ActiveColorSpace = kGammaColorSpace;
int ActiveColorSpace()
{
    return s_ActiveColorSpace;
}
} // namespace

TEST_F(TextureTests, AFreshTextureOwnsAnIdentityAndTheDefaults)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, 0);
    EXPECT_NE(0u, texture->GetTextureID());
    EXPECT_NE(texture->GetTextureID(), texture->GetSecondTextureID());
    // Never initialised with a size, so the values below are those left by the constructor.
    Texture2D fresh(kMemTexture);
    EXPECT_EQ(1.0f, fresh.GetTexelSizeX());
    EXPECT_EQ(1.0f, fresh.GetTexelSizeY());
    EXPECT_EQ(1, fresh.CountMipmaps());
    EXPECT_FALSE(fresh.HasMipMap());
    const GLTextureSettings& settings = fresh.GetSettings();
    EXPECT_EQ(1, settings.m_FilterMode);
    EXPECT_EQ(1, settings.m_Aniso);
    EXPECT_EQ(0.0f, settings.m_MipBias);
    EXPECT_EQ(0, settings.m_WrapMode);
    EXPECT_EQ(2, fresh.GetCompareMode());
}

TEST_F(TextureTests, EffectiveAnisotropyFollowsFilterModeAndLimits)
{
    struct Case
    {
        int mode;       // global anisotropic mode, or -1 for explicit limits
        int minLimit;
        int maxLimit;
        int filter;
        int aniso;
        int expected;
    };
    // An explicit maximum clamps, so 30 under a limit of 20 becomes 20. Mode 2 raises a level of 1
    // to 9, while filter 0 yields 1 whatever level is asked for.
    const Case cases[] = {
        {1, 0, 0, 0, 8, 1},    // point filtering never goes anisotropic
        {2, 0, 0, 1, 1, 9},    // forced mode raises level 1 to its minimum
        {2, 0, 0, 1, 0, 1},    // ... but 0 stays off
        {0, 0, 0, 2, 16, 1},   // disabled mode
        {-1, 0, 20, 1, 4, 4},  // limits kept as given
        {-1, 0, 20, 1, 30, 20},
        {1, 0, 0, 1, 8, 8},
    };
    for (const Case& c : cases)
    {
        // Each row sets the process-wide limits itself, by mode or explicitly, so no row depends
        // on what the previous one left behind.
        if (c.mode >= 0)
            Texture::SetGlobalAnisotropicMode(c.mode, true);
        else
            Texture::SetAnisoLimits(c.minLimit, c.maxLimit);
        GLTextureSettings settings;
        settings.m_FilterMode = c.filter;
        settings.m_Aniso = c.aniso;
        EXPECT_EQ(c.expected, settings.GetEffectiveAniso()) << c.mode << " " << c.filter << " " << c.aniso;
    }
}

TEST_F(TextureTests, ForcedModeReachesTheDeviceForEveryLiveTexture)
{
    Texture2D* one = Make(4, 4, kTexFormatRGBA32, 0);
    Texture2D* zero = Make(4, 4, kTexFormatRGBA32, 0);
    // Written straight into the settings, so the level reaches the device only when the mode
    // change below sends the parameters.
    zero->GetSettings().m_Aniso = 0;
    m_Device.textureParams.clear();
    Texture::SetGlobalAnisotropicMode(2, false);
    // A lower bound, since the mode change addresses live textures in general; the loop picks out
    // the two by ID.
    ASSERT_GE(m_Device.textureParams.size(), 2u);
    for (const RecordingGfxDevice::TextureParams& params : m_Device.textureParams)
    {
        if (params.texture == one->GetTextureID())
        {
            EXPECT_EQ(9, params.anisoLevel);
        }
        if (params.texture == zero->GetTextureID())
        {
            EXPECT_EQ(1, params.anisoLevel);
        }
    }
    // The same mode again, unforced, changes nothing.
    m_Device.textureParams.clear();
    Texture::SetGlobalAnisotropicMode(2, false);
    EXPECT_TRUE(m_Device.textureParams.empty());
}

TEST_F(TextureTests, OutOfRangeLimitsAreLoggedAndKept)
{
    LogCapture log;
    // Both values break the accepted range of 1 to 16, yet they are only reported. The level of 30
    // further down is therefore cut to 20 and not to 16.
    Texture::SetAnisoLimits(0, 20);
    EXPECT_EQ(1u, log.CountContaining("gUserMinAniso < 1"));
    EXPECT_EQ(1u, log.CountContaining("gUserMaxAniso > 16"));
    int minAniso = 0, maxAniso = 0;
    Texture::GetAnisoLimits(minAniso, maxAniso);
    EXPECT_EQ(0, minAniso);
    EXPECT_EQ(20, maxAniso);
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, 0);
    texture->SetAnisoLevel(4);
    EXPECT_EQ(4, LastAniso());
    texture->SetAnisoLevel(30);
    EXPECT_EQ(20, LastAniso());
}

TEST_F(TextureTests, SettersReachTheDeviceOnlyOnAChange)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, 0);
    // Making the texture may already have sent parameters; counting starts from zero here.
    m_Device.textureParams.clear();
    texture->SetFilterMode(0);
    texture->SetFilterMode(0);
    // The default filter is 1, so the first call is a change and the second is not.
    EXPECT_EQ(1u, m_Device.textureParams.size());
    texture->SetWrapMode(1);
    texture->SetWrapMode(1);
    texture->SetUsageMode(3);
    texture->SetUsageMode(3);
    // One send each for filter, wrap and usage; the repeated calls add none.
    EXPECT_EQ(3u, m_Device.textureParams.size());
    // A send carries the full set of parameters: the last one was caused by the usage mode, but
    // still holds the filter and wrap set earlier.
    const RecordingGfxDevice::TextureParams& last = m_Device.textureParams.back();
    EXPECT_EQ(texture->GetTextureID(), last.texture);
    EXPECT_EQ(2, last.dimension);
    EXPECT_EQ(0, last.filter);
    EXPECT_EQ(1, last.wrap);
    EXPECT_EQ(1, last.anisoLevel);
    EXPECT_EQ(2, last.compareMode);
}

TEST_F(TextureTests, TheStoredColorSpaceIsSentOnlyInALinearProject)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, 0);
    // The hook is installed before the first setter, because the active space is looked up when
    // parameters are sent.
    SetActiveColorSpaceHook(&ActiveColorSpace);
    s_ActiveColorSpace = kGammaColorSpace;
    texture->SetStoredColorSpace(1);
    EXPECT_EQ(0, m_Device.textureParams.back().colorSpace);
    s_ActiveColorSpace = kLinearColorSpace;
    // Changing the project's colour space sends nothing by itself, so the settings are applied
    // again. The stored value 1 was kept throughout and now goes out.
    texture->ApplySettings();
    EXPECT_EQ(1, m_Device.textureParams.back().colorSpace);
    // The fixture's TearDown does not touch the hook, so it is removed here to keep it from
    // affecting later cases.
    SetActiveColorSpaceHook(nullptr);
}

TEST_F(TextureTests, ConsistencyClampsFilterAndWrapSilently)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, 0);
    // Direct writes bypass the setters and leave values out of range on purpose: 7 is brought down
    // to 2 and -3 up to 0.
    texture->GetSettings().m_FilterMode = 7;
    texture->GetSettings().m_WrapMode = -3;
    LogCapture log;
    texture->CheckConsistency();
    EXPECT_EQ(2, texture->GetSettings().m_FilterMode);
    EXPECT_EQ(0, texture->GetSettings().m_WrapMode);
    EXPECT_EQ(0u, log.Count());
}

TEST_F(TextureTests, TheRegistryKeepsTheFirstOwnerAndForgetsOnCleanup)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, 0);
    texture->UploadTexture(false);
    // Copied because MainThreadCleanup sets the texture's own ID to 0, and the final lookup needs
    // the old one.
    const TextureID id = texture->GetTextureID();
    EXPECT_EQ(texture, Texture::FindTextureByID(id));
    Texture2D* other = Make(4, 4, kTexFormatRGBA32, 0);
    // Registering an ID that already has an owner is ignored, so the lookup still returns the
    // first texture.
    Texture::RegisterTextureID(id, other);
    EXPECT_EQ(texture, Texture::FindTextureByID(id));
    EXPECT_EQ(nullptr, Texture::FindTextureByID(0xFFFFFFF0u));
    texture->MainThreadCleanup();
    EXPECT_EQ(0u, texture->GetTextureID());
    EXPECT_EQ(nullptr, Texture::FindTextureByID(id));
}

TEST_F(TextureTests, AnUnchangedMasterLimitReloadsNothing)
{
    // The texture needs a mip chain, since a master limit of 1 skips the largest level and uploads
    // from the next.
    Make(16, 16, kTexFormatRGBA32, Texture2D::kMipmapMask)->UploadTexture(false);
    m_Device.calls.clear();
    // The limit is already 0, so even with a reload requested nothing is uploaded.
    Texture::SetMasterTextureLimit(0, true);
    EXPECT_EQ(0u, m_Device.CountOf("UploadTexture2D"));
    Texture::SetMasterTextureLimit(1, true);
    EXPECT_EQ(1u, m_Device.CountOf("UploadTexture2D"));
    EXPECT_LE(1u, m_Device.CountOf("DeleteTexture"));
    // 16 halved once for the one skipped level.
    EXPECT_EQ(8, m_Device.textureUploads.back().width);
}

TEST_F(TextureTests, ReloadAllTexturesUnloadsAndUploadsEachTexture)
{
    Make(4, 4, kTexFormatRGBA32, 0)->UploadTexture(false);
    Make(8, 8, kTexFormatRGBA32, 0)->UploadTexture(false);
    // The first uploads are dropped from both recordings, so what follows comes from the reload
    // alone.
    m_Device.calls.clear();
    m_Device.textureUploads.clear();
    Texture::ReloadAllTextures(true, true, false);
    ASSERT_EQ(2u, m_Device.textureUploads.size());
    // Sorted by instance ID: run-time IDs count down, so the later texture comes first.
    EXPECT_EQ(8, m_Device.textureUploads[0].width);
    EXPECT_EQ(4, m_Device.textureUploads[1].width);
}

TEST_F(TextureTests, TheLeastPlaceholdersStillConstruct)
{
    // None of the three is initialised. Even so they report their dimension, refuse to extract an
    // image and accept an upload call without sending a 2D upload.
    Cubemap cube(kMemTexture);
    Texture3D volume(kMemTexture);
    RenderTexture target(kMemTexture);
    EXPECT_EQ(4, cube.GetDimension());
    EXPECT_EQ(3, volume.GetDimension());
    EXPECT_EQ(2, target.GetDimension());
    EXPECT_EQ(0, volume.GetDataWidth());
    // Unlike the volume, whose width starts at 0, a render target starts with a usable size.
    EXPECT_EQ(256, target.GetDataHeight());
    ImageData image(4, 4, kTexFormatRGBA32);
    EXPECT_FALSE(cube.ExtractImage(&image, 0, false, 0));
    EXPECT_FALSE(volume.ExtractImage(&image, 0, false, 0));
    EXPECT_FALSE(target.ExtractImage(&image, 0, false, 0));
    m_Device.calls.clear();
    cube.UploadToGfxDevice();
    volume.UploadToGfxDevice();
    target.UploadToGfxDevice();
    EXPECT_EQ(0u, m_Device.CountOf("UploadTexture2D"));
}

TEST_F(TextureTests, ACameraFrameIsBoundToTheRecordsIdentity)
{
    // Only the address matters; it stands in for the native frame and is compared as a pointer.
    int nativeFrame = 0;
    WebCamFrameRecord record = {0, nullptr, 77, 0};
    // The call stores the frame in the record, raises newFrame and binds the frame to the record's
    // texture ID, 77.
    KemraWebCamFrameArrived(&nativeFrame, &record);
    EXPECT_EQ(&nativeFrame, record.latestFrame);
    EXPECT_EQ(1, record.newFrame);
    ASSERT_EQ(1u, m_Device.nativeTextures.size());
    EXPECT_EQ(77u, m_Device.nativeTextures[0].first);
    EXPECT_EQ(&nativeFrame, m_Device.nativeTextures[0].second);
    // The device was given the address of a local variable, so the binding is dropped before that
    // variable goes out of scope.
    m_Device.UnregisterNativeTexture(77);
}

TEST_F(TextureTests, TheLowerResolutionBlitTextureLeavesIdentityAndRegistryAlone)
{
    LowerResBlitTexture blit(kMemTexture);
    blit.m_Width = 320;
    blit.m_Height = 240;
    EXPECT_EQ(2, blit.GetDimension());
    EXPECT_EQ(320, blit.GetDataWidth());
    const TextureID id = blit.GetTextureID();
    blit.MainThreadCleanup();
    // In contrast to Texture2D, whose cleanup resets the ID to 0, this class keeps its ID.
    EXPECT_EQ(id, blit.GetTextureID());
}
