// render-reference: checks a screenshot of a scene description against a
// picture computed here, with no engine code: the cameras by depth, each
// clearing its viewport to its colour, then its opaque quads with a depth
// buffer and its transparent quads farthest first, blended by alpha.
//
//   render-reference SCENE.json DATA_FOLDER SHOT.png [EXPECTED.png]
//
// Every pixel farther than 1.5 px from a projected edge (of a quad or a
// viewport) must lie within 2 of the computed value in each channel. Exits 0
// when the picture is accepted, 1 when not, 2 on bad input; EXPECTED.png,
// when given, receives the computed picture.
//
//   render-reference --lit SCENE.json DATA_FOLDER SHOT.png [EXPECTED.png]
//
// lights the quads first: each quad's colour times (ambient + max(0, N.L) x
// light colour), with the render settings' flat ambient colour and the main
// directional light (the brightest one, its colour times its intensity); the
// quad's normal is its -z axis. Every point light adds, per pixel, the quad's
// colour times max(0, N.L) times its colour and intensity, attenuated by the
// engine's 1024-texel attenuation ramp (1 / (1 + 25 t), faded out from
// t = 0.64 to 1; t the squared distance over the squared range) sampled
// bilinearly at t, as its additive pass does. Pixels must then lie within 3.
//
//   render-reference --deferred SCENE.json DATA_FOLDER SHOT.png [EXPECTED.png]
//
// lights the quads as --lit does, in the deferred shading camera's
// arithmetic: a lighting buffer of 10 bits a channel holds exp2(-light),
// starting from the quad's ambient light, each point light and then the main
// light multiplying their exp2(-light) into it; the final pass writes
// -log2 of the buffer to the 8-bit target.
//
//   render-reference --legacy-deferred SCENE.json DATA_FOLDER SHOT.png [EXPECTED.png]
//
// the same for the legacy deferred lighting camera: the light buffer starts
// white, each point light and then the main light multiply their
// exp2(-N.L x colour x attenuation) into it (the device's rounding of the
// buffer lies within the tolerance), and each quad's final pass writes its
// colour times (ambient + -log2 of the buffer) to the 8-bit target.
//
//   render-reference --metal-trace SCENE.json DATA_FOLDER TRACE.txt
//
// checks instead the draws a Metal trace recorded (each draw's stage buffers
// 0): in every committed frame, camera by camera, the opaque quads the camera
// sees in any order, then its transparent ones farthest first, each draw's
// vertex constants holding the quad's model-view-projection (clip depth 0 to
// 1) and its fragment constants the material's colour, within 1e-5. Draws of
// the clear shader (viewport clears) are not scene draws and are passed over.
//
//   render-reference --record RECORD.json --image SHOT.png [--expected OUT.png]
//
// checks a screenshot against the render record the player wrote beside it
// (RecordCheck.h).
//
//   render-reference --gui SCENE.json DATA_FOLDER SHOT.png [EXPECTED.png]
//
// checks a picture of the GUI layer's textures (GuiCheck.h).
//
//   render-reference --baked FRAMES SECONDS SCENE.json DATA_FOLDER SHOT.png [EXPECTED.png]
//
// checks a picture of lightmaps, light probes and lens flares (BakedCheck.h).
//
//   render-reference --reflection SCENE.json DATA_FOLDER SHOT.png [EXPECTED.png]
//
// checks a picture of mirrors showing a reflection probe (ReflectionCheck.h).
//
//   render-reference --supersize F [--lit] SCENE.json DATA_FOLDER SHOT.png [EXPECTED.png]
//
// checks a screenshot the player took F times the screen's size each way:
// the screen is SHOT's size divided by F, and pixel (i, j) (bottom row 0) is
// the scene at (i / F, j / F) in the screen's pixels, the lower-left corner
// of its sub-pixel, where the capture's tile offsets put its sample.
#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BakedCheck.h"
#include "ReflectionCheck.h"
#include "CheckerSupport.h"
#include "GuiCheck.h"
#include "PictureFile.h"
#include "RecordCheck.h"

