/*
 * Checks fonts from three sides: metrics and glyph quads of dynamic fonts, the search for a face
 * by name, and the character lookup of static fonts. Dynamic fonts are built from font bytes and
 * need their glyphs requested before they can be looked up, whereas static fonts carry a fixed
 * glyph list. Expected numbers belong to the particular font files used, so another build of a
 * font may need new ones. Where a call should complain, a log capture opened beforehand counts the
 * messages.
 */
#include <cmath>

#include "Tests/Runtime/Text/TextTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class FontTests : public TextFixture
{
};
} // namespace

TEST_F(FontTests, DejaVuSansAtSixteenHasTheKnownMetricsAndGlyphs)
{
    Font& font = MakeDynamicFont(DejaVuSansBytes(), 16);
    // ascender 1901, height 2384 over 2048 units at 16 pixels.
    EXPECT_FLOAT_EQ(14.8515625f, font.GetAscent());
    // 2384 × 16 / 2048 = 18.625, and in the same way 1901 × 16 / 2048 = 14.8515625.
    EXPECT_FLOAT_EQ(18.625f, font.GetLineSpacing());
    EXPECT_EQ("DejaVu Sans", font.GetFontNames().front());

    const UTF16String text = Text("Hi -");
    ASSERT_TRUE(font.EnsureGlyphsInTexture(text.data(), int(text.length()), 16, 1.0f, 0, {}));
    struct Row
    {
        char character;
        float advance;
        Rectf vert;
        bool flipped;
    };
    // Heights are negative because a quad starts at its top edge: 'H' begins at 12 and reaches
    // down 12, to 0. The space has an empty quad but still an entry with an advance. The zeros for
    // the dash's advance, x and y are fillers that the loop does not compare.
    const Row rows[] = {
        {'H', 12.0f, Rectf(1, 12, 10, -12), false},
        {'i', 4.0f, Rectf(1, 13, 2, -13), false},
        {' ', 5.0f, Rectf(0, 0, 0, 0), false},
        {'-', 0.0f, Rectf(0, 0, 5, -3), true},
    };
    for (const Row& row : rows)
    {
        const CharacterInfo* glyph = font.FindGlyph(row.character, 16, 0);
        ASSERT_NE(nullptr, glyph) << row.character;
        // An advance of 0 in a row means that it is not checked.
        if (row.advance != 0.0f)
        {
            EXPECT_EQ(row.advance, glyph->advance) << row.character;
        }
        // The quad stays as rasterised, however the bitmap is stored.
        EXPECT_EQ(row.vert.width, glyph->vert.width) << row.character;
        EXPECT_EQ(row.vert.height, glyph->vert.height) << row.character;
        if (row.character != '-')
        {
            EXPECT_EQ(row.vert.x, glyph->vert.x) << row.character;
            EXPECT_EQ(row.vert.y, glyph->vert.y) << row.character;
        }
        EXPECT_EQ(row.flipped, glyph->flipped) << row.character;
    }
    // The dash is stored rotated: its uv rectangle is 3 texels wide and 5 tall, upside down.
    const CharacterInfo* dash = font.FindGlyph('-', 0, 0);
    // The lookup passes size 0 and still finds the glyph requested at 16, because 0 stands for the
    // font's own size. The divisor is the 256 texel side of the glyph texture.
    EXPECT_FLOAT_EQ(3.0f / 256.0f, dash->uv.width);
    EXPECT_FLOAT_EQ(-5.0f / 256.0f, dash->uv.height);
}

TEST_F(FontTests, ABitmapOnlyFaceTakesItsAscentFromItsSizeMetricsAndRenders)
{
    // A BDF face has no design units (units_per_EM 0).
    Font& font = MakeDynamicFont(FixtureFontBytes("Fixture-8.bdf"), 8);
    // Scaling by the design units would divide by zero and give infinity or NaN, so the ascent has
    // to come from the pixel metrics of the face.
    EXPECT_TRUE(std::isfinite(font.GetAscent()));
    EXPECT_FLOAT_EQ(7.0f, font.GetAscent());
    EXPECT_FLOAT_EQ(8.0f, font.GetLineSpacing());
    const UTF16Char a = 'A';
    ASSERT_TRUE(font.EnsureGlyphsInTexture(&a, 1, 0, 1.0f, 0, {}));
    const CharacterInfo* glyph = font.FindGlyph('A', 0, 0);
    ASSERT_NE(nullptr, glyph);
    EXPECT_EQ(6.0f, glyph->advance);
    EXPECT_EQ(5.0f, glyph->vert.width);
    // The top edge comes first here too, so a glyph 7 pixels high has height -7.
    EXPECT_EQ(-7.0f, glyph->vert.height);
}

