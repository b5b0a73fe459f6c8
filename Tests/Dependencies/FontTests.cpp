/*
 * Opens a system font through FreeType, renders one glyph and checks the bitmap's size and ink,
 * then checks the error returned for a path that does not exist.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

namespace
{
const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

TEST(FreeTypeTests, RendersGlyphFromDejaVuFace)
{
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, kFontPath, 0, &face), 0) << kFontPath;
    EXPECT_STREQ(face->family_name, "DejaVu Sans");
    EXPECT_TRUE(FT_IS_SCALABLE(face));

    // A width of 0 means the same as the height, so the em square is 32 by 32 pixels.
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 32), 0);
    const FT_UInt index = FT_Get_Char_Index(face, 'A');
    // Index 0 is the missing-glyph shape, which would render too and could hide a font without the
    // letter.
    ASSERT_NE(index, 0u);
    ASSERT_EQ(FT_Load_Glyph(face, index, FT_LOAD_RENDER), 0);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    EXPECT_EQ(bitmap.pixel_mode, FT_PIXEL_MODE_GRAY);
    // A 32-pixel capital A is roughly 20 pixels wide and 23 tall.
    EXPECT_GT(bitmap.width, 15u);
    EXPECT_LT(bitmap.width, 30u);
    EXPECT_GT(bitmap.rows, 18u);
    EXPECT_LT(bitmap.rows, 30u);
    // Counts the pixels more than half covered; the upper bound below fails if the bitmap is
    // filled solid.
    unsigned inked = 0;
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned column = 0; column < bitmap.width; ++column)
            inked += bitmap.buffer[row * bitmap.pitch + column] > 128;
    EXPECT_GT(inked, 40u);
    EXPECT_LT(inked, bitmap.width * bitmap.rows);

    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(FreeTypeTests, RefusesMissingFontFile)
{
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    EXPECT_EQ(FT_New_Face(library, "/nonexistent/font.ttf", 0, &face), FT_Err_Cannot_Open_Resource);
    FT_Done_FreeType(library);
}
