// ui-reference <expect.json> <picture.png> [font folder]: checks a screenshot
// of a widget layout against the rectangles its expectation lists, computed by
// hand and independent of the player. The rectangles are painted in order over
// the clear colour: one of a colour covers what lies below; one with a picture
// ("image", a PNG path relative to the expectation, and "border" [left,
// right, top, bottom] in pixels) is the picture nine-sliced into it (corners
// at their size, edges and middle stretched, sampled bilinearly with the
// edges clamped) and blended over what lies below by its alpha; "clip" [x, y,
// w, h] limits a rectangle to that area. Every pixel farther than 1.5 px from
// every rectangle, clip and slice edge must equal the painted colour within 2
// per channel; pixels inside a mask are not checked. A text region ("texts":
// rectangles with the colour of what lies under the text) is not checked by
// the rectangles. Without a "string" at least a tenth of its pixels must
// differ from that colour: some text printed there. With one, the checker
// prints the string itself, as a label does, and every pixel of the region
// must equal that print within 2 per channel (see PrintedText). Prints the
// first ten differing pixels; exit 0 when the picture is accepted, 1 when it
// is not, 2 when the files cannot be read.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace
{
struct Picture
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

struct Area
{
    double x = 0, y = 0, width = 0, height = 0;
    std::array<int, 4> rgba{};
    std::string what;
    // A nine-sliced picture instead of the colour (empty: none).
    std::shared_ptr<Picture> image;
    std::array<double, 4> border{};  // left, right, top, bottom
    bool clipped = false;
    // A text region the checker prints itself (PrintedText).
    bool composed = false;
    double clipX = 0, clipY = 0, clipWidth = 0, clipHeight = 0;

    bool Contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    // Whether the point lies within `margin` of one of the four edges.
    bool NearEdge(double px, double py, double margin) const
    {
        const bool alongX = px >= x - margin && px <= x + width + margin;
        const bool alongY = py >= y - margin && py <= y + height + margin;
        return (alongY && (std::abs(px - x) <= margin || std::abs(px - (x + width)) <= margin)) ||
            (alongX && (std::abs(py - y) <= margin || std::abs(py - (y + height)) <= margin));
    }
    bool InClip(double px, double py) const
    {
        return !clipped || (px >= clipX && py >= clipY && px < clipX + clipWidth && py < clipY + clipHeight);
    }
    // Near the clip's edges or, for a picture, a slice line inside the rectangle.
    bool NearInnerEdge(double px, double py, double margin) const
    {
        if (!Contains(px, py))
            return false;
        if (clipped && (std::abs(px - clipX) <= margin || std::abs(px - (clipX + clipWidth)) <= margin ||
                           std::abs(py - clipY) <= margin || std::abs(py - (clipY + clipHeight)) <= margin))
            return true;
        if (!image)
            return false;
        return std::abs(px - (x + border[0])) <= margin || std::abs(px - (x + width - border[1])) <= margin ||
            std::abs(py - (y + border[2])) <= margin || std::abs(py - (y + height - border[3])) <= margin;
    }
};

// The texel coordinate (texel centres at i + 0.5) of a point at `at` along a
// rectangle from `start` of `size`, the picture `texels` long with borders
// `near` and `far` (in both pixels and texels: corners keep their size).
double SliceCoordinate(double at, double start, double size, double near, double far, int texels)
{
    const double offset = at - start;
    if (offset < near)
        return offset;
    if (offset >= size - far)
        return texels - (size - offset);
    const double middle = size - near - far;
    const double middleTexels = texels - near - far;
    return near + (offset - near) * middleTexels / middle;
}

// The picture bilinearly at texel coordinates (u, v), rows from the top, edges clamped.
std::array<double, 4> Sample(const Picture& picture, double u, double v)
{
    const double sx = u - 0.5, sy = v - 0.5;
    const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
    const double fx = sx - x0, fy = sy - y0;
    auto texel = [&](int x, int y, size_t c) {
        x = std::clamp(x, 0, picture.width - 1);
        y = std::clamp(y, 0, picture.height - 1);
        return static_cast<double>(picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4 + c]);
    };
    std::array<double, 4> out{};
    for (size_t c = 0; c < 4; ++c)
        out[c] = (texel(x0, y0, c) * (1 - fx) + texel(x0 + 1, y0, c) * fx) * (1 - fy) +
            (texel(x0, y0 + 1, c) * (1 - fx) + texel(x0 + 1, y0 + 1, c) * fx) * fy;
    return out;
}