TEST_F(FontTests, NamesResolveThroughTheFontsFacesThenTheSystemsFonts)
{
    Font& font = MakeDynamicFont(FixtureFontBytes("Fixture-8.bdf"), 8, {"Fixture"});
    // The checks below compare pointers, so they also require that a repeated lookup gives back
    // the same face object instead of opening another.
    FontFaceMap& faces = font.GetFaces();
    FT_FaceRec_* own = FindFaceForGlyph(faces, {"Fixture"}, font.GetFallbackFonts(), 0, 'A');
    ASSERT_NE(nullptr, own);
    // The fixture has no 'H': the next name comes from the system's fonts.
    FT_FaceRec_* system = FindFaceForGlyph(faces, {"Fixture", "DejaVu Sans"}, font.GetFallbackFonts(), 0, 'H');
    ASSERT_NE(nullptr, system);
    EXPECT_NE(own, system);
    // Bold is asked of a family with a regular face only: the regular face answers.
    EXPECT_EQ(system, FindFaceForGlyph(faces, {"DejaVu Sans"}, font.GetFallbackFonts(), kFontStyleBold, 'H'));
    // " Bold" in a name without a face of its own becomes the style.
    EXPECT_EQ(system, FindFaceForGlyph(faces, {"DejaVu Sans Bold"}, font.GetFallbackFonts(), 0, 'H'));
    // A family nobody has, and no fallback family on this host has the character.
    EXPECT_EQ(nullptr, FindFaceForGlyph(faces, {"No Such Family"}, font.GetFallbackFonts(), 0, 0x4E2D));
    const std::vector<std::string>& fallbacks = GetOSFallbackFontNames();
    // Stops the test before index 7 is read from a list that is too short.
    ASSERT_GE(fallbacks.size(), 9u);
    EXPECT_EQ("Arial", fallbacks.front());
    EXPECT_EQ("Nirmala UI", fallbacks[7]);
    EXPECT_EQ("LastResort", fallbacks.back());
}

TEST_F(FontTests, FaceKeysOrderByteWiseThenByStyle)
{
    // The name decides before the style: "Arial" is a prefix of "Arial Bold" and comes first
    // although its style number is higher. 'B' (66) sorts before 'a' (97), so case is not folded.
    // A key is never less than itself, as ordered containers demand.
    EXPECT_TRUE((FontNameKey{"Arial", 3} < FontNameKey{"Arial Bold", 0}));
    EXPECT_TRUE((FontNameKey{"Arial", 0} < FontNameKey{"Arial", 1}));
    EXPECT_TRUE((FontNameKey{"B", 0} < FontNameKey{"a", 0}));
    EXPECT_FALSE((FontNameKey{"a", 1} < FontNameKey{"a", 1}));
}

TEST_F(FontTests, CaseConversionTruncatesToASignedByte)
{
    Font& upper = MakeStaticFont({Glyph('A', 7.0f)}, 10, 12.0f);
    // The font holds 'A' alone, so 'a' can only get its width of 7 by being converted before the
    // lookup.
    upper.SetConvertCase(Font::kUpperCase);
    EXPECT_EQ(upper.GetCharacterIndex('a'), upper.GetCharacterIndex('A'));
    EXPECT_EQ(7.0f, upper.GetCharacterWidth('a'));
    // 200 is -56 as a signed byte: no ASCII slot, so the glyph set answers (nothing).
    EXPECT_EQ(-56, upper.GetCharacterIndex(200));
    EXPECT_EQ(0.0f, upper.GetCharacterWidth(200));
    Font& lower = MakeStaticFont({Glyph('b', 3.0f)}, 10, 12.0f);
    lower.SetConvertCase(Font::kLowerCase);
    lower.SetAsciiStartOffset(0);
    // 'B' is lowered first and then takes the width of 'b', the only glyph in this font.
    EXPECT_EQ(3.0f, lower.GetCharacterWidth('B'));
}

TEST_F(FontTests, AStoredAsciiStartNearAnIntsEndWrapsAndStillFindsItsGlyphs)
{
    Font& font = MakeDynamicFont(DejaVuSansBytes(), 16);
    // The index is the character minus this start: 21252 + 2147463936 = 2147485188, which is 1541
    // above the largest int and becomes -2147482108.
    font.SetAsciiStartOffset(-2147463936);
    // 21252 past that start is beyond an int: the index wraps as 32 bits do.
    EXPECT_EQ(int(uint32_t(21252) + 2147463936u), font.GetCharacterIndex(21252));
    // For 'H' (72) the index is 2147464008. That still fits an int but lies far past any ASCII
    // slot, so requests and lookups must not take it as a position unchecked.
    const UTF16Char text[] = {'H', 'i'};
    ASSERT_TRUE(font.EnsureGlyphsInTexture(text, 2, 0, 1.0f, 0, {}));
    EXPECT_TRUE(font.GlyphIsInTexture('H', 0, 0));
    EXPECT_TRUE(font.GlyphIsInTexture('i', 0, 0));
}

