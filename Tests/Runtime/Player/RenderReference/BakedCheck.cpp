/*
 * Predicts the picture of a scene of flat, unrotated quads under an orthographic camera, lit by a
 * lightmap or by light probes and overlaid with lens flare squares, and compares a screenshot with
 * it. CheckBakedLighting first gathers quads, box colliders and flaring lights from the scene
 * description, then works out how bright the flares are after the given number of frames. From
 * these, one lambda gives the expected colour of a pixel and another leaves out pixels too close
 * to an edge; ComparePicture takes both. Input that cannot be read or does not suit the check ends
 * with 2, a differing picture with 1, a matching one with 0.
 */
#include "BakedCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CheckerSupport.h"
#include "PictureFile.h"
#include "SceneReading.h"

namespace
{
using Json = nlohmann::json;

// The time manager's step of its first two frames, before it has a previous frame.
constexpr double kStartupStep = 0.02;

// Left, bottom, right and top, with y pointing up. The pixel tests need x0 <= x1 and y0 <= y1.
struct Rect
{
    double x0, y0, x1, y1;
};

// An unrotated quad: its rectangle in world units and how it is coloured.
struct Quad
{
    Rect rect;
    std::array<double, 3> albedo;
    bool lightmapped = false;
    // The default matches no lightmap: colourAt samples for index 0 alone.
    int lightmapIndex = 0xFFFF;
    // Scale in the first two, offset in the last two; the default spreads the whole lightmap over
    // the quad.
    std::array<double, 4> lightmapST{1, 1, 0, 0};
    bool usesProbes = false;
    // The point at which the probes are blended, so one ambient colour serves the whole quad.
    Vec centre{0, 0, 0};
};

// The colour is kept in bytes because the square is added to a picture already rounded to bytes.
struct FlareSquare
{
    Rect rect;
    std::array<int, 3> colour;
};

// Linear to display value by a single power curve. The inner max keeps pow away from negative
// input, which extrapolated probes can give; the outer one lifts the -0.055 that 0 would yield.
double Gamma(double c)
{
    return std::max(1.055 * std::pow(std::max(c, 0.0), 0.416666667) - 0.055, 0.0);
}

// The flare renderer's gamma value of an intensity.
double FlareGamma(double intensity)
{
    if (intensity <= 0.0)
        return 0.0;
    if (intensity <= 0.0031308)
        return intensity * 12.92;
    // Above 1 the curve changes to a plain 2.2 power, so a strength over 1 still brightens: 2
    // gives about 1.37. ToByte clamps only after the element's colour has been multiplied in.
    if (intensity < 1.0)
        return 1.055 * std::pow(intensity, 1.0 / 2.4) - 0.055;
    return intensity == 1.0 ? 1.0 : std::pow(intensity, 1.0 / 2.2);
}

// The determinant of the three vectors; ProbeAmbient replaces one of them at a time by the target
// to get each weight.
double Det3(const Vec& a, const Vec& b, const Vec& c)
{
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

Vec Minus(const Vec& a, const Vec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// The constant terms of the probes blended at `point` (Cramer's rule in the one tetrahedron).
bool ProbeAmbient(const Json& probes, const Vec& point, std::array<double, 3>& out)
{
    const Json& positions = probes["positions"];
    const Json& sh = probes["sh"];
    const Json& tetrahedra = probes["tetrahedra"];
    if (!tetrahedra.is_array() || tetrahedra.size() != 1)
        return Refuse("the check's light probes are one tetrahedron");
    Vec p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = ReadVec(positions[tetrahedra[0][size_t(i)].get<size_t>()], {0, 0, 0});
    // With p[3] as the origin, x = w0*c0 + w1*c1 + w2*c2 has three unknowns, and the fourth weight
    // is what is left to make the sum 1. A point at p[3] gives 0, 0, 0, 1. Points outside the
    // tetrahedron get negative weights, which are not clamped.
    const Vec c0 = Minus(p[0], p[3]), c1 = Minus(p[1], p[3]), c2 = Minus(p[2], p[3]), x = Minus(point, p[3]);
    const double det = Det3(c0, c1, c2);
    const double w[4] = {Det3(x, c1, c2) / det, Det3(c0, x, c2) / det, Det3(c0, c1, x) / det,
        1.0 - (Det3(x, c1, c2) + Det3(c0, x, c2) + Det3(c0, c1, x)) / det};
    out = {0, 0, 0};
    for (int i = 0; i < 4; ++i)
    {
        const Json& coefficients = sh[tetrahedra[0][size_t(i)].get<size_t>()];
        // With 27 coefficients each channel has nine in a row, so the constant terms sit at 0, 9
        // and 18; otherwise they are read from 0, 1 and 2.
        const size_t stride = coefficients.size() == 27 ? 9 : 1;
        for (size_t k = 0; k < 3; ++k)
            out[k] += w[i] * coefficients[k * stride].get<double>();
    }
    return true;
}

// Whether the segment from `a` to `b` passes through the box (slab test).
bool SegmentHitsBox(const Vec& a, const Vec& b, const Vec& centre, const Vec& half)
{
    // t0 to t1 is the stretch of the segment inside the slabs seen so far. From z -10 to 10
    // against a box of half size 1 at 0, the z slab narrows it to 0.45 to 0.55. An empty stretch
    // means a miss; a mere touch counts as a hit.
    double t0 = 0.0, t1 = 1.0;
    for (int k = 0; k < 3; ++k)
    {
        const double d = b[size_t(k)] - a[size_t(k)];
        const double lo = centre[size_t(k)] - half[size_t(k)], hi = centre[size_t(k)] + half[size_t(k)];
        // Parallel to this slab there is no crossing to divide for: the segment lies inside it or
        // misses the box.
        if (std::fabs(d) < 1e-12)
        {
            if (a[size_t(k)] < lo || a[size_t(k)] > hi)
                return false;
            continue;
        }
        double u0 = (lo - a[size_t(k)]) / d, u1 = (hi - a[size_t(k)]) / d;
        if (u0 > u1)
            std::swap(u0, u1);
        t0 = std::max(t0, u0);
        t1 = std::min(t1, u1);
        if (t0 > t1)
            return false;
    }
    return true;
}

// Clamps, then rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
int ToByte(double c)
{
    return int(std::clamp(c, 0.0, 1.0) * 255.0 + 0.5);
}
}

// `seconds` is the step of each frame from the third on. `expectedPath` may be null; otherwise the
// predicted picture is written there, whether or not the comparison succeeds.
int CheckBakedLighting(int frames, double seconds, const char* scenePath, const char* dataFolder, const char* shotPath,
    const char* expectedPath)
{
    const std::string data = dataFolder;
    Json scene;
    Image shot;
    if (!ReadJsonFile(scenePath, scene) || !ReadPNG(shotPath, shot))
        return 2;
    // Points into `scene`, which must therefore stay unchanged while the camera is read.
    const Json* camera = nullptr;
    Vec cameraPosition{0, 0, 0};
    Json lightmapSettings = Json::object(), renderSettings = Json::object();
    // A manager that is not listed stays an empty object, so the defaults further down apply.
    for (const Json& manager : scene.value("levelManagers", Json::array()))
    {
        if (manager.value("class", "") == "LightmapSettings")
            lightmapSettings = manager;
        if (manager.value("class", "") == "RenderSettings")
            renderSettings = manager;
    }
    std::vector<Quad> quads;
    std::vector<FlareSquare> flares;
    std::vector<std::pair<Vec, Vec>> boxes;
    struct FlaringLight
    {
        Vec position;
        std::string flare;
    };
    std::vector<FlaringLight> lights;
    if (!scene.contains("gameObjects") || !scene["gameObjects"].is_array())
    {
        Refuse("the scene has no \"gameObjects\"");
        return 2;
    }
    // Local positions and scales are used as world values: rotation and parents are not taken into
    // account, so the check's objects have to be unrotated roots.
    for (const Json& gameObject : scene["gameObjects"])
    {
        const Json* transform = Component(gameObject, "Transform");
        const Vec position = transform != nullptr ? ReadVec(transform->value("m_LocalPosition", Json()), {0, 0, 0}) : Vec{0, 0, 0};
        const Vec scale = transform != nullptr ? ReadVec(transform->value("m_LocalScale", Json()), {1, 1, 1}) : Vec{1, 1, 1};
        if (const Json* c = Component(gameObject, "Camera"))
        {
            camera = c;
            cameraPosition = position;
        }
        if (const Json* box = Component(gameObject, "BoxCollider"))
        {
            const Vec size = ReadVec(box->value("m_Size", Json()), {1, 1, 1});
            // Stored as centre and half size, as SegmentHitsBox takes them: a size of 2 scaled by
            // 3 gives 3.
            boxes.push_back({position, {size[0] * scale[0] / 2, size[1] * scale[1] / 2, size[2] * scale[2] / 2}});
        }
        if (const Json* light = Component(gameObject, "Light"); light != nullptr && light->contains("m_Flare"))
            lights.push_back({position, AssetOf((*light)["m_Flare"])});
        const Json* renderer = Component(gameObject, "MeshRenderer");
        if (renderer == nullptr)
            continue;
        Json material;
        const Json materials = renderer->value("m_Materials", Json::array());
        if (materials.empty() || !ReadJsonFile(data + "/" + AssetOf(materials[0]), material))
        {
            Refuse("a quad needs a material description");
            return 2;
        }
        Quad quad;
        // The mesh is taken as a unit square around its origin, so the scale is the size: x 2 with
        // scale 4 spans 0 to 4.
        quad.rect = {position[0] - scale[0] / 2, position[1] - scale[1] / 2, position[0] + scale[0] / 2, position[1] + scale[1] / 2};
        const Json colour = material.value("colors", Json::object()).value("_Color", Json::array({1, 1, 1, 1}));
        quad.albedo = {colour[0].get<double>(), colour[1].get<double>(), colour[2].get<double>()};
        quad.lightmapped = material.value("shader", "") == "Shaders/Checks/Lightmapped.shader";
        quad.lightmapIndex = renderer->value("m_LightmapIndex", 0xFFFF);
        if (renderer->contains("m_LightmapTilingOffset"))
            for (size_t k = 0; k < 4; ++k)
                quad.lightmapST[k] = (*renderer)["m_LightmapTilingOffset"][k].get<double>();
        // A lightmapped material wins over probes.
        quad.usesProbes = renderer->value("m_UseLightProbes", false) && !quad.lightmapped;
        quad.centre = position;
        quads.push_back(quad);
    }
    // The mapping from world to pixels is linear and ignores depth, which holds for an
    // orthographic camera alone.
    if (camera == nullptr || !camera->value("orthographic", false))
    {
        Refuse("the baked check needs one orthographic camera");
        return 2;
    }
    // Half the visible height in world units; half the width is this times the aspect.
    const double size = camera->value("orthographic size", 5.0);
    const double aspect = double(shot.width) / double(shot.height);
    const Json clearJson = camera->value("m_BackGroundColor", Json::array({0, 0, 0, 1}));
    const std::array<double, 3> clear = {clearJson[0].get<double>(), clearJson[1].get<double>(), clearJson[2].get<double>()};

    Image lightmap;
    const Json lightmapList = lightmapSettings.value("m_Lightmaps", Json::array());
    // Just the first lightmap is loaded, which is why colourAt asks for index 0.
    if (!lightmapList.empty() && !ReadPNG(data + "/" + AssetOf(lightmapList[0].value("m_Lightmap", Json())), lightmap))
        return 2;
    Json probes;
    const std::string probesPath = AssetOf(lightmapSettings.value("m_LightProbes", Json()));
    if (!probesPath.empty() && !ReadJsonFile(data + "/" + probesPath, probes))
        return 2;

    // The flares' squares: brightness summed over the frames' steps.
    const double strength = renderSettings.value("m_FlareStrength", 1.0);
    const double fade = renderSettings.value("m_FlareFadeSpeed", 3.0);
    // Fades in from 0 and stops at 1. With fade 3 and steps of 0.1, three frames give 0.06 + 0.06
    // + 0.3 = 0.42.
    double brightness = 0.0;
    for (int frame = 1; frame <= frames; ++frame)
        brightness = std::min(1.0, brightness + fade * (frame <= 2 ? kStartupStep : seconds));
    const double intensity = brightness * strength;
    for (const FlaringLight& light : lights)
    {
        // One box between camera and light is enough to remove the whole flare.
        bool hidden = false;
        for (const auto& [centre, half] : boxes)
            hidden = hidden || SegmentHitsBox(cameraPosition, light.position, centre, half);
        Json flare;
        if (hidden || !ReadJsonFile(data + "/" + light.flare, flare))
            continue;
        const double viewX = light.position[0] - cameraPosition[0], viewY = light.position[1] - cameraPosition[1];
        const double viewZ = light.position[2] - cameraPosition[2];
        for (const Json& element : flare.value("m_Elements", Json::array()))
        {
            // Elements lie on the line from the light through the view centre: position 0 is at
            // the light, 1 at the centre, 2 mirrored on the far side.
            const double along = 1.0 - element.value("m_Position", 0.0);
            // Grows with depth and intensity: size 10 at depth 10 and intensity 0.5 gives half a
            // unit, a square one unit wide.
            const double half = std::fabs(element.value("m_Size", 10.0) * viewZ * intensity * 0.01);
            const double cx = cameraPosition[0] + along * viewX, cy = cameraPosition[1] + along * viewY;
            const Json c = element.value("m_Color", Json::array({1, 1, 1, 1}));
            const double g = FlareGamma(intensity);
            flares.push_back({{cx - half, cy - half, cx + half, cy + half},
                {ToByte(c[0].get<double>() * g), ToByte(c[1].get<double>() * g), ToByte(c[2].get<double>() * g)}});
        }
    }

    // World to pixel (x from the left, y from the bottom).
    auto pixelX = [&](double x) { return (x - cameraPosition[0]) / (size * aspect) * shot.width / 2 + shot.width / 2.0; };
    // With size 5, a height of 100 and the camera at y 0, y 5 lands on 100, the top edge.
    auto pixelY = [&](double y) { return (y - cameraPosition[1]) / size * shot.height / 2 + shot.height / 2.0; };
    // The right and top edges are left out, so quads that share an edge never both claim a pixel.
    auto inside = [&](const Rect& r, double px, double py) {
        return px >= pixelX(r.x0) && px < pixelX(r.x1) && py >= pixelY(r.y0) && py < pixelY(r.y1);
    };
    // Within 1.5 pixels of an outline, rounding may put a pixel on either side, so such pixels are
    // not judged.
    auto nearEdge = [&](const Rect& r, double px, double py) {
        const double x0 = pixelX(r.x0), x1 = pixelX(r.x1), y0 = pixelY(r.y0), y1 = pixelY(r.y1);
        const double d = std::min({SegmentDistance(px, py, x0, y0, x1, y0), SegmentDistance(px, py, x1, y0, x1, y1),
            SegmentDistance(px, py, x1, y1, x0, y1), SegmentDistance(px, py, x0, y1, x0, y0)});
        return d <= 1.5;
    };
    auto colourAt = [&](size_t i, double* rgb) {
        // Pixels are counted row by row from the bottom and sampled at their centres: at width
        // 100, index 250 is x 50.5, y 2.5.
        const double px = double(i % size_t(shot.width)) + 0.5, py = double(i / size_t(shot.width)) + 0.5;
        std::array<double, 3> c = clear;
        // There is no depth test: a later quad replaces an earlier one, so overlapping quads must
        // be listed from back to front.
        for (const Quad& quad : quads)
        {
            if (!inside(quad.rect, px, py))
                continue;
            std::array<double, 3> light = {1, 1, 1};
            if (quad.lightmapped && quad.lightmapIndex == 0 && lightmap.width > 0)
            {
                const double u = (px - pixelX(quad.rect.x0)) / (pixelX(quad.rect.x1) - pixelX(quad.rect.x0));
                const double v = (py - pixelY(quad.rect.y0)) / (pixelY(quad.rect.y1) - pixelY(quad.rect.y0));
                const double lu = u * quad.lightmapST[0] + quad.lightmapST[2], lv = v * quad.lightmapST[1] + quad.lightmapST[3];
                // The nearest texel without filtering; the clamp keeps coordinates at or beyond
                // the border inside the image.
                const int tx = std::clamp(int(std::floor(lu * lightmap.width)), 0, lightmap.width - 1);
                const int ty = std::clamp(int(std::floor(lv * lightmap.height)), 0, lightmap.height - 1);
                // ty counts from the bottom while the image's rows start at the top: at height 4,
                // ty 0 reads row 3.
                const unsigned char* t = lightmap.rgba.data() + (size_t(lightmap.height - 1 - ty) * size_t(lightmap.width) + size_t(tx)) * 4;
                light = {t[0] / 255.0, t[1] / 255.0, t[2] / 255.0};
            }
            else if (quad.usesProbes && !probes.is_null())
            {
                std::array<double, 3> ambient;
                if (ProbeAmbient(probes, quad.centre, ambient))
                    light = {Gamma(ambient[0]), Gamma(ambient[1]), Gamma(ambient[2])};
            }
            for (size_t k = 0; k < 3; ++k)
                c[k] = quad.albedo[k] * light[k];
        }
        // Squares are added over the quads in turn and saturate at 1. The colour is rounded to a
        // byte before each addition, so the order of rounding matters: 0.5 becomes 128, and adding
        // 100 gives 228 / 255.
        for (const FlareSquare& square : flares)
            if (inside(square.rect, px, py))
                for (size_t k = 0; k < 3; ++k)
                    c[k] = std::min(1.0, double(ToByte(c[k])) / 255.0 + square.colour[k] / 255.0);
        for (size_t k = 0; k < 3; ++k)
            rgb[k] = c[k];
    };
    // Outlines count even where another quad covers them.
    auto skip = [&](size_t i) {
        const double px = double(i % size_t(shot.width)) + 0.5, py = double(i / size_t(shot.width)) + 0.5;
        for (const Quad& quad : quads)
            if (nearEdge(quad.rect, px, py))
                return true;
        for (const FlareSquare& square : flares)
            if (nearEdge(square.rect, px, py))
                return true;
        return false;
    };
    const PictureComparison comparison = ComparePicture(shot, colourAt, skip, 3);
    if (expectedPath != nullptr)
        WritePNG(expectedPath, comparison.expected);
    std::printf("render-reference: baked lighting, %d frames (flare brightness %.4f): %ld of %ld pixels differ\n", frames,
        brightness, comparison.mismatched, comparison.compared);
    // A picture in which no pixel was compared fails too, or skipping everything would pass as a
    // match.
    return comparison.mismatched == 0 && comparison.compared > 0 ? 0 : 1;
}