constexpr int kTolerance = 2;

bool Differs(const unsigned char* got, const std::array<int, 4>& want)
{
    for (size_t c = 0; c < 4; ++c)
        if (std::abs(static_cast<int>(got[c]) - want[c]) > kTolerance)
            return true;
    return false;
}

// What the area leaves at the pixel centre (px, py) over `below`.
std::array<int, 4> Paint(const Area& area, double px, double py, const std::array<int, 4>& below)
{
    if (!area.image)
        return area.rgba;
    const Picture& picture = *area.image;
    const double u = SliceCoordinate(px, area.x, area.width, area.border[0], area.border[1], picture.width);
    const double v = SliceCoordinate(py, area.y, area.height, area.border[2], area.border[3], picture.height);
    const std::array<double, 4> src = Sample(picture, u, v);
    const double alpha = src[3] / 255.0;
    std::array<int, 4> out{};
    for (size_t c = 0; c < 4; ++c)
    {
        const double over = c < 3 ? src[c] : src[3];
        out[c] = static_cast<int>(std::lround(over * alpha + below[c] * (1 - alpha)));
    }
    return out;
}

bool ReadPicture(const char* path, Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path))
        return false;
    image.format = PNG_FORMAT_RGBA;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    const bool read = png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return read;
}

bool ReadColour(const nlohmann::json& value, std::array<int, 4>& rgba)
{
    if (!value.is_array() || value.size() != 4)
        return false;
    for (size_t i = 0; i < 4; ++i)
    {
        if (!value[i].is_number_integer())
            return false;
        rgba[i] = value[i].get<int>();
    }
    return true;
}

bool ReadArea(const nlohmann::json& value, bool coloured, Area& area, const std::string& folder = std::string())
{
    const nlohmann::json& rect = value.is_array() ? value : value.value("rect", nlohmann::json());
    if (!rect.is_array() || rect.size() != 4)
        return false;
    for (const nlohmann::json& n : rect)
        if (!n.is_number())
            return false;
    area.x = rect[0].get<double>();
    area.y = rect[1].get<double>();
    area.width = rect[2].get<double>();
    area.height = rect[3].get<double>();
    if (!coloured)
        return true;
    area.what = value.value("what", std::string());
    if (value.contains("clip"))
    {
        const nlohmann::json& clip = value["clip"];
        if (!clip.is_array() || clip.size() != 4 || !clip[0].is_number() || !clip[1].is_number() ||
            !clip[2].is_number() || !clip[3].is_number())
            return false;
        area.clipped = true;
        area.clipX = clip[0].get<double>();
        area.clipY = clip[1].get<double>();
        area.clipWidth = clip[2].get<double>();
        area.clipHeight = clip[3].get<double>();
    }
    if (value.contains("image"))
    {
        const nlohmann::json& border = value.value("border", nlohmann::json::array({0, 0, 0, 0}));
        if (!value["image"].is_string() || !border.is_array() || border.size() != 4)
            return false;
        for (size_t i = 0; i < 4; ++i)
        {
            if (!border[i].is_number())
                return false;
            area.border[i] = border[i].get<double>();
        }
        auto picture = std::make_shared<Picture>();
        const std::string path = folder + value["image"].get<std::string>();
        if (!ReadPicture(path.c_str(), *picture))
        {
            std::fprintf(stderr, "ui-reference: cannot read the picture %s\n", path.c_str());
            return false;
        }
        area.image = picture;
        return true;
    }
    return value.contains("rgba") && ReadColour(value["rgba"], area.rgba);
}