TEST_F(FontTests, AStaticFontRefusesSizeAndStyleOverridesWithOneErrorEach)
{
    Font& font = MakeStaticFont({Glyph('x', 9.0f, Rectf(0, 8, 6, -8))}, 10, 12.0f);
    LogCapture log;
    // Size 20 and style 1 are refused with an error, yet the stored glyph's width is still
    // returned.
    EXPECT_EQ(9.0f, font.GetCharacterWidth('x', 20, 1));
    EXPECT_EQ(1u, log.CountContaining("Font size and style overrides are only supported for dynamic fonts."));
    // Its own size is no override.
    EXPECT_EQ(9.0f, font.GetCharacterWidth('x', 10, 0));
    // Counts messages of every kind, so the second call is shown to have logged nothing at all.
    EXPECT_EQ(1u, log.Count());
}

TEST_F(FontTests, CharacterCountThatFits)
{
    Font& font = MakeStaticFont({Glyph('a', 5.0f), Glyph('b', 0.0f)}, 10, 12.0f);
    struct Row
    {
        const char* text;
        float width;
        int expected;
    };
    // Each 'a' is 5 wide, so two fill a width of 10 exactly and still count, while a third would
    // need 15. A character without width, here 'b', makes the answer -1 wherever it stands, even
    // if there is plenty of room.
    const Row rows[] = {{"", 10.0f, 0}, {"aa", 10.0f, 2}, {"aaa", 10.0f, 2}, {"ab", 100.0f, -1}, {"ba", 100.0f, -1}};
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, font.GetCharacterCountThatFits(Text(row.text), row.width, 0, 0)) << row.text;
}

TEST_F(FontTests, GridCellsOfOldDataAreCheckedBeforeTheyAreMade)
{
    struct Row
    {
        int x, y;
        size_t cells;
    };
    // No columns, a negative number of rows and 100000 × 100000 = 10000000000 cells, which is more
    // than 32 bits hold, must each add nothing and log one error. 16 × 16 is the valid case with
    // 256 cells.
    const Row rows[] = {{0, 16, 0}, {16, -1, 0}, {100000, 100000, 0}, {16, 16, 256}};
    for (const Row& row : rows)
    {
        Font& font = MakeStaticFont({}, 10, 12.0f);
        LogCapture log;
        const bool made = font.AppendGridCells(row.x, row.y, {{'A' + 17 - 'A', 0.5f}});
        EXPECT_EQ(row.cells != 0, made) << row.x << " x " << row.y;
        EXPECT_EQ(row.cells, font.GetCharacterRects().size());
        EXPECT_EQ(row.cells == 0 ? 1u : 0u, log.CountContaining("has an invalid grid of"));
    }
    Font& font = MakeStaticFont({}, 10, 12.0f);
    font.AppendGridCells(16, 16, {});
    // With 16 columns, cell 17 is column 1 of row 1. Rows count from the top while v counts
    // upwards, so the lower edge of that row is at 1 - 2/16 = 0.875.
    const CharacterInfo& cell = font.GetCharacterRects()[17];
    EXPECT_FLOAT_EQ(1.0f / 16.0f, cell.uv.x);
    EXPECT_FLOAT_EQ(1.0f - 2.0f / 16.0f, cell.uv.y);
    EXPECT_FLOAT_EQ(1.0f / 16.0f, cell.uv.width);
    EXPECT_FLOAT_EQ(-16.0f, font.GetPixelScale());
}

TEST_F(FontTests, ADynamicFontWithoutNamesUsesArialAfterAnError)
{
    LogCapture log;
    Font* font = static_cast<Font*>(CreateObjectFromClassID(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(font);
    font->Reset();
    // Being dynamic is stored as a value of the case conversion setting. It has to be set before
    // AwakeFromLoad so that the font is loaded as a dynamic one without names.
    font->SetConvertCase(Font::kDynamicFont);
    font->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(1u, log.CountContaining("Font does not contain font names!"));
    ASSERT_EQ(1u, font->GetFontNames().size());
    EXPECT_EQ("Arial", font->GetFontNames()[0]);
}
