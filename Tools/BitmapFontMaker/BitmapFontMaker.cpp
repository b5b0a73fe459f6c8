/*
 * Renders the characters of an installed face through FreeType, packs them on one RGBA page and
 * describes them in a JSON table. MakeBitmapFont runs the stages in order: it picks the
 * characters, renders each glyph to a coverage copy, adds kerning, tries page widths until the
 * packing fits, then draws the page. The glyphs stay in character order throughout, since packing
 * only sets their positions. The PNG encoder at the end takes plain RGBA pixels, so it also serves
 * callers that have no font.
 */
#include "Tools/BitmapFontMaker/BitmapFontMaker.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "Platform/CoreText/SystemFont.h"

namespace
{
// 26.6 fixed point to whole pixels, halves up.
int32_t Pixels26Dot6(FT_Pos value)
{
    // 96, or 1.5 pixels, becomes 128 >> 6 = 2, and -96 becomes -64 >> 6 = -1. Negative values,
    // common in kerning, rely on the shift keeping the sign.
    return static_cast<int32_t>((value + 32) >> 6);
}

// A power of two comes back unchanged and 65 becomes 128; values below 1 give 1.
int32_t NextPowerOfTwo(int32_t value)
{
    int32_t out = 1;
    while (out < value)
        out <<= 1;
    return out;
}

// Owns a FreeType library and face for one rendering.
struct FaceScope
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face goes first because it belongs to the library. The null tests let MakeBitmapFont
    // return early at whatever stage opening had reached.
    ~FaceScope()
    {
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
};

// Coverage holds one byte a pixel, in rows of exactly glyph.width with no gaps. The glyph's x and
// y mean nothing until Pack has placed it.
struct RenderedGlyph
{
    BitmapFontGlyph glyph;
    std::vector<uint8_t> coverage;
};

// Shelf packing in rows of the given width; answers the height used, or -1
// when a glyph is wider than a row.
int32_t Pack(std::vector<RenderedGlyph>& glyphs, int32_t width, int32_t padding)
{
    // Sorts indices, not glyphs, so the caller's order survives. Each call overwrites the
    // positions of the one before, which lets the caller retry with another width.
    std::vector<size_t> order(glyphs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Tallest first keeps the shelves full; equal heights keep code order.
    std::stable_sort(order.begin(), order.end(),
        [&](size_t a, size_t b) { return glyphs[a].glyph.height > glyphs[b].glyph.height; });
    int32_t x = padding, y = padding, shelf = 0;
    for (size_t i : order)
    {
        BitmapFontGlyph& g = glyphs[i].glyph;
        // Ensures that a glyph moved to a new shelf fits there, so one wrap is enough.
        if (g.width + 2 * padding > width)
            return -1;
        // With width 64, padding 1 and three glyphs of 30 by 20, the first two land at x 1 and 32.
        // The third would need 63 + 30 + 1 = 94, so it starts a shelf at y = 1 + 20 + 1 = 22, and
        // the height used is 22 + 20 + 1 = 43.
        if (x + g.width + padding > width)
        {
            x = padding;
            y += shelf + padding;
            shelf = 0;
        }
        g.x = x;
        g.y = y;
        x += g.width + padding;
        shelf = std::max(shelf, g.height);
    }
    return y + shelf + padding;
}
}

// Gives the base range in order, then the extras outside it, sorted and without repeats, so no
// character is rendered twice. For 32 to 126 with extras 233, 65 and 233, the result is 32 to 126
// and then 233. MakeBitmapFont limits lastChar before calling, and the counting loop needs that to
// end.
std::vector<uint32_t> BitmapFontCharacters(const BitmapFontRequest& request)
{
    std::vector<uint32_t> characters;
    for (uint32_t code = request.firstChar; code <= request.lastChar; ++code)
        characters.push_back(code);
    std::vector<uint32_t> extra;
    for (uint32_t code : request.extraChars)
        if (code < request.firstChar || code > request.lastChar)
            extra.push_back(code);
    std::sort(extra.begin(), extra.end());
    extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
    characters.insert(characters.end(), extra.begin(), extra.end());
    return characters;
}

// Appends to codes as it goes, so characters before a bad sequence remain there when it returns
// false. Empty text succeeds and adds nothing.
bool DecodeUTF8CodePoints(const std::string& text, std::vector<uint32_t>& codes)
{
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length; a continuation byte in lead position
        // matches no case and gives 0.
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        // The shifted mask strips the length bits. For C3 A9 the lead leaves 0xC3 & 0x1F = 3, and
        // the next byte makes (3 << 6) | 0x29 = 0xE9.
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 0x2)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The least code for each length refuses overlong forms, such as C0 80 for 0. Surrogate
        // halves and codes past 0x10FFFF are refused too.
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        codes.push_back(code);
        i += length;
    }
    return true;
}

