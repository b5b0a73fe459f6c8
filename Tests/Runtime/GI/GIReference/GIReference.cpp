// gi-reference SCENE.json DATA_FOLDER SHOT.png [EXPECTED.png]
//
// Checks a screenshot of a scene of real-time GI with no engine code: one or
// two quads whose mesh renderers have "m_LightmapIndexDynamic" 0, one
// cluster each, lit by the scene's directional light, the sky and each
// other, seen by one orthographic camera looking along +z. The quad in front
// of the camera (unrotated, scale x by y about its position) shows its
// material's "_Color" times its irradiance; the other one lies behind the
// camera. With E a quad's direct light (the light's linear colour times
// max(0, n·l)) plus its sky, a the albedo as the meta pass stores it (one
// byte, at most 0.97) and f = A cos θ1 cos θ2 / (π r²) between the quads'
// centres, the two-patch exchange converges to
// B1 = a1 (E1 + f a2 E2) / (1 − a1 a2 f²) and the seen quad's irradiance is
// f B1 plus its sky. The sky along a normal n is Σ nₐ² times the mean of the
// cube face the axis points to: for a six-texture skybox ("m_AmbientMode" 0)
// its face texture sampled bilinearly at the 8 × 8 capture's pixel centres,
// each byte / 255 times "m_AmbientIntensity" in linear; none otherwise. The
// irradiance is encoded as RGBM of range 5 (the multiplier rounded up to a
// byte step) and decoded as the surface shader does in gamma space:
// rgb × 5 × m^0.4545454. The rest is the clear colour. Pixels farther than
// 1.5 px from the quad's edges must lie within 3. Exits 0 when accepted, 1
// when not, 2 on bad input.
//
// With the player's "-gi-debug-renderer NAME -gi-debug-type 3" after the
// files, the picture also holds the debug overlay of NAME's system in the
// lower-left corner: a white border one pixel wide round the texture at
// (5, 5), as tall as fits in the screen less 10 pixels at the system's
// aspect (its quads are square in texels, so the aspect follows from their
// scale-offsets in the system). Each quad's part of the system texture
// shows its irradiance (the other quad's bounce f B plus its sky) as stored
// in RGBM, decoded as the debug shader states, 5 × m × rgb, shown through
// x^(1/2.2); NAME's part is covered by its UV layout, the colour
// (0.490196, 0.690196, 0.980392) blended at 0.372549. Pixels within 1.5 px of
// the overlay's rectangles are let off too. When NAME is the seen quad, its
// bounding box (bounds grown by 1 %) is drawn in the layout colour, opaque,
// and its lines are checked where they pass the let-off band.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../Player/RenderReference/CheckerSupport.h"
#include "../../Player/RenderReference/PictureFile.h"