// A text region with a "string": the string printed with a bitmap font the
// way a label prints it, to be matched pixel by pixel.
//   {"what", "rect": [x, y, w, h] (the region checked), "rgba": the colour
//    under the text, "string": the text, "font": the glyph table (the font
//    maker's JSON, in the font folder given on the command line, its page
//    beside it), "origin": [x, y] the label's position on the screen in
//    pixels, "size": the label's size in pixels (its scale times the UI
//    root's), "pivot": the label's pivot (0 top left .. 8 bottom right, as the
//    widgets number them; default 0), "color": the label's colour (default
//    opaque white)}
// The pen starts at the top of the line; each glyph's rectangle of the page
// goes at the pen plus its offsets, and the pen moves on by its advance and
// the kerning after the previous character. The pivot moves the text by the
// printed size (the pen's width, one line high) as the widget's pivot offset
// does. Only a text drawn one to one is composed: the label's size must equal
// the font's line height (its "charSize") and every glyph land on whole pixels,
// so each screen pixel is one page texel (with a bilinear or nearest filter;
// the builder keeps font pages from anisotropic filtering, which blurs them).
struct Glyph
{
    int x = 0, y = 0, width = 0, height = 0, offsetX = 0, offsetY = 0, advance = 0;
    std::vector<std::pair<uint32_t, int>> kerning;  // previous character, amount
};

struct PrintedText
{
    Area region;
    std::array<int, 4> colour{255, 255, 255, 255};
    std::vector<uint32_t> string;
    double originX = 0, originY = 0;
    int size = 0;
    int pivot = 0;
    int charSize = 0;
    std::map<uint32_t, Glyph> glyphs;
    Picture page;
};

bool ReadJsonFile(const std::string& path, nlohmann::json& value)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    value = nlohmann::json::parse(text, nullptr, false);
    return !value.is_discarded() && value.is_object();
}

// UTF-8 into code points; false on a malformed sequence.
bool DecodeUtf8(const std::string& text, std::vector<uint32_t>& codes)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 2)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        codes.push_back(code);
        i += length;
    }
    return true;
}

bool ReadFont(const std::string& folder, const std::string& name, PrintedText& text)
{
    nlohmann::json table;
    if (!ReadJsonFile(folder + name, table) || !table.value("charSize", 0) || !table.contains("glyphs") ||
        !table.contains("page"))
    {
        std::fprintf(stderr, "ui-reference: %s%s is no glyph table\n", folder.c_str(), name.c_str());
        return false;
    }
    text.charSize = table["charSize"].get<int>();
    for (const nlohmann::json& entry : table["glyphs"])
    {
        Glyph glyph;
        glyph.x = entry.value("x", 0);
        glyph.y = entry.value("y", 0);
        glyph.width = entry.value("width", 0);
        glyph.height = entry.value("height", 0);
        glyph.offsetX = entry.value("offsetX", 0);
        glyph.offsetY = entry.value("offsetY", 0);
        glyph.advance = entry.value("advance", 0);
        for (const nlohmann::json& pair : entry.value("kerning", nlohmann::json::array()))
            glyph.kerning.emplace_back(pair.value("previousChar", 0u), pair.value("amount", 0));
        text.glyphs[entry.value("index", 0u)] = glyph;
    }
    const std::string page = folder + table["page"].get<std::string>();
    if (!ReadPicture(page.c_str(), text.page))
    {
        std::fprintf(stderr, "ui-reference: cannot read the font page %s\n", page.c_str());
        return false;
    }
    return true;
}

