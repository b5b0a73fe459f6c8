/*
 * Rebuilds a scene's GUI picture by plain arithmetic and holds a screenshot against it.
 * CheckGuiLayer reads the scene and the shot, has ReadElement turn each game object's components
 * into an Element, sorts the kept ones by depth and passes them to DrawElement. Two buffers of the
 * shot's size, rows bottom first, are shared by those draws: the blended colours and each pixel's
 * distance to the nearest slice edge. ComparePicture then reads both, the first for the expected
 * colour and the second to decide which pixels to leave out.
 */
#include "GuiCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CheckerSupport.h"
#include "PictureFile.h"

namespace
{
using Json = nlohmann::json;

// Position and scale are fractions of the screen, the inset is in pixels, and z serves only for
// the drawing order.
struct Element
{
    double x = 0, y = 0, z = 0, scaleX = 1, scaleY = 1;
    double inset[4] = {0, 0, 0, 0};
    // Drawing doubles the tint, so 0.5 leaves the texture's own colours and alpha as they are.
    double colour[4] = {0.5, 0.5, 0.5, 0.5};
    int borders[4] = {0, 0, 0, 0};   // left, right, top, bottom
    int layer = 0;
    Image texture;
};

// A missing key, a value that is no number and a parent that is no object all give the fallback.
double Number(const Json& value, const char* key, double fallback)
{
    return value.is_object() && value.contains(key) && value[key].is_number() ? value[key].get<double>() : fallback;
}

// floor(v + 0.5), as the GUI draws snap their corners.
double Snap(double v)
{
    return std::floor(v + 0.5);
}

// Answers false only for a GUI texture whose picture cannot be read. An object with no GUI texture
// is no failure: it answers true with isElement false. Transform and GUITexture fill separate
// fields, so their order among the components does not matter.
bool ReadElement(const Json& components, const std::string& data, int layer, Element& element, bool& isElement)
{
    isElement = false;
    for (const Json& component : components)
    {
        const std::string kind = component.value("class", "");
        if (kind == "Transform")
        {
            const Json p = component.value("m_LocalPosition", Json::array({0, 0, 0}));
            const Json s = component.value("m_LocalScale", Json::array({1, 1, 1}));
            element.x = p[0].get<double>();
            element.y = p[1].get<double>();
            element.z = p[2].get<double>();
            element.scaleX = s[0].get<double>();
            element.scaleY = s[1].get<double>();
        }
        if (kind != "GUITexture")
            continue;
        isElement = true;
        element.layer = layer;
        const Json inset = component.value("m_PixelInset", Json::object());
        const char* insetKeys[4] = {"x", "y", "width", "height"};
        for (int i = 0; i < 4; ++i)
            element.inset[i] = Number(inset, insetKeys[i], 0);
        // Anything but a list of four keeps the neutral tint.
        const Json colour = component.value("m_Color", Json());
        if (colour.is_array() && colour.size() == 4)
            for (int i = 0; i < 4; ++i)
                element.colour[i] = colour[size_t(i)].get<double>();
        const char* borderKeys[4] = {"m_LeftBorder", "m_RightBorder", "m_TopBorder", "m_BottomBorder"};
        for (int i = 0; i < 4; ++i)
            element.borders[i] = component.value(borderKeys[i], 0);
        const std::string asset = component.value("m_Texture", Json::object()).value("asset", "");
        if (asset.empty() || !ReadPNG(data + "/" + asset, element.texture))
            return Refuse("a GUI texture needs a PNG texture (" + asset + ")");
    }
    return true;
}

// One axis of a nine-slice: the snapped ends, the border widths in pixels
// and texels; answers the texel coordinate (0..size) for a pixel centre and
// how far that centre is from the nearest slice edge.
double SliceTexel(double p, double lo, double hi, int first, int last, int size, double& edge)
{
    // With lo 0, hi 100, borders of 4 and a 16-texel texture the cuts are 0, 4, 96 and 100. The
    // centre 2.5 gives texel 2.5, and 98.5 gives 16 - 1.5 = 14.5.
    const double cuts[4] = {lo, lo + first, hi - last, hi};
    edge = 1e9;
    for (double cut : cuts)
        edge = std::min(edge, std::fabs(p - cut));
    if (p < cuts[1])
        return (p - lo);
    if (p >= cuts[2])
        return size - (hi - p);
    // The middle spreads the remaining texels over the remaining pixels: in the same case 50.5
    // gives 4 + 46.5 / 92 * 8, about 8.04.
    const double middle = cuts[2] - cuts[1];
    const double texels = size - first - last;
    return first + (middle > 0 ? (p - cuts[1]) / middle * texels : 0);
}

// Blends over what rgb already holds, so the calls must come in drawing order, back to front.
void DrawElement(const Element& element, int width, int height, std::vector<double>& rgb, std::vector<double>& edgeDistance)
{
    // A scale of 0 leaves a rectangle sized by the inset alone: x 0.5 on a 640-pixel screen with
    // inset x -32 and width 64 runs from 288 to 352.
    const double rx = (element.x - 0.5 * element.scaleX) * width + element.inset[0];
    const double rw = (element.x + 0.5 * element.scaleX) * width + element.inset[0] + element.inset[2] - rx;
    const double ry = (element.y - 0.5 * element.scaleY) * height + element.inset[1];
    const double rh = (element.y + 0.5 * element.scaleY) * height + element.inset[1] + element.inset[3] - ry;
    // Both ends are snapped, not the start and the width: 10.4 with a width of 20.2 runs from 10
    // to 31.
    const double x0 = Snap(rx), x1 = Snap(rx + rw), y0 = Snap(ry), y1 = Snap(ry + rh);
    const Image& t = element.texture;
    // Only the loops are clipped to the screen. The slices are still measured from the unclipped
    // ends, so an element hanging over the border keeps the right texels.
    for (int y = std::max(0, int(y0)); y < std::min(height, int(y1)); ++y)
        for (int x = std::max(0, int(x0)); x < std::min(width, int(x1)); ++x)
        {
            double edgeX, edgeY;
            const double u = SliceTexel(x + 0.5, x0, x1, element.borders[0], element.borders[1], t.width, edgeX);
            // The bottom border comes first because y grows upwards here.
            const double v = SliceTexel(y + 0.5, y0, y1, element.borders[3], element.borders[2], t.height, edgeY);
            const int tx = std::clamp(int(std::floor(u)), 0, t.width - 1);
            // The picture's rows are stored top first; v counts from the bottom.
            const int ty = std::clamp(t.height - 1 - int(std::floor(v)), 0, t.height - 1);
            const unsigned char* texel = t.rgba.data() + (size_t(ty) * size_t(t.width) + size_t(tx)) * 4;
            // Doubled colour is capped at 1 before blending: a tint of 0.8 on a texel of 200 would
            // give about 1.25 and counts as 1.
            const double alpha = std::min(1.0, 2.0 * element.colour[3] * texel[3] / 255.0);
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            for (int k = 0; k < 3; ++k)
            {
                const double source = std::min(1.0, 2.0 * element.colour[k] * texel[k] / 255.0);
                rgb[i * 3 + size_t(k)] = source * alpha + rgb[i * 3 + size_t(k)] * (1 - alpha);
            }
            // The minimum is kept over all elements, so an edge stays excluded even where a later
            // element covers it.
            edgeDistance[i] = std::min(edgeDistance[i], std::min(edgeX, edgeY));
        }
    // Pixels just outside the rectangle are let off too.
    for (int y = std::max(0, int(y0) - 2); y < std::min(height, int(y1) + 2); ++y)
        for (int x = std::max(0, int(x0) - 2); x < std::min(width, int(x1) + 2); ++x)
        {
            const double cx = x + 0.5, cy = y + 0.5;
            const double d = std::min({std::fabs(cx - x0), std::fabs(cx - x1), std::fabs(cy - y0), std::fabs(cy - y1)});
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            edgeDistance[i] = std::min(edgeDistance[i], d);
        }
}
} // namespace

