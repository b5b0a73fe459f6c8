/*
 * Follows the texture that dynamic fonts rasterise their glyphs into: how it is reset, divided
 * into tiles, filled, grown and rebuilt. Requests go through the font, and the outcome is read
 * from its glyph list, from the recorded partial uploads and from a list of fonts reported to the
 * script hook. A changed font or texture size is followed by a reset before new tiles are
 * expected. Frame numbers come from the fixture's clock, which the tests move by hand.
 */
#include <limits>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Text/TextScriptingHooks.h"
#include "Tests/Runtime/Text/TextTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The fonts whose scripts were told of a rebuild, in order.
std::vector<Font*> s_Told;
// Only records the pointer, so the number and order of the notifications can be compared later.
void TellScripts(Font& font)
{
    s_Told.push_back(&font);
}

const TextScriptingHooks kScriptHooks = {&TellScripts};

class GlyphTextureTests : public TextFixture
{
protected:
    void SetUp() override
    {
        TextFixture::SetUp();
        GetGraphicsCaps().maxTextureSize = 4096;
        // The list outlives a single test, so entries from the one before are dropped here.
        s_Told.clear();
        SetTextScriptingHooks(&kScriptHooks);
    }
    void TearDown() override
    {
        // The hook is removed before the base class tears down, so nothing that happens there is
        // recorded.
        SetTextScriptingHooks(nullptr);
        GetGraphicsCaps() = GraphicsCaps();
        TextFixture::TearDown();
    }

    bool Request(Font& font, const char* text, int size = 0)
    {
        // The converted text is held in a local because the call below takes a bare pointer into
        // it. Size 0 asks for the font's own size.
        const UTF16String units = Text(text);
        return font.EnsureGlyphsInTexture(units.data(), int(units.length()), size, 1.0f, 0, {});
    }
};
} // namespace

TEST_F(GlyphTextureTests, AResetRecreatesTheTextureAsAlphaAndClearsItWithOneUpload)
{
    Font& font = MakeDynamicFont(DejaVuSansBytes(), 16);
    Texture2D* texture = static_cast<Texture2D*>(font.GetTexturePtr().Dereference());
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(kTexFormatAlpha8, texture->GetTextureFormat());
    EXPECT_EQ(256, texture->GetDataWidth());
    // Making the font has already reset its texture, so the clearing upload is in the list without
    // a call from this test.
    ASSERT_FALSE(m_Device.subUploads.empty());
    const RecordingGfxDevice::SubUpload& clear = m_Device.subUploads.back();
    EXPECT_EQ(256, clear.width);
    EXPECT_EQ(256, clear.height);
    EXPECT_EQ(kTexFormatAlpha8, clear.format);
    EXPECT_EQ(std::vector<uint8_t>(256 * 256, 0), clear.pixels);
    // Tiles of NextPowerOfTwo(8 x 16) = 128.
    EXPECT_EQ(128u, font.GetTileSize());
}

TEST_F(GlyphTextureTests, TilesOfHugeSizesAreTheTextureWidth)
{
    Font& font = MakeDynamicFont(DejaVuSansBytes(), 16);
    // Eight times this size is past any int: the tile is the whole width.
    font.SetFontSize(826445888);
    // 826445888 × 8 = 6611567104. Cut to 32 bits that would be 2316599808, a number unrelated to
    // the size, so the limit must be applied without such a product.
    ASSERT_TRUE(font.ResetGlyphTexture());
    EXPECT_EQ(256u, font.GetTileSize());
    // Four times the largest glyph on growth, likewise.
    Font& other = MakeDynamicFont(DejaVuSansBytes(), 16);
    // Shows that the tile starts at 128, so the 256 below is the effect of the growth.
    ASSERT_EQ(128u, other.GetTileSize());
    other.GrowTexture(std::numeric_limits<int>::max());
    EXPECT_EQ(256u, other.GetTileSize());
}

TEST_F(GlyphTextureTests, AGlyphLargerThanEveryTileIsPlacedAfterTheTilesAreSkipped)
{
    // Size 1: tiles of 8 pixels, 65,536 of them on 2048 x 2048.
    Font& font = MakeDynamicFont(DejaVuSansBytes(), 1);
    ASSERT_EQ(8u, font.GetTileSize());
    font.SetTextureSize(2048, 2048);
    // The new size takes effect with the reset: 2048 / 8 = 256 tiles along each side.
    ASSERT_TRUE(font.ResetGlyphTexture());
    ASSERT_TRUE(Request(font, "H", 100));
    EXPECT_TRUE(font.GlyphIsInTexture('H', 100, 0));
    // An 'H' at size 100 cannot fit into 8 pixels, so the request can only succeed once the tiles
    // have become larger.
    EXPECT_GE(font.GetTileSize(), 128u);
}

TEST_F(GlyphTextureTests, AGlyphIsRasterisedOncePerFrameAndMarkedUsed)
{
    Font& font = MakeDynamicFont(DejaVuSansBytes(), 16);
    m_Clock.frameCount = 7;
    // The clearing upload is already counted, so the checks below use the difference: three new
    // glyphs, three more uploads, and none for the repeated request.
    const size_t before = m_Device.subUploads.size();
    ASSERT_TRUE(Request(font, "abc"));
    EXPECT_EQ(3u, font.GetCharacterRects().size());
    EXPECT_EQ(before + 3, m_Device.subUploads.size());
    ASSERT_TRUE(Request(font, "abc"));
    EXPECT_EQ(3u, font.GetCharacterRects().size());
    EXPECT_EQ(before + 3, m_Device.subUploads.size());
    for (char c : std::string("abc"))
        EXPECT_EQ(7, font.FindGlyph(c, 0, 0)->lastUsedFrame) << c;
    // Characters below 32 ask for nothing.
    EXPECT_TRUE(Request(font, "\n\t\r"));
    EXPECT_EQ(3u, font.GetCharacterRects().size());
}

