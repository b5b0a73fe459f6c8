/*
 * Checks what a Texture2D hands to the graphics device, using a device that records uploads
 * instead of drawing. A test sets the device's limits in GetGraphicsCaps, creates a texture with
 * Make, calls UploadTexture or Apply, and then inspects the entries in m_Device.textureUploads.
 * The limits have to be set before Make, because the device size is already settled when the
 * texture is created. Later tests cover when pixels are dropped and how the reference-counted
 * pixel set is shared with the device.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Graphics/ImageReference.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/Runtime/Graphics/TextureFixture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class Texture2DUploadTests : public TextureFixture
{
protected:
    // Searches from the newest record back, so a texture uploaded more than once yields its latest
    // upload. Returns null when the texture has none, which callers check before reading the
    // fields. The result points into the device's own record and is not a copy.
    const RecordingGfxDevice::TextureUpload* UploadOf(TextureID texture) const
    {
        for (auto it = m_Device.textureUploads.rbegin(); it != m_Device.textureUploads.rend(); ++it)
            if (it->texture == texture)
                return &*it;
        return nullptr;
    }
};
} // namespace

TEST_F(Texture2DUploadTests, DeviceSizesFollowTheNonPowerOfTwoLevel)
{
    struct Case
    {
        int npot;
        int size;
        bool mips;
        TextureFormat format;
        int expected;
    };
    // At level 2 a size stays as it is, at level 1 it is rounded up to a power of two only with
    // mips (100 to 128), and at level 0 it is rounded even without them. DXT1 goes up to 8 from 6
    // at level 2 as well, since its blocks are 4 pixels wide.
    const Case cases[] = {
        {2, 100, true, kTexFormatRGBA32, 100},
        {2, 60, true, kTexFormatRGBA32, 60},
        {1, 100, true, kTexFormatRGBA32, 128},
        {1, 60, true, kTexFormatRGBA32, 64},
        {1, 100, false, kTexFormatRGBA32, 100},
        {0, 100, false, kTexFormatRGBA32, 128},
        {2, 6, true, kTexFormatDXT1, 8},
        {2, 6, false, kTexFormatDXT1, 8},
        {2, 16384, true, kTexFormatARGB32, 16384},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().npot = c.npot;
        EXPECT_EQ(c.expected, Texture2D::GetGLSize(c.size, c.mips, c.format))
            << c.npot << " " << c.size << " " << c.mips << " " << c.format;
    }
}

TEST_F(Texture2DUploadTests, FullSupportUploadsTheDataSizeWithOneIdentity)
{
    Texture2D* texture = Make(100, 60, kTexFormatRGBA32, Texture2D::kMipmapMask);
    texture->UploadTexture(false);
    ASSERT_EQ(1u, m_Device.textureUploads.size());
    const RecordingGfxDevice::TextureUpload& upload = m_Device.textureUploads[0];
    EXPECT_EQ(texture->GetTextureID(), upload.texture);
    EXPECT_EQ(100, upload.width);
    EXPECT_EQ(60, upload.height);
    // The longer side gives the count: 100, 50, 25, 12, 6, 3, 1.
    EXPECT_EQ(7, upload.mipCount);
    // No padded copy is needed at full support, so both getters return the same identity.
    EXPECT_EQ(texture->GetTextureID(), texture->GetUnscaledTextureID());
    EXPECT_EQ(1u + 2u + 16u, upload.uploadFlags);
}

TEST_F(Texture2DUploadTests, RestrictedSupportPadsIntoTheSecondIdentity)
{
    GetGraphicsCaps().npot = 1;
    Texture2D* texture = Make(100, 60, kTexFormatRGBA32, Texture2D::kMipmapMask);
    EXPECT_EQ(128, texture->GetGLWidth());
    EXPECT_EQ(64, texture->GetGLHeight());
    texture->UploadTexture(false);
    // One upload goes to each identity: a copy scaled to the power-of-two size, and one that keeps
    // the pixels at their size and pads the rest.
    ASSERT_EQ(2u, m_Device.textureUploads.size());
    const RecordingGfxDevice::TextureUpload* scaled = UploadOf(texture->GetTextureID());
    const RecordingGfxDevice::TextureUpload* padded = UploadOf(texture->GetSecondTextureID());
    ASSERT_NE(nullptr, scaled);
    ASSERT_NE(nullptr, padded);
    EXPECT_EQ(128, scaled->width);
    // 128 halves down to 1 in 8 levels, one more than the 7 of the 100-pixel data.
    EXPECT_EQ(8, scaled->mipCount);
    EXPECT_EQ(128, padded->width);
    EXPECT_EQ(64, padded->height);
    EXPECT_EQ(1u + 2u, padded->uploadFlags);
    // Code that needs the pixels unscaled is sent to the padded copy here, unlike at full support.
    EXPECT_EQ(texture->GetSecondTextureID(), texture->GetUnscaledTextureID());
    // The lookup by identity has to know the second one too, and leads back to the same object.
    EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetSecondTextureID()));
}

TEST_F(Texture2DUploadTests, RestrictedSupportWithoutMipsClampsTheWrap)
{
    GetGraphicsCaps().npot = 1;
    Texture2D* texture = Make(100, 60, kTexFormatRGBA32, 0);
    // Without mips the level 1 device takes 100 x 60 unpadded, and the texture is switched to wrap
    // mode 1 in exchange.
    EXPECT_EQ(1, texture->GetSettings().m_WrapMode);
    EXPECT_EQ(100, texture->GetGLWidth());
}

TEST_F(Texture2DUploadTests, PaddedCopiesRepeatTheLastColumnAndRow)
{
    GetGraphicsCaps().npot = 0;
    Texture2D* texture = Make(3, 3, kTexFormatAlpha8, 0);
    uint8_t* pixels = texture->GetRawImageData();
    // Numbering the pixels 10 to 18 makes each byte of the padded copy traceable to its source.
    for (int i = 0; i < 9; ++i)
        pixels[i] = uint8_t(10 + i);
    texture->UploadTexture(false);
    const RecordingGfxDevice::TextureUpload* padded = UploadOf(texture->GetSecondTextureID());
    ASSERT_NE(nullptr, padded);
    ASSERT_EQ(4, padded->width);
    // Read as four rows of four: each row repeats its third pixel, and the fourth row repeats the
    // whole third row, corner included.
    const std::vector<uint8_t> expected = {10, 11, 12, 12, 13, 14, 15, 15, 16, 17, 18, 18, 16, 17, 18, 18};
    EXPECT_EQ(expected, std::vector<uint8_t>(padded->bytes.begin(), padded->bytes.begin() + 16));
}

TEST_F(Texture2DUploadTests, InitTextureChecksSizesAsUnsigned)
{
    Texture2D* texture = Make(8, 8, kTexFormatRGBA32, 0);
    EXPECT_TRUE(texture->InitTexture(16384, 1, kTexFormatARGB32, 0, 1, -1));
    EXPECT_EQ(16384, texture->GetDataWidth());
    // Taken as unsigned, -1 becomes 4294967295, so a single upper limit refuses it just like
    // 16385.
    for (const int width : {16385, -1})
    {
        LogCapture log;
        EXPECT_FALSE(texture->InitTexture(width, 4, kTexFormatARGB32, 0, 1, -1));
        EXPECT_EQ(1u, log.CountContaining("Texture has out of range width / height"));
        // A failed call must leave the earlier 16384 x 1 texture as it was, not half replaced.
        EXPECT_EQ(16384, texture->GetDataWidth());
        EXPECT_EQ(1, texture->GetDataHeight());
    }
    LogCapture log;
    EXPECT_FALSE(texture->InitTexture(4, 4, 9999, 0, 1, -1));
    EXPECT_EQ(1u, log.CountContaining("TextureFormat is invalid!"));
    // A size whose storage overflows 32 bits fails without a message.
    EXPECT_FALSE(texture->InitTexture(16384, 16384, kTexFormatRGBAFloat, 1, 1, -1));
    // The count is still 1 from the format message above, so the overflow added nothing. The top
    // level alone needs 16384 x 16384 x 16 = 2^32 bytes, one more than the largest 32-bit value.
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ(16384, texture->GetDataWidth());
}

TEST_F(Texture2DUploadTests, NewPixelsReadAsCDUntilWritten)
{
    Texture2D* texture = Make(4, 2, kTexFormatRGBA32, Texture2D::kMipmapMask);
    const uint8_t* pixels = texture->GetRawImageData();
    ASSERT_NE(nullptr, pixels);
    // The loop runs over the whole mip chain, not just the top level.
    for (size_t i = 0; i < texture->GetRawImageDataSize(); ++i)
        ASSERT_EQ(0xCD, pixels[i]) << i;
    // With the no-fill flag the contents are unspecified, so only the allocation is checked.
    Texture2D* unfilled = Make(4, 2, kTexFormatRGBA32, Texture2D::kNoFillMask);
    EXPECT_NE(nullptr, unfilled->GetRawImageData());
}

TEST_F(Texture2DUploadTests, TheMasterLimitSkipsLevelsButNotBelowEight)
{
    struct Case
    {
        int size;
        int limit;
        int expectedSize;
        int expectedMips;
    };
    // A limit of 2 halves 256 twice, to 64. For 16 it would give 4, but skipping stops at 8, and a
    // texture of size 8 skips nothing whatever the limit.
    const Case cases[] = {{256, 2, 64, 7}, {16, 2, 8, 4}, {16, 0, 16, 5}, {8, 3, 8, 4}};
    for (const Case& c : cases)
    {
        Texture::SetMasterTextureLimit(c.limit, false);
        Texture2D* texture = Make(c.size, c.size, kTexFormatRGBA32, Texture2D::kMipmapMask);
        texture->UploadTexture(false);
        const RecordingGfxDevice::TextureUpload* upload = UploadOf(texture->GetTextureID());
        ASSERT_NE(nullptr, upload);
        EXPECT_EQ(c.expectedSize, upload->width) << c.size << " limit " << c.limit;
        EXPECT_EQ(c.expectedMips, upload->mipCount) << c.size << " limit " << c.limit;
        // The number of skipped levels is the full count less the expected one. For 256 that is 9
        // - 7 = 2 levels, or 262144 + 65536 = 327680 bytes.
        const uint64_t skipped = CalculateMipMapBytes(c.size, c.size, kTexFormatRGBA32,
            CalculateMipMapCount3D(c.size, c.size, 1) - c.expectedMips);
        // The upload holds the rest of the chain with no gaps.
        EXPECT_EQ(texture->GetRawImageDataSize() - skipped, upload->bytes.size());
    }
}

TEST_F(Texture2DUploadTests, ATextureLargerThanTheDeviceShowsOneTexel)
{
    // The limit is set below the texture's 8 pixels, so its only level cannot go up.
    GetGraphicsCaps().maxTextureSize = 4;
    Texture2D* texture = Make(8, 8, kTexFormatRGBA32, 0);
    texture->UploadTexture(false);
    const RecordingGfxDevice::TextureUpload* upload = UploadOf(texture->GetTextureID());
    ASSERT_NE(nullptr, upload);
    EXPECT_EQ(1, upload->width);
    EXPECT_EQ(1, upload->height);
    EXPECT_EQ(kTexFormatARGB32, upload->format);
    EXPECT_EQ(1, upload->mipCount);
    // ARGB32 puts alpha first, so this is an opaque light blue texel.
    EXPECT_EQ((std::vector<uint8_t>{0xff, 0x80, 0x80, 0xff}), upload->bytes);
    // With mips, the first level that fits goes up instead.
    Texture2D* mipped = Make(8, 8, kTexFormatRGBA32, Texture2D::kMipmapMask);
    mipped->UploadTexture(false);
    EXPECT_EQ(4, UploadOf(mipped->GetTextureID())->width);
    // The 8-pixel level is left out, and 4, 2 and 1 remain.
    EXPECT_EQ(3, UploadOf(mipped->GetTextureID())->mipCount);
}

TEST_F(Texture2DUploadTests, AnUnreadableTextureDropsItsPixelsAfterUpload)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, 0);
    texture->SetIsReadable(false);
    texture->UploadTexture(false);
    // The pixels are freed once the device has them, so a later upload has nothing to send.
    EXPECT_EQ(nullptr, texture->GetRawImageData());
    EXPECT_EQ(1u + 2u, m_Device.textureUploads.back().uploadFlags);
    EXPECT_EQ(1u, m_Device.CountOf("SetTextureName"));
    LogCapture log;
    texture->UploadTexture(false);
    EXPECT_EQ(1u, log.CountContaining("No texture data available to upload"));
    ImageData image(2, 2, kTexFormatRGBA32);
    // Reading back fails for the same reason, with a message of its own instead of a crash.
    EXPECT_FALSE(texture->ExtractImage(&image, 0, false, 0));
    EXPECT_EQ(1u, log.CountContaining("Texture is not accessible."));
}

TEST_F(Texture2DUploadTests, ApplyMakingUnreadableRefusesLaterReloads)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, 0);
    // The second argument makes the texture unreadable, which drops the pixels as in the test
    // above.
    texture->Apply(false, true);
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_EQ(nullptr, texture->GetRawImageData());
    // The record is emptied so that the counts below cover only the unload and the reload.
    m_Device.calls.clear();
    // The pixels now exist only on the device, so an unload that is not forced must delete
    // nothing. Otherwise the texture could not be restored by the upload that follows.
    texture->UnloadFromGfxDevice(false);
    texture->UploadToGfxDevice();
    EXPECT_EQ(0u, m_Device.CountOf("DeleteTexture"));
    EXPECT_EQ(0u, m_Device.CountOf("UploadTexture2D"));
    // The forced unload does delete, whether or not the pixels can be restored.
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(2u, m_Device.CountOf("DeleteTexture"));
}

TEST_F(Texture2DUploadTests, RebuildingMipsOfACompressedTextureIsRefused)
{
    Texture2D* texture = Make(8, 8, kTexFormatDXT1, Texture2D::kMipmapMask);
    LogCapture log;
    texture->RebuildMipMap();
    EXPECT_EQ(1u, log.CountContaining("Rebuilding mipmaps of compressed textures is not supported"));
}

TEST_F(Texture2DUploadTests, MipViewsHaveTheirOwnRowBytes)
{
    Texture2D* texture = Make(8, 4, kTexFormatRGBA32, Texture2D::kMipmapMask);
    ImageReference mip;
    ASSERT_TRUE(texture->GetImageReference(&mip, 0, 1));
    EXPECT_EQ(4, mip.GetWidth());
    EXPECT_EQ(2, mip.GetHeight());
    EXPECT_EQ(16, mip.GetRowBytes());
    // Level 1 begins right after the 8 x 4 pixels of level 0, at byte 128.
    EXPECT_EQ(texture->GetRawImageData() + 8 * 4 * 4, mip.GetImageData());
    ImageReference last;
    ASSERT_TRUE(texture->GetImageReference(&last, 0, 3));
    // The levels are 8 x 4, 4 x 2, 2 x 1 and 1 x 1, so the shorter side stops at 1 while the
    // longer goes on halving.
    EXPECT_EQ(1, last.GetWidth());
    EXPECT_EQ(4, last.GetRowBytes());
    // Block-compressed data has no rows of single pixels, so no view is given for DXT1.
    EXPECT_FALSE(Make(8, 8, kTexFormatDXT1, 0)->GetImageReference(&last, 0, 0));
}

TEST_F(Texture2DUploadTests, RebuiltMipsAverageTheTopLevel)
{
    Texture2D* texture = Make(2, 2, kTexFormatAlpha8, Texture2D::kMipmapMask);
    ImageReference top;
    ASSERT_TRUE(texture->GetImageReference(&top, 0, 0));
    const uint8_t values[4] = {0, 100, 100, 200};
    std::memcpy(top.GetImageData(), values, 4);
    texture->Apply(true, false);
    // The 1 x 1 level follows the four top bytes, and (0 + 100 + 100 + 200) / 4 = 100.
    EXPECT_EQ(100, texture->GetRawImageData()[4]);
    EXPECT_EQ(2, m_Device.textureUploads.back().mipCount);
    EXPECT_EQ(100, m_Device.textureUploads.back().bytes[4]);
}

// A padded DXT1 texture whose data chain is one level shorter than the
// device's: levels past the data reuse its last level (run under AddressSanitizer).
TEST_F(Texture2DUploadTests, PaddingNeverReadsPastTheDataChain)
{
    Texture2D* texture = Make(6, 6, kTexFormatDXT1, Texture2D::kMipmapMask);
    // The data has three levels, 6, 3 and 1 pixels wide, taking 32 + 8 + 8 bytes of 8-byte blocks.
    // The count of 4 on the next line follows the padded size instead: 8, 4, 2, 1.
    EXPECT_EQ(48u, texture->GetRawImageDataSize());
    EXPECT_EQ(4, texture->CountMipmaps());
    // A value unlike the 0xCD fill shows that the bytes really came from the data.
    std::memset(texture->GetRawImageData(), 0x5A, texture->GetRawImageDataSize());
    texture->UploadTexture(false);
    const RecordingGfxDevice::TextureUpload* padded = UploadOf(texture->GetSecondTextureID());
    ASSERT_NE(nullptr, padded);
    EXPECT_EQ(8, padded->width);
    EXPECT_EQ(4, padded->mipCount);
    // Level 3 (1 x 1) is a copy of the data's 1 x 1 level.
    const size_t level3 = size_t(CalculateMipMapBytes(8, 8, kTexFormatDXT1, 3));
    // The first three padded levels take 32 + 8 + 8 = 48 bytes, and the last adds one block.
    ASSERT_EQ(level3 + 8, padded->bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(8, 0x5A), std::vector<uint8_t>(padded->bytes.begin() + level3, padded->bytes.end()));
    ImageData image(1, 1, kTexFormatRGBA32);
    // Nothing is asserted about the result; the call is made so that the sanitizer can watch the
    // extraction read the same short chain.
    texture->ExtractImage(&image, 0, true, 0);
}

TEST_F(Texture2DUploadTests, PixelWritesWhileTheDeviceHoldsTheDataGoToACopy)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, 0);
    SharedTextureData* held = const_cast<SharedTextureData*>(texture->GetSharedTextureData());
    // The extra reference plays the part of a device that still holds the set.
    held->AddRef();
    ASSERT_EQ(2, held->GetRefCount());
    const std::vector<uint8_t> before(held->GetData(), held->GetData() + held->GetDataSize());
    ImageReference view;
    // Asking for a writable view is what separates the two: the set has a second holder, so the
    // texture moves to a copy of its own.
    ASSERT_TRUE(texture->GetImageReference(&view, 0, 0));
    EXPECT_NE(held, texture->GetSharedTextureData());
    // The device lets go of its set on its own thread while the texture writes its copy.
    std::thread release([&] { m_Device.ReleaseSharedTextureData(held); });
    std::memset(view.GetImageData(), 0x11, 16);
    // The thread has to be joined before the checks: a std::thread destroyed while joinable ends
    // the program.
    release.join();
    EXPECT_EQ(1, texture->GetSharedTextureData()->GetRefCount());
    EXPECT_EQ(0x11, texture->GetRawImageData()[0]);
    EXPECT_EQ(0xCD, before[0]);
}

TEST_F(Texture2DUploadTests, HeldBytesStayUnchangedByAWrite)
{
    Texture2D* texture = Make(4, 4, kTexFormatRGBA32, 0);
    SharedTextureData* held = const_cast<SharedTextureData*>(texture->GetSharedTextureData());
    held->AddRef();
    ImageReference view;
    ASSERT_TRUE(texture->GetImageReference(&view, 0, 0));
    // All 64 bytes of the 4 x 4 texture are written, so the first and last held bytes are both
    // worth checking.
    std::memset(view.GetImageData(), 0x22, 64);
    EXPECT_EQ(0xCD, held->GetData()[0]);
    EXPECT_EQ(0xCD, held->GetData()[63]);
    // The texture has let go of the old set, and the test's own reference is the last one, to be
    // released below.
    EXPECT_EQ(1, held->GetRefCount());
    m_Device.ReleaseSharedTextureData(held);
}

TEST_F(Texture2DUploadTests, EachSetHandedToTheDeviceIsReleased)
{
    GetGraphicsCaps().npot = 1;
    Texture2D* texture = Make(100, 60, kTexFormatRGBA32, Texture2D::kMipmapMask);
    texture->UploadTexture(false);
    EXPECT_EQ(2, m_Device.releasedTextureData);
    // A count of 1 means that the device kept no reference and the texture is the sole holder
    // again.
    EXPECT_EQ(1, texture->GetSharedTextureData()->GetRefCount());
    GetGraphicsCaps().npot = 2;
    Texture2D* plain = Make(4, 4, kTexFormatRGBA32, 0);
    plain->UploadTexture(false);
    // The counter runs on across both textures, so the second one accounts for 2 of the 4.
    EXPECT_EQ(4, m_Device.releasedTextureData);
    EXPECT_EQ(1, plain->GetSharedTextureData()->GetRefCount());
}

TEST_F(Texture2DUploadTests, AlwaysPaddedTexturesUploadTheirPaddedCopyOnly)
{
    GetGraphicsCaps().npot = 0;
    Texture2D* texture = Make(3, 5, kTexFormatRGBA32, 0);
    texture->SetUsageMode(6);
    // Earlier records are dropped so that the count covers only the upload that follows.
    m_Device.textureUploads.clear();
    texture->UploadTexture(false);
    ASSERT_EQ(1u, m_Device.textureUploads.size());
    // In this mode the padded copy goes up under the main identity, and no scaled copy is made.
    EXPECT_EQ(texture->GetTextureID(), m_Device.textureUploads[0].texture);
    EXPECT_EQ(4, m_Device.textureUploads[0].width);
    EXPECT_EQ(8, m_Device.textureUploads[0].height);
    // The texel size follows the padded width, 1 / 4, and not the 3 pixels of data.
    EXPECT_EQ(0.25f, texture->GetTexelSizeX());
}
