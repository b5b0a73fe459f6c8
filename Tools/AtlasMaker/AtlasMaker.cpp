/*
 * Turns a JSON layout into the four files of a sprite atlas, all held in memory. MakeAtlas checks
 * the page and its paths, then reads, checks and paints one sprite at a time into a shared RGBA
 * buffer, and last encodes the page and writes the JSON that refers to it. The painting code does
 * no bounds checks of its own and relies on ReadSprite having run first. Errors travel as a false
 * result with a message, and the caller's file list is assigned only when everything has
 * succeeded.
 */
#include "Tools/AtlasMaker/AtlasMaker.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include <nlohmann/json.hpp>

#include "Tools/BitmapFontMaker/BitmapFontMaker.h"

namespace
{
// Left and top edges are inside, right and bottom edges are not: x 48 with width 16 covers columns
// 48 to 63, so rectangles that touch share no pixel.
struct PixelRect
{
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

using Rgba = std::array<uint8_t, 4>;

// Numbers with a fraction are refused, since get<int> would cut them silently. The rectangle must
// have an area; InArrow later divides by its width and height.
bool ReadRect(const nlohmann::json& value, PixelRect& rect)
{
    if (!value.is_array() || value.size() != 4)
        return false;
    for (const nlohmann::json& n : value)
        if (!n.is_number_integer())
            return false;
    rect = PixelRect{value[0].get<int>(), value[1].get<int>(), value[2].get<int>(), value[3].get<int>()};
    return rect.width > 0 && rect.height > 0 && rect.x >= 0 && rect.y >= 0;
}

// The colour may be partly overwritten when a later component fails, so callers drop the sprite on
// false.
bool ReadColour(const nlohmann::json& value, Rgba& colour)
{
    if (!value.is_array() || value.size() != 4)
        return false;
    for (size_t i = 0; i < 4; ++i)
    {
        if (!value[i].is_number_integer() || value[i].get<int>() < 0 || value[i].get<int>() > 255)
            return false;
        colour[i] = static_cast<uint8_t>(value[i].get<int>());
    }
    return true;
}

// Both rectangles are in page coordinates, with inner inside outer. The second colour has a
// meaning only while square is above 0, and border stays transparent black when the layout gives
// none.
struct Sprite
{
    std::string name;
    PixelRect outer, inner;
    Rgba border{}, centre{}, second{};
    int square = 0;  // 0: a flat centre; else checker squares of this size
    ArrowDirection arrow = ArrowDirection::None;
};

// The match is exact and in lower case; the arrow keeps its value when nothing matches.
bool ReadArrow(const nlohmann::json& value, ArrowDirection& arrow)
{
    static const std::pair<const char*, ArrowDirection> names[] = {{"left", ArrowDirection::Left},
        {"right", ArrowDirection::Right}, {"up", ArrowDirection::Up}, {"down", ArrowDirection::Down}};
    for (const auto& [name, direction] : names)
        if (value.is_string() && value.get<std::string>() == name)
        {
            arrow = direction;
            return true;
        }
    return false;
}

// Fills a fresh sprite and checks it as it goes. The order matters: the border test needs both
// rectangles, and the arrow test needs square already set by the checker.
bool ReadSprite(const nlohmann::json& value, int pageWidth, int pageHeight, Sprite& sprite, std::string& error)
{
    if (!value.is_object() || !value.contains("name") || !value["name"].is_string())
    {
        error = "a sprite is an object with its \"name\"";
        return false;
    }
    sprite.name = value["name"].get<std::string>();
    const std::string where = "sprite \"" + sprite.name + "\": ";
    if (!value.contains("outer") || !ReadRect(value["outer"], sprite.outer) || !value.contains("inner") ||
        !ReadRect(value["inner"], sprite.inner))
    {
        error = where + "\"outer\" and \"inner\" are [x, y, width, height] in pixels";
        return false;
    }
    // Keeps every pixel Paint touches on the page, and the inner rectangle inside the outer one.
    if (sprite.outer.x + sprite.outer.width > pageWidth || sprite.outer.y + sprite.outer.height > pageHeight ||
        sprite.inner.x < sprite.outer.x || sprite.inner.y < sprite.outer.y ||
        sprite.inner.x + sprite.inner.width > sprite.outer.x + sprite.outer.width ||
        sprite.inner.y + sprite.inner.height > sprite.outer.y + sprite.outer.height)
    {
        error = where + "the inner rectangle lies in the outer one, and the outer one on the page";
        return false;
    }
    const bool bordered = sprite.inner.x != sprite.outer.x || sprite.inner.y != sprite.outer.y ||
        sprite.inner.width != sprite.outer.width || sprite.inner.height != sprite.outer.height;
    // A border colour is required as soon as the rectangles differ, and is checked when given
    // without need. An outer [0, 0, 32, 32] with an inner [8, 8, 16, 16] needs one.
    if ((bordered || value.contains("border")) && (!value.contains("border") || !ReadColour(value["border"], sprite.border)))
    {
        error = where + "\"border\" is [r, g, b, a] of 0-255 (needed where the inner rectangle is smaller)";
        return false;
    }
    // A checker takes the place of the centre: its first colour is stored as centre, and a
    // "centre" key beside it is not read.
    if (value.contains("checker"))
    {
        const nlohmann::json& checker = value["checker"];
        if (!checker.is_array() || checker.size() != 2 || !ReadColour(checker[0], sprite.centre) ||
            !ReadColour(checker[1], sprite.second) || !value.contains("square") ||
            !value["square"].is_number_integer() || value["square"].get<int>() <= 0)
        {
            error = where + "\"checker\" is two colours with a \"square\" size in pixels";
            return false;
        }
        sprite.square = value["square"].get<int>();
    }
    else if (!value.contains("centre") || !ReadColour(value["centre"], sprite.centre))
    {
        error = where + "\"centre\" is [r, g, b, a] of 0-255 (or a \"checker\")";
        return false;
    }
    // An arrow leaves part of the inner rectangle in the border colour, so it needs a border even
    // where inner and outer are equal. It also needs a flat centre, hence the test on square.
    if (value.contains("arrow") && (sprite.square > 0 || !ReadArrow(value["arrow"], sprite.arrow) ||
                                       !value.contains("border")))
    {
        error = where + "\"arrow\" is \"left\", \"right\", \"up\" or \"down\", with a \"border\" and a \"centre\"";
        return false;
    }
    return true;
}

// Tests the middle of the pixel rather than its corner: in a rectangle 4 pixels wide, the columns
// sit at 0.125, 0.375, 0.625 and 0.875, so opposite arrows come out as mirror images.
bool InArrow(const Sprite& sprite, int x, int y)
{
    const PixelRect& r = sprite.inner;
    return ArrowCovers(sprite.arrow, (static_cast<float>(x - r.x) + 0.5f) / static_cast<float>(r.width),
        (static_cast<float>(y - r.y) + 0.5f) / static_cast<float>(r.height));
}

// Overwrites without blending, so where sprites overlap the later one in the layout wins.
void Paint(const Sprite& sprite, int pageWidth, std::vector<uint8_t>& pixels)
{
    for (int y = sprite.outer.y; y < sprite.outer.y + sprite.outer.height; ++y)
    {
        for (int x = sprite.outer.x; x < sprite.outer.x + sprite.outer.width; ++x)
        {
            Rgba colour = sprite.border;
            if (sprite.inner.Contains(x, y) && (sprite.arrow == ArrowDirection::None || InArrow(sprite, x, y)))
            {
                // Squares count from the outer corner, not the inner one. With squares of 8,
                // offset (9, 3) gives 1 + 0 = 1 and takes the second colour; offset (9, 8) gives 1
                // + 1 = 2 and takes the first.
                const bool odd = sprite.square > 0 &&
                    ((x - sprite.outer.x) / sprite.square + (y - sprite.outer.y) / sprite.square) % 2 == 1;
                colour = odd ? sprite.second : sprite.centre;
            }
            // Rows run from the top with 4 bytes a pixel: on a page 256 wide, pixel (2, 1) starts
            // at byte (256 + 2) * 4 = 1032.
            const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(pageWidth) + static_cast<size_t>(x)) * 4;
            for (size_t c = 0; c < 4; ++c)
                pixels[at + c] = colour[c];
        }
    }
}

}

