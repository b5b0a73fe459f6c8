/*
 * Compares the glyphs a bitmap font gets beyond printable ASCII with a second rendering made here
 * by calling FreeType directly, and checks how the "characters" key of a description is read. The
 * main path goes from JSON text to a request, from the request to a font, and then glyph by glyph
 * through the metrics and the alpha bytes of the page. The refusal tests look at the error text as
 * well as the false result. The rendering tests need the DejaVu Sans face installed on the
 * machine.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "Platform/CoreText/SystemFont.h"
#include "Tools/BitmapFontMaker/BitmapFontMaker.h"

namespace
{
// The result points into font.glyphs, so it holds only as long as that vector is unchanged; null
// means no glyph has the code.
const BitmapFontGlyph* FindGlyph(const BitmapFont& font, uint32_t code)
{
    for (const BitmapFontGlyph& glyph : font.glyphs)
        if (glyph.index == code)
            return &glyph;
    return nullptr;
}

// FreeType's own rendering of one character of the installed face: its
// advance and its coverage bitmap.
struct FreeTypeGlyph
{
    // All in whole pixels. left runs from the pen position to the bitmap's left edge, top from the
    // baseline up to its first row.
    int32_t advance = 0, width = 0, height = 0, left = 0, top = 0;
    // One byte per pixel, row after row with no padding, so a pixel is at row * width + column.
    std::vector<uint8_t> coverage;
};

// Fills out on success alone. Coverage is appended, so the caller passes a fresh FreeTypeGlyph.
bool RenderWithFreeType(const char* family, int32_t pixelSize, uint32_t code, FreeTypeGlyph& out)
{
    SystemFontRecord record;
    FindSystemFontFile(record, family, false, false);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The chain stops at the first step that fails, so no FreeType call gets a library or face
    // that was not created. The width of 0 given to FT_Set_Pixel_Sizes means "same as the height".
    bool rendered = !record.filePath.empty() && FT_Init_FreeType(&library) == 0 &&
        FT_New_Face(library, record.filePath.c_str(), 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixelSize) == 0 &&
        FT_Load_Char(face, code, FT_LOAD_RENDER) == 0;
    if (rendered)
    {
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        // FreeType gives the advance in 64ths of a pixel; adding 32 before the shift rounds to the
        // nearest pixel. 650 (10.16 pixels) gives 682 >> 6 = 10, and 680 (10.63) gives 712 >> 6 =
        // 11.
        out.advance = static_cast<int32_t>((face->glyph->advance.x + 32) >> 6);
        out.width = static_cast<int32_t>(bitmap.width);
        out.height = static_cast<int32_t>(bitmap.rows);
        out.left = face->glyph->bitmap_left;
        out.top = face->glyph->bitmap_top;
        // Rows in FreeType's buffer lie pitch bytes apart, which can be more than the width, so
        // the copy goes pixel by pixel.
        for (int32_t row = 0; row < out.height; ++row)
            for (int32_t column = 0; column < out.width; ++column)
                out.coverage.push_back(bitmap.buffer[row * bitmap.pitch + column]);
    }
    // The face goes first: FT_Done_FreeType also destroys the faces still open in the library, and
    // releasing one after that would free it twice.
    if (face != nullptr)
        FT_Done_Face(face);
    if (library != nullptr)
        FT_Done_FreeType(library);
    return rendered;
}
} // namespace

// The description's extra characters are rendered into the page after the
// printable range: "è" and "ü" with FreeType's own advances, sizes and
// coverage at their rectangles.
TEST(BitmapFontExtraCharactersTests, ExtraCharactersHaveFreeTypesMetricsAndPixels)
{
    BitmapFontRequest request;
    std::string error;
    ASSERT_TRUE(ReadBitmapFontDescription(R"({"face": "DejaVu Sans", "pixelSize": 16, "characters": "üèü"})", request, error))
        << error;
    BitmapFont font;
    ASSERT_TRUE(MakeBitmapFont(request, font, error)) << error;
    // 95 characters from 32 to 126, then the two extra ones: the second "ü" of the description
    // adds nothing.
    ASSERT_EQ(97u, font.glyphs.size());
    // Extra glyphs come in order of code, not of the text: "è" (0xE8) precedes "ü" (0xFC), though
    // the description starts with "ü".
    EXPECT_EQ(0xE8u, font.glyphs[95].index);
    EXPECT_EQ(0xFCu, font.glyphs[96].index);
    for (const uint32_t code : {0xE8u, 0xFCu})
    {
        SCOPED_TRACE(code);
        FreeTypeGlyph expected;
        ASSERT_TRUE(RenderWithFreeType("DejaVu Sans", 16, code, expected));
        const BitmapFontGlyph* glyph = FindGlyph(font, code);
        ASSERT_NE(nullptr, glyph);
        EXPECT_EQ(expected.advance, glyph->advance);
        EXPECT_EQ(expected.width, glyph->width);
        EXPECT_EQ(expected.height, glyph->height);
        EXPECT_EQ(expected.left, glyph->offsetX);
        // offsetY counts down from the top of the line while FreeType's top counts up from the
        // baseline. With a baseOffset of 15 and a top of 12, the glyph starts 3 pixels down.
        EXPECT_EQ(font.baseOffset - expected.top, glyph->offsetY);
        // Asserted, not just expected, because the loop below uses the rectangle to index the
        // page.
        ASSERT_LE(glyph->x + glyph->width, font.texWidth);
        ASSERT_LE(glyph->y + glyph->height, font.texHeight);
        size_t differing = 0;
        for (int32_t row = 0; row < glyph->height; ++row)
            for (int32_t column = 0; column < glyph->width; ++column)
            {
                // The page has four bytes per pixel and coverage is in the fourth. On a page 256
                // wide, the pixel at x 11, y 2 has it at (2 * 256 + 11) * 4 + 3 = 2095.
                const size_t at = (size_t(glyph->y + row) * size_t(font.texWidth) + size_t(glyph->x + column)) * 4 + 3;
                differing += font.pixels[at] != expected.coverage[size_t(row * glyph->width + column)] ? 1 : 0;
            }
        EXPECT_EQ(0u, differing);
    }
}

// "characters" as an array of texts and ranges; characters inside the range
// are not listed twice.
TEST(BitmapFontExtraCharactersTests, CharactersAreTextsAndRangesEachRenderedOnce)
{
    BitmapFontRequest request;
    std::string error;
    ASSERT_TRUE(ReadBitmapFontDescription(
        R"({"face": "DejaVu Sans", "pixelSize": 12, "characters": ["éA", [224, 226], "à"]})", request, error))
        << error;
    const std::vector<uint32_t> characters = BitmapFontCharacters(request);
    // "A" is already among the 95 and "à" is 224, inside the range, so the range's three codes and
    // "é" (233) are what is added.
    ASSERT_EQ(95u + 4u, characters.size());
    EXPECT_EQ((std::vector<uint32_t>{224, 225, 226, 233}), std::vector<uint32_t>(characters.begin() + 95, characters.end()));
}

TEST(BitmapFontExtraCharactersTests, ADescriptionThatIsNotOneIsRefusedNamingTheKey)
{
    // The first three cases share one message: a bare number, a range that runs backwards and a
    // range over all of Unicode.
    const struct
    {
        const char* description;
        const char* expected;
    } kCases[] = {
        {R"({"face": "DejaVu Sans", "pixelSize": 16, "characters": 7})", "\"characters\": a UTF-8 text"},
        {R"({"face": "DejaVu Sans", "pixelSize": 16, "characters": [[300, 200]]})", "\"characters\": a UTF-8 text"},
        {R"({"face": "DejaVu Sans", "pixelSize": 16, "characters": [[0, 1114111]]})", "\"characters\": a UTF-8 text"},
        // Text that is not UTF-8 is refused by the JSON reader already.
        {"{\"face\": \"DejaVu Sans\", \"pixelSize\": 16, \"characters\": \"\xC3\"}", "a font description is a JSON object"},
        {R"({"face": "DejaVu Sans", "pixelSize": 16, "glyphs": "é"})", "\"glyphs\": unknown key"},
        {R"({"face": "DejaVu Sans", "pixelSize": 0})", "\"pixelSize\": a size of 1 to 256 pixels"},
    };
    for (const auto& entry : kCases)
    {
        SCOPED_TRACE(entry.description);
        BitmapFontRequest request;
        std::string error;
        EXPECT_FALSE(ReadBitmapFontDescription(entry.description, request, error));
        // Position 0 means the message starts with the expected text; what follows it is left
        // open.
        EXPECT_EQ(0u, error.find(entry.expected)) << error;
    }
}

// A character the face has no glyph for would print as the face's empty
// box; it is refused by its code point.
TEST(BitmapFontExtraCharactersTests, ACharacterTheFaceLacksIsRefused)
{
    BitmapFontRequest request;
    request.face = "DejaVu Sans";
    request.extraChars = {0xE000}; // a private-use code point
    BitmapFont font;
    std::string error;
    EXPECT_FALSE(MakeBitmapFont(request, font, error));
    // The code point is printed in decimal: 0xE000 is 57344.
    EXPECT_EQ("the face \"DejaVu Sans\" has no glyph for character 57344", error);
}
