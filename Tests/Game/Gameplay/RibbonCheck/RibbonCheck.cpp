// ribbon-check: accepts or refuses the ribbon check's picture by what its
// scene description says, without engine or game code. The scene has an
// orthographic camera looking straight down and one emitter carried along x
// at a constant speed by a legacy clip, trailing a ribbon of the builder's
// defaults (width 1, white fading to clear over its life time). From that,
// the picture must show one strip, 10 +- 2 px wide (at 10 px a unit), from
// the first recorded point to the emitter, its brightness 255 x (1 - d / (v x
// life)) +- 12 at d units behind the emitter, and nothing else lit.
//
//   ribbon-check <scene.json> <picture.png> [frames] [frame time]
//
// The picture is the last of `frames` frames of exactly `frame time` seconds
// (25 and 1/60 by default); the engine's first frame takes 0.02 s before the
// clip starts, so the clip has run frames - 2 frames at the last one.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace
{
using Json = nlohmann::json;

constexpr int kLitLevel = 20;
constexpr float kBrightnessTolerance = 12.0f;
constexpr float kWidthPixels = 10.0f;
constexpr float kWidthTolerance = 2.0f;
// Ends and edges are left out of the brightness and width tests by this much
// (a frame's movement of the emitter at the check's speed).
constexpr float kEndMarginUnits = 1.5f;

struct Picture
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    int Level(int x, int y) const
    {
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return std::max({p[0], p[1], p[2]});
    }
};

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

bool ReadJson(const std::string& path, Json& out)
{
    std::ifstream in(path);
    if (!in)
        return false;
    out = Json::parse(in, nullptr, false);
    return !out.is_discarded();
}

const Json* Component(const Json& object, const std::string& className, const std::string& script = "")
{
    if (!object.contains("components"))
        return nullptr;
    for (const Json& component : object["components"])
        if (component.value("class", "") == className && (script.empty() || component.value("script", "") == script))
            return &component;
    return nullptr;
}

// What the description gives the check.
struct Ribbon
{
    float pixelsPerUnit = 0.0f;
    float cameraX = 0.0f, cameraZ = 0.0f;
    float startX = 0.0f, lineZ = 0.0f;
    float speed = 0.0f;
    float lifeTime = 1.0f;
};

bool Describe(const std::string& scenePath, int screenHeight, Ribbon& ribbon, std::string& error)
{
    Json scene;
    if (!ReadJson(scenePath, scene))
        return (error = "cannot read " + scenePath), false;
    const std::string data = scenePath.substr(0, scenePath.find_last_of('/')) + "/..";
    for (const Json& object : scene.value("gameObjects", Json::array()))
    {
        const Json* transform = Component(object, "Transform");
        const Json position = transform != nullptr ? transform->value("m_LocalPosition", Json::array({0, 0, 0}))
                                                   : Json::array({0, 0, 0});
        if (const Json* camera = Component(object, "Camera"))
        {
            ribbon.pixelsPerUnit = static_cast<float>(screenHeight) / (2.0f * camera->value("orthographic size", 5.0f));
            ribbon.cameraX = position[0].get<float>();
            ribbon.cameraZ = position[2].get<float>();
        }
        const Json* builder = Component(object, "MonoBehaviour", "ProceduralMeshBuilder");
        const Json* animation = Component(object, "Animation");
        if (builder == nullptr || animation == nullptr)
            continue;
        ribbon.lifeTime = builder->value("fields", Json::object()).value("lifeTime", 1.0f);
        ribbon.lineZ = position[2].get<float>();
        Json clip;
        const std::string clipPath = data + "/" + (*animation)["m_Animation"].value("asset", "");
        if (!ReadJson(clipPath, clip))
            return (error = "cannot read " + clipPath), false;
        const Json& keys = clip["positionCurves"][0]["keys"];
        const Json& first = keys.front();
        const Json& last = keys.back();
        ribbon.startX = first[1].get<float>();
        ribbon.speed = (last[1].get<float>() - ribbon.startX) / (last[0].get<float>() - first[0].get<float>());
    }
    if (ribbon.pixelsPerUnit <= 0.0f || ribbon.speed <= 0.0f)
        return (error = "the scene has no orthographic camera or no moving ribbon"), false;
    return true;
}
}

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: ribbon-check <scene.json> <picture.png> [frames] [frame time]\n");
        return 2;
    }
    const int frames = argc > 3 ? std::atoi(argv[3]) : 25;
    const float frameTime = argc > 4 ? static_cast<float>(std::atof(argv[4])) : 1.0f / 60.0f;
    Picture picture;
    if (!ReadPicture(argv[2], picture))
    {
        std::fprintf(stderr, "ribbon-check: cannot read the picture %s\n", argv[2]);
        return 1;
    }
    Ribbon ribbon;
    std::string error;
    if (!Describe(argv[1], picture.height, ribbon, error))
    {
        std::fprintf(stderr, "ribbon-check: %s\n", error.c_str());
        return 1;
    }
    const float headX = ribbon.startX + ribbon.speed * static_cast<float>(frames - 2) * frameTime;
    // The first point is recorded one frame after the start.
    const float tailX = ribbon.startX + ribbon.speed * frameTime;
    const float ppu = ribbon.pixelsPerUnit;
    auto column = [&](float x) { return picture.width * 0.5f + (x - ribbon.cameraX) * ppu; };
    auto row = [&](float z) { return picture.height * 0.5f - (z - ribbon.cameraZ) * ppu; };
    int failures = 0;
    auto fail = [&](const char* format, auto... values) {
        if (++failures <= 10)
        {
            std::fprintf(stderr, "ribbon-check: ");
            std::fprintf(stderr, format, values...);
            std::fprintf(stderr, "\n");
        }
    };
    const float top = row(ribbon.lineZ + 0.5f) - kWidthTolerance;
    const float bottom = row(ribbon.lineZ - 0.5f) + kWidthTolerance;
    const float left = column(tailX - kEndMarginUnits);
    const float right = column(headX + kEndMarginUnits);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if ((x < left || x > right || y < top || y > bottom) && picture.Level(x, y) > kLitLevel)
                fail("pixel (%d, %d) is lit (%d) outside the strip", x, y, picture.Level(x, y));
    const int centre = static_cast<int>(row(ribbon.lineZ));
    for (int x = static_cast<int>(column(tailX + kEndMarginUnits)); x <= static_cast<int>(column(headX - kEndMarginUnits)); ++x)
    {
        int lit = 0;
        for (int y = 0; y < picture.height; ++y)
            lit += picture.Level(x, y) > kLitLevel ? 1 : 0;
        if (std::fabs(static_cast<float>(lit) - kWidthPixels) > kWidthTolerance)
            fail("column %d: the strip is %d px wide", x, lit);
        const float unitsBehind = headX - (ribbon.cameraX + (static_cast<float>(x) + 0.5f - picture.width * 0.5f) / ppu);
        const float expected = 255.0f * std::max(0.0f, 1.0f - unitsBehind / (ribbon.speed * ribbon.lifeTime));
        const int level = picture.Level(x, centre);
        if (std::fabs(static_cast<float>(level) - expected) > kBrightnessTolerance)
            fail("column %d, %.2f units behind the emitter: brightness %d, expected %.1f", x, unitsBehind, level, expected);
    }
    if (failures > 0)
    {
        std::fprintf(stderr, "ribbon-check: refused, %d faults\n", failures);
        return 1;
    }
    std::printf("ribbon-check: accepted, one strip from x %.2f to %.2f fading over %.2f units\n", tailX, headX,
        ribbon.speed * ribbon.lifeTime);
    return 0;
}