namespace
{
bool ReadExtraCharacters(const nlohmann::json& value, std::vector<uint32_t>& codes)
{
    if (value.is_string())
        return DecodeUTF8CodePoints(value.get<std::string>(), codes);
    if (!value.is_array())
        return false;
    for (const nlohmann::json& entry : value)
    {
        if (entry.is_string())
        {
            if (!DecodeUTF8CodePoints(entry.get<std::string>(), codes))
                return false;
            continue;
        }
        if (!entry.is_array() || entry.size() != 2 || !entry[0].is_number_unsigned() || !entry[1].is_number_unsigned())
            return false;
        // Read as 64-bit so that a huge number fails the limits below instead of wrapping into
        // them.
        const uint64_t first = entry[0].get<uint64_t>(), last = entry[1].get<uint64_t>();
        // A range is for a block of letters, not a whole plane.
        if (first > last || last > 0x10FFFF || last - first >= 4096)
            return false;
        for (uint64_t code = first; code <= last; ++code)
            codes.push_back(static_cast<uint32_t>(code));
    }
    return true;
}
} // namespace

// Sets the face, size and extra characters and leaves the request's other fields as the caller had
// them. The first two are written once both are valid; a bad "characters" value fails after that,
// with the request already changed.
bool ReadBitmapFontDescription(const std::string& json, BitmapFontRequest& request, std::string& error)
{
    const nlohmann::json description = nlohmann::json::parse(json, nullptr, false);
    if (description.is_discarded() || !description.is_object())
    {
        error = "a font description is a JSON object";
        return false;
    }
    // An unknown key is an error, so a misspelt "characters" is reported rather than silently
    // ignored.
    for (const auto& [key, value] : description.items())
    {
        if (key != "face" && key != "pixelSize" && key != "characters")
        {
            error = "\"" + key + "\": unknown key";
            return false;
        }
    }
    if (!description.contains("face") || !description["face"].is_string() || !description.contains("pixelSize") ||
        !description["pixelSize"].is_number_integer())
    {
        error = "a font description names its \"face\" (text) and \"pixelSize\" (a whole number)";
        return false;
    }
    // The range is tested at 64 bits, before the narrowing: 4294967297 would otherwise turn into a
    // size of 1.
    const int64_t pixelSize = description["pixelSize"].get<int64_t>();
    if (pixelSize < 1 || pixelSize > 256)
    {
        error = "\"pixelSize\": a size of 1 to 256 pixels";
        return false;
    }
    request.face = description["face"].get<std::string>();
    request.pixelSize = static_cast<int32_t>(pixelSize);
    request.extraChars.clear();
    if (description.contains("characters") && !ReadExtraCharacters(description["characters"], request.extraChars))
    {
        error = "\"characters\": a UTF-8 text of characters, or an array of such texts and [first, last] ranges of "
                "at most 4096 code points";
        return false;
    }
    return true;
}