namespace
{
using Json = nlohmann::json;

struct Vec3
{
    double x = 0, y = 0, z = 0;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

struct Quat
{
    double x = 0, y = 0, z = 0, w = 1;
};
Vec3 Rotate(const Quat& q, Vec3 v)
{
    const Vec3 u{q.x, q.y, q.z};
    const Vec3 t = Cross(u, v) * 2.0;
    return v + t * q.w + Cross(u, t);
}
Vec3 RotateInverse(const Quat& q, Vec3 v) { return Rotate(Quat{-q.x, -q.y, -q.z, q.w}, v); }

struct Colour
{
    double r = 0, g = 0, b = 0, a = 1;
};

struct CameraDesc
{
    double depth = 0;
    double rect[4] = {0, 0, 1, 1};
    int clearFlags = 1;
    Colour background{49 / 255.0, 77 / 255.0, 121 / 255.0, 5 / 255.0};
    double fov = 60, nearPlane = 0.3, farPlane = 1000;
    bool orthographic = false;
    double orthoSize = 5;
    uint32_t mask = 0xFFFFFFFFu;
    Vec3 position;
    Quat rotation;
    int order = 0;
};

struct QuadDesc
{
    Vec3 corners[4];   // world space, in the order (-,-), (+,-), (+,+), (-,+)
    Vec3 normal;       // the quad faces -z
    Colour base;       // the material's colour before lighting
    Vec3 position, scale{1, 1, 1};
    Quat rotation;
    Colour colour;
    bool transparent = false;
    int layer = 0;
    int order = 0;
};

// A point light of a lit check: each draws one additive pass.
struct PointLightDesc
{
    Vec3 position;
    Colour colour;
    double range = 10;
};

// The lighting of a lit check: the flat ambient colour, the main light and
// the point lights.
struct LightingDesc
{
    Colour ambient{0, 0, 0, 1};
    Vec3 toLight{0, 0, 0};
    Colour light{0, 0, 0, 1};
    double score = -1;
    std::vector<PointLightDesc> points;
};

// The attenuation ramp's texel x of 1024 (as the engine fills it, in single
// precision, stored in 16 bits) and its bilinear, clamped sample at t.
double AttenuationTexel(int x)
{
    const float t = float(x) / 1024.0f;
    float a = 1.0f / (1.0f + 25.0f * t);
    if (t >= 0.64000005f)
        a = t > 1.0f ? 0.0f : a * ((t - 0.64000005f) / -0.35999995f + 1.0f);
    return std::floor(double(a) * 65535.0 + 0.5) / 65535.0;
}

double SampleAttenuation(double t)
{
    const double s = t * 1024.0 - 0.5;
    const double base = std::floor(s);
    const double frac = s - base;
    const int i0 = std::clamp(int(base), 0, 1023), i1 = std::clamp(int(base) + 1, 0, 1023);
    return AttenuationTexel(i0) * (1 - frac) + AttenuationTexel(i1) * frac;
}

Vec3 ReadVec3(const Json& value, Vec3 fallback)
{
    if (value.is_array() && value.size() == 3)
        return {value[0].get<double>(), value[1].get<double>(), value[2].get<double>()};
    if (value.is_object())
        return {value.value("x", 0.0), value.value("y", 0.0), value.value("z", 0.0)};
    return fallback;
}

Colour ReadColour(const Json& value, Colour fallback)
{
    if (value.is_array() && value.size() == 4)
        return {value[0].get<double>(), value[1].get<double>(), value[2].get<double>(), value[3].get<double>()};
    if (value.is_object())
        return {value.value("r", 0.0), value.value("g", 0.0), value.value("b", 0.0), value.value("a", 1.0)};
    return fallback;
}

// The scene's root game objects with a camera, and those that draw a quad.
// A material's "_MainTex" PNG or JPEG (of one colour: its centre texel) times its colour.
bool ApplyMainTexture(const Json& material, const std::string& data, Colour& colour);

bool ReadScene(const std::string& scenePath, const std::string& data, std::vector<CameraDesc>& cameras,
    std::vector<QuadDesc>& quads, LightingDesc* lighting = nullptr)
{
    std::string text;
    if (!ReadFile(scenePath, text))
        return Refuse("cannot read " + scenePath);
    const Json scene = Json::parse(text, nullptr, false);
    if (scene.is_discarded() || !scene.contains("gameObjects"))
        return Refuse(scenePath + " is no scene description");
    if (lighting != nullptr)
        for (const Json& manager : scene.value("levelManagers", Json::array()))
            if (manager.value("class", "") == "RenderSettings")
            {
                const Colour sky = ReadColour(manager.value("m_AmbientSkyColor", Json()), Colour{0.212, 0.227, 0.259, 1});
                const double intensity = manager.value("m_AmbientIntensity", 1.0);
                lighting->ambient = Colour{sky.r * intensity, sky.g * intensity, sky.b * intensity, 1};
            }
    int order = 0;
    for (const Json& gameObject : scene["gameObjects"])
    {
        if (gameObject.contains("children"))
            return Refuse("children are not drawn by the reference");
        if (gameObject.value("active", true) == false)
            continue;
        Vec3 position, scale{1, 1, 1};
        Quat rotation;
        const Json* camera = nullptr;
        const Json* filter = nullptr;
        const Json* renderer = nullptr;
        const Json* light = nullptr;
        const Json components = gameObject.value("components", Json::array());
        for (const Json& component : components)
        {
            const std::string kind = component.value("class", "");
            if (kind == "Transform")
            {
                position = ReadVec3(component.value("m_LocalPosition", Json()), position);
                scale = ReadVec3(component.value("m_LocalScale", Json()), scale);
                const Json r = component.value("m_LocalRotation", Json());
                if (r.is_array() && r.size() == 4)
                    rotation = {r[0].get<double>(), r[1].get<double>(), r[2].get<double>(), r[3].get<double>()};
            }
            else if (kind == "Camera")
                camera = &component;
            else if (kind == "MeshFilter")
                filter = &component;
            else if (kind == "MeshRenderer")
                renderer = &component;
            else if (kind == "Light")
                light = &component;
        }
        ++order;
        if (lighting != nullptr && light != nullptr && light->value("m_Enabled", true) && light->value("m_Type", 2) == 2)
        {
            const Colour c = ReadColour(light->value("m_Color", Json()), Colour{1, 1, 1, 1});
            const double intensity = light->value("m_Intensity", 1.0);
            lighting->points.push_back(PointLightDesc{position,
                Colour{c.r * intensity, c.g * intensity, c.b * intensity, 1}, light->value("m_Range", 10.0)});
        }
        if (lighting != nullptr && light != nullptr && light->value("m_Enabled", true) && light->value("m_Type", 2) == 1)
        {
            const Colour c = ReadColour(light->value("m_Color", Json()), Colour{1, 1, 1, 1});
            const double intensity = light->value("m_Intensity", 1.0);
            const double score = intensity * (0.3 * c.r + 0.59 * c.g + 0.11 * c.b);
            if (score > lighting->score)
            {
                lighting->score = score;
                lighting->light = Colour{c.r * intensity, c.g * intensity, c.b * intensity, 1};
                lighting->toLight = Rotate(rotation, Vec3{0, 0, -1});
            }
        }
        if (camera != nullptr && camera->value("m_Enabled", true))
        {
            CameraDesc c;
            c.depth = camera->value("m_Depth", 0.0);
            const Json rect = camera->value("m_NormalizedViewPortRect", Json());
            if (rect.is_array() && rect.size() == 4)
                for (int i = 0; i < 4; ++i)
                    c.rect[i] = rect[i].get<double>();
            else if (rect.is_object())
            {
                c.rect[0] = rect.value("x", 0.0);
                c.rect[1] = rect.value("y", 0.0);
                c.rect[2] = rect.value("width", 1.0);
                c.rect[3] = rect.value("height", 1.0);
            }
            c.clearFlags = camera->value("m_ClearFlags", 1);
            c.background = ReadColour(camera->value("m_BackGroundColor", Json()), c.background);
            c.fov = camera->value("field of view", 60.0);
            c.nearPlane = camera->value("near clip plane", 0.3);
            c.farPlane = camera->value("far clip plane", 1000.0);
            c.orthographic = camera->value("orthographic", false);
            c.orthoSize = camera->value("orthographic size", 5.0);
            const Json mask = camera->value("m_CullingMask", Json());
            if (mask.is_number())
                c.mask = mask.get<uint32_t>();
            else if (mask.is_object())
                c.mask = mask.value("m_Bits", 0xFFFFFFFFu);
            c.position = position;
            c.rotation = rotation;
            c.order = order;
            cameras.push_back(c);
        }
        if (filter == nullptr || renderer == nullptr || !renderer->value("m_Enabled", true))
            continue;
        const std::string mesh = filter->value("m_Mesh", Json::object()).value("asset", "");
        std::string meshText;
        if (!ReadFile(data + "/" + mesh, meshText) || Json::parse(meshText, nullptr, false).value("primitive", "") != "Quad")
            return Refuse(gameObject.value("name", "") + ": only quad primitives are drawn by the reference");
        const Json materials = renderer->value("m_Materials", Json::array());
        if (materials.size() != 1)
            return Refuse(gameObject.value("name", "") + ": one material per quad");
        std::string materialText;
        const std::string materialPath = materials[0].value("asset", "");
        if (!ReadFile(data + "/" + materialPath, materialText))
            return Refuse("cannot read material " + materialPath);
        const Json material = Json::parse(materialText, nullptr, false);
        QuadDesc quad;
        quad.colour = ReadColour(material.value("colors", Json::object()).value("_Color", Json()), Colour{1, 1, 1, 1});
        if (!ApplyMainTexture(material, data, quad.colour))
            return Refuse("cannot read the texture of material " + materialPath);
        std::string shaderText;
        ReadFile(data + "/" + material.value("shader", ""), shaderText);
        const int queue = material.value("renderQueue", -1);
        quad.transparent = queue > 2500 || (queue < 0 && shaderText.find("\"Queue\" = \"Transparent\"") != std::string::npos);
        quad.layer = gameObject.value("layer", 0);
        quad.order = order;
        quad.position = position;
        quad.scale = scale;
        quad.rotation = rotation;
        quad.normal = Rotate(rotation, Vec3{0, 0, -1});
        const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i)
        {
            const Vec3 local{0.5 * signs[i][0] * scale.x, 0.5 * signs[i][1] * scale.y, 0};
            quad.corners[i] = position + Rotate(rotation, local);
        }
        quads.push_back(quad);
    }
    return true;
}



bool ReadTexturePicture(const std::string& path, Image& image)
{
    const bool jpeg = path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
    return jpeg ? ReadJPEG(path, image) : ReadPNG(path, image);
}

bool ApplyMainTexture(const Json& material, const std::string& data, Colour& colour)
{
    const Json textures = material.value("textures", Json::object());
    if (!textures.is_object() || !textures.contains("_MainTex"))
        return true;
    Image texture;
    if (!ReadTexturePicture(data + "/" + textures["_MainTex"].value("asset", ""), texture) || texture.width == 0 ||
        texture.height == 0)
        return false;
    const size_t centre = (size_t(texture.height / 2) * size_t(texture.width) + size_t(texture.width / 2)) * 4;
    colour.r *= texture.rgba[centre] / 255.0;
    colour.g *= texture.rgba[centre + 1] / 255.0;
    colour.b *= texture.rgba[centre + 2] / 255.0;
    colour.a *= texture.rgba[centre + 3] / 255.0;
    return true;
}


struct Point2
{
    double x, y;
};

// Rounds both edges half up, as the engine's pixel rectangles do.
int RoundHalfUp(double v) { return int(std::floor(v + 0.5)); }

struct ViewportPixels
{
    int x0, y0, x1, y1;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

ViewportPixels CameraPixels(const CameraDesc& camera, int width, int height)
{
    return {std::max(0, RoundHalfUp(camera.rect[0] * width)), std::max(0, RoundHalfUp(camera.rect[1] * height)),
        std::min(width, RoundHalfUp((camera.rect[0] + camera.rect[2]) * width)),
        std::min(height, RoundHalfUp((camera.rect[1] + camera.rect[3]) * height))};
}

// A quad's local point through its transform and the camera into clip space,
// depth from 0 at the near plane to 1 at the far one.
std::array<double, 4> ClipOf(const CameraDesc& camera, double aspect, const QuadDesc& quad, Vec3 local)
{
    const Vec3 scaled{local.x * quad.scale.x, local.y * quad.scale.y, local.z * quad.scale.z};
    const Vec3 world = quad.position + Rotate(quad.rotation, scaled);
    const Vec3 p = RotateInverse(camera.rotation, world - camera.position);
    const double range = camera.farPlane - camera.nearPlane;
    if (camera.orthographic)
        return {p.x / (camera.orthoSize * aspect), p.y / camera.orthoSize, (p.z - camera.nearPlane) / range, 1.0};
    const double f = 1.0 / std::tan(camera.fov * 0.5 * M_PI / 180.0);
    return {p.x * f / aspect, p.y * f, p.z * camera.farPlane / range - camera.farPlane * camera.nearPlane / range, p.z};
}

// Column by column, as the stage constants hold a matrix.
std::array<double, 16> ModelViewProjection(const CameraDesc& camera, double aspect, const QuadDesc& quad)
{
    const std::array<double, 4> origin = ClipOf(camera, aspect, quad, Vec3{});
    std::array<double, 16> m{};
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int column = 0; column < 3; ++column)
    {
        const std::array<double, 4> clip = ClipOf(camera, aspect, quad, axes[column]);
        for (int row = 0; row < 4; ++row)
            m[size_t(column * 4 + row)] = clip[size_t(row)] - origin[size_t(row)];
    }
    for (int row = 0; row < 4; ++row)
        m[size_t(12 + row)] = origin[size_t(row)];
    return m;
}

struct TracedDraw
{
    std::string pipeline;
    std::vector<double> vertex, fragment;
};

struct TracedFrame
{
    int width = 0, height = 0;
    std::vector<TracedDraw> draws;
};

std::vector<double> ReadFloats(std::istringstream& line)
{
    size_t count = 0;
    line >> count;
    std::vector<double> values(count, 0.0);
    for (double& value : values)
        line >> value;
    return values;
}

// The trace's committed frames that drew, with the size of their first pass.
std::vector<TracedFrame> ReadTrace(const std::string& text)
{
    std::vector<TracedFrame> frames(1);
    std::istringstream lines(text);
    std::string pipeline, line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string word;
        words >> word;
        TracedFrame& frame = frames.back();
        if (word == "pass" && frame.width == 0)
        {
            char by = 0;
            words >> frame.width >> by >> frame.height;
        }
        else if (word == "pipeline")
        {
            std::getline(words >> std::ws, pipeline);
        }
        else if ((word == "drawIndexed" || word == "draw") && line.find(" ignored") == std::string::npos)
            frame.draws.push_back({pipeline, {}, {}});
        else if (word == "vertexBuffer0" && !frame.draws.empty())
            frame.draws.back().vertex = ReadFloats(words);
        else if (word == "fragmentBuffer0" && !frame.draws.empty())
            frame.draws.back().fragment = ReadFloats(words);
        else if (word == "commit")
        {
            if (frame.draws.empty())
                frame = TracedFrame();
            else
                frames.emplace_back();
        }
    }
    if (frames.back().draws.empty())
        frames.pop_back();
    return frames;
}