namespace
{
using Json = nlohmann::json;
typedef std::array<double, 3> Vec;
constexpr double kPi = 3.14159265358979323846;
constexpr double kIrradianceRange = 5.0;
constexpr double kGammaDecodeExponent = 0.4545454;
constexpr double kMaxAlbedo = 0.97;
// The debug view's UV layout colour and its blend.
constexpr double kLayoutColour[3] = {0.490196, 0.690196, 0.980392};
constexpr double kLayoutAlpha = 0.372549;

struct LitQuad
{
    std::string name;
    Vec centre, normal;
    double area = 0, scaleX = 1, scaleY = 1;
    Vec colour{1, 1, 1};
    bool rotated = false;
    // Where its texels lie in its system's texture: u0, u1, v0, v1.
    std::array<double, 4> inSystem{0, 1, 0, 1};
};

// A rectangle of pixels counted from the lower left, as viewports are.
struct PixelRect
{
    double x0, y0, x1, y1;
    bool Holds(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    double EdgeDistance(double x, double y) const
    {
        return std::min({SegmentDistance(x, y, x0, y0, x1, y0), SegmentDistance(x, y, x1, y0, x1, y1),
            SegmentDistance(x, y, x1, y1, x0, y1), SegmentDistance(x, y, x0, y1, x0, y0)});
    }
};

const Json* Component(const Json& gameObject, const char* className)
{
    if (!gameObject.contains("components") || !gameObject["components"].is_array())
        return nullptr;
    for (const Json& component : gameObject["components"])
        if (component.is_object() && component.value("class", "") == className)
            return &component;
    return nullptr;
}

std::vector<double> Numbers(const Json* component, const char* field, std::vector<double> fallback)
{
    if (component == nullptr || !component->contains(field) || !(*component)[field].is_array())
        return fallback;
    std::vector<double> values;
    for (const Json& value : (*component)[field])
        values.push_back(value.get<double>());
    return values.size() >= fallback.size() ? values : fallback;
}

// q (x, y, z, w) applied to v.
Vec Rotate(const std::vector<double>& q, const Vec& v)
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double tx = 2 * (y * v[2] - z * v[1]), ty = 2 * (z * v[0] - x * v[2]), tz = 2 * (x * v[1] - y * v[0]);
    return {v[0] + w * tx + (y * tz - z * ty), v[1] + w * ty + (z * tx - x * tz), v[2] + w * tz + (x * ty - y * tx)};
}

double Dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The sRGB curve, with x^2.2 above 1, as lights enter the solver.
double GammaToLinear(double x)
{
    if (x <= 0.04045)
        return x / 12.92;
    if (x < 1.0)
        return std::pow((x + 0.055) / 1.055, 2.4);
    return x == 1.0 ? 1.0 : std::pow(x, 2.2);
}

double FormFactor(const LitQuad& receiver, const LitQuad& sender)
{
    const Vec d = {sender.centre[0] - receiver.centre[0], sender.centre[1] - receiver.centre[1],
        sender.centre[2] - receiver.centre[2]};
    const double r2 = Dot(d, d), r = std::sqrt(r2);
    const double cosReceiver = Dot(receiver.normal, d) / r, cosSender = -Dot(sender.normal, d) / r;
    if (r2 <= 0 || cosReceiver <= 0 || cosSender <= 0)
        return 0;
    return std::min(1.0, sender.area * cosReceiver * cosSender / (kPi * r2));
}

// What a lightmap texel of irradiance e shows after RGBM of range 5 (one
// multiplier for the three channels) and the shader's gamma-space decode.
Vec StoredIrradiance(const Vec& e)
{
    const double peak = std::clamp(std::max({e[0], e[1], e[2]}) / kIrradianceRange, 1e-6, 1.0);
    const double m = std::ceil(peak * 255.0) / 255.0;
    Vec shown;
    for (size_t k = 0; k < 3; ++k)
    {
        const double rgb = std::round(std::clamp(e[k] / (m * kIrradianceRange), 0.0, 1.0) * 255.0) / 255.0;
        shown[k] = rgb * kIrradianceRange * std::pow(m, kGammaDecodeExponent);
    }
    return shown;
}

// What the debug overlay shows of irradiance e stored as RGBM of range 5:
// 5 × m × rgb through x^(1/2.2), as bytes.
Vec OverlayIrradiance(const Vec& e)
{
    const double peak = std::clamp(std::max({e[0], e[1], e[2]}) / kIrradianceRange, 1e-6, 1.0);
    const double m = std::ceil(peak * 255.0) / 255.0;
    Vec shown;
    for (size_t k = 0; k < 3; ++k)
    {
        const double rgb = std::round(std::clamp(e[k] / (m * kIrradianceRange), 0.0, 1.0) * 255.0) / 255.0;
        shown[k] = std::round(std::min(1.0, std::pow(rgb * kIrradianceRange * m, 1.0 / 2.2)) * 255.0) / 255.0;
    }
    return shown;
}

// The mean linear colour of a face texture captured at 8 × 8: bilinear
// samples (clamped) at the pixel centres, stored as bytes.
Vec CapturedFaceMean(const Image& texture, double intensity)
{
    constexpr int kCapture = 8;
    auto texel = [&](int x, int y, size_t k) {
        x = std::clamp(x, 0, texture.width - 1);
        y = std::clamp(y, 0, texture.height - 1);
        return double(texture.rgba[(size_t(y) * size_t(texture.width) + size_t(x)) * 4 + k]);
    };
    Vec sum{0, 0, 0};
    for (int j = 0; j < kCapture; ++j)
        for (int i = 0; i < kCapture; ++i)
        {
            const double x = (i + 0.5) / kCapture * texture.width - 0.5, y = (j + 0.5) / kCapture * texture.height - 0.5;
            const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
            const double fx = x - x0, fy = y - y0;
            for (size_t k = 0; k < 3; ++k)
            {
                const double top = texel(x0, y0, k) * (1 - fx) + texel(x0 + 1, y0, k) * fx;
                const double bottom = texel(x0, y0 + 1, k) * (1 - fx) + texel(x0 + 1, y0 + 1, k) * fx;
                const double byte = std::round(top * (1 - fy) + bottom * fy);
                sum[k] += GammaToLinear(byte / 255.0 * intensity);
            }
        }
    for (double& channel : sum)
        channel /= kCapture * kCapture;
    return sum;
}

// Prints "gi-reference: <message>"; answers the exit code of bad input.
int Reject(const std::string& message)
{
    std::fprintf(stderr, "gi-reference: %s\n", message.c_str());
    return 2;
}

bool ReadJsonFile(const std::string& path, Json& out)
{
    std::string text;
    if (!ReadFile(path, text))
        return Reject("cannot read " + path) == 0;
    out = Json::parse(text, nullptr, false);
    return !out.is_discarded() || Reject(path + " is no JSON") == 0;
}
}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    std::string debugRenderer, debugType;
    for (int i = 1; i < argc; ++i)
    {
        const std::string word = argv[i];
        if ((word == "-gi-debug-renderer" || word == "-gi-debug-type") && i + 1 < argc)
            (word == "-gi-debug-renderer" ? debugRenderer : debugType) = argv[++i];
        else
            files.push_back(word);
    }
    if (files.size() < 3 || files.size() > 4 || (debugRenderer.empty() != debugType.empty()) ||
        (!debugType.empty() && debugType != "3"))
    {
        std::fprintf(stderr, "usage: gi-reference SCENE.json DATA_FOLDER SHOT.png [EXPECTED.png] "
                             "[-gi-debug-renderer NAME -gi-debug-type 3]\n");
        return 2;
    }
    const std::string data = files[1];
    Json scene;
    Image shot;
    if (!ReadJsonFile(files[0], scene) || !ReadPNG(files[2], shot))
        return 2;
    const Json* camera = nullptr;
    Vec cameraPosition{0, 0, 0}, sunDirection{0, 0, 1}, sunColour{0, 0, 0};
    std::vector<LitQuad> quads;
    // Kept for the loop's pointers into it.
    const Json gameObjects = scene.value("gameObjects", Json::array());
    for (const Json& gameObject : gameObjects)
    {
        const Json* transform = Component(gameObject, "Transform");
        const std::vector<double> p = Numbers(transform, "m_LocalPosition", {0, 0, 0});
        const std::vector<double> q = Numbers(transform, "m_LocalRotation", {0, 0, 0, 1});
        const std::vector<double> s = Numbers(transform, "m_LocalScale", {1, 1, 1});
        if (const Json* c = Component(gameObject, "Camera"))
        {
            camera = c;
            cameraPosition = {p[0], p[1], p[2]};
        }
        if (const Json* light = Component(gameObject, "Light"); light != nullptr && light->value("m_Type", 1) == 1)
        {
            sunDirection = Rotate(q, {0, 0, 1});
            const std::vector<double> c = Numbers(light, "m_Color", {1, 1, 1, 1});
            const double intensity = light->value("m_Intensity", 1.0);
            sunColour = {GammaToLinear(c[0] * intensity), GammaToLinear(c[1] * intensity), GammaToLinear(c[2] * intensity)};
        }
        const Json* renderer = Component(gameObject, "MeshRenderer");
        if (renderer == nullptr || renderer->value("m_LightmapIndexDynamic", -1) != 0)
            continue;
        LitQuad quad;
        quad.name = gameObject.value("name", "");
        quad.centre = {p[0], p[1], p[2]};
        quad.normal = Rotate(q, {0, 0, -1});
        quad.scaleX = s[0];
        quad.scaleY = s[1];
        quad.area = std::fabs(s[0] * s[1]);
        quad.rotated = q[0] != 0 || q[1] != 0 || q[2] != 0;
        Json material;
        const Json materials = renderer->value("m_Materials", Json::array());
        if (materials.empty() || !materials[0].is_object() ||
            !ReadJsonFile(data + "/" + materials[0].value("asset", ""), material))
            return Reject("a lit quad needs a material description");
        const Json colour = material.value("colors", Json::object()).value("_Color", Json::array({1, 1, 1, 1}));
        quad.colour = {colour[0].get<double>(), colour[1].get<double>(), colour[2].get<double>()};
        quads.push_back(quad);
    }
    if (camera == nullptr || !camera->value("orthographic", false) || quads.empty() || quads.size() > 2)
        return Reject("the GI check needs one orthographic camera and one or two real-time lit quads");
    // The seen quad lies in front of the camera; the other one behind it.
    const size_t seen = quads[0].centre[2] > cameraPosition[2] ? 0 : 1;
    if (seen >= quads.size() || quads[seen].rotated ||
        (quads.size() == 2 && quads[1 - seen].centre[2] > cameraPosition[2]))
        return Reject("one unrotated quad in front of the camera, any other behind it");

    // The sky's six face means, in the order +x, −x, +y, −y, +z, −z.
    std::array<Vec, 6> sky{};
    const Json* renderSettings = nullptr;
    const Json managers = scene.value("levelManagers", Json::array());
    for (const Json& manager : managers)
        if (manager.value("class", "") == "RenderSettings")
            renderSettings = &manager;
    if (renderSettings != nullptr && renderSettings->value("m_AmbientMode", 0) == 0 &&
        renderSettings->contains("m_SkyboxMaterial"))
    {
        Json skybox;
        if (!ReadJsonFile(data + "/" + (*renderSettings)["m_SkyboxMaterial"].value("asset", ""), skybox))
            return 2;
        const char* const kFaceTextures[6] = {"_LeftTex", "_RightTex", "_UpTex", "_DownTex", "_FrontTex", "_BackTex"};
        const double intensity = renderSettings->value("m_AmbientIntensity", 1.0);
        const Json textures = skybox.value("textures", Json::object());
        for (size_t face = 0; face < 6; ++face)
        {
            Image texture;
            if (!textures.contains(kFaceTextures[face]) ||
                !ReadPNG(data + "/" + textures[kFaceTextures[face]].value("asset", ""), texture))
                return Reject(std::string("the skybox needs its ") + kFaceTextures[face]);
            sky[face] = CapturedFaceMean(texture, intensity);
        }
    }
    for (const Json& manager : managers)
    {
        if (manager.value("class", "") != "LightmapSettings")
            continue;
        const Json renderers = manager.value("m_EnlightenSceneMapping", Json::object()).value("m_Renderers", Json::array());
        for (const Json& entry : renderers)
            for (LitQuad& quad : quads)
            {
                const std::vector<double> st = Numbers(&entry, "dynamicLightmapSTInSystem", {1, 1, 0, 0});
                if (entry.value("renderer", Json::object()).value("ref", "") != quad.name)
                    continue;
                quad.inSystem = {std::min(st[2], st[2] + st[0]), std::max(st[2], st[2] + st[0]),
                    std::min(st[3], st[3] + st[1]), std::max(st[3], st[3] + st[1])};
            }
    }
    auto skyAlong = [&](const Vec& n, size_t k) {
        double sum = 0;
        for (size_t axis = 0; axis < 3; ++axis)
            sum += n[axis] * n[axis] * sky[axis * 2 + (n[axis] >= 0 ? 0 : 1)][k];
        return sum;
    };

    const LitQuad& q2 = quads[seen];
    const LitQuad* q1 = quads.size() == 2 ? &quads[1 - seen] : nullptr;
    const double f12 = q1 ? FormFactor(*q1, q2) : 0.0, f21 = q1 ? FormFactor(q2, *q1) : 0.0;
    const Vec toLight = {-sunDirection[0], -sunDirection[1], -sunDirection[2]};
    Vec irradiance, otherIrradiance{0, 0, 0};
    for (size_t k = 0; k < 3; ++k)
    {
        const double a2 = std::round(std::min(q2.colour[k], kMaxAlbedo) * 255.0) / 255.0;
        const double e2 = sunColour[k] * std::max(0.0, Dot(q2.normal, toLight)) + skyAlong(q2.normal, k);
        double b1 = 0;
        if (q1 != nullptr)
        {
            const double a1 = std::round(std::min(q1->colour[k], kMaxAlbedo) * 255.0) / 255.0;
            const double e1 = sunColour[k] * std::max(0.0, Dot(q1->normal, toLight)) + skyAlong(q1->normal, k);
            b1 = a1 * (e1 + f12 * a2 * e2) / (1.0 - a1 * a2 * f12 * f21);
            otherIrradiance[k] = f12 * a2 * (e2 + f21 * b1) + skyAlong(q1->normal, k);
        }
        irradiance[k] = f21 * b1 + skyAlong(q2.normal, k);
    }
    const Vec stored = StoredIrradiance(irradiance);
    Vec shown;
    for (size_t k = 0; k < 3; ++k)
        shown[k] = std::min(1.0, q2.colour[k] * stored[k]);
    const double size = camera->value("orthographic size", 5.0);
    const double aspect = double(shot.width) / double(shot.height);
    const Json clearJson = camera->value("m_BackGroundColor", Json::array({0, 0, 0, 1}));
    const Vec clear = {clearJson[0].get<double>(), clearJson[1].get<double>(), clearJson[2].get<double>()};
    auto pixelX = [&](double x) { return (x - cameraPosition[0]) / (size * aspect) * shot.width / 2 + shot.width / 2.0; };
    auto pixelY = [&](double y) { return (y - cameraPosition[1]) / size * shot.height / 2 + shot.height / 2.0; };
    const double x0 = pixelX(q2.centre[0] - q2.scaleX / 2), x1 = pixelX(q2.centre[0] + q2.scaleX / 2);
    const double y0 = pixelY(q2.centre[1] - q2.scaleY / 2), y1 = pixelY(q2.centre[1] + q2.scaleY / 2);
    auto centreOf = [&](size_t i, double& px, double& py) {
        px = double(i % size_t(shot.width)) + 0.5;
        py = double(i / size_t(shot.width)) + 0.5;
    };

    // The overlay, in pixels from the lower left (the comparison's rows run
    // bottom first, as GL draws); each quad's part of it.
    const LitQuad* watched = nullptr;
    for (const LitQuad& quad : quads)
        if (quad.name == debugRenderer)
            watched = &quad;
    if (!debugRenderer.empty() && watched == nullptr)
        return Reject("no real-time lit quad is named " + debugRenderer);
    PixelRect border{0, 0, 0, 0}, texture{0, 0, 0, 0};
    std::vector<std::pair<PixelRect, Vec>> parts;
    if (watched != nullptr)
    {
        const double aspect = (watched->inSystem[1] - watched->inSystem[0]) / (watched->inSystem[3] - watched->inSystem[2]);
        const int byHeight = int(shot.height - 10 + 0.5);
        const double byWidth = aspect * double(int(shot.width - 10 + 0.5));
        const int height = int(std::min(double(byHeight), byWidth));
        const int width = int(height / aspect);
        border = {4, 4, 4.0 + width + 2, 4.0 + height + 2};
        texture = {5, 5, 5.0 + width, 5.0 + height};
        for (const LitQuad& quad : quads)
        {
            const PixelRect part{5 + quad.inSystem[0] * width, 5 + quad.inSystem[2] * height,
                5 + quad.inSystem[1] * width, 5 + quad.inSystem[3] * height};
            Vec colour = OverlayIrradiance(&quad == &q2 ? irradiance : otherIrradiance);
            if (&quad == watched)
                for (size_t k = 0; k < 3; ++k)
                    colour[k] = kLayoutColour[k] * kLayoutAlpha + colour[k] * (1 - kLayoutAlpha);
            parts.push_back({part, colour});
        }
    }
    // The seen quad's bounding box when it is watched: its bounds grown by
    // 1 % of the extent, one-pixel lines on the pixels whose centres lie
    // within 0.4 px of an edge (away from the corners).
    const double growX = q2.scaleX / 2 * 0.01, growY = q2.scaleY / 2 * 0.01;
    const PixelRect box{pixelX(q2.centre[0] - q2.scaleX / 2 - growX), pixelY(q2.centre[1] - q2.scaleY / 2 - growY),
        pixelX(q2.centre[0] + q2.scaleX / 2 + growX), pixelY(q2.centre[1] + q2.scaleY / 2 + growY)};
    auto onBox = [&](double px, double py) {
        const double corner = std::min({std::hypot(px - box.x0, py - box.y0), std::hypot(px - box.x1, py - box.y0),
            std::hypot(px - box.x1, py - box.y1), std::hypot(px - box.x0, py - box.y1)});
        return watched == &q2 && box.EdgeDistance(px, py) <= 0.4 && corner > 1.0;
    };
    const Vec boxColour{kLayoutColour[0], kLayoutColour[1], kLayoutColour[2]};
    auto colourAt = [&](size_t i, double* rgb) {
        double px, py;
        centreOf(i, px, py);
        const Vec* colour = px >= x0 && px < x1 && py >= y0 && py < y1 ? &shown : &clear;
        if (onBox(px, py))
            colour = &boxColour;
        static const Vec kWhite{1, 1, 1}, kBlack{0, 0, 0};
        if (border.Holds(px, py))
            colour = texture.Holds(px, py) ? &kBlack : &kWhite;
        for (const auto& [part, partColour] : parts)
            if (part.Holds(px, py))
                colour = &partColour;
        for (size_t k = 0; k < 3; ++k)
            rgb[k] = (*colour)[k];
    };
    auto skip = [&](size_t i) {
        double px, py;
        centreOf(i, px, py);
        if (watched != nullptr && (border.EdgeDistance(px, py) <= 1.5 || texture.EdgeDistance(px, py) <= 1.5))
            return true;
        for (const auto& part : parts)
            if (part.first.EdgeDistance(px, py) <= 1.5)
                return true;
        return !border.Holds(px, py) && !onBox(px, py) && PixelRect{x0, y0, x1, y1}.EdgeDistance(px, py) <= 1.5;
    };
    const PictureComparison comparison = ComparePicture(shot, colourAt, skip, 3);
    if (files.size() == 4)
        WritePNG(files[3], comparison.expected);
    std::printf("gi-reference: form factor %.6f, seen quad %.4f %.4f %.4f: %ld of %ld pixels differ\n", f21, shown[0],
        shown[1], shown[2], comparison.mismatched, comparison.compared);
    return comparison.mismatched == 0 && comparison.compared > 0 ? 0 : 1;
}