bool ReadPrintedText(const nlohmann::json& value, const std::string& fontFolder, PrintedText& text)
{
    const nlohmann::json& origin = value.value("origin", nlohmann::json());
    if (!ReadArea(value, true, text.region) || !value["string"].is_string() || !value.contains("font") ||
        !value["font"].is_string() || !origin.is_array() || origin.size() != 2 || !origin[0].is_number() ||
        !origin[1].is_number() || !value.value("size", nlohmann::json()).is_number_integer() ||
        (value.contains("color") && !ReadColour(value["color"], text.colour)))
    {
        std::fprintf(stderr, "ui-reference: a printed text is {\"rect\", \"rgba\", \"string\", \"font\", "
                             "\"origin\": [x, y], \"size\": pixels} with an optional \"pivot\" and \"color\"\n");
        return false;
    }
    if (!DecodeUtf8(value["string"].get<std::string>(), text.string))
    {
        std::fprintf(stderr, "ui-reference: the string of text \"%s\" is no UTF-8\n", text.region.what.c_str());
        return false;
    }
    text.originX = origin[0].get<double>();
    text.originY = origin[1].get<double>();
    text.size = value["size"].get<int>();
    text.pivot = value.value("pivot", 0);
    if (!ReadFont(fontFolder, value["font"].get<std::string>(), text))
        return false;
    if (text.size != text.charSize)
    {
        std::fprintf(stderr, "ui-reference: text \"%s\" is drawn at %d px over a font of %d px lines: only a text "
                             "drawn one to one is composed\n", text.region.what.c_str(), text.size, text.charSize);
        return false;
    }
    return true;
}

// The region's pixels as the label leaves them, top row first; false when a
// glyph misses the whole pixels or the region, or a character has no glyph.
bool Compose(const PrintedText& text, std::vector<std::array<int, 4>>& out)
{
    const Area& region = text.region;
    const int left = static_cast<int>(region.x), top = static_cast<int>(region.y);
    const int width = static_cast<int>(region.width), height = static_cast<int>(region.height);
    out.assign(static_cast<size_t>(width) * static_cast<size_t>(height), region.rgba);
    // The pen's width sizes the text for its pivot.
    int penWidth = 0;
    uint32_t previous = 0;
    auto kerning = [](const Glyph& glyph, uint32_t before) {
        for (const auto& [character, amount] : glyph.kerning)
            if (character == before)
                return amount;
        return 0;
    };
    for (uint32_t c : text.string)
    {
        const auto found = text.glyphs.find(c);
        if (found == text.glyphs.end())
        {
            std::printf("ui-reference: text \"%s\": the font has no glyph for character %u\n", region.what.c_str(), c);
            return false;
        }
        penWidth += found->second.advance + (previous != 0 ? kerning(found->second, previous) : 0);
        previous = c;
    }
    static constexpr double kPivotX[9] = {0, -0.5, -1, 0, -0.5, -1, 0, -0.5, -1};
    static constexpr double kPivotY[9] = {0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 1};
    const int pivot = std::clamp(text.pivot, 0, 8);
    const double startX = text.originX + kPivotX[pivot] * penWidth;
    const double startY = text.originY - kPivotY[pivot] * text.charSize;
    if (startX != std::floor(startX) || startY != std::floor(startY))
    {
        std::printf("ui-reference: text \"%s\" starts at (%g, %g), not on a whole pixel\n", region.what.c_str(), startX,
            startY);
        return false;
    }
    int pen = 0;
    previous = 0;
    for (uint32_t c : text.string)
    {
        const Glyph& glyph = text.glyphs.at(c);
        pen += previous != 0 ? kerning(glyph, previous) : 0;
        previous = c;
        const int glyphLeft = static_cast<int>(startX) + pen + glyph.offsetX - left;
        const int glyphTop = static_cast<int>(startY) + glyph.offsetY - top;
        pen += glyph.advance;
        if (c == ' ' || glyph.width == 0 || glyph.height == 0)
            continue;
        if (glyphLeft < 0 || glyphTop < 0 || glyphLeft + glyph.width > width || glyphTop + glyph.height > height)
        {
            std::printf("ui-reference: text \"%s\": character %u reaches out of the region\n", region.what.c_str(), c);
            return false;
        }
        for (int row = 0; row < glyph.height; ++row)
            for (int column = 0; column < glyph.width; ++column)
            {
                const unsigned char* texel = &text.page.rgba[(static_cast<size_t>(glyph.y + row) * text.page.width +
                                                                 static_cast<size_t>(glyph.x + column)) * 4];
                std::array<int, 4>& pixel =
                    out[static_cast<size_t>(glyphTop + row) * static_cast<size_t>(width) + glyphLeft + column];
                // The page's colour times the label's, blended by its alpha
                // over what lies below (source alpha, one minus source
                // alpha). The player's pictures hold no alpha of their own:
                // the region's stays.
                const double alpha = texel[3] * text.colour[3] / (255.0 * 255.0);
                for (size_t k = 0; k < 3; ++k)
                {
                    const double source = texel[k] * text.colour[k] / 255.0;
                    pixel[k] = static_cast<int>(std::lround(source * alpha + pixel[k] * (1 - alpha)));
                }
            }
    }
    return true;
}