// The distance from the middle line is compared with the half-width at that point. For Left at u =
// 0.5 the half-width is 0.25, so v from 0.25 to 0.75 is covered. None covers the whole rectangle.
bool ArrowCovers(ArrowDirection direction, float u, float v)
{
    // Across the arrow its half-width shrinks from 0.5 at the base to 0 at
    // the tip.
    switch (direction)
    {
    case ArrowDirection::Left:
        return std::fabs(v - 0.5f) <= 0.5f * u;
    case ArrowDirection::Right:
        return std::fabs(v - 0.5f) <= 0.5f * (1.0f - u);
    case ArrowDirection::Up:
        return std::fabs(u - 0.5f) <= 0.5f * v;
    case ArrowDirection::Down:
        return std::fabs(u - 0.5f) <= 0.5f * (1.0f - v);
    case ArrowDirection::None:
        break;
    }
    return true;
}

namespace
{
nlohmann::ordered_json RectJson(const PixelRect& r)
{
    return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

nlohmann::ordered_json PrefabJson(const std::vector<Sprite>& sprites, const std::string& name, const std::string& material)
{
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const Sprite& s : sprites)
        records.push_back({{"name", s.name}, {"outer", RectJson(s.outer)}, {"inner", RectJson(s.inner)}});
    nlohmann::ordered_json fields = {{"spriteMaterial", {{"asset", material}}}, {"spriteList", std::move(records)},
        {"coordinates", 0}, {"pixelSize", 1}};
    nlohmann::ordered_json atlas = {{"class", "MonoBehaviour"}, {"script", "UIAtlas"}, {"fields", std::move(fields)}};
    // The JSON library reads a braced list as an object when each element is a pair that starts
    // with a string, else as an array. The extra braces make the Transform an object, and so the
    // components an array of two.
    return {{"gameObject", {{"name", name}, {"components", {{{"class", "Transform"}}, std::move(atlas)}}}}};
}

// Reads one output or reference path. The length test refuses a bare suffix and also guarantees a
// first character to look at; an absolute path is refused because joining it to a folder would
// replace the folder.
bool ReadPath(const nlohmann::json& layout, const char* key, const char* suffix, std::string& path, std::string& error)
{
    if (!layout.contains(key) || !layout[key].is_string())
    {
        error = std::string("\"") + key + "\" is a path under Data";
        return false;
    }
    path = layout[key].get<std::string>();
    const std::string end = suffix;
    if (path.size() <= end.size() || path.compare(path.size() - end.size(), end.size(), end) != 0 ||
        path.find("..") != std::string::npos || path[0] == '/')
    {
        error = std::string("\"") + key + "\" is a path under Data ending in " + end;
        return false;
    }
    return true;
}

// Needs a path that already ends in the suffix, which ReadPath has checked:
// "Prefabs/UI/KitAtlas.json" gives "KitAtlas". Without a slash, npos + 1 wraps to 0 and the whole
// path is the file name.
std::string StemOf(const std::string& path, const std::string& suffix)
{
    const std::string file = path.substr(path.find_last_of('/') + 1);
    return file.substr(0, file.size() - suffix.size());
}
}