bool Near(const std::vector<double>& got, const double* want, size_t count, double tolerance)
{
    if (got.size() < count)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (!(std::fabs(got[i] - want[i]) <= tolerance))
            return false;
    return true;
}

std::string Describe(const std::vector<double>& values, size_t count)
{
    std::string text;
    for (size_t i = 0; i < std::min(count, values.size()); ++i)
    {
        char value[32];
        std::snprintf(value, sizeof(value), "%s%.7g", i == 0 ? "" : " ", values[i]);
        text += value;
    }
    return "(" + text + ")";
}

// One frame's scene draws against the cameras' visible quads; the first
// difference is told.
bool CheckTracedFrame(const std::vector<CameraDesc>& cameras, const std::vector<QuadDesc>& quads,
    const TracedFrame& frame, int frameIndex, int& sceneDraws, int& clearDraws)
{
    const double kTolerance = 1e-5;
    std::vector<const TracedDraw*> draws;
    for (const TracedDraw& draw : frame.draws)
    {
        if (draw.pipeline == "Hidden/InternalClear")
            ++clearDraws;
        else
            draws.push_back(&draw);
    }
    sceneDraws = int(draws.size());
    size_t next = 0;
    const std::string where = "frame " + std::to_string(frameIndex + 1) + ": ";
    for (const CameraDesc& camera : cameras)
    {
        const ViewportPixels pixels = CameraPixels(camera, frame.width, frame.height);
        if (pixels.Empty())
            continue;
        const double aspect = double(pixels.x1 - pixels.x0) / double(pixels.y1 - pixels.y0);
        struct Expected
        {
            const QuadDesc* quad;
            std::array<double, 16> mvp;
            double distance;
        };
        std::vector<Expected> opaque, transparent;
        for (const QuadDesc& quad : quads)
        {
            if ((camera.mask & (1u << (quad.layer & 31))) == 0)
                continue;
            Vec3 centre;
            for (const Vec3& corner : quad.corners)
                centre = centre + corner * 0.25;
            const Vec3 offset = centre - camera.position;
            const Expected expected{&quad, ModelViewProjection(camera, aspect, quad), Dot(offset, offset)};
            (quad.transparent ? transparent : opaque).push_back(expected);
        }
        std::stable_sort(transparent.begin(), transparent.end(),
            [](const Expected& a, const Expected& b) { return a.distance > b.distance; });
        auto matches = [&](const TracedDraw& draw, const Expected& expected) {
            const Colour& c = expected.quad->colour;
            const double colour[4] = {c.r, c.g, c.b, c.a};
            return Near(draw.vertex, expected.mvp.data(), 16, kTolerance) && Near(draw.fragment, colour, 4, kTolerance);
        };
        // Opaque quads in any order, each once.
        std::vector<bool> used(opaque.size(), false);
        for (size_t k = 0; k < opaque.size(); ++k, ++next)
        {
            if (next >= draws.size())
                return Refuse(where + "draws end before camera at depth " + std::to_string(camera.depth) + "'s opaque quads");
            bool found = false;
            for (size_t q = 0; q < opaque.size() && !found; ++q)
                if (!used[q] && matches(*draws[next], opaque[q]))
                    found = used[q] = true;
            if (!found)
                return Refuse(where + "scene draw " + std::to_string(next + 1) + " (" + draws[next]->pipeline +
                    ") differ from every opaque quad of camera at depth " + std::to_string(camera.depth) +
                    ": MVP " + Describe(draws[next]->vertex, 16) + ", colour " + Describe(draws[next]->fragment, 4));
        }
        for (size_t k = 0; k < transparent.size(); ++k, ++next)
        {
            if (next >= draws.size() || !matches(*draws[next], transparent[k]))
                return Refuse(where + "scene draw " + std::to_string(next + 1) + " differ from transparent quad " +
                    std::to_string(k + 1) + " (farthest first) of camera at depth " + std::to_string(camera.depth) +
                    (next < draws.size() ? ": MVP " + Describe(draws[next]->vertex, 16) + ", colour " +
                                               Describe(draws[next]->fragment, 4)
                                         : std::string(": no draw")));
        }
    }
    if (next != draws.size())
        return Refuse(where + std::to_string(draws.size() - next) + " scene draw(s) more than the scene's quads differ");
    return true;
}

