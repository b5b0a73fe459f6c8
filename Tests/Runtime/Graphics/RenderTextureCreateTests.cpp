/*
 * Checks what a render texture asks of the device when it is created, grabbed into and released,
 * and what it refuses, reports, stores and repairs on loading. The tests take textures from the
 * fixture's Make, change capabilities or properties before the call under test, then compare the
 * texture's getters with the surfaces and calls the device recorded. Capabilities, the current
 * device and the colour space hook are global state, which TearDown puts back. Log messages count
 * as behaviour too: they are matched by text, by the instance ID they carry and by their mode
 * bits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Tests/Runtime/Graphics/RenderTextureFixture.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class RenderTextureCreateTests : public RenderTextureFixture
{
protected:
    // The pointer leads into m_Device.surfaces, so a later surface creation can move the records
    // and leave it dangling. Look the record up again after another Create.
    const SurfaceRecordingDevice::Made* FindMade(RenderSurfaceHandle handle) const
    {
        // The latest record: freed handles come back for later surfaces.
        for (auto made = m_Device.surfaces.rbegin(); made != m_Device.surfaces.rend(); ++made)
            if (made->handle == handle)
                return &*made;
        // An unknown handle gives null. Tests that read fields straight from the result rely on
        // the surface having gone through the recording overrides.
        return nullptr;
    }

    // The single entry containing `text`, with its instance ID, or a failure.
    static void ExpectLogged(const LogCapture& log, const std::string& text, int instanceID, int32_t mode)
    {
        for (const LogCapture::Entry& entry : log.Entries())
        {
            // The first entry that contains the text decides the result; later matches are not
            // looked at. Clear the log, or start a new capture, when an earlier message could
            // match too.
            if (entry.message.find(text) == std::string::npos)
                continue;
            EXPECT_EQ(instanceID, entry.instanceID) << text;
            // The mode is a mask: the entry must have all the bits asked for and may carry others
            // besides.
            EXPECT_EQ(mode, entry.mode & mode) << text;
            return;
        }
        ADD_FAILURE() << "not logged: " << text;
    }
};
} // namespace

TEST_F(RenderTextureCreateTests, TheClassIsRegisteredOnTheTextureBaseWithItsDefaults)
{
    RenderTexture* texture = Make(256, 256);
    EXPECT_EQ(84, texture->GetClassID());
    EXPECT_STREQ("RenderTexture", RenderTexture::GetClassStringStatic());
    EXPECT_EQ(27, RenderTexture::Super::kClassID);
    // Built directly, without the awake step that Make's textures go through, so the getters show
    // what the constructor sets. That is also why this one is not in the render texture list while
    // the one from Make is.
    RenderTexture fresh(kMemTexture);
    EXPECT_EQ(256, fresh.GetWidth());
    EXPECT_EQ(256, fresh.GetHeight());
    EXPECT_EQ(1, fresh.GetAntiAliasing());
    EXPECT_EQ(0, fresh.GetColorFormat());
    EXPECT_EQ(2, fresh.GetDepthFormat());
    EXPECT_EQ(2, fresh.GetDimension());
    EXPECT_EQ(2, fresh.GetShadowSamplingMode());
    EXPECT_TRUE(fresh.GetGenerateMips());
    EXPECT_FALSE(fresh.GetMipMap());
    EXPECT_EQ(1, fresh.GetSettings().m_WrapMode);
    // Two IDs are needed because colour and depth can be bound as separate textures: the colour
    // surface takes the first and the depth surface the second.
    EXPECT_NE(fresh.GetTextureID(), fresh.GetSecondaryTextureID());
    EXPECT_FALSE(fresh.IsInRenderTextureList());
    EXPECT_TRUE(texture->IsInRenderTextureList());
}

TEST_F(RenderTextureCreateTests, EachRefusedCreationLogsItsReasonAndLeavesTheTextureReleased)
{
    // Each row starts from a 64 x 64 texture that could be created and spoils just what its
    // message is about. The checks run in some order inside Create, so a row must not trip a
    // different refusal first.
    const struct
    {
        const char* message;
        std::function<void(RenderTexture&, GraphicsCaps&, SurfaceRecordingDevice&)> setUp;
    } cases[] = {
        {"RenderTexture.Create failed: width & height must be larger than 0",
            [](RenderTexture& t, GraphicsCaps&, SurfaceRecordingDevice&) { t.SetWidth(0); }},
        {"RenderTexture.Create failed: cube maps must be power of two and width must match height",
            [](RenderTexture& t, GraphicsCaps&, SurfaceRecordingDevice&) {
                // 48 x 64 breaks both halves of the rule: 48 is no power of two and the sides
                // differ.
                t.SetWidth(48);
                t.SetDimension(4);
            }},
        {"RenderTexture.Create failed: requested size is too large.",
            [](RenderTexture& t, GraphicsCaps& c, SurfaceRecordingDevice&) {
                // 300 is not a power of two, so the size is refused. A power of two above the
                // maximum would be halved until it fits, as a later test shows.
                t.SetWidth(300);
                c.maxRenderTextureSize = 256;
            }},
        {"RenderTexture.Create failed: maxRenderTextureSize is too small",
            [](RenderTexture&, GraphicsCaps& c, SurfaceRecordingDevice&) { c.maxRenderTextureSize = 2; }},
        {"RenderTexture.Create failed: format unsupported.",
            [](RenderTexture& t, GraphicsCaps& c, SurfaceRecordingDevice&) {
                // Support is looked up by colour format, so clearing entry 9 refuses this format
                // and leaves the others usable.
                t.SetColorFormat(9);
                c.supportsRenderTextureFormat[9] = false;
            }},
        {"RenderTexture.Create failed: non-power-of-two sizes not supported.",
            [](RenderTexture& t, GraphicsCaps& c, SurfaceRecordingDevice&) {
                // 300 x 200 stays well below the fixture's maximum of 4096, which leaves the shape
                // of the size as the one reason to refuse.
                t.SetWidth(300);
                t.SetHeight(200);
                c.npotRT = 0;
            }},
        {"RenderTexture.Create failed: cubemap not supported.",
            [](RenderTexture& t, GraphicsCaps&, SurfaceRecordingDevice&) {
                // The fixture allows rendering to cube maps and 64 x 64 is a valid face, so it is
                // the combination with colour format 1, a sampled depth buffer, that gets refused.
                t.SetDimension(4);
                t.SetColorFormat(1);
            }},
        {"RenderTexture.Create failed: volume texture not supported.",
            [](RenderTexture& t, GraphicsCaps& c, SurfaceRecordingDevice&) {
                t.SetDimension(3);
                c.has3DTextures = false;
            }},
    };
    for (const auto& c : cases)
    {
        RenderTexture* texture = Make(64, 64);
        c.setUp(*texture, GetGraphicsCaps(), m_Device);
        // Capturing starts after the setters have run, so whatever is matched below was logged by
        // Create.
        LogCapture log;
        EXPECT_FALSE(texture->Create()) << c.message;
        EXPECT_FALSE(texture->IsCreated()) << c.message;
        EXPECT_EQ(0, texture->GetRegisteredMemorySize()) << c.message;
        ExpectLogged(log, c.message, texture->GetInstanceID(), kLogModeError);
        // The original capabilities must be back before SetUp runs again, because SetUp saves
        // whatever it finds. Saved in their spoiled state, they would become the values TearDown
        // restores, and later tests would inherit them.
        GetGraphicsCaps() = RenderTextureFixture::m_SavedCaps;
        // Applies the fixture's capabilities again for the next row. The texture of this row stays
        // in m_Textures and is deleted in TearDown.
        SetUp();
    }
    EXPECT_EQ(0, m_Device.GetRenderTextureMemory());
}

TEST_F(RenderTextureCreateTests, ASurfaceTheDeviceCannotMakeFailsTheWholeCreation)
{
    // Colour surfaces are still made by the inherited override, so creation gets halfway before it
    // fails. That is the state whose cleanup is checked here.
    class FailingDepthDevice : public SurfaceRecordingDevice
    {
    public:
        RenderSurfaceHandle CreateRenderDepthSurface(TextureID, int, int, int, int, int, uint32_t) override
        {
            return nullptr;
        }
    } device;
    SetGfxDevice(&device);
    RenderTexture* texture = Make(64, 64);
    LogCapture log;
    EXPECT_FALSE(texture->Create());
    EXPECT_TRUE(log.Contains("RenderTexture.Create failed"));
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(nullptr, texture->GetColorSurfaceHandle());
    // Exactly one surface is destroyed: the colour surface that existed when the depth surface
    // came back null. The registry must not keep an entry for it either.
    EXPECT_EQ(1u, device.CountOf("DestroyRenderSurface"));
    EXPECT_EQ(0u, GetRenderSurfaceRegistrySize());
    // The texture has to go while the local device is still current, since that device dies at the
    // end of this test. Emptying the list keeps TearDown from deleting the texture a second time.
    DeleteObject(texture);
    m_Textures.clear();
    SetGfxDevice(&m_Device);
}

TEST_F(RenderTextureCreateTests, APowerOfTwoAboveTheMaximumIsHalvedAndKeepsTheSmallerSize)
{
    GetGraphicsCaps().maxRenderTextureSize = 256;
    // Both sides are halved together, which keeps the proportions: 2048 x 1024, 1024 x 512, 512 x
    // 256, 256 x 128. The texture's own width and height change, not just the size of its
    // surfaces.
    RenderTexture* texture = Make(2048, 1024);
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(256, texture->GetWidth());
    EXPECT_EQ(128, texture->GetHeight());
    EXPECT_EQ(256, texture->GetColorSurfaceHandle()->width);
    // Never below 4: a 4 x 4 maximum stops a 16 x 8 request at 4 x 4.
    GetGraphicsCaps().maxRenderTextureSize = 4;
    // Two halvings bring the width from 16 to 4. They would take the height from 8 to 2, but it is
    // held at 4, so the proportions are lost here.
    RenderTexture* tiny = Make(16, 8);
    ASSERT_TRUE(tiny->Create());
    EXPECT_EQ(4, tiny->GetWidth());
    EXPECT_EQ(4, tiny->GetHeight());
}

TEST_F(RenderTextureCreateTests, EightSamplesOnFourSampleMasksGiveFourSamplesAndAResolveSurface)
{
    // Bits 2 and 4: two and four samples for ARGB32 and the deeper depth buffer.
    GetGraphicsCaps().supportedSampleCounts[0] = 0x14;
    // A set bit n means n samples are supported: 0x14 is 4 + 16, bits 2 and 4. Make's default
    // depth format is 2, hence the offset of 2 here, while entry 0 belongs to colour format 0. Bit
    // 8 is clear in both masks, so the request for eight falls back to four.
    GetGraphicsCaps().supportedSampleCounts[44 + 2] = 0x14;
    RenderTexture* texture = Make(64, 64);
    texture->SetAntiAliasing(8);
    ASSERT_TRUE(texture->Create());
    const SurfaceRecordingDevice::Made* color = FindMade(texture->GetColorSurfaceHandle());
    const SurfaceRecordingDevice::Made* resolve = FindMade(texture->GetResolvedColorSurfaceHandle());
    const SurfaceRecordingDevice::Made* depth = FindMade(texture->GetDepthSurfaceHandle());
    ASSERT_NE(nullptr, color);
    ASSERT_NE(nullptr, resolve);
    ASSERT_NE(nullptr, depth);
    EXPECT_EQ(4, color->samples);
    // The multisampled surfaces carry no texture. The texture ID goes to the single-sample resolve
    // surface, which is what later sampling reads.
    EXPECT_EQ(0, color->texture);
    EXPECT_EQ(1, resolve->samples);
    EXPECT_EQ(texture->GetTextureID(), resolve->texture);
    EXPECT_NE(0u, resolve->flags & 0x200);
    EXPECT_EQ(4, depth->samples);
    EXPECT_EQ(0, depth->texture);
    // With a depth surface that has no texture, the secondary ID cannot be sampled, and the
    // texture reports just that.
    EXPECT_FALSE(texture->IsDepthTextureBound());
    // The report multiplies by the count asked for, not the count granted.
    const int64_t estimate = RenderTexture::EstimateMemorySize(64, 64, 1, 0, 2, 2, false);
    // One sample takes 64 * 64 * (4 + 4) = 32768 bytes for colour and depth, so the registered
    // size is 32768 * 8 = 262144, although the surfaces have four samples. Release must subtract
    // the same amount, or the device's total would not return to zero.
    EXPECT_EQ(estimate * 8, texture->GetRegisteredMemorySize());
    EXPECT_EQ(estimate * 8, m_Device.GetRenderTextureMemory());
    texture->Release();
    EXPECT_EQ(0, m_Device.GetRenderTextureMemory());
    // A device that resolves by itself needs no resolve surface.
    GetGraphicsCaps().hasMultiSampleRenderToTexture = true;
    // The anti-aliasing setting survives Release. This time the multisampled colour surface holds
    // the texture ID itself.
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(nullptr, texture->GetResolvedColorSurfaceHandle());
    EXPECT_EQ(texture->GetTextureID(), FindMade(texture->GetColorSurfaceHandle())->texture);
}

TEST_F(RenderTextureCreateTests, SurfacesGetTheirTextureIDsAndFlags)
{
    RenderTexture* plain = Make(64, 64);
    plain->SetMipMap(true);
    ASSERT_TRUE(plain->Create());
    const SurfaceRecordingDevice::Made* color = FindMade(plain->GetColorSurfaceHandle());
    const SurfaceRecordingDevice::Made* depth = FindMade(plain->GetDepthSurfaceHandle());
    EXPECT_EQ(plain->GetTextureID(), color->texture);
    EXPECT_EQ(0x82u, color->flags);
    EXPECT_EQ(plain->GetSecondaryTextureID(), depth->texture);
    EXPECT_TRUE(plain->IsDepthTextureBound());
    EXPECT_EQ(0u, depth->flags);
    // The chain runs down to one pixel: 64, 32, 16, 8, 4, 2, 1 are seven levels.
    EXPECT_EQ(7, plain->CountMipmaps());
    // Both IDs lead back to the same object, so a lookup by the depth texture's ID finds its
    // render texture as well.
    EXPECT_EQ(plain, Texture::FindTextureByID(plain->GetTextureID()));
    EXPECT_EQ(plain, Texture::FindTextureByID(plain->GetSecondaryTextureID()));

    // A sampled depth buffer: no colour storage, the depth surface carries the texture.
    RenderTexture* depthTexture = Make(32, 32, 1, 0);
    {
        LogCapture log;
        ASSERT_TRUE(depthTexture->Create());
        ExpectLogged(log,
            "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 "
            "bit depth buffer.",
            depthTexture->GetInstanceID(), kLogModeWarning);
    }
    // The texture's own setting has moved from 0 to 1, the 16 bit format, so later reads and size
    // estimates agree with the surface that was made.
    EXPECT_EQ(1, depthTexture->GetDepthFormat());
    // Bit 0x40 marks a surface without storage. The colour surface still exists, as a placeholder
    // beside the depth surface.
    EXPECT_EQ(0x40u, FindMade(depthTexture->GetColorSurfaceHandle())->flags & 0x40);
    EXPECT_EQ(0, FindMade(depthTexture->GetColorSurfaceHandle())->texture);
    // For a sampled depth buffer the depth surface gets the primary ID, not the secondary one, so
    // users of GetTextureID read depth.
    EXPECT_EQ(depthTexture->GetTextureID(), FindMade(depthTexture->GetDepthSurfaceHandle())->texture);

    // A shadow map compares, and the pool's option reaches the depth surface.
    RenderTexture* shadow = Make(32, 32, 3, 1);
    shadow->SetDepthSurfaceOption(true);
    ASSERT_TRUE(shadow->Create());
    // 0x28 is 0x08 + 0x20. The first bit asks for depth comparison, and the second comes from the
    // option set before Create.
    EXPECT_EQ(0x28u, FindMade(shadow->GetDepthSurfaceHandle())->flags);
    EXPECT_EQ(0, shadow->GetShadowSamplingMode());
    EXPECT_EQ(0, shadow->GetCompareMode());

    // No depth buffer and no depth texture: the depth surface has no storage.
    RenderTexture* noDepth = Make(32, 32, 0, 0);
    ASSERT_TRUE(noDepth->Create());
    EXPECT_EQ(0x40u, FindMade(noDepth->GetDepthSurfaceHandle())->flags);
}

TEST_F(RenderTextureCreateTests, ACreatedTextureIsNamedRegisteredAndCounted)
{
    RenderTexture* texture = Make(16, 16);
    texture->SetName("Mirror");
    ASSERT_TRUE(texture->Create());
    // One name call each for the colour and the depth surface.
    EXPECT_EQ(2u, m_Device.CountOf("SetRenderSurfaceName(Mirror)"));
    EXPECT_EQ(texture, FindRenderTextureForSurface(texture->GetColorSurfaceHandle()));
    EXPECT_EQ(texture, FindRenderTextureForSurface(texture->GetDepthSurfaceHandle()));
    // The device's total must match what the texture reports for itself; Release relies on that to
    // bring the total back down.
    EXPECT_EQ(texture->GetRuntimeMemorySize64(), m_Device.GetRenderTextureMemory());
    // A second Create keeps what exists.
    const size_t made = m_Device.surfaces.size();
    EXPECT_TRUE(texture->Create());
    // The record list grows with every surface made, so an unchanged length shows that the second
    // call made none.
    EXPECT_EQ(made, m_Device.surfaces.size());
    texture->Release();
    EXPECT_EQ(nullptr, FindRenderTextureForSurface(texture->GetColorSurfaceHandle()));
    EXPECT_EQ(0u, GetRenderSurfaceRegistrySize());
    // Colour and depth; a single-sample texture has no resolve surface.
    EXPECT_EQ(2u, m_Device.CountOf("DestroyRenderSurface"));
}

TEST_F(RenderTextureCreateTests, WithoutRenderTextureSupportNothingIsMadeOrLogged)
{
    GetGraphicsCaps().hasRenderToTexture = false;
    RenderTexture* texture = Make(16, 16);
    LogCapture log;
    EXPECT_FALSE(texture->Create());
    // EnsureCreated passes the failure on as null, and a null texture is accepted and gives null
    // too.
    EXPECT_EQ(nullptr, RenderTexture::EnsureCreated(texture));
    EXPECT_EQ(nullptr, RenderTexture::EnsureCreated(nullptr));
    // Unlike the refusals above, this one is silent: a device without render textures would
    // otherwise log an error for every texture that is tried.
    EXPECT_EQ(0u, log.Count());
    EXPECT_TRUE(m_Device.surfaces.empty());
}

TEST_F(RenderTextureCreateTests, SettersRefuseOnceCreatedAndWorkAgainAfterRelease)
{
    // Every value set here is valid and differs from what a new 16 x 16 texture has, so `changed`
    // tells a refused setter from one that worked. A row that set the present value would report a
    // change even after a refusal.
    const struct
    {
        const char* message;
        std::function<void(RenderTexture&)> set;
        std::function<bool(const RenderTexture&)> changed;
    } cases[] = {
        {"Setting width of already created render texture is not supported!", [](RenderTexture& t) { t.SetWidth(32); },
            [](const RenderTexture& t) { return t.GetWidth() == 32; }},
        {"Setting height of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetHeight(32); }, [](const RenderTexture& t) { return t.GetHeight() == 32; }},
        {"Setting dimension of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetDimension(4); }, [](const RenderTexture& t) { return t.GetDimension() == 4; }},
        {"Setting anti-aliasing of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetAntiAliasing(2); },
            [](const RenderTexture& t) { return t.GetAntiAliasing() == 2; }},
        {"Setting mipmap mode of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetMipMap(true); }, [](const RenderTexture& t) { return t.GetMipMap(); }},
        {"Setting mipmap generation of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetGenerateMips(false); },
            [](const RenderTexture& t) { return !t.GetGenerateMips(); }},
        {"Setting sRGB mode of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetSRGBReadWrite(true); }, [](const RenderTexture& t) { return t.GetSRGB(); }},
        {"Setting depth format of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetDepthFormat(0); }, [](const RenderTexture& t) { return t.GetDepthFormat() == 0; }},
        {"Setting color format of already created render texture is not supported!",
            [](RenderTexture& t) { t.SetColorFormat(2); }, [](const RenderTexture& t) { return t.GetColorFormat() == 2; }},
    };
    // In gamma space the sRGB setter stores nothing, so its row could not show a change after
    // Release.
    SetActiveColorSpaceHook(&LinearColorSpace);
    for (const auto& c : cases)
    {
        // A new texture for every row keeps values accepted in one row out of the next. Turning
        // mip generation off, for example, is refused on a mipmapped texture with a depth buffer.
        RenderTexture* texture = Make(16, 16);
        ASSERT_TRUE(texture->Create());
        {
            LogCapture log;
            c.set(*texture);
            ExpectLogged(log, c.message, texture->GetInstanceID(), kLogModeError);
            EXPECT_FALSE(c.changed(*texture)) << c.message;
        }
        texture->Release();
        LogCapture log;
        c.set(*texture);
        // Just the refusal text is counted, so a setter may log something else without failing the
        // row.
        EXPECT_EQ(0u, log.CountContaining("already created")) << c.message;
        EXPECT_TRUE(c.changed(*texture)) << c.message;
    }
}

TEST_F(RenderTextureCreateTests, InvalidValuesAreRefusedWithTheirTexts)
{
    RenderTexture* texture = Make(16, 16);
    LogCapture log;
    texture->SetAntiAliasing(3);
    ExpectLogged(log, "Invalid antiAliasing value (must be 1, 2, 4 or 8)", texture->GetInstanceID(), kLogModeError);
    EXPECT_EQ(1, texture->GetAntiAliasing());
    log.Clear();
    texture->SetDepthFormat(3);
    // The two format messages are logged with instance ID 0, while the anti-aliasing message names
    // the texture. A refused value leaves the previous one in place in all three cases.
    ExpectLogged(log, "Invalid DepthBufferFormat!", 0, kLogModeError);
    EXPECT_EQ(2, texture->GetDepthFormat());
    log.Clear();
    texture->SetColorFormat(22);
    ExpectLogged(log, "Invalid RenderTextureFormat!", 0, kLogModeError);
    EXPECT_EQ(0, texture->GetColorFormat());
    // The device's default colour format stands for 7.
    texture->SetColorFormat(7);
    // 7 is a request and is never what the getter returns: the setter replaces it at once by the
    // device's own choice.
    EXPECT_EQ(m_Device.GetDefaultRTFormat(), texture->GetColorFormat());
    // Manual mip generation cannot keep a depth buffer.
    texture->SetMipMap(true);
    log.Clear();
    // The refusal depends on the present state: mipmaps are on and the depth format is still 2.
    // The order matters, since the same call is accepted while mipmaps are off.
    texture->SetGenerateMips(false);
    ExpectLogged(log, "Mipmapped RenderTextures with manual mip generation can't have depth buffer",
        texture->GetInstanceID(), kLogModeWarning);
    EXPECT_TRUE(texture->GetGenerateMips());
    // A depth format drops anisotropy.
    texture->GetSettings().m_Aniso = 4;
    // Colour format 1 is the sampled depth buffer. The setter reaches into the texture settings
    // and takes anisotropy from 4 to 0.
    texture->SetColorFormat(1);
    EXPECT_EQ(0, texture->GetSettings().m_Aniso);
}

TEST_F(RenderTextureCreateTests, SRGBIsStoredOnlyInLinearSpaceAndNotForTheHDRFormat)
{
    RenderTexture* texture = Make(16, 16);
    SetActiveColorSpaceHook(&GammaColorSpace);
    // The request is dropped when it is made, not remembered: the flag is false in gamma space and
    // has to be asked for again in linear space.
    texture->SetSRGBReadWrite(true);
    EXPECT_FALSE(texture->GetSRGB());
    SetActiveColorSpaceHook(&LinearColorSpace);
    texture->SetSRGBReadWrite(true);
    EXPECT_TRUE(texture->GetSRGB());
    // The flag was true until here. Asking for it again with the HDR format leaves it false, even
    // in linear space.
    texture->SetColorFormat(m_Device.GetDefaultHDRRTFormat());
    texture->SetSRGBReadWrite(true);
    EXPECT_FALSE(texture->GetSRGB());
}

TEST_F(RenderTextureCreateTests, ShadowSamplingChangesOnlyForShadowMapsAndAlsoAfterCreation)
{
    RenderTexture* color = Make(16, 16);
    color->SetShadowSamplingMode(1);
    EXPECT_EQ(2, color->GetShadowSamplingMode());
    RenderTexture* shadow = Make(16, 16, 3, 1);
    ASSERT_TRUE(shadow->Create());
    // Counted after Create, so parameter calls made during creation cannot satisfy the comparison
    // below. The new mode must reach the device straight away, as the surface already exists.
    const size_t before = m_Device.CountOf("SetTextureParams");
    shadow->SetShadowSamplingMode(1);
    EXPECT_EQ(1, shadow->GetShadowSamplingMode());
    EXPECT_GT(m_Device.CountOf("SetTextureParams"), before);
}

TEST_F(RenderTextureCreateTests, MemoryEstimatesFollowTheByteTables)
{
    // The first row, traced: colour is 256 * 256 * 4 = 262144 bytes, a full mip chain adds a third
    // and gives 349525, and depth adds 262144 without mips, 611669 in all. The second takes 16
    // colour and 4 depth bytes per pixel. The third counts no colour, because a native shadow map
    // is depth alone: 512 * 512 * 2. The fourth multiplies by six cube faces.
    const struct
    {
        int size, format, depth, dimension;
        bool mips;
        int64_t bytes;
    } cases[] = {
        {256, 0, 2, 2, true, 611669},
        {4096, 11, 2, 2, false, 335544320},
        {512, 3, 1, 2, false, 524288},
        {16, 0, 0, 4, false, 16 * 16 * 4 * 6},
        {16, 16, 1, 2, false, 16 * 16 * 1 + 16 * 16 * 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bytes, RenderTexture::EstimateMemorySize(c.size, c.size, 1, c.format, c.depth, c.dimension, c.mips))
            << c.size << " format " << c.format;
    // A volume multiplies by its slices: 8 * 8 pixels, 4 bytes, 3 slices, no depth buffer.
    EXPECT_EQ(int64_t(8 * 8 * 4 * 3), RenderTexture::EstimateMemorySize(8, 8, 3, 0, 0, 3, false));
    // Without shadow-map support a ShadowMap texture counts its colour bytes.
    GetGraphicsCaps().hasNativeShadowMap = false;
    // 1048576 colour bytes plus 524288 depth bytes, three times the 524288 of the same texture
    // with native support.
    EXPECT_EQ(512 * 512 * 4 + 512 * 512 * 2, RenderTexture::EstimateMemorySize(512, 512, 1, 3, 1, 2, false));
    // 64 bits: eight samples of 4096 x 4096 float pixels pass what an int holds.
    RenderTexture* big = Make(4096, 4096, 11, 2);
    big->SetAntiAliasing(8);
    // 4096 * 4096 * 20 bytes is 335544320, times eight samples 2684354560. That is above INT_MAX,
    // 2147483647, so the int version stops at INT_MAX and does not wrap to a negative size.
    EXPECT_EQ(int64_t(2684354560), big->GetRuntimeMemorySize64());
    EXPECT_EQ(INT_MAX, big->GetRuntimeMemorySize());
    const struct
    {
        // A single bit already asks for a depth buffer and gets the 16 bit format. Zero and
        // negative counts mean none.
        int bits, format;
    } depths[] = {{24, 2}, {16, 1}, {1, 1}, {0, 0}, {-8, 0}};
    for (const auto& d : depths)
        EXPECT_EQ(d.format, RenderTexture::DepthFormatFromBits(d.bits)) << d.bits;
}

TEST_F(RenderTextureCreateTests, GrabPixelsClipsToTheTextureAndCountsEachCopy)
{
    RenderTexture* texture = Make(128, 128);
    // The texture was never created explicitly: GrabPixels does it. The ten columns left of the
    // source are cut off, so x moves from -10 to 0 and the width shrinks from 100 to 90.
    texture->GrabPixels(-10, 0, 100, 100);
    ASSERT_TRUE(texture->IsCreated());
    ASSERT_EQ(1u, m_Device.grabs.size());
    EXPECT_EQ(texture->GetColorSurfaceHandle(), m_Device.grabs[0].color);
    EXPECT_EQ(texture->GetDepthSurfaceHandle(), m_Device.grabs[0].depth);
    EXPECT_EQ(0, m_Device.grabs[0].x);
    EXPECT_EQ(90, m_Device.grabs[0].width);
    EXPECT_EQ(100, m_Device.grabs[0].height);
    EXPECT_EQ(1, m_Device.GetFrameStats().m_Frame.grabs);
    // The position belongs to the source, so the width is limited to the texture's 128 and not to
    // 128 - 10. In y, the 20 rows below zero go first, 500 becomes 480, and then 128 is the limit.
    texture->GrabPixels(10, -20, 500, 500);
    ASSERT_EQ(2u, m_Device.grabs.size());
    EXPECT_EQ(0, m_Device.grabs[1].y);
    EXPECT_EQ(128, m_Device.grabs[1].width);
    EXPECT_EQ(128, m_Device.grabs[1].height);
    // Clipped away entirely: nothing is copied or counted.
    texture->GrabPixels(-300, 0, 100, 100);
    // The boundary case: -100 + 100 leaves a height of exactly zero, which counts as empty.
    texture->GrabPixels(0, -100, 100, 100);
    EXPECT_EQ(2u, m_Device.grabs.size());
    EXPECT_EQ(2, m_Device.GetFrameStats().m_Frame.grabs);
}

TEST_F(RenderTextureCreateTests, AfterLoadNormalisesTheSettings)
{
    // Created without Make, because Make's textures are already awake and the first AwakeFromLoad
    // is what is checked here.
    RenderTexture* texture = static_cast<RenderTexture*>(
        CreateObjectFromClassID(RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    m_Textures.push_back(texture);
    // The setters take -5 and 0 as they are; raising them to 1 is left to AwakeFromLoad.
    texture->SetWidth(-5);
    texture->SetHeight(0);
    texture->GetSettings().m_WrapMode = 0;
    texture->SetDimension(4);
    texture->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(1, texture->GetWidth());
    EXPECT_EQ(1, texture->GetHeight());
    EXPECT_TRUE(texture->IsInRenderTextureList());
    const size_t listed = RenderTexture::GetRenderTextureListSize();
    // Waking up twice must not list the texture twice, so the list keeps its length.
    texture->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(listed, RenderTexture::GetRenderTextureListSize());

    RenderTexture* cube = Make(64, 32);
    cube->SetDimension(4);
    cube->AwakeFromLoad(kDidLoadFromDisk);
    // A cube map needs square faces, so the height follows the width.
    EXPECT_EQ(64, cube->GetHeight());
    RenderTexture* odd = Make(60, 30);
    odd->GetSettings().m_WrapMode = 0;
    odd->AwakeFromLoad(kDidLoadFromDisk);
    // 60 x 30 has no power-of-two side, and such a texture has its wrap mode moved from 0 to 1.
    EXPECT_EQ(1, odd->GetSettings().m_WrapMode);
    RenderTexture* depth = Make(64, 64, 1, 1);
    depth->SetMipMap(true);
    depth->AwakeFromLoad(kDidLoadFromDisk);
    // A sampled depth buffer loses its mipmaps on loading.
    EXPECT_FALSE(depth->GetMipMap());
}

TEST_F(RenderTextureCreateTests, TheStoredFormRoundTripsInEveryReader)
{
    RenderTexture* source = Make(64, 32, 2, 1);
    source->SetName("Stored");
    source->SetAntiAliasing(4);
    source->SetMipMap(true);
    source->GetSettings().m_FilterMode = 2;
    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    const char* order[] = {"m_Name", "m_Width", "m_Height", "m_AntiAliasing", "m_DepthFormat", "m_ColorFormat",
        "m_MipMap", "m_GenerateMips", "m_SRGB", "m_TextureSettings"};
    // The names are checked in stored order, because plain streams hold values without names and
    // depend on that order. The null check after the loop catches a field added at the end.
    TypeTreeIterator child = TypeTreeIterator(tree).FirstChild();
    for (const char* name : order)
    {
        ASSERT_FALSE(child.IsNull()) << name;
        EXPECT_STREQ(name, child.GetName());
        child = child.NextSibling();
    }
    EXPECT_TRUE(child.IsNull());
    // Three one-byte flags end here; the alignment pads them to four bytes, so the settings start
    // on a 32-bit boundary.
    EXPECT_NE(0u, FindTreeChild(TypeTreeIterator(tree), "m_SRGB").GetNode().m_MetaFlag & kAlignBytesFlag);

    const std::vector<uint8_t> bytes = WriteObjectBytes(*source);
    auto expectSame = [&](RenderTexture& read, const char* how) {
        EXPECT_EQ(64, read.GetWidth()) << how;
        EXPECT_EQ(32, read.GetHeight()) << how;
        EXPECT_EQ(4, read.GetAntiAliasing()) << how;
        EXPECT_EQ(1, read.GetDepthFormat()) << how;
        EXPECT_EQ(2, read.GetColorFormat()) << how;
        EXPECT_TRUE(read.GetMipMap()) << how;
        EXPECT_EQ(2, read.GetSettings().m_FilterMode) << how;
    };
    RenderTexture* streamed = Make(1, 1);
    // The size comparison shows that the reader consumed the whole object. The target starts as 1
    // x 1, so the expected values have to come from the bytes.
    EXPECT_EQ(bytes.size(), ReadObjectBytes<StreamedReader>(*streamed, bytes));
    expectSame(*streamed, "stream");
    RenderTexture* typed = Make(1, 1);
    EXPECT_EQ(bytes.size(), ReadObjectWithTypeTree(tree, bytes, *typed));
    expectSame(*typed, "type tree");
    // Big-endian: every 32-bit field swapped (the name's length, sizes, formats, settings).
    std::vector<uint8_t> big = bytes;
    // Four bytes of length and "Stored", six characters padded to eight, make 12. From there come
    // five 32-bit fields at +0 to +16, the three flags with padding at +20, and four 32-bit
    // settings at +24 to +36. The flags are single bytes, so +20 is left out of the swapping.
    const size_t nameEnd = 4 + 8;
    for (size_t at : {size_t(0), nameEnd, nameEnd + 4, nameEnd + 8, nameEnd + 12, nameEnd + 16, nameEnd + 24,
             nameEnd + 28, nameEnd + 32, nameEnd + 36})
        std::reverse(big.begin() + at, big.begin() + at + 4);
    RenderTexture* swapped = Make(1, 1);
    EXPECT_EQ(big.size(), ReadObjectBytes<StreamedSwapReader>(*swapped, big));
    expectSame(*swapped, "swapped");
}

TEST_F(RenderTextureCreateTests, StoredFormatsOutsideTheTablesAreReplacedAfterLoading)
{
    RenderTexture* source = Make(16, 16);
    std::vector<uint8_t> bytes = WriteObjectBytes(*source);
    // Empty name: the length word, then width, height, anti-aliasing, depth and colour format.
    const int32_t depth = 3;
    const int32_t color = 22;
    // The formats are patched into the bytes because the setters would refuse them. Length, width,
    // height and anti-aliasing take four bytes each, so depth sits at 16 and colour at 20.
    std::memcpy(bytes.data() + 16, &depth, 4);
    std::memcpy(bytes.data() + 20, &color, 4);
    RenderTexture* read = Make(1, 1);
    ReadObjectBytes<StreamedReader>(*read, bytes);
    LogCapture log;
    // Reading takes the values as stored; the replacement by the defaults 0 and 2 happens here,
    // before Create could use them to index a table.
    read->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_TRUE(log.Contains("Invalid RenderTextureFormat!"));
    EXPECT_TRUE(log.Contains("Invalid DepthBufferFormat!"));
    EXPECT_EQ(0, read->GetColorFormat());
    EXPECT_EQ(2, read->GetDepthFormat());
    EXPECT_TRUE(read->Create());
}
