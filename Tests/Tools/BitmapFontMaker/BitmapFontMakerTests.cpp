/*
 * Checks one font of the 95 printable ASCII characters, made at 16 pixels from DejaVu Sans: the
 * glyph rectangles, the page's pixels, the JSON table and the PNG encoding. The font is made once
 * for the whole suite and kept in static members, which the tests read but do not change. Requests
 * that must fail write into a font of their own.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "Tools/BitmapFontMaker/BitmapFontMaker.h"

namespace
{
// GoogleTest makes a new fixture object for each test, so the shared font lives in statics.
// SetUpTestSuite runs once before the first test and keeps the result and error for SetUp to
// report.
class BitmapFontMakerTests : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        BitmapFontRequest request;
        request.face = "DejaVu Sans";
        request.pixelSize = 16;
        request.pageName = "DejaVuSans.png";
        s_Made = MakeBitmapFont(request, s_Font, s_Error);
    }
    // A fatal failure here keeps the test body from running, so the tests can use s_Font without
    // asking whether it was made.
    void SetUp() override { ASSERT_TRUE(s_Made) << s_Error; }

    // Does no range check: x and y must lie inside the page.
    static uint8_t AlphaAt(int32_t x, int32_t y)
    {
        return s_Font.pixels[(static_cast<size_t>(y) * static_cast<size_t>(s_Font.texWidth) + static_cast<size_t>(x)) * 4 + 3];
    }

    static bool s_Made;
    static std::string s_Error;
    static BitmapFont s_Font;
};
bool BitmapFontMakerTests::s_Made = false;
std::string BitmapFontMakerTests::s_Error;
BitmapFont BitmapFontMakerTests::s_Font;

// Edges that touch do not overlap: with one rectangle at x 0, width 5, and another at x 5, the
// test 5 < 0 + 5 is false.
bool Overlap(const BitmapFontGlyph& a, const BitmapFontGlyph& b)
{
    // Without this, an empty rectangle lying inside another would count as overlapping it: at x 3
    // with width 0, both comparisons against 0 to 5 hold.
    if (a.width == 0 || a.height == 0 || b.width == 0 || b.height == 0)
        return false;
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
}

TEST_F(BitmapFontMakerTests, EveryPrintableAsciiCharacterHasAGlyphInsideThePage)
{
    ASSERT_EQ(95u, s_Font.glyphs.size());
    EXPECT_GT(s_Font.charSize, 0);
    EXPECT_GT(s_Font.baseOffset, 0);
    EXPECT_LE(s_Font.baseOffset, s_Font.charSize);
    for (size_t i = 0; i < s_Font.glyphs.size(); ++i)
    {
        const BitmapFontGlyph& g = s_Font.glyphs[i];
        // Glyph i has code 32 + i. The other tests rely on this when they index with 'A' - 32.
        EXPECT_EQ(32u + i, g.index);
        EXPECT_TRUE(g.x >= 0 && g.y >= 0 && g.width >= 0 && g.height >= 0) << g.index;
        EXPECT_LE(g.x + g.width, s_Font.texWidth) << g.index;
        EXPECT_LE(g.y + g.height, s_Font.texHeight) << g.index;
    }
}

TEST_F(BitmapFontMakerTests, NoTwoGlyphRectanglesOverlap)
{
    // Starting j after i takes each pair once and never compares a glyph with itself: 95 * 94 / 2
    // = 4465 pairs.
    for (size_t i = 0; i < s_Font.glyphs.size(); ++i)
        for (size_t j = i + 1; j < s_Font.glyphs.size(); ++j)
            EXPECT_FALSE(Overlap(s_Font.glyphs[i], s_Font.glyphs[j])) << s_Font.glyphs[i].index << " and " << s_Font.glyphs[j].index;
}

TEST_F(BitmapFontMakerTests, TheSpaceAdvancesWithoutPixelsAndLettersHaveCoverageOnlyInTheirRectangles)
{
    const BitmapFontGlyph& space = s_Font.glyphs[0];
    EXPECT_GT(space.advance, 0);
    EXPECT_EQ(0, space.width * space.height);
    const BitmapFontGlyph& a = s_Font.glyphs['A' - 32];
    EXPECT_GT(a.width, 0);
    EXPECT_GT(a.height, 0);
    EXPECT_GE(a.advance, a.width);
    // Below the top of the line and above the baseline's descent.
    EXPECT_GE(a.offsetY, 0);
    // "A" has no descender, so its bottom edge lies exactly on the baseline.
    EXPECT_EQ(s_Font.baseOffset, a.offsetY + a.height);
    // One flag per page pixel, set where some glyph's rectangle covers it.
    std::vector<bool> covered(static_cast<size_t>(s_Font.texWidth) * static_cast<size_t>(s_Font.texHeight), false);
    for (const BitmapFontGlyph& g : s_Font.glyphs)
        for (int32_t y = g.y; y < g.y + g.height; ++y)
            for (int32_t x = g.x; x < g.x + g.width; ++x)
                covered[static_cast<size_t>(y) * static_cast<size_t>(s_Font.texWidth) + static_cast<size_t>(x)] = true;
    size_t inked = 0;
    for (int32_t y = 0; y < s_Font.texHeight; ++y)
        for (int32_t x = 0; x < s_Font.texWidth; ++x)
        {
            const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(s_Font.texWidth) + static_cast<size_t>(x)) * 4;
            // Colour is white on the entire page, also outside the glyphs; the shape is in alpha
            // alone.
            ASSERT_EQ(255, s_Font.pixels[at]);
            ASSERT_EQ(255, s_Font.pixels[at + 1]);
            ASSERT_EQ(255, s_Font.pixels[at + 2]);
            // at is a byte offset, so dividing by 4 gives back the pixel's index in covered.
            if (!covered[at / 4])
                ASSERT_EQ(0, AlphaAt(x, y)) << x << ", " << y;
            else
                inked += AlphaAt(x, y) > 0 ? 1 : 0;
        }
    // A page with no ink at all would pass the checks in the loop; this one catches it.
    EXPECT_GT(inked, 0u);
}

TEST_F(BitmapFontMakerTests, TheTableListsEveryGlyphWithItsNonZeroKerningOnTheSecondCharacter)
{
    const nlohmann::json table = nlohmann::json::parse(BitmapFontTableJson(s_Font));
    EXPECT_EQ("DejaVu Sans", table["face"]);
    EXPECT_EQ(16, table["pixelSize"]);
    EXPECT_EQ(s_Font.charSize, table["charSize"]);
    EXPECT_EQ(s_Font.baseOffset, table["baseOffset"]);
    EXPECT_EQ(s_Font.texWidth, table["texWidth"]);
    EXPECT_EQ(s_Font.texHeight, table["texHeight"]);
    EXPECT_EQ("DejaVuSans.png", table["page"]);
    ASSERT_EQ(95u, table["glyphs"].size());
    size_t pairs = 0;
    for (size_t i = 0; i < 95; ++i)
    {
        const nlohmann::json& g = table["glyphs"][i];
        const BitmapFontGlyph& made = s_Font.glyphs[i];
        EXPECT_EQ(made.index, g["index"]);
        EXPECT_EQ(made.x, g["x"]);
        EXPECT_EQ(made.y, g["y"]);
        EXPECT_EQ(made.width, g["width"]);
        EXPECT_EQ(made.height, g["height"]);
        EXPECT_EQ(made.offsetX, g["offsetX"]);
        EXPECT_EQ(made.offsetY, g["offsetY"]);
        EXPECT_EQ(made.advance, g["advance"]);
        EXPECT_EQ(0, g["channel"]);
        // An entry belongs to the right-hand character of a pair and names the left-hand one,
        // which must be a character of the font too.
        for (const nlohmann::json& k : g["kerning"])
        {
            EXPECT_NE(0, k["amount"].get<int>()) << made.index;
            EXPECT_GE(k["previousChar"].get<int>(), 32);
            EXPECT_LE(k["previousChar"].get<int>(), 126);
            ++pairs;
        }
    }
    // The face has a kerning table: "AV" moves closer.
    EXPECT_GT(pairs, 0u);
    bool avKerned = false;
    // For the pair "AV" the entry is therefore looked up on "V"; a negative amount draws the two
    // together.
    for (const BitmapFontGlyph::Kerning& k : s_Font.glyphs['V' - 32].kerning)
        avKerned |= k.previousChar == 'A' && k.amount < 0;
    EXPECT_TRUE(avKerned);
}

TEST_F(BitmapFontMakerTests, ThePageIsAPNGAndAFaceNotInstalledIsRefused)
{
    std::string png, error;
    ASSERT_TRUE(EncodeBitmapFontPage(s_Font, png, error)) << error;
    ASSERT_GT(png.size(), 8u);
    // The eight bytes every PNG file starts with.
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), png.substr(0, 8));

    BitmapFontRequest request;
    request.face = "No Such Face";
    BitmapFont font;
    EXPECT_FALSE(MakeBitmapFont(request, font, error));
    EXPECT_NE(std::string::npos, error.find("No Such Face")) << error;
    request.face = "DejaVu Sans";
    // The size limit also holds for a request filled in by hand, which has not passed through the
    // description reader.
    request.pixelSize = 0;
    EXPECT_FALSE(MakeBitmapFont(request, font, error));
}