int CheckMetalTrace(const char* scenePath, const char* data, const char* tracePath)
{
    std::vector<CameraDesc> cameras;
    std::vector<QuadDesc> quads;
    std::string text;
    if (!ReadScene(scenePath, data, cameras, quads))
        return 2;
    if (!ReadFile(tracePath, text))
    {
        Refuse(std::string("cannot read ") + tracePath);
        return 2;
    }
    std::stable_sort(cameras.begin(), cameras.end(), [](const CameraDesc& a, const CameraDesc& b) { return a.depth < b.depth; });
    const std::vector<TracedFrame> frames = ReadTrace(text);
    if (frames.empty())
    {
        Refuse("the trace holds no frame that drew");
        return 1;
    }
    int sceneDraws = 0, clearDraws = 0;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        int frameClears = 0;
        if (!CheckTracedFrame(cameras, quads, frames[i], int(i), sceneDraws, frameClears))
            return 1;
        clearDraws = frameClears;
    }
    std::printf("render-reference: %zu frame(s) of %d x %d, %d camera(s), %zu quad(s): %d scene draw(s) and %d clear "
                "draw(s) a frame match\n",
        frames.size(), frames[0].width, frames[0].height, int(cameras.size()), quads.size(), sceneDraws, clearDraws);
    return 0;
}
}