bool MakeAtlas(const std::string& layoutJson, std::vector<AtlasFile>& files, std::string& error)
{
    // With exceptions turned off, bad JSON comes back as a discarded value, tested below.
    const nlohmann::json layout = nlohmann::json::parse(layoutJson, nullptr, false);
    if (layout.is_discarded() || !layout.is_object() || !layout.contains("width") || !layout.contains("height") ||
        !layout["width"].is_number_integer() || !layout["height"].is_number_integer() ||
        !layout.contains("sprites") || !layout["sprites"].is_array())
    {
        error = "a layout is a JSON object with the page's \"width\", \"height\" and \"sprites\"";
        return false;
    }
    const int width = layout["width"].get<int>();
    const int height = layout["height"].get<int>();
    // Checked before the pixel buffer is allocated, which limits it to 4096 * 4096 * 4 bytes, or
    // 64 MiB.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
    {
        error = "the page is 1 to 4096 pixels a side";
        return false;
    }
    std::string image, material, prefab, shader;
    if (!ReadPath(layout, "image", ".png", image, error) || !ReadPath(layout, "material", ".mat.json", material, error) ||
        !ReadPath(layout, "prefab", ".json", prefab, error) || !ReadPath(layout, "shader", ".shader", shader, error))
        return false;
    std::vector<Sprite> sprites;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    for (const nlohmann::json& value : layout["sprites"])
    {
        Sprite sprite;
        if (!ReadSprite(value, width, height, sprite, error))
            return false;
        Paint(sprite, width, pixels);
        sprites.push_back(sprite);
    }
    std::string png;
    if (!EncodeRGBA8PNG(width, height, pixels, png, error))
        return false;
    const nlohmann::ordered_json settings = {{"filter", 0}, {"wrap", 1}};
    const nlohmann::ordered_json materialJson = {{"shader", shader}, {"textures", {{"_MainTex", {{"asset", image}}}}}};
    // The settings path is the image path plus a suffix, so the two stay side by side. The shader
    // is only named in the material; no file is made for it.
    files = {
        {image, std::move(png)},
        {image + ".texture.json", settings.dump() + "\n"},
        {material, materialJson.dump(4) + "\n"},
        {prefab, PrefabJson(sprites, StemOf(prefab, ".json"), material).dump(4) + "\n"},
    };
    return true;
}