// The request is checked again here, since it need not come from a description. The font is reset
// once the face is open and sized, so a failure after that point leaves it partly filled.
bool MakeBitmapFont(const BitmapFontRequest& request, BitmapFont& font, std::string& error)
{
    if (request.pixelSize < 1 || request.pixelSize > 256 || request.firstChar > request.lastChar ||
        request.lastChar > 0x10FFFF || request.padding < 0 || request.padding > 16)
    {
        error = "a pixel size of 1-256, a character range and a padding of 0-16 are needed";
        return false;
    }
    SystemFontRecord record;
    FindSystemFontFile(record, request.face.c_str(), false, false);
    if (record.filePath.empty())
    {
        error = "the face \"" + request.face + "\" is not installed";
        return false;
    }
    FaceScope scope;
    if (FT_Init_FreeType(&scope.library) != 0 || FT_New_Face(scope.library, record.filePath.c_str(), 0, &scope.face) != 0)
    {
        error = "FreeType cannot open \"" + record.filePath + "\"";
        return false;
    }
    FT_Face face = scope.face;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(request.pixelSize)) != 0)
    {
        error = "the face has no size of " + std::to_string(request.pixelSize) + " pixels";
        return false;
    }

    font = BitmapFont{};
    font.face = request.face;
    font.pixelSize = request.pixelSize;
    font.pageName = request.pageName;
    // The size metrics are valid only after FT_Set_Pixel_Sizes. Height is the line spacing, and
    // the ascender puts the baseline below the top of the line.
    font.charSize = Pixels26Dot6(face->size->metrics.height);
    font.baseOffset = Pixels26Dot6(face->size->metrics.ascender);

    const std::vector<uint32_t> characters = BitmapFontCharacters(request);
    std::vector<RenderedGlyph> rendered;
    for (uint32_t code : characters)
    {
        // A character the face lacks would render as its empty box, a
        // glyph that looks like a letter was printed.
        if (code > request.lastChar && FT_Get_Char_Index(face, code) == 0)
        {
            error = "the face \"" + request.face + "\" has no glyph for character " + std::to_string(code);
            return false;
        }
        if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0)
        {
            error = "FreeType cannot render character " + std::to_string(code);
            return false;
        }
        // FreeType reuses this slot for each character, so the picture must be copied before the
        // next load.
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // An empty glyph such as a space has no rows, and passes whatever its mode to keep its
        // advance.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows > 0)
        {
            error = "character " + std::to_string(code) + " did not render as grey levels";
            return false;
        }
        RenderedGlyph out;
        out.glyph.index = code;
        out.glyph.width = static_cast<int32_t>(bitmap.width);
        out.glyph.height = static_cast<int32_t>(bitmap.rows);
        out.glyph.offsetX = slot->bitmap_left;
        // Turns a distance up from the baseline into one down from the top of the line: a baseline
        // at 12 and a glyph top at 9 give 3.
        out.glyph.offsetY = font.baseOffset - slot->bitmap_top;
        out.glyph.advance = Pixels26Dot6(slot->advance.x);
        out.coverage.resize(static_cast<size_t>(out.glyph.width) * static_cast<size_t>(out.glyph.height));
        for (int32_t row = 0; row < out.glyph.height; ++row)
        {
            // Rows in FreeType's bitmap are pitch bytes apart, which can be more than the width,
            // so they are copied one at a time.
            const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            std::copy(source, source + out.glyph.width, out.coverage.begin() + static_cast<ptrdiff_t>(row) * out.glyph.width);
        }
        rendered.push_back(std::move(out));
    }

    if (FT_HAS_KERNING(face))
    {
        // Tries each ordered pair and stores the result on the right-hand glyph, keyed by the
        // character before it. The work grows with the square of the character count. Amounts that
        // round to 0 pixels are left out.
        for (RenderedGlyph& second : rendered)
        {
            const FT_UInt right = FT_Get_Char_Index(face, second.glyph.index);
            for (uint32_t previous : characters)
            {
                FT_Vector delta{0, 0};
                if (FT_Get_Kerning(face, FT_Get_Char_Index(face, previous), right, FT_KERNING_DEFAULT, &delta) != 0)
                    continue;
                const int32_t amount = Pixels26Dot6(delta.x);
                if (amount != 0)
                    second.glyph.kerning.push_back({previous, amount});
            }
        }
    }

    // The narrowest power-of-two page, no taller than twice its width, that holds every glyph.
    int32_t width = 64, height = -1;
    // Leaves the loop straight after the packing that fits, so the positions in rendered belong to
    // this width. A height of 43 at width 64 rounds to 64 and is accepted; 200 rounds to 256, over
    // the limit of 128, so width 128 is tried. Running out of widths leaves width at 8192, which
    // the test below catches.
    for (; width <= 4096; width *= 2)
    {
        height = Pack(rendered, width, request.padding);
        if (height > 0 && NextPowerOfTwo(height) <= width * 2)
            break;
    }
    if (width > 4096 || height < 0)
    {
        error = "the glyphs do not fit a page of 4096 pixels";
        return false;
    }
    font.texWidth = width;
    font.texHeight = NextPowerOfTwo(height);
    font.pixels.assign(static_cast<size_t>(font.texWidth) * static_cast<size_t>(font.texHeight) * 4, 0);
    // White everywhere, even where nothing is drawn, so filtering between neighbouring pixels
    // changes the alpha alone and leaves no dark edges.
    for (size_t i = 0; i < font.pixels.size(); i += 4)
        font.pixels[i] = font.pixels[i + 1] = font.pixels[i + 2] = 255;
    for (RenderedGlyph& r : rendered)
    {
        for (int32_t row = 0; row < r.glyph.height; ++row)
            for (int32_t column = 0; column < r.glyph.width; ++column)
            {
                const size_t at = (static_cast<size_t>(r.glyph.y + row) * static_cast<size_t>(font.texWidth) +
                                      static_cast<size_t>(r.glyph.x + column)) * 4;
                font.pixels[at + 3] = r.coverage[static_cast<size_t>(row) * static_cast<size_t>(r.glyph.width) +
                    static_cast<size_t>(column)];
            }
        // Moved only after its pixels are drawn, because the loops above read the glyph's size and
        // position.
        font.glyphs.push_back(std::move(r.glyph));
    }
    return true;
}