// Each quad's colour lit by the ambient colour and the main light.
void LightQuads(const LightingDesc& lighting, std::vector<QuadDesc>& quads)
{
    for (QuadDesc& quad : quads)
    {
        quad.base = quad.colour;
        const double diffuse = std::max(0.0, Dot(quad.normal, lighting.toLight));
        Colour& c = quad.colour;
        c.r *= lighting.ambient.r + diffuse * lighting.light.r;
        c.g *= lighting.ambient.g + diffuse * lighting.light.g;
        c.b *= lighting.ambient.b + diffuse * lighting.light.b;
    }
}

// The additive passes of the point lights at one world point of a quad;
// each pass lands on the 8-bit target, as the device blends them.
void AddPointLights(const LightingDesc& lighting, const QuadDesc& quad, Vec3 world, Colour& c)
{
    auto quantise = [](double v) { return std::round(std::clamp(v, 0.0, 1.0) * 255.0) / 255.0; };
    c = Colour{quantise(c.r), quantise(c.g), quantise(c.b), c.a};
    for (const PointLightDesc& light : lighting.points)
    {
        const Vec3 toLight = light.position - world;
        const double distance2 = Dot(toLight, toLight);
        const double length = std::sqrt(distance2);
        const double diffuse = length > 0 ? std::max(0.0, Dot(quad.normal, toLight * (1.0 / length))) : 0.0;
        const double attenuation = SampleAttenuation(distance2 / (light.range * light.range));
        const double k = diffuse * attenuation;
        c = Colour{quantise(c.r + quad.base.r * k * light.colour.r), quantise(c.g + quad.base.g * k * light.colour.g),
            quantise(c.b + quad.base.b * k * light.colour.b), c.a};
    }
}

