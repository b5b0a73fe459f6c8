// text-reference: checks a picture of one line of text against FreeType's
// own rendering of it, with no engine code. Each glyph is rendered unhinted
// at the size (72 dpi) and laid at pen x + bitmap_left, baseline -
// bitmap_top, the baseline at top + floor(ascent + 0.5); the pen moves by
// the rounded advance. White text over black: every pixel's red channel must
// be the coverage within the tolerance.
//
//   text-reference FONT SIZE LEFT TOP TEXT PICTURE.png [TOLERANCE]
//
// Exit 0 when every pixel matches, 1 when one differs (the first is named),
// 2 for unusable arguments.
#include <png.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

bool ReadPicture(const char* path, Picture& picture)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return false;
    image.format = PNG_FORMAT_RGBA;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
}

// The coverage FreeType gives each pixel of the picture.
bool RenderReference(const char* fontPath, int size, int left, int top, const std::string& text, int width,
    int height, std::vector<int>& coverage)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontPath, 0, &face) != 0)
        return false;
    FT_Set_Char_Size(face, 0, FT_F26Dot6(size * 64), 72, 72);
    const float ascent = float(face->ascender) * float(face->size->metrics.y_ppem) / float(face->units_per_EM);
    const int baseline = top + int(std::floor(ascent + 0.5f));
    coverage.assign(size_t(width) * size_t(height), 0);
    int pen = left;
    for (unsigned char c : text)
    {
        if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column)
            {
                const int x = pen + slot->bitmap_left + int(column);
                const int y = baseline - slot->bitmap_top + int(row);
                if (x >= 0 && y >= 0 && x < width && y < height)
                    coverage[size_t(y) * size_t(width) + size_t(x)] =
                        bitmap.buffer[size_t(row) * size_t(bitmap.pitch) + column];
            }
        pen += int(std::floor(float(slot->metrics.horiAdvance) / 64.0f + 0.5f));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 7)
    {
        std::fprintf(stderr, "usage: text-reference FONT SIZE LEFT TOP TEXT PICTURE.png [TOLERANCE]\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    const int left = std::atoi(argv[3]);
    const int top = std::atoi(argv[4]);
    const int tolerance = argc > 7 ? std::atoi(argv[7]) : 2;
    Picture picture;
    if (!ReadPicture(argv[6], picture))
    {
        std::fprintf(stderr, "text-reference: cannot read the picture %s\n", argv[6]);
        return 2;
    }
    std::vector<int> coverage;
    if (!RenderReference(argv[1], size, left, top, argv[5], picture.width, picture.height, coverage))
    {
        std::fprintf(stderr, "text-reference: cannot open the font %s\n", argv[1]);
        return 2;
    }
    int covered = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const int want = coverage[size_t(y) * size_t(picture.width) + size_t(x)];
            const int got = picture.rgba[(size_t(y) * size_t(picture.width) + size_t(x)) * 4];
            covered += want > 0 ? 1 : 0;
            if (std::abs(got - want) > tolerance)
            {
                std::printf("text-reference: pictures differ at (%d, %d): %d, the reference %d\n", x, y, got, want);
                return 1;
            }
        }
    std::printf("text-reference: %dx%d match within %d (%d covered pixels)\n", picture.width, picture.height,
        tolerance, covered);
    return 0;
}