// Gives one compact line with the keys in the order written here. A glyph without kerning still
// gets an empty array.
std::string BitmapFontTableJson(const BitmapFont& font)
{
    nlohmann::ordered_json glyphs = nlohmann::ordered_json::array();
    for (const BitmapFontGlyph& g : font.glyphs)
    {
        nlohmann::ordered_json kerning = nlohmann::ordered_json::array();
        for (const BitmapFontGlyph::Kerning& k : g.kerning)
            kerning.push_back({{"previousChar", k.previousChar}, {"amount", k.amount}});
        glyphs.push_back({{"index", g.index}, {"x", g.x}, {"y", g.y}, {"width", g.width}, {"height", g.height},
            {"offsetX", g.offsetX}, {"offsetY", g.offsetY}, {"advance", g.advance}, {"channel", 0},
            {"kerning", std::move(kerning)}});
    }
    nlohmann::ordered_json table = {{"face", font.face}, {"pixelSize", font.pixelSize}, {"charSize", font.charSize},
        {"baseOffset", font.baseOffset}, {"texWidth", font.texWidth}, {"texHeight", font.texHeight},
        {"page", font.pageName}, {"glyphs", std::move(glyphs)}};
    return table.dump() + "\n";
}

namespace
{
// libpng calls this many times with pieces of the file, so it appends. The string is the sink that
// WritePNG registers.
void AppendToString(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// Given explicitly because libpng replaces a null flush function with one that treats the sink as
// a C FILE.
void FlushNothing(png_structp) {}
}

namespace
{
// libpng reports failures by longjmp: nothing here may own anything.
bool WritePNG(png_structp png, png_infop info, png_bytep* rows, png_uint_32 width, png_uint_32 height, std::string* sink)
{
    // Has to come before the libpng calls below: setjmp returns 0 now, and a later failure returns
    // here a second time with another value. The rows and the sink belong to the caller and
    // survive the jump.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, sink, &AppendToString, &FlushNothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}
}

bool EncodeBitmapFontPage(const BitmapFont& font, std::string& out, std::string& error)
{
    return EncodeRGBA8PNG(font.texWidth, font.texHeight, font.pixels, out, error);
}

// The pixel count must match the size exactly, as the row pointers are computed from it. The
// caller's string is replaced only on success, so a failed write leaves no partial PNG in it.
bool EncodeRGBA8PNG(int32_t width, int32_t height, const std::vector<uint8_t>& pixels, std::string& out,
    std::string& error)
{
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
    {
        error = "the page has no pixels";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // A null info covers both failures, as it stays null when the write struct could not be made.
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        error = "libpng could not start";
        return false;
    }
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // libpng's row type is not const, but writing only reads the rows, so the pixels are not
    // copied.
    for (int32_t y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4);
    std::string bytes;
    const bool written =
        WritePNG(png, info, rows.data(), static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), &bytes);
    // Freed before the result is looked at, so both outcomes release the libpng structs.
    png_destroy_write_struct(&png, &info);
    if (!written)
    {
        error = "libpng could not write the page";
        return false;
    }
    out = std::move(bytes);
    return true;
}