bool MatchesPrint(const PrintedText& text, const Picture& picture)
{
    std::vector<std::array<int, 4>> want;
    if (!Compose(text, want))
        return false;
    const Area& region = text.region;
    const int left = static_cast<int>(region.x), top = static_cast<int>(region.y);
    const int width = static_cast<int>(region.width), height = static_cast<int>(region.height);
    if (left < 0 || top < 0 || left + width > picture.width || top + height > picture.height)
    {
        std::printf("ui-reference: text \"%s\" lies outside the picture\n", region.what.c_str());
        return false;
    }
    long differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned char* got =
                &picture.rgba[(static_cast<size_t>(top + y) * picture.width + static_cast<size_t>(left + x)) * 4];
            const std::array<int, 4>& expected = want[static_cast<size_t>(y) * static_cast<size_t>(width) + x];
            if (!Differs(got, expected))
                continue;
            if (++differing <= 10)
                std::printf("pixel (%d, %d): %d %d %d %d, expected %d %d %d %d (text \"%s\")\n", left + x, top + y,
                    got[0], got[1], got[2], got[3], expected[0], expected[1], expected[2], expected[3],
                    region.what.c_str());
        }
    std::printf("ui-reference: text \"%s\": %ld of %d pixels differ from its print\n", region.what.c_str(), differing,
        width * height);
    return differing == 0;
}
}

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::fprintf(stderr, "usage: ui-reference <expect.json> <picture.png> [font folder]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const nlohmann::json expect = nlohmann::json::parse(text, nullptr, false);
    std::array<int, 4> clear{};
    if (!in || expect.is_discarded() || !expect.is_object() || !expect.contains("clear") ||
        !ReadColour(expect["clear"], clear) || !expect.contains("rectangles") || !expect["rectangles"].is_array())
    {
        std::fprintf(stderr, "ui-reference: %s is no expectation (\"clear\" and \"rectangles\")\n", argv[1]);
        return 2;
    }
    std::vector<Area> areas, masks, texts;
    std::vector<PrintedText> printedTexts;
    const std::string fontFolder = argc == 4 ? std::string(argv[3]) + "/" : std::string();
    const std::string expectPath = argv[1];
    const size_t slash = expectPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : expectPath.substr(0, slash + 1);
    for (const nlohmann::json& value : expect.value("texts", nlohmann::json::array()))
    {
        if (value.is_object() && value.contains("string"))
        {
            PrintedText printed;
            if (!ReadPrintedText(value, fontFolder, printed))
                return 2;
            printed.region.composed = true;
            texts.push_back(printed.region);
            printedTexts.push_back(std::move(printed));
            continue;
        }
        Area text;
        if (!ReadArea(value, true, text))
        {
            std::fprintf(stderr, "ui-reference: a text region is {\"rect\": [x, y, w, h], \"rgba\": [r, g, b, a]}\n");
            return 2;
        }
        texts.push_back(text);
    }
    for (const nlohmann::json& value : expect["rectangles"])
    {
        Area area;
        if (!ReadArea(value, true, area, folder))
        {
            std::fprintf(stderr, "ui-reference: a rectangle is {\"rect\": [x, y, w, h], \"rgba\": [r, g, b, a]} or "
                                 "{\"rect\": ..., \"image\": \"picture.png\", \"border\": [l, r, t, b]}, "
                                 "either with \"clip\": [x, y, w, h]\n");
            return 2;
        }
        areas.push_back(area);
    }
    for (const nlohmann::json& value : expect.value("masks", nlohmann::json::array()))
    {
        Area mask;
        if (!ReadArea(value, false, mask))
        {
            std::fprintf(stderr, "ui-reference: a mask is [x, y, w, h]\n");
            return 2;
        }
        masks.push_back(mask);
    }
    Picture picture;
    if (!ReadPicture(argv[2], picture))
    {
        std::fprintf(stderr, "ui-reference: cannot read the picture %s\n", argv[2]);
        return 2;
    }
    if (expect.contains("width") && expect.contains("height") &&
        (expect["width"] != picture.width || expect["height"] != picture.height))
    {
        std::printf("ui-reference: the picture is %d x %d, not %s x %s\n", picture.width, picture.height,
            expect["width"].dump().c_str(), expect["height"].dump().c_str());
        return 1;
    }
    constexpr double kEdgeMargin = 1.5;
    constexpr double kPrintedShare = 0.1;
    bool printed = true;
    for (const PrintedText& text : printedTexts)
        printed = MatchesPrint(text, picture) && printed;
    for (const Area& text : texts)
    {
        if (text.composed)
            continue;
        long inside = 0, marked = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
            {
                if (!text.Contains(x + 0.5, y + 0.5))
                    continue;
                ++inside;
                marked += Differs(&picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4], text.rgba) ? 1 : 0;
            }
        const bool enough = inside > 0 && static_cast<double>(marked) >= kPrintedShare * static_cast<double>(inside);
        std::printf("ui-reference: text \"%s\": %ld of %ld pixels differ from its background%s\n", text.what.c_str(),
            marked, inside, enough ? "" : ", too few for printed text");
        printed = printed && enough;
    }
    long differing = 0, checked = 0;
    for (int y = 0; y < picture.height; ++y)
    {
        for (int x = 0; x < picture.width; ++x)
        {
            const double cx = x + 0.5, cy = y + 0.5;
            bool skip = false;
            for (const Area& mask : masks)
                skip = skip || mask.Contains(cx, cy);
            for (const Area& text : texts)
                skip = skip || text.Contains(cx, cy);
            for (const Area& area : areas)
                skip = skip || (area.InClip(cx, cy) && area.NearEdge(cx, cy, kEdgeMargin)) ||
                    area.NearInnerEdge(cx, cy, kEdgeMargin);
            if (skip)
                continue;
            const Area* last = nullptr;
            std::array<int, 4> want = clear;
            for (const Area& area : areas)
                if (area.Contains(cx, cy) && area.InClip(cx, cy))
                {
                    last = &area;
                    want = Paint(area, cx, cy, want);
                }
            const unsigned char* got = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
            ++checked;
            if (!Differs(got, want))
                continue;
            if (++differing <= 10)
                std::printf("pixel (%d, %d): %d %d %d %d, expected %d %d %d %d (%s)\n", x, y, got[0], got[1], got[2],
                    got[3], want[0], want[1], want[2], want[3], last != nullptr ? last->what.c_str() : "clear");
        }
    }
    std::printf("ui-reference: %ld of %ld checked pixels differ\n", differing, checked);
    return differing == 0 && printed ? 0 : 1;
}
