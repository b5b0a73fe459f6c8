/*
 * Checks texture uploads, samplers, render surface textures, the pool of texture records and the
 * pixel format tables. The upload code asks a table of hooks for image sizes, minimum sizes,
 * decoding and conversion; here these are small functions with predictable results, and two of
 * them log to Events. The fixture installs them after the device exists and takes them out before
 * it goes. Tests upload through a TextureID and look up the Metal texture behind it again, because
 * an upload may replace it. The pool and table tests need no device.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Metal/MTLSamplerState.h"
#include "Runtime/GfxDevice/TextureUploadHooks.h"
#include "MetalTestShell.h"

namespace
{
// The pixel formats the tests upload, as the graphics assets size them:
// 4 RGBA32, 5 ARGB32, 12 DXT5 (decoded), 20 RGBA float, 33 PVRTC RGBA 4 bits.
std::vector<std::string>& Events()
{
    // One list for the whole process, created at first use; SetUp empties it so that a test sees
    // only its own entries.
    static std::vector<std::string> s_Events;
    return s_Events;
}
uint64_t ImageSize(int width, int height, int format)
{
    switch (format)
    {
    case 4: case 5: return uint64_t(width) * uint64_t(height) * 4;
    case 20: return uint64_t(width) * uint64_t(height) * 16;
    // Blocks of 4 x 4 texels take 16 bytes, with sides rounded up: 16 x 16 is 4 * 4 * 16 = 256
    // bytes, and 2 x 2 still takes a whole block.
    case 12: return uint64_t((width + 3) / 4) * uint64_t((height + 3) / 4) * 16;
    // Half a byte per texel, with each side counted as at least 8: 64 x 64 is 2048 bytes, and 4 x
    // 4 takes 32 like 8 x 8.
    case 33: return uint64_t(std::max(width, 8)) * uint64_t(std::max(height, 8)) / 2;
    default: return 0;
    }
}
int MinimalSize(int format)
{
    // The smallest side a level may have in the format; 1 sets no limit.
    return format == 33 ? 8 : (format == 12 ? 4 : 1);
}
bool NeedsDecompression(int format)
{
    return format == 12;
}
void Warn(int)
{
    // Logged to the same list as the decodes, so that a test can check which came first.
    Events().push_back("WARNING: DXT texture format is not supported, decompressing texture\n");
}
bool Decompress(int format, int width, int height, const uint8_t*, size_t, int, int, uint8_t* destination)
{
    // The source is not read. The fixed fill of 0x5A over width * height * 4 bytes lets a test
    // recognise texels that came through this hook.
    Events().push_back("decode " + std::to_string(format));
    std::fill(destination, destination + size_t(width) * size_t(height) * 4, uint8_t(0x5A));
    return true;
}
// ARGB to RGBA.
bool Convert(int from, int to, int width, int height, int depth, const uint8_t* source, uint8_t* destination)
{
    // Other pairs are refused with the destination untouched.
    if (from != 5 || to != 4)
        return false;
    // Alpha moves from the first place to the last: 10, 20, 30, 40 becomes 20, 30, 40, 10. The
    // buffers must not overlap, since in place byte 0 would be overwritten before it is read as
    // alpha.
    for (int i = 0; i < width * height * depth; ++i)
    {
        destination[4 * i + 0] = source[4 * i + 1];
        destination[4 * i + 1] = source[4 * i + 2];
        destination[4 * i + 2] = source[4 * i + 3];
        destination[4 * i + 3] = source[4 * i + 0];
    }
    return true;
}
// The functions are matched to the table's fields by position.
const TextureUploadHooks kHooks = {&ImageSize, &MinimalSize, &NeedsDecompression, &Warn, &Decompress, &Convert};

class MetalTextureTests : public MetalDeviceFixture
{
protected:
    void SetUp() override
    {
        MetalDeviceFixture::SetUp();
        SetTextureUploadHooks(&kHooks);
        Events().clear();
    }
    void TearDown() override
    {
        SetTextureUploadHooks(nullptr);
        MetalDeviceFixture::TearDown();
    }
    // Gives null once the id is deleted. The pointer should be fetched anew after an upload, which
    // can put another texture behind the same id.
    MTLTexture* TextureOf(TextureID id) { return static_cast<MTLTexture*>(m_Device->LookupNativeObject(id)); }
};

TEST_F(MetalTextureTests, PVRTCLevelsBelowTheFormatsMinimumAreDropped)
{
    const TextureID id = m_Device->CreateTextureID();
    std::vector<uint8_t> data(256 * 256);
    // Nine levels are offered, 256 down to 1. With a minimum side of 8, the levels 256, 128, 64,
    // 32, 16 and 8 stay, which makes six.
    m_Device->UploadTexture2D(id, 2, data.data(), data.size(), 256, 256, 33, 9, 0, 0, 0);
    ASSERT_NE(nullptr, TextureOf(id));
    EXPECT_EQ(6, TextureOf(id)->GetMipmapLevelCount());
    EXPECT_EQ(166, TextureOf(id)->GetPixelFormat());
    EXPECT_TRUE(MTLGetValidationMessages().empty());
    // A cube of the same format takes 16 as its minimum: one level fewer.
    const TextureID cube = m_Device->CreateTextureID();
    // Each face holds its 64 x 64 levels down to 16 x 16: 2048 + 512 + 128 bytes.
    const size_t face = 2048 + 512 + 128;
    std::vector<uint8_t> faces(6 * face);
    m_Device->UploadTextureCube(cube, faces.data(), faces.size(), face, 64, 33, 7, 0, 1);
    // Of the seven levels from 64 to 1, the four below 16 go: 8, 4, 2 and 1. The cube was uploaded
    // with colour space 1, hence format 167 where the 2D texture has 166.
    EXPECT_EQ(7 - 4, TextureOf(cube)->GetMipmapLevelCount());
    EXPECT_EQ(167, TextureOf(cube)->GetPixelFormat());
    EXPECT_EQ(kMTLTextureTypeCube, TextureOf(cube)->GetTextureType());
    m_Device->DeleteTexture(id);
    m_Device->DeleteTexture(cube);
    EXPECT_EQ(nullptr, TextureOf(id));
}

TEST_F(MetalTextureTests, ConvertedAndFloatLevelsReadBack)
{
    const TextureID id = m_Device->CreateTextureID();
    const uint8_t argb[4] = {10, 20, 30, 40};
    for (int colorSpace : {0, 1})
    {
        // Both rounds use one id. The second colour space needs another pixel format, so the id
        // must then lead to a texture of that format.
        m_Device->UploadTexture2D(id, 2, argb, 4, 1, 1, 5, 1, 0, 0, colorSpace);
        EXPECT_EQ(colorSpace == 1 ? 71 : 70, TextureOf(id)->GetPixelFormat());
        EXPECT_EQ((std::vector<uint8_t>{20, 30, 40, 10}), TextureOf(id)->GetLevelStorage(0, 0));
    }
    // 4 x 4 RGBA float with its three levels.
    std::vector<float> levels;
    for (int size = 4, level = 0; size >= 1; size /= 2, ++level)
    {
        // Each level starts at its own hundred, 0 to 63, 100 to 115 and 200 to 203, so texels read
        // from the wrong level show.
        for (int i = 0; i < size * size * 4; ++i)
            levels.push_back(float(level * 100 + i));
    }
    const TextureID floats = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(floats, 2, reinterpret_cast<const uint8_t*>(levels.data()), levels.size() * 4, 4, 4,
        20, 3, 0, 0, 0);
    MTLTexture* texture = TextureOf(floats);
    ASSERT_EQ(3, texture->GetMipmapLevelCount());
    size_t start = 0;
    for (int level = 0, size = 4; level < 3; ++level, size /= 2)
    {
        std::vector<float> back(size_t(size * size * 4));
        ASSERT_TRUE(texture->GetBytes(back.data(), 0, 0, {0, 0, 0, size, size, 1}, level, 0));
        // The levels hold 64, 16 and 4 floats one after the other, so start is 0, 64 and 80 in
        // turn.
        EXPECT_EQ(std::vector<float>(levels.begin() + long(start), levels.begin() + long(start + back.size())), back);
        start += back.size();
    }
    m_Device->DeleteTexture(id);
    m_Device->DeleteTexture(floats);
}

TEST_F(MetalTextureTests, DXTIsDecodedToRGBA8AfterItsWarning)
{
    const TextureID id = m_Device->CreateTextureID();
    // Four mips of 16 x 16; the two below 4 x 4 are dropped.
    std::vector<uint8_t> blocks(16 * 16 + 4 * 16);
    m_Device->UploadTexture2D(id, 2, blocks.data(), blocks.size(), 16, 16, 12, 4, 0, 0, 1);
    ASSERT_EQ(3u, Events().size());
    EXPECT_EQ("WARNING: DXT texture format is not supported, decompressing texture\n", Events()[0]);
    EXPECT_EQ("decode 12", Events()[1]);
    // Colour space 1 was passed, yet the decoded texture is expected in the linear RGBA8 format.
    EXPECT_EQ(kMTLPixelFormatRGBA8Unorm, TextureOf(id)->GetPixelFormat());
    // 0x5A is the decode hook's fill, so level 1 was decoded as well and not only the base level.
    EXPECT_EQ(0x5A, TextureOf(id)->GetLevelStorage(1, 0)[0]);
    m_Device->DeleteTexture(id);
}

TEST_F(MetalTextureTests, AnotherSizeRecreatesAndSubDataWritesItsOwnLevel)
{
    const TextureID id = m_Device->CreateTextureID();
    std::vector<uint8_t> pixels(8 * 8 * 4 + 4 * 4 * 4, 1);
    m_Device->UploadTexture2D(id, 2, pixels.data(), pixels.size(), 8, 8, 4, 2, 0, 0, 0);
    MTLTexture* first = TextureOf(id);
    // Size, format and level count are unchanged, so the texture object is kept and written again.
    m_Device->UploadTexture2D(id, 2, pixels.data(), pixels.size(), 8, 8, 4, 2, 0, 0, 0);
    EXPECT_EQ(first, TextureOf(id));
    // A 4 x 4 upload does not fit the 8 x 8 object, so a new one takes its place under the same
    // id.
    m_Device->UploadTexture2D(id, 2, pixels.data(), pixels.size(), 4, 4, 4, 1, 0, 0, 0);
    EXPECT_NE(first, TextureOf(id));
    EXPECT_EQ(4, TextureOf(id)->GetWidth());
    m_Device->UploadTexture2D(id, 2, pixels.data(), pixels.size(), 8, 8, 4, 2, 0, 0, 0);
    const uint8_t texel[4] = {7, 8, 9, 10};
    m_Device->UploadTextureSubData2D(id, texel, 4, 1, 3, 3, 1, 1, 4, 0);
    const std::vector<uint8_t>& level1 = TextureOf(id)->GetLevelStorage(1, 0);
    // Level 1 is 4 x 4, so texel (3, 3) starts at byte (3 * 4 + 3) * 4 = 60.
    EXPECT_EQ(7, level1[(3 * 4 + 3) * 4]);
    // A rectangle outside the level is refused by the layer.
    m_Device->UploadTextureSubData2D(id, texel, 4, 1, 4, 0, 1, 1, 4, 0);
    // Column 4 is the first outside a level 4 wide. A count of exactly 1 also shows that the
    // earlier uploads raised no message.
    EXPECT_EQ(1u, MTLGetValidationMessages().size());
    m_Device->DeleteTexture(id);
}

TEST_F(MetalTextureTests, EqualSettingsShareASamplerAndOnlyVertexAndFragmentStagesBind)
{
    StartFrame();
    const TextureID a = m_Device->CreateTextureID();
    const TextureID b = m_Device->CreateTextureID();
    const uint8_t pixel[4] = {};
    for (TextureID id : {a, b})
    {
        m_Device->UploadTexture2D(id, 2, pixel, 4, 1, 1, 4, 1, 0, 0, 0);
        // Both textures get the same settings, which is what lets them share one sampler; filter 2
        // and wrap 1 come back in its label.
        m_Device->SetTextureParams(id, 2, 2, 1, 4, 0.0f, true, 0, 0);
    }
    // Bindings are recorded on the open encoder, so the pass has to be opened first.
    m_Device->BeforeDrawCall();
    const GfxTextureBinding bindings[] = {{0, 0, a}, {1, 1, b}};
    m_Device->SetTextures(2, 2, bindings);
    EXPECT_EQ(1u, m_Device->GetSamplerCount());
    const std::vector<MTLRecordedCall> samplers = Encoder()->GetCalls("setFragmentSamplerState:atIndex:");
    ASSERT_EQ(2u, samplers.size());
    EXPECT_EQ(samplers[0].object, samplers[1].object);
    const MTLSamplerState* shared = static_cast<const MTLSamplerState*>(samplers[0].object);
    EXPECT_EQ("Sampler_flt2_wrap1", shared->GetLabel());
    EXPECT_EQ(4, shared->GetDescriptor().maxAnisotropy);
    EXPECT_EQ(kMTLSamplerMipFilterLinear, shared->GetDescriptor().mipFilter);
    EXPECT_EQ(kMTLSamplerAddressModeClampToEdge, shared->GetDescriptor().sAddressMode);
    // The new settings part b from the shared sampler, and the anisotropy of 20 is brought down to
    // 16, the most Metal allows.
    m_Device->SetTextureParams(b, 2, 0, 0, 20, 0.0f, false, 0, 0);
    // Starting at bindings + 1 with a count of 1 passes the entry for b alone, to the vertex
    // stage.
    m_Device->SetTextures(1, 1, bindings + 1);
    const std::vector<MTLRecordedCall> vertex = Encoder()->GetCalls("setVertexSamplerState:atIndex:");
    ASSERT_EQ(1u, vertex.size());
    EXPECT_EQ(16, static_cast<const MTLSamplerState*>(vertex[0].object)->GetDescriptor().maxAnisotropy);
    // Stage 3 binds nothing but remembers the id.
    const size_t calls = Encoder()->GetCalls().size();
    m_Device->SetTextures(3, 1, bindings);
    EXPECT_EQ(calls, Encoder()->GetCalls().size());
    EXPECT_EQ(a, m_Device->GetBoundTexture(3, 0));
    FinishFrame()->Release();
    m_Device->DeleteTexture(a);
    m_Device->DeleteTexture(b);
}

TEST_F(MetalTextureTests, SurfaceTexturesFollowSamplesDepthFormatsAndResolves)
{
    // Six samples are asked for and four are made. The second texture, with one sample, is the one
    // the multisampled texture resolves into.
    RenderSurfaceBase* msaa = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 8, 6, 1, 2, 0, 0);
    const RenderSurfaceMetal* color = AsMetalSurface(msaa);
    EXPECT_EQ(kMTLTextureType2DMultisample, color->texture->GetTextureType());
    EXPECT_EQ(4, color->texture->GetSampleCount());
    ASSERT_NE(nullptr, color->secondTexture);
    EXPECT_EQ(1, color->secondTexture->GetSampleCount());
    EXPECT_EQ(kMTLTextureType2D, color->secondTexture->GetTextureType());
    EXPECT_EQ(color->texture, TextureOf(msaa->textureID));

    RenderSurfaceBase* srgb =
        m_Device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, 7, kSurfaceSRGB | kSurfaceHasMipMaps);
    EXPECT_EQ(71, AsMetalSurface(srgb)->texture->GetPixelFormat());
    // A 4 x 4 surface with mip maps has the levels 4, 2 and 1.
    EXPECT_EQ(3, AsMetalSurface(srgb)->texture->GetMipmapLevelCount());

    RenderSurfaceBase* depth = m_Device->CreateRenderDepthSurface(0, 16, 8, 1, 2, 2, 0);
    // Depth and stencil are separate textures here: 252 is the 32-bit float depth format, and 253
    // the 8-bit stencil held as the second texture.
    EXPECT_EQ(252, AsMetalSurface(depth)->texture->GetPixelFormat());
    EXPECT_EQ(253, AsMetalSurface(depth)->secondTexture->GetPixelFormat());
    RenderSurfaceBase* none = m_Device->CreateRenderDepthSurface(0, 16, 8, 1, 2, 0, 0);
    // With depth format 0 there is still a texture object, of pixel format 0, but no stencil
    // texture.
    EXPECT_EQ(0, AsMetalSurface(none)->texture->GetPixelFormat());
    EXPECT_EQ(nullptr, AsMetalSurface(none)->secondTexture);

    // The resolved copy shares the source's resolve texture under its own id.
    RenderSurfaceBase* resolved = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 8, 1, 1, 2, 0, 0);
    m_Device->ResolveColorSurface(msaa, resolved);
    EXPECT_EQ(color->secondTexture, AsMetalSurface(resolved)->texture);
    EXPECT_EQ(color->secondTexture, TextureOf(resolved->textureID));
    // Copied now, because the record must not be read after DestroyRenderSurface and the last
    // check needs the id.
    const TextureID msaaID = msaa->textureID;
    // msaa and resolved share a texture, so destroying both works only if each holds its own
    // reference.
    for (RenderSurfaceBase* surface : {msaa, srgb, depth, none, resolved})
        m_Device->DestroyRenderSurface(surface);
    EXPECT_EQ(nullptr, TextureOf(msaaID));
}

TEST_F(MetalTextureTests, TheShellsRecordsAndAttachedTextures)
{
    const int32_t description[5] = {64, 32, 1, 6, 1};
    RenderSurfaceBase* back = CreateBackBufferSurfaceRecordMTL(true, description);
    EXPECT_EQ(64, back->width);
    EXPECT_EQ(1, back->samples);
    EXPECT_TRUE(back->backBuffer);
    EXPECT_EQ(uint32_t(kSurfaceEmpty), back->flags);
    RenderSurfaceBase* shell = InitRenderSurfaceMTL(nullptr, true, 2, 0, 0, description);
    EXPECT_EQ(4, shell->samples);
    MTLTexture* texture = MTLTexture::Create(MTLTextureDescriptor::Texture2D(80, 64, 32, false));
    const TextureID id = AttachSurfaceTextureMTL(shell, texture);
    EXPECT_NE(0, id);
    // The new id is the record's, and the device finds the texture by it.
    EXPECT_EQ(id, shell->textureID);
    EXPECT_EQ(texture, AsMetalSurface(shell)->texture);
    EXPECT_EQ(texture, TextureOf(id));
    // Attaching the same texture again keeps the id and what it leads to.
    EXPECT_EQ(id, AttachSurfaceTextureMTL(shell, texture));
    EXPECT_EQ(texture, TextureOf(id));
    // Gives up the test's own reference from Create.
    MTLRelease(texture);
    // A back-buffer record is not destroyed through DestroyRenderSurface.
    m_Device->DestroyRenderSurfacePlatform(shell);
    // The record goes in two steps, first its platform side and then its memory. No texture was
    // attached to back, so for it the second step is enough.
    m_Device->DeallocRenderSurface(shell);
    m_Device->DeallocRenderSurface(back);
}

TEST(MetalTextureRecordPoolTests, The256thRecordStartsASecondBlockAndFreedRecordsAreReused)
{
    TextureRecordPoolMetal pool;
    std::vector<TextureRecordMetal*> records;
    for (int i = 0; i < 255; ++i)
        records.push_back(pool.Allocate());
    // A block holds 255 records, so the first 255 fit in one.
    EXPECT_EQ(1, pool.GetBlockCount());
    records.push_back(pool.Allocate());
    EXPECT_EQ(2, pool.GetBlockCount());
    std::sort(records.begin(), records.end());
    // Once sorted, equal pointers would be neighbours; finding none proves that all 256 records
    // are distinct.
    EXPECT_EQ(records.end(), std::adjacent_find(records.begin(), records.end()));
    // Index 17 lies in the full block whichever block comes first in memory, since the other holds
    // just one record.
    TextureRecordMetal* freed = records[17];
    pool.Free(freed);
    // The block allocated from last fills first; then the freed record is found.
    for (int i = 0; i < 254; ++i)
        pool.Allocate();
    // The second block had one record, and the 254 above fill its 255 places. The freed place is
    // then the only one left, so no third block is made.
    TextureRecordMetal* again = pool.Allocate();
    EXPECT_EQ(freed, again);
    // A reused record must come back without the texture of its former use.
    EXPECT_EQ(nullptr, again->texture);
    EXPECT_EQ(2, pool.GetBlockCount());
}

TEST(MetalFormatTableTests, TextureAndRenderTextureFormatsMapAsTheTablesSay)
{
    // Both tables share this shape but not the numbering: format 1 maps to 1 as a texture format
    // and to 0 as a render texture format.
    struct Case
    {
        int format;
        int linear;
        int sRGB;
    };
    // Equal numbers in both columns mean that the sRGB flag changes nothing; 0 means no Metal
    // format, as for 12, which is decoded before its upload.
    const Case textures[] = {{1, 1, 1}, {2, 42, 42}, {5, 70, 71}, {14, 80, 81}, {17, 115, 115}, {33, 166, 167},
        {45, 180, 181}, {48, 204, 186}, {59, 218, 200}, {12, 0, 0}};
    for (const Case& c : textures)
    {
        EXPECT_EQ(c.linear, GetMetalPixelFormat(c.format, false)) << c.format;
        EXPECT_EQ(c.sRGB, GetMetalPixelFormat(c.format, true)) << c.format;
    }
    // Some formats go up as another one, 2 as 13 and 8 as 4, while 4 stays as it is.
    EXPECT_EQ(13, GetMetalUploadFormat(2));
    EXPECT_EQ(4, GetMetalUploadFormat(8));
    EXPECT_EQ(4, GetMetalUploadFormat(4));
    const Case surfaces[] = {{0, 80, 81}, {1, 0, 0}, {7, 70, 71}, {9, 92, 92}, {16, 10, 11}, {20, 80, 81}, {21, 0, 0}};
    for (const Case& c : surfaces)
    {
        EXPECT_EQ(c.linear, GetMetalRenderTexturePixelFormat(c.format, false)) << c.format;
        EXPECT_EQ(c.sRGB, GetMetalRenderTexturePixelFormat(c.format, true)) << c.format;
    }
}
} // namespace
