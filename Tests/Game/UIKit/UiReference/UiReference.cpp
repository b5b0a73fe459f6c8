// ui-reference <expect.json> <picture.png>: checks a screenshot of a widget
// layout against the rectangles its expectation lists, computed by hand and
// independent of the player. The rectangles are painted in order over the
// clear colour: one of a colour covers what lies below; one with a picture
// ("image", a PNG path relative to the expectation, and "border" [left,
// right, top, bottom] in pixels) is the picture nine-sliced into it (corners
// at their size, edges and middle stretched, sampled bilinearly with the
// edges clamped) and blended over what lies below by its alpha; "clip" [x, y,
// w, h] limits a rectangle to that area. Every pixel farther than 1.5 px from
// every rectangle, clip and slice edge must equal the painted colour within 2
// per channel; pixels inside a mask are not checked. A text region ("texts": rectangles with the colour of what lies
// under the text) is not checked pixel by pixel either, but at least a tenth
// of its pixels must differ from that colour: the text printed there. Prints
// the first ten differing pixels; exit 0 when the picture is accepted, 1
// when it is not, 2 when the files cannot be read.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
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
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: ui-reference <expect.json> <picture.png>\n");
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
    const std::string expectPath = argv[1];
    const size_t slash = expectPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : expectPath.substr(0, slash + 1);
    for (const nlohmann::json& value : expect.value("texts", nlohmann::json::array()))
    {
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
    constexpr int kTolerance = 2;
    constexpr double kPrintedShare = 0.1;
    auto differs = [&](const unsigned char* got, const std::array<int, 4>& want) {
        for (size_t c = 0; c < 4; ++c)
            if (std::abs(static_cast<int>(got[c]) - want[c]) > kTolerance)
                return true;
        return false;
    };
    bool printed = true;
    for (const Area& text : texts)
    {
        long inside = 0, marked = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
            {
                if (!text.Contains(x + 0.5, y + 0.5))
                    continue;
                ++inside;
                marked += differs(&picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4], text.rgba) ? 1 : 0;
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
            if (!differs(got, want))
                continue;
            if (++differing <= 10)
                std::printf("pixel (%d, %d): %d %d %d %d, expected %d %d %d %d (%s)\n", x, y, got[0], got[1], got[2],
                    got[3], want[0], want[1], want[2], want[3], last != nullptr ? last->what.c_str() : "clear");
        }
    }
    std::printf("ui-reference: %ld of %ld checked pixels differ\n", differing, checked);
    return differing == 0 && printed ? 0 : 1;
}
