#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Bitmap fonts for the widget kit: the glyphs of a character range of an
// installed face and of the extra characters a request lists, rendered with FreeType at one pixel size into a single
// page (white, coverage in alpha) and described by a glyph table in JSON:
//
//   {"face", "pixelSize", "charSize" (line height), "baseOffset" (top of the
//    line to the baseline), "texWidth", "texHeight", "page" (the page's PNG
//    file name), "glyphs": [{"index", "x", "y", "width", "height",
//    "offsetX", "offsetY", "advance", "channel", "kerning":
//    [{"previousChar", "amount"}]}]}
//
// All in pixels. A glyph's rectangle (x, y) is counted from the page's top
// left corner, y downward; offsetX and offsetY place it right of and below
// the pen, which stands at the top of the line. Kerning pairs are the face's
// (FT_Get_Kerning), non-zero ones only, listed on the second glyph of the pair.

struct BitmapFontRequest
{
    // The family as installed ("DejaVu Sans"); its regular face is used.
    std::string face;
    int32_t pixelSize = 16;
    uint32_t firstChar = 32;
    uint32_t lastChar = 126;
    // Characters beyond the range (code points), rendered into the same page
    // and table: the accented letters of the languages the font serves.
    std::vector<uint32_t> extraChars;
    // The "page" entry of the table.
    std::string pageName;
    // Empty space kept around every glyph in the page, so that filtering
    // never samples a neighbour.
    int32_t padding = 1;
};

struct BitmapFontGlyph
{
    uint32_t index = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t offsetX = 0, offsetY = 0, advance = 0;
    struct Kerning
    {
        uint32_t previousChar;
        int32_t amount;
    };
    std::vector<Kerning> kerning;
};

struct BitmapFont
{
    std::string face;
    int32_t pixelSize = 0;
    int32_t charSize = 0;
    int32_t baseOffset = 0;
    int32_t texWidth = 0;
    int32_t texHeight = 0;
    std::string pageName;
    std::vector<BitmapFontGlyph> glyphs;
    // The page, RGBA, top row first.
    std::vector<uint8_t> pixels;
};

// Renders the request; false with a message when the face is not installed
// or FreeType cannot render it.
bool MakeBitmapFont(const BitmapFontRequest& request, BitmapFont& font, std::string& error);

// The code points a request renders: its range, then its extra characters
// outside it, each once, in increasing order.
std::vector<uint32_t> BitmapFontCharacters(const BitmapFontRequest& request);

// Reads a font description, {"face": "DejaVu Sans", "pixelSize": 16,
// "characters": ...}, into a request; "characters" is optional: a text of
// the extra characters ("èéàçüöäß"), or an array of such texts and
// [first, last] code-point ranges. False with a message naming the key.
bool ReadBitmapFontDescription(const std::string& json, BitmapFontRequest& request, std::string& error);

// Decodes UTF-8 text into code points; false on a malformed sequence.
bool DecodeUTF8CodePoints(const std::string& text, std::vector<uint32_t>& codes);

// The glyph table in the form above.
std::string BitmapFontTableJson(const BitmapFont& font);

// The page as a PNG file's bytes (8-bit RGBA).
bool EncodeBitmapFontPage(const BitmapFont& font, std::string& png, std::string& error);
// Any 8-bit RGBA image, top row first, as a PNG file's bytes (the atlas
// maker writes its pages with it too).
bool EncodeRGBA8PNG(int32_t width, int32_t height, const std::vector<uint8_t>& pixels, std::string& png,
    std::string& error);