// The legacy deferred lighting camera's picture of one world point of a
// quad: the lights multiplied into the light buffer as exp2(-light), decoded
// by the quad's final pass.
Colour LegacyDeferredColour(const LightingDesc& lighting, const QuadDesc& quad, Vec3 world)
{
    auto quantise = [](double v) { return std::round(std::clamp(v, 0.0, 1.0) * 255.0) / 255.0; };
    double buffer[3] = {1.0, 1.0, 1.0};
    // Without HDR exp2(-light) keeps the buffer within 0..1.
    auto multiply = [&](const Colour& light, double scale) {
        const double colour[3] = {light.r, light.g, light.b};
        for (int k = 0; k < 3; ++k)
            buffer[k] = buffer[k] * std::exp2(-scale * colour[k]);
    };
    for (const PointLightDesc& light : lighting.points)
    {
        const Vec3 toLight = light.position - world;
        const double distance2 = Dot(toLight, toLight);
        const double length = std::sqrt(distance2);
        const double diffuse = length > 0 ? std::max(0.0, Dot(quad.normal, toLight * (1.0 / length))) : 0.0;
        multiply(light.colour, diffuse * SampleAttenuation(distance2 / (light.range * light.range)));
    }
    multiply(lighting.light, std::max(0.0, Dot(quad.normal, lighting.toLight)));
    return Colour{quantise(quad.base.r * (lighting.ambient.r - std::log2(buffer[0]))),
        quantise(quad.base.g * (lighting.ambient.g - std::log2(buffer[1]))),
        quantise(quad.base.b * (lighting.ambient.b - std::log2(buffer[2]))), quad.colour.a};
}

// The deferred shading camera's picture of one world point of a quad: its
// lights multiplied into the 10-bit lighting buffer as exp2(-light), decoded
// by the final pass into the 8-bit target.
Colour DeferredColour(const LightingDesc& lighting, const QuadDesc& quad, Vec3 world)
{
    auto quantise = [](double v, double levels) { return std::round(std::clamp(v, 0.0, 1.0) * levels) / levels; };
    const double kBufferLevels = 1023.0, kTargetLevels = 255.0;
    double buffer[3];
    const double base[3] = {quad.base.r, quad.base.g, quad.base.b};
    const double ambient[3] = {lighting.ambient.r, lighting.ambient.g, lighting.ambient.b};
    for (int k = 0; k < 3; ++k)
        buffer[k] = quantise(std::exp2(-base[k] * ambient[k]), kBufferLevels);
    auto multiply = [&](const double light[3], double scale) {
        for (int k = 0; k < 3; ++k)
            buffer[k] = quantise(buffer[k] * std::exp2(-base[k] * scale * light[k]), kBufferLevels);
    };
    for (const PointLightDesc& light : lighting.points)
    {
        const Vec3 toLight = light.position - world;
        const double distance2 = Dot(toLight, toLight);
        const double length = std::sqrt(distance2);
        const double diffuse = length > 0 ? std::max(0.0, Dot(quad.normal, toLight * (1.0 / length))) : 0.0;
        const double colour[3] = {light.colour.r, light.colour.g, light.colour.b};
        multiply(colour, diffuse * SampleAttenuation(distance2 / (light.range * light.range)));
    }
    const double main[3] = {lighting.light.r, lighting.light.g, lighting.light.b};
    multiply(main, std::max(0.0, Dot(quad.normal, lighting.toLight)));
    return Colour{quantise(-std::log2(buffer[0]), kTargetLevels), quantise(-std::log2(buffer[1]), kTargetLevels),
        quantise(-std::log2(buffer[2]), kTargetLevels), quad.colour.a};
}