TEST_F(GlyphTextureTests, TheFirstGlyphStaysAtTheTileCornerAndLaterOnesSlideNoCloserThanOne)
{
    Font& font = MakeDynamicFont(DejaVuSansBytes(), 16);
    ASSERT_TRUE(Request(font, "HHIi"));
    // Distinct characters only: H, I, i.
    ASSERT_EQ(3u, font.GetCharacterRects().size());
    const CharacterInfo& first = font.GetCharacterRects()[0];
    EXPECT_FLOAT_EQ(0.0f, first.uv.x);
    for (size_t i = 1; i < font.GetCharacterRects().size(); ++i)
    {
        const CharacterInfo& glyph = font.GetCharacterRects()[i];
        // Multiplying by the texture side turns uv values back into texels.
        const float x = glyph.uv.x * 256.0f;
        // The uv height is negative, so adding it to y gives the edge with the smaller v.
        const float top = (glyph.uv.y + glyph.uv.height) * 256.0f;
        // A glyph either touches the border at 0 or keeps at least one texel away from it;
        // anything in between fails.
        EXPECT_TRUE(x == 0.0f || x >= 1.0f) << i;
        EXPECT_TRUE(top == 0.0f || top >= 1.0f) << i;
        EXPECT_LT(glyph.uv.height, 0.0f) << i;
    }
}

TEST_F(GlyphTextureTests, AFullTextureGrowsAndRebuildsWithOneNotificationEach)
{
    Font& font = MakeDynamicFont(DejaVuSansBytes(), 16);
    // One tile of the whole texture: the first failure goes to the rebuild.
    font.GrowTexture(64);
    font.SetTextureSize(256, 256);
    ASSERT_TRUE(font.ResetGlyphTexture());
    ASSERT_EQ(256u, font.GetTileSize());
    // Forgets whatever the preparation above reported, so only the requests below are counted.
    s_Told.clear();
    // Ask for them at a big size so that they cannot share one 256 x 256 texture.
    UTF16String units;
    std::vector<UTF16Char> codes;
    // Covers 0x21 to 0x7E, the 94 visible ASCII characters without the space.
    for (int c = 0x21; c < 0x7F; ++c)
        codes.push_back(UTF16Char(c));
    units.Borrow(codes.data(), codes.size());
    ASSERT_TRUE(font.EnsureGlyphsInTexture(units.data(), int(units.length()), 40, 1.0f, 0, {}));
    EXPECT_EQ(std::vector<Font*>{&font}, s_Told);
    EXPECT_EQ(256u, font.GetTextureWidth());
    // The first growth doubles the height alone, from 256 × 256 to 256 × 512.
    EXPECT_EQ(512u, font.GetTextureHeight());
    for (UTF16Char c : codes)
        EXPECT_NE(nullptr, font.FindGlyph(c, 40, 0)) << char(c);
    // A later frame asks for them bigger: the height was doubled, now the width.
    m_Clock.frameCount = 1;
    ASSERT_TRUE(font.EnsureGlyphsInTexture(units.data(), int(units.length()), 60, 1.0f, 0, {}));
    // The second request adds exactly one entry, however many glyphs it had to place again.
    EXPECT_EQ((std::vector<Font*>{&font, &font}), s_Told);
    EXPECT_EQ(512u, font.GetTextureWidth());
    EXPECT_EQ(512u, font.GetTextureHeight());
}

TEST_F(GlyphTextureTests, ATextureAboveTheDeviceLimitFailsItsResetAndIsClamped)
{
    Font& font = MakeDynamicFont(DejaVuSansBytes(), 16);
    // The limit is lowered after the font got its 256 texel texture, so the next reset finds a
    // size the device no longer allows.
    GetGraphicsCaps().maxTextureSize = 128;
    LogCapture log;
    EXPECT_FALSE(font.ResetGlyphTexture());
    EXPECT_EQ(1u, log.CountContaining("texture; all the needed characters do not fit onto a single texture (max size 128)"));
    EXPECT_EQ(128u, font.GetTextureWidth());
    EXPECT_EQ(128u, font.GetTextureHeight());
    EXPECT_TRUE(font.GetCharacterRects().empty());
}

TEST_F(GlyphTextureTests, RebuildingEveryFontTextureDropsEveryGlyph)
{
    Font& font = MakeDynamicFont(DejaVuSansBytes(), 16);
    ASSERT_TRUE(Request(font, "xyz"));
    TextMeshSettings settings;
    settings.font = &font;
    // Called only to put a text mesh into the cache, so that the count of 0 at the end means it
    // was dropped.
    TextMeshGenerator::Get(Text("xyz"), settings);
    RebuildEveryFontTexture();
    EXPECT_TRUE(font.GetCharacterRects().empty());
    EXPECT_EQ(0, TextMeshGenerator::GetCachedCount());
}