int CheckGuiLayer(const char* scenePath, const char* dataFolder, const char* shotPath, const char* expectedPath)
{
    std::string text;
    if (!ReadFile(scenePath, text))
    {
        Refuse(std::string("cannot read ") + scenePath);
        return 2;
    }
    // With exceptions turned off, malformed text comes back as a discarded value, which the test
    // below catches.
    const Json scene = Json::parse(text, nullptr, false);
    Image shot;
    if (scene.is_discarded() || !scene.contains("gameObjects") || !ReadPNG(shotPath, shot))
    {
        Refuse("no scene description or no picture");
        return 2;
    }
    // These stand when the scene has no camera: a black background and every layer drawn.
    double background[3] = {0, 0, 0};
    uint32_t mask = 0xFFFFFFFFu;
    std::vector<Element> elements;
    for (const Json& gameObject : scene["gameObjects"])
    {
        const Json components = gameObject.value("components", Json::array());
        for (const Json& component : components)
            if (component.value("class", "") == "Camera")
            {
                const Json c = component.value("m_BackGroundColor", Json::array({0, 0, 0, 1}));
                for (int k = 0; k < 3; ++k)
                    background[k] = c[size_t(k)].get<double>();
                const Json m = component.value("m_CullingMask", Json());
                if (m.is_number())
                    mask = m.get<uint32_t>();
            }
        Element element;
        bool isElement = false;
        if (!ReadElement(components, dataFolder, gameObject.value("layer", 0), element, isElement))
            return 2;
        // The & 31 keeps the shift below the mask's 32 bits, since a longer shift is undefined.
        if (isElement && (mask & (1u << (element.layer & 31))) != 0)
            elements.push_back(element);
    }
    // The sort is stable, so elements of equal z keep the scene's order.
    std::stable_sort(elements.begin(), elements.end(), [](const Element& a, const Element& b) { return a.z < b.z; });
    const int width = shot.width, height = shot.height;
    std::vector<double> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
        for (int k = 0; k < 3; ++k)
            rgb[i * 3 + size_t(k)] = background[k];
    // The large start value means no edge is near, so bare background is compared too.
    std::vector<double> edgeDistance(size_t(width) * size_t(height), 1e9);
    for (const Element& element : elements)
        DrawElement(element, width, height, rgb, edgeDistance);

    const PictureComparison comparison = ComparePicture(shot,
        [&](size_t i, double* out) { std::copy_n(rgb.data() + i * 3, 3, out); },
        [&](size_t i) { return edgeDistance[i] <= 1.5; }, 2);
    // Written before the verdict, so a rejected shot also leaves its expected picture behind.
    if (expectedPath != nullptr)
        WritePNG(expectedPath, comparison.expected);
    std::printf("render-reference: %d x %d, %zu GUI element(s), %ld pixels compared, %ld differ\n", width, height,
        elements.size(), comparison.compared, comparison.mismatched);
    // A run in which no pixel could be compared proves nothing and counts as a rejection.
    return comparison.compared > 0 && comparison.mismatched == 0 ? 0 : 1;
}