int main(int argc, char** argv)
{
    if ((argc == 5 || argc == 6) && std::string(argv[1]) == "--gui")
        return CheckGuiLayer(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
    if ((argc == 7 || argc == 8) && std::string(argv[1]) == "--baked")
        return CheckBakedLighting(std::atoi(argv[2]), std::atof(argv[3]), argv[4], argv[5], argv[6],
            argc == 8 ? argv[7] : nullptr);
    if ((argc == 5 || argc == 6) && std::string(argv[1]) == "--reflection")
        return CheckReflectionProbe(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
    if (argc == 5 && std::string(argv[1]) == "--metal-trace")
        return CheckMetalTrace(argv[2], argv[3], argv[4]);
    if (argc >= 2 && std::string(argv[1]) == "--record")
    {
        if ((argc == 5 || argc == 7) && std::string(argv[3]) == "--image" &&
            (argc == 5 || std::string(argv[5]) == "--expected"))
            return CheckRenderRecord(argv[2], argv[4], argc == 7 ? argv[6] : nullptr);
        argc = 0;
    }
    int superSize = 1;
    if (argc > 2 && std::string(argv[1]) == "--supersize")
    {
        superSize = std::atoi(argv[2]);
        if (superSize < 1)
        {
            std::fprintf(stderr, "render-reference: --supersize needs a whole number from 1 up, not '%s'\n", argv[2]);
            return 2;
        }
        argv += 2;
        argc -= 2;
    }
    // Where a pixel is sampled, from its lower-left corner, in its own units.
    const double sample = superSize > 1 ? 0.0 : 0.5;
    const bool deferred = argc > 1 && std::string(argv[1]) == "--deferred";
    const bool legacyDeferred = argc > 1 && std::string(argv[1]) == "--legacy-deferred";
    const bool lit = deferred || legacyDeferred || (argc > 1 && std::string(argv[1]) == "--lit");
    if (lit)
    {
        ++argv;
        --argc;
    }
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: render-reference [--supersize F] [--lit|--deferred|--legacy-deferred] SCENE.json DATA_FOLDER SHOT.png [EXPECTED.png]\n"
                             "       render-reference --metal-trace SCENE.json DATA_FOLDER TRACE.txt\n"
                             "       render-reference --record RECORD.json --image SHOT.png [--expected OUT.png]\n"
                             "       render-reference --gui SCENE.json DATA_FOLDER SHOT.png [EXPECTED.png]\n"
                             "       render-reference --baked FRAMES SECONDS SCENE.json DATA_FOLDER SHOT.png [EXPECTED.png]\n"
                             "       render-reference --reflection SCENE.json DATA_FOLDER SHOT.png [EXPECTED.png]\n");
        return 2;
    }
    std::vector<CameraDesc> cameras;
    std::vector<QuadDesc> quads;
    Image shot;
    LightingDesc lighting;
    if (!ReadScene(argv[1], argv[2], cameras, quads, lit ? &lighting : nullptr) || !ReadPNG(argv[3], shot))
        return 2;
    if (lit)
        LightQuads(lighting, quads);
    // The lit picture also carries the device's lighting arithmetic.
    const int tolerance = lit ? 3 : 2;
    const int width = shot.width, height = shot.height;
    // Bottom row first while drawing, as the device's rows are.
    std::vector<Colour> colour(size_t(width) * size_t(height), Colour{0, 0, 0, 1});
    std::vector<double> edgeDistance(size_t(width) * size_t(height), 1e9);
    std::vector<bool> covered(size_t(width) * size_t(height), false);
    std::stable_sort(cameras.begin(), cameras.end(), [](const CameraDesc& a, const CameraDesc& b) { return a.depth < b.depth; });

    for (const CameraDesc& camera : cameras)
    {
        // Viewports are whole pixels of the screen, not of the larger picture.
        const int screenWidth = width / superSize, screenHeight = height / superSize;
        const int x0 = std::max(0, RoundHalfUp(camera.rect[0] * screenWidth) * superSize);
        const int y0 = std::max(0, RoundHalfUp(camera.rect[1] * screenHeight) * superSize);
        const int x1 = std::min(width, RoundHalfUp((camera.rect[0] + camera.rect[2]) * screenWidth) * superSize);
        const int y1 = std::min(height, RoundHalfUp((camera.rect[1] + camera.rect[3]) * screenHeight) * superSize);
        if (x1 <= x0 || y1 <= y0)
            continue;
        const double vw = x1 - x0, vh = y1 - y0, aspect = vw / vh;
        const double f = 1.0 / std::tan(camera.fov * 0.5 * M_PI / 180.0);
        std::vector<double> depth(size_t(width) * size_t(height), camera.farPlane);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                if (camera.clearFlags == 1 || camera.clearFlags == 2 || camera.clearFlags > 4 || camera.clearFlags < 1)
                    colour[i] = camera.background;
                covered[i] = true;
                const double d = std::min({x + sample - x0, x1 - (x + sample), y + sample - y0, y1 - (y + sample)});
                edgeDistance[i] = std::min(edgeDistance[i], d);
            }
        auto toCamera = [&](Vec3 world) { return RotateInverse(camera.rotation, world - camera.position); };
        auto project = [&](Vec3 p) -> Point2 {
            double nx, ny;
            if (camera.orthographic)
            {
                nx = p.x / (camera.orthoSize * aspect);
                ny = p.y / camera.orthoSize;
            }
            else
            {
                nx = p.x * f / (aspect * p.z);
                ny = p.y * f / p.z;
            }
            return {x0 + (nx + 1) * 0.5 * vw, y0 + (ny + 1) * 0.5 * vh};
        };
        struct Drawn
        {
            const QuadDesc* quad;
            Vec3 corners[4];
            Point2 screen[4];
            double distance;
        };
        std::vector<Drawn> opaque, transparent;
        for (const QuadDesc& quad : quads)
        {
            if ((camera.mask & (1u << (quad.layer & 31))) == 0)
                continue;
            Drawn drawn{&quad, {}, {}, 0};
            bool inFront = true;
            Vec3 centre;
            for (int k = 0; k < 4; ++k)
            {
                drawn.corners[k] = toCamera(quad.corners[k]);
                inFront = inFront && drawn.corners[k].z > camera.nearPlane && drawn.corners[k].z < camera.farPlane;
                drawn.screen[k] = project(drawn.corners[k]);
                centre = centre + quad.corners[k] * 0.25;
            }
            if (!inFront)
            {
                Refuse("a quad crosses a camera's near or far plane");
                return 2;
            }
            const Vec3 offset = centre - camera.position;
            drawn.distance = Dot(offset, offset);
            (quad.transparent ? transparent : opaque).push_back(drawn);
        }
        // Farthest first; equal distances in scene order.
        std::stable_sort(transparent.begin(), transparent.end(),
            [](const Drawn& a, const Drawn& b) { return a.distance > b.distance; });
        auto draw = [&](const Drawn& drawn, bool blend) {
            const Vec3 normal = Cross(drawn.corners[1] - drawn.corners[0], drawn.corners[3] - drawn.corners[0]);
            const double planeOffset = Dot(normal, drawn.corners[0]);
            double area = 0;
            for (int k = 0; k < 4; ++k)
            {
                const Point2 a = drawn.screen[k], b = drawn.screen[(k + 1) % 4];
                area += a.x * b.y - b.x * a.y;
            }
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                {
                    const Point2 p{x + sample, y + sample};
                    const size_t i = size_t(y) * size_t(width) + size_t(x);
                    bool inside = true;
                    double edge = 1e9;
                    for (int k = 0; k < 4; ++k)
                    {
                        const Point2 a = drawn.screen[k], b = drawn.screen[(k + 1) % 4];
                        const double side = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
                        inside = inside && (area > 0 ? side >= 0 : side <= 0);
                        edge = std::min(edge, SegmentDistance(p.x, p.y, a.x, a.y, b.x, b.y));
                    }
                    edgeDistance[i] = std::min(edgeDistance[i], edge);
                    if (!inside)
                        continue;
                    // The view ray through the pixel centre meets the quad's plane.
                    const double nx = (p.x - x0) / vw * 2 - 1, ny = (p.y - y0) / vh * 2 - 1;
                    double z;
                    if (camera.orthographic)
                    {
                        const Vec3 origin{nx * camera.orthoSize * aspect, ny * camera.orthoSize, 0};
                        z = std::fabs(normal.z) > 1e-12 ? (planeOffset - normal.x * origin.x - normal.y * origin.y) / normal.z : 0;
                    }
                    else
                    {
                        const Vec3 ray{nx * aspect / f, ny / f, 1};
                        const double along = Dot(normal, ray);
                        z = std::fabs(along) > 1e-12 ? planeOffset / along : 0;
                    }
                    if (z >= depth[i])
                        continue;
                    Colour c = drawn.quad->colour;
                    if (lit && (deferred || legacyDeferred || !lighting.points.empty()))
                    {
                        const Vec3 onQuad = camera.orthographic
                            ? Vec3{nx * camera.orthoSize * aspect, ny * camera.orthoSize, z}
                            : Vec3{nx * aspect / f * z, ny / f * z, z};
                        const Vec3 world = camera.position + Rotate(camera.rotation, onQuad);
                        if (deferred)
                            c = DeferredColour(lighting, *drawn.quad, world);
                        else if (legacyDeferred)
                            c = LegacyDeferredColour(lighting, *drawn.quad, world);
                        else
                            AddPointLights(lighting, *drawn.quad, world, c);
                    }
                    if (blend)
                    {
                        Colour& d = colour[i];
                        d = Colour{c.r * c.a + d.r * (1 - c.a), c.g * c.a + d.g * (1 - c.a), c.b * c.a + d.b * (1 - c.a),
                            c.a * c.a + d.a * (1 - c.a)};
                    }
                    else
                    {
                        colour[i] = c;
                        depth[i] = z;
                    }
                }
        };
        for (const Drawn& drawn : opaque)
            draw(drawn, false);
        for (const Drawn& drawn : transparent)
            draw(drawn, true);
    }

    const PictureComparison comparison = ComparePicture(shot,
        [&](size_t i, double* out) {
            out[0] = colour[i].r;
            out[1] = colour[i].g;
            out[2] = colour[i].b;
        },
        [&](size_t i) { return !covered[i] || edgeDistance[i] <= 1.5; }, tolerance);
    if (argc > 4)
        WritePNG(argv[4], comparison.expected);
    std::printf("render-reference: %d x %d, %d camera(s), %zu quad(s), %ld pixels compared, %ld differ\n", width, height,
        int(cameras.size()), quads.size(), comparison.compared, comparison.mismatched);
    if (comparison.compared == 0)
    {
        std::fprintf(stderr, "render-reference: no pixel could be compared\n");
        return 1;
    }
    return comparison.mismatched == 0 ? 0 : 1;
}
