/*
 * Works out by ray casting what a mirror scene should look like and judges the screenshot by the
 * result. The scene's renderers are first flattened into world-space faces grouped by surface,
 * while the camera and probe records are picked up on the way. Each screen position then sends a
 * view ray through Nearest under the camera's mask and, where it meets a mirror, a second ray
 * under the probe's mask. The comparison gets two callbacks built on that sampling: one gives the
 * expected colour, the other lets pixels off near a change and counts the mirror pixels kept.
 * Samples hold indices into the surface list, so it must be complete before sampling starts.
 */
#include "ReflectionCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CheckerSupport.h"
#include "PictureFile.h"
#include "SceneReading.h"

namespace
{
using Json = nlohmann::json;
typedef std::array<double, 3> Colour;

constexpr double kPi = 3.14159265358979323846;
// Cube-map texels blur a reflected edge over a few screen pixels.
constexpr double kLetOffPixels = 3.0;

Vec Add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Scale(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// The vector must not be zero, as its length is the divisor. View rays meet this because their z
// is 1 before scaling.
Vec Normalised(const Vec& a) { return Scale(a, 1.0 / std::sqrt(Dot(a, a))); }

// v rotated by the unit quaternion (x, y, z, w).
Vec Rotate(const std::array<double, 4>& q, const Vec& v)
{
    const Vec u{q[0], q[1], q[2]};
    // With t = 2(u x v) the result is v + w t + u x t, which needs no matrix. A quarter turn about
    // y, q = (0, 0.707, 0, 0.707), takes (0, 0, 1) to t = (1.414, 0, 0) and so to (0, 0, 1) + (1,
    // 0, 0) + (0, 0, -1) = (1, 0, 0).
    const Vec t = Scale(Cross(u, v), 2.0);
    return Add(Add(v, Scale(t, q[3])), Cross(u, t));
}

// One flat face in world space: centre, half-extent vectors and the normal
// it is seen from.
struct Face
{
    Vec centre, right, up, normal;
};

// One renderer's faces with what they share. A single flat colour covers all of them, so knowing
// the surface is enough to know the colour.
struct Surface
{
    std::vector<Face> faces;
    bool mirror = false;
    Colour colour{1, 1, 1};
    int layer = 0;
};

// The primitive's faces in its local space, as the builder makes them.
std::vector<Face> PrimitiveFaces(const std::string& primitive)
{
    if (primitive == "Quad")
        return {Face{{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}, {0, 0, -1}}};
    if (primitive != "Cube")
        return {};
    // Each axis gives two opposite faces, the other two axes spanning them. For axis 0 and sign -1
    // the centre is (-0.5, 0, 0), right runs along y and up along z. Right and up keep their signs
    // on both faces; Hit takes the facing from the normal alone, so their handedness does not
    // matter.
    std::vector<Face> faces;
    for (int axis = 0; axis < 3; ++axis)
        for (double sign : {1.0, -1.0})
        {
            Vec normal{0, 0, 0}, right{0, 0, 0}, up{0, 0, 0};
            normal[size_t(axis)] = sign;
            right[size_t((axis + 1) % 3)] = 0.5;
            up[size_t((axis + 2) % 3)] = 0.5;
            faces.push_back(Face{Scale(normal, 0.5), right, up, normal});
        }
    return faces;
}

// Where along the ray the face is hit from its front, else infinity.
double Hit(const Face& face, const Vec& origin, const Vec& direction)
{
    const double facing = Dot(direction, face.normal);
    // A ray running along the face or leaving through its back misses; this also keeps the
    // division below away from zero.
    if (facing >= 0.0)
        return std::numeric_limits<double>::infinity();
    // The distance is in lengths of the direction, so callers pass unit rays. From (0, 0, -5)
    // along +z to a quad at the origin with normal (0, 0, -1), it is -5 / -1 = 5.
    const double t = Dot(Sub(face.centre, origin), face.normal) / facing;
    if (t <= 1e-6)
        return std::numeric_limits<double>::infinity();
    const Vec offset = Sub(Add(origin, Scale(direction, t)), face.centre);
    // The offset is measured in half-extents, so the face spans -1 to 1 both ways. This relies on
    // right and up being perpendicular. A face scaled to no width gives a quotient that fails the
    // test below, and so is missed.
    const double a = Dot(offset, face.right) / Dot(face.right, face.right);
    const double b = Dot(offset, face.up) / Dot(face.up, face.up);
    return std::fabs(a) <= 1.0 && std::fabs(b) <= 1.0 ? t : std::numeric_limits<double>::infinity();
}

struct Seen
{
    int surface = -1, face = -1;
    double distance = std::numeric_limits<double>::infinity();
};

// The layer is a shift count and must lie in 0 to 31; layer 8 is seen when the mask has bit 256. A
// miss is infinite and never less than the starting distance, so both indices stay -1 when nothing
// is hit. At equal distances the earlier face is kept.
Seen Nearest(const std::vector<Surface>& surfaces, uint32_t mask, const Vec& origin, const Vec& direction)
{
    Seen seen;
    for (size_t s = 0; s < surfaces.size(); ++s)
    {
        if ((mask & (1u << surfaces[s].layer)) == 0)
            continue;
        for (size_t f = 0; f < surfaces[s].faces.size(); ++f)
        {
            const double t = Hit(surfaces[s].faces[f], origin, direction);
            if (t < seen.distance)
                seen = Seen{int(s), int(f), t};
        }
    }
    return seen;
}

Colour ReadColour(const Json& value, Colour fallback)
{
    const Vec v = ReadVec(value, fallback);
    return {v[0], v[1], v[2]};
}

// False means bad input and ends the check. An object without a mesh renderer and filter is no
// error: it returns true with isSurface left false, and the caller passes over it.
bool ReadSurface(const Json& gameObject, const std::string& data, Surface& out, bool& isSurface)
{
    isSurface = false;
    const Json* renderer = Component(gameObject, "MeshRenderer");
    const Json* filter = Component(gameObject, "MeshFilter");
    if (renderer == nullptr || filter == nullptr)
        return true;
    Json mesh, material;
    const Json materials = renderer->value("m_Materials", Json::array());
    // The test for an empty list must come before materials[0], which may not be read from an
    // empty constant array.
    if (!ReadJsonFile(data + "/" + AssetOf(filter->value("m_Mesh", Json())), mesh) || materials.empty() ||
        !ReadJsonFile(data + "/" + AssetOf(materials[0]), material))
        return Refuse("a renderer needs a primitive mesh and a material description");
    const std::vector<Face> local = PrimitiveFaces(mesh.value("primitive", ""));
    if (local.empty())
        return Refuse("the reflection check draws quad and cube primitives only");
    const Json* transform = Component(gameObject, "Transform");
    const Json none;
    const Vec position = ReadVec(transform != nullptr ? transform->value("m_LocalPosition", none) : none, {0, 0, 0});
    const Vec scale = ReadVec(transform != nullptr ? transform->value("m_LocalScale", none) : none, {1, 1, 1});
    std::array<double, 4> rotation{0, 0, 0, 1};
    if (transform != nullptr && transform->contains("m_LocalRotation"))
        for (size_t k = 0; k < 4; ++k)
            rotation[k] = (*transform)["m_LocalRotation"][k].get<double>();
    auto scaled = [&](const Vec& v) { return Vec{v[0] * scale[0], v[1] * scale[1], v[2] * scale[2]}; };
    // Scaled, then rotated, then moved; scaling in local space keeps right and up perpendicular.
    // The normal is only rotated, since stretching a box along its own axes does not tilt its
    // faces.
    for (const Face& face : local)
        out.faces.push_back(Face{Add(position, Rotate(rotation, scaled(face.centre))),
            Rotate(rotation, scaled(face.right)), Rotate(rotation, scaled(face.up)), Rotate(rotation, face.normal)});
    out.mirror = material.value("shader", "") == "Shaders/Checks/Reflective.shader";
    out.colour = ReadColour(material.value("colors", Json::object()).value("_Color", Json()), {1, 1, 1});
    out.layer = gameObject.value("layer", 0);
    isSurface = true;
    return true;
}

// A mask may be an object holding its bits or a plain number; otherwise every layer is seen.
// Numbers are read signed and wide first, so -1 wraps to all 32 bits set.
uint32_t ReadMask(const Json& value)
{
    if (value.is_object())
        return value.value("m_Bits", 0xFFFFFFFFu);
    return value.is_number() ? uint32_t(value.get<int64_t>()) : 0xFFFFFFFFu;
}
}

int CheckReflectionProbe(const char* scenePath, const char* dataFolder, const char* shotPath, const char* expectedPath)
{
    Json scene;
    Image shot;
    if (!ReadJsonFile(scenePath, scene) || !ReadPNG(shotPath, shot))
        return 2;
    // Both point into the gameObjects array below, which must stay alive and unchanged while they
    // are read.
    const Json* camera = nullptr;
    const Json* probe = nullptr;
    Vec cameraPosition{0, 0, 0}, probePosition{0, 0, 0};
    std::vector<Surface> surfaces;
    // The camera and probe records point into the scene: walk it in place.
    const Json gameObjects = scene.value("gameObjects", Json::array());
    for (const Json& gameObject : gameObjects)
    {
        const Json* transform = Component(gameObject, "Transform");
        const Vec position = transform != nullptr ? ReadVec(transform->value("m_LocalPosition", Json()), {0, 0, 0})
                                                  : Vec{0, 0, 0};
        if (const Json* c = Component(gameObject, "Camera"))
        {
            camera = c;
            cameraPosition = position;
        }
        if (const Json* p = Component(gameObject, "ReflectionProbe"))
        {
            probe = p;
            probePosition = position;
        }
        Surface surface;
        bool isSurface = false;
        if (!ReadSurface(gameObject, dataFolder, surface, isSurface))
            return 2;
        if (isSurface)
            surfaces.push_back(surface);
    }
    if (camera == nullptr || probe == nullptr || camera->value("orthographic", false))
    {
        Refuse("the reflection check needs one perspective camera and one reflection probe");
        return 2;
    }
    const uint32_t cameraMask = ReadMask(camera->value("m_CullingMask", Json()));
    const uint32_t probeMask = ReadMask(probe->value("m_CullingMask", Json()));
    const Colour clear = ReadColour(camera->value("m_BackGroundColor", Json()), {0.19, 0.3, 0.47});
    const Colour probeClear = ReadColour(probe->value("m_BackGroundColor", Json()), {0.19, 0.3, 0.47});
    // Half the vertical angle in radians: 60 degrees gives tan(30 degrees), about 0.577.
    const double tanHalf = std::tan(camera->value("field of view", 60.0) * kPi / 360.0);
    const double aspect = double(shot.width) / double(shot.height);
    // Drawn deferred, a mirror point fades from the probe to the sky's black
    // over the probe's blend distance inside its box grown by that distance.
    const bool deferred = camera->value("m_RenderingPath", 1) == 3;
    const double blend = probe->value("m_BlendDistance", 1.0);
    const Vec boxCentre = Add(probePosition, ReadVec(probe->value("m_BoxOffset", Json()), {0, 0, 0}));
    const Vec boxSize = ReadVec(probe->value("m_BoxSize", Json()), {10, 10, 10});
    // The smallest margin over the three axes decides. With a box of 10 and a blend of 1, a point
    // 5.5 from the centre along x has 5 + 1 - 5.5 = 0.5 left and weighs 0.5; within 5 it weighs 1,
    // beyond 6 nothing. The floor of 0.001 avoids dividing by zero when there is no blend
    // distance.
    auto probeWeight = [&](const Vec& point) {
        if (!deferred)
            return 1.0;
        double inside = std::numeric_limits<double>::infinity();
        for (size_t k = 0; k < 3; ++k)
            inside = std::min(inside, std::fabs(boxSize[k]) * 0.5 + std::max(blend, 0.0) -
                    std::fabs(point[k] - boxCentre[k]));
        return std::min(std::max(inside / std::max(blend, 0.001), 0.0), 1.0);
    };

    // What a screen position (pixels from the lower left) shows: the surface
    // and face the camera sees, the surface the mirror reflects, the colour.
    struct Sample
    {
        int surface, face, reflected;
        Colour colour;
    };
    auto sampleAt = [&](double px, double py) {
        const Vec ray = Normalised({(2.0 * px / shot.width - 1.0) * tanHalf * aspect,
            (2.0 * py / shot.height - 1.0) * tanHalf, 1.0});
        const Seen seen = Nearest(surfaces, cameraMask, cameraPosition, ray);
        if (seen.surface < 0)
            return Sample{-1, -1, -1, clear};
        const Surface& surface = surfaces[size_t(seen.surface)];
        if (!surface.mirror)
            return Sample{seen.surface, seen.face, -1, surface.colour};
        const Vec normal = Normalised(surface.faces[size_t(seen.face)].normal);
        // Mirrors the ray about a unit normal: (0, 0, 1) meeting a face with normal (0, 0, -1)
        // turns back to (0, 0, -1).
        const Vec reflected = Sub(ray, Scale(normal, 2.0 * Dot(ray, normal)));
        const Seen far = Nearest(surfaces, probeMask, probePosition, reflected);
        // A mirror met by the second ray still hides what lies behind it, but shows the probe's
        // background colour, so reflections go one level deep.
        const bool wall = far.surface >= 0 && !surfaces[size_t(far.surface)].mirror;
        const double weight = probeWeight(Add(cameraPosition, Scale(ray, seen.distance)));
        return Sample{seen.surface, seen.face, wall ? far.surface : -1,
            Scale(wall ? surfaces[size_t(far.surface)].colour : probeClear, weight)};
    };
    // Pixels are numbered row by row from the bottom: in a picture 4 wide, index 6 is column 2 of
    // row 1, with its centre at (2.5, 1.5).
    auto pixelCentre = [&](size_t i, double& px, double& py) {
        px = double(i % size_t(shot.width)) + 0.5;
        py = double(i / size_t(shot.width)) + 0.5;
    };
    // Raised inside skip, so it counts pixels truly only if skip runs once for each.
    long mirrorPixels = 0;
    auto colourAt = [&](size_t i, double* rgb) {
        double px, py;
        pixelCentre(i, px, py);
        const Sample sample = sampleAt(px, py);
        for (size_t k = 0; k < 3; ++k)
            rgb[k] = sample.colour[k];
    };
    auto skip = [&](size_t i) {
        double px, py;
        pixelCentre(i, px, py);
        const Sample centre = sampleAt(px, py);
        const double d = kLetOffPixels;
        const double offsets[8][2] = {{-d, -d}, {0, -d}, {d, -d}, {-d, 0}, {d, 0}, {-d, d}, {0, d}, {d, d}};
        for (const auto& offset : offsets)
        {
            const Sample near = sampleAt(px + offset[0], py + offset[1]);
            // The reflected face is not compared, since all faces of a surface share its colour.
            // Neighbours beyond the picture's border need no special case, because they are cast
            // as rays and not looked up.
            if (near.surface != centre.surface || near.face != centre.face || near.reflected != centre.reflected)
                return true;
        }
        if (centre.surface >= 0 && surfaces[size_t(centre.surface)].mirror)
            ++mirrorPixels;
        return false;
    };
    const PictureComparison comparison = ComparePicture(shot, colourAt, skip, 3);
    if (expectedPath != nullptr)
        WritePNG(expectedPath, comparison.expected);
    std::printf("render-reference: reflection probe, %ld mirror pixels: %ld of %ld pixels differ\n", mirrorPixels,
        comparison.mismatched, comparison.compared);
    // Without the second condition, a picture whose mirrors are out of view or wholly let off
    // would pass on its flat colours alone.
    return comparison.mismatched == 0 && mirrorPixels > 0 ? 0 : 1;
}
