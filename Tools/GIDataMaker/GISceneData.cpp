/*
 * Turns the marked quads of a JSON scene into real-time GI data and records in the scene how to
 * find it. MakeSceneGIData parses the scene, places each matching quad in world space and passes
 * the list through MakeGISystem to WriteGISystemFiles. A quad's index in that list is also its
 * tile, its renderer entry and its slot in the name and pointer lists, so these must stay in step.
 * Changes to the scene stay in memory until the last step rewrites the file.
 */
#include "Tools/GIDataMaker/GISceneData.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/Core/SpookyHash.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Tools/GIDataMaker/GIDataMaker.h"

namespace
{
using Json = nlohmann::ordered_json;

constexpr const char* kQuadMesh = "Meshes/Quad.primitive.json";

struct SceneQuad
{
    std::string name;
    GIQuad quad;
};

// Gives the first component of that class, or null when there is none. The pointer leads into
// gameObject and holds only while its component list is left unchanged in length.
const Json* FindComponent(const Json& gameObject, const char* className)
{
    if (!gameObject.contains("components") || !gameObject["components"].is_array())
        return nullptr;
    for (const Json& component : gameObject["components"])
        if (component.is_object() && component.value("class", "") == className)
            return &component;
    return nullptr;
}

Json* FindComponent(Json& gameObject, const char* className)
{
    return const_cast<Json*>(FindComponent(static_cast<const Json&>(gameObject), className));
}

// Leaves `out` as it was where the field is missing or short, so the caller sets the defaults
// first: with scale 1, 1, 1 the array [2] gives 2, 1, 1.
void ReadVector(const Json* component, const char* field, float* out, int count)
{
    if (component == nullptr || !component->contains(field) || !(*component)[field].is_array())
        return;
    const Json& values = (*component)[field];
    for (int i = 0; i < count && i < (int)values.size(); ++i)
        out[i] = values[(size_t)i].get<float>();
}

// q (x, y, z, w) applied to v.
void Rotate(const float q[4], const float v[3], float out[3])
{
    // With t = 2 (q.xyz × v) the result is v + w t + q.xyz × t, which is a pure rotation only for
    // a unit quaternion; q is not normalised here.
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float tx = 2 * (y * v[2] - z * v[1]), ty = 2 * (z * v[0] - x * v[2]), tz = 2 * (x * v[1] - y * v[0]);
    out[0] = v[0] + w * tx + (y * tz - z * ty);
    out[1] = v[1] + w * ty + (z * tx - x * tz);
    out[2] = v[2] + w * tz + (x * ty - y * tx);
}

// The built-in quad spans ±0.5 in x and y and faces −z. Its solver quad
// runs u along −x so that edgeU × edgeV is that facing; texture u therefore
// maps to 1 − u of the tile.
GIQuad WorldQuad(const Json* transform)
{
    float position[3] = {0, 0, 0}, rotation[4] = {0, 0, 0, 1}, scale[3] = {1, 1, 1};
    ReadVector(transform, "m_LocalPosition", position, 3);
    ReadVector(transform, "m_LocalRotation", rotation, 4);
    ReadVector(transform, "m_LocalScale", scale, 3);
    // For scale 2, 1, 1 the corner is (1, −0.5, 0), edgeU (−2, 0, 0) and edgeV (0, 1, 0); the
    // cross product of the edges is (0, 0, −2), facing −z.
    const float corner[3] = {0.5f * scale[0], -0.5f * scale[1], 0}, edgeU[3] = {-scale[0], 0, 0},
                edgeV[3] = {0, scale[1], 0};
    GIQuad quad;
    Rotate(rotation, corner, quad.corner);
    Rotate(rotation, edgeU, quad.edgeU);
    Rotate(rotation, edgeV, quad.edgeV);
    // Edges are directions and take the rotation alone; only the corner moves with the position.
    for (int k = 0; k < 3; ++k)
        quad.corner[k] += position[k];
    return quad;
}

// A missing lightmap index reads as −1 and so opts out. The contains and is_object tests must come
// before the indexing, since reading an absent key of a const json value is undefined.
bool IsRealtimeLitQuad(const Json& gameObject)
{
    const Json* filter = FindComponent(gameObject, "MeshFilter");
    const Json* renderer = FindComponent(gameObject, "MeshRenderer");
    return filter != nullptr && renderer != nullptr && renderer->value("m_LightmapIndexDynamic", -1) == 0 &&
           filter->contains("m_Mesh") && (*filter)["m_Mesh"].is_object() &&
           (*filter)["m_Mesh"].value("asset", "") == kQuadMesh;
}

// The same stem and role give the same hash on each run, which keeps the output repeatable and
// lets the mapping and the chunk files name one system alike.
Hash128 NamedHash(const std::string& scene, const char* role)
{
    const std::string text = scene + "/" + role;
    uint64_t words[2] = {0, 0};
    SpookyHash::Hash128(text.data(), text.size(), &words[0], &words[1]);
    Hash128 hash;
    std::memcpy(hash.bytes, words, 16);
    return hash;
}

Json HashJson(const Hash128& hash)
{
    Json bytes = Json::array();
    for (uint8_t byte : hash.bytes)
        bytes.push_back(byte);
    return bytes;
}

// Finds the settings entry or appends one, creating the list first when it is absent or not an
// array. The reference points into that list, so a later addition to it may invalidate the
// reference.
Json& LightmapSettings(Json& scene)
{
    if (!scene.contains("levelManagers") || !scene["levelManagers"].is_array())
        scene["levelManagers"] = Json::array();
    for (Json& manager : scene["levelManagers"])
        if (manager.value("class", "") == "LightmapSettings")
            return manager;
    scene["levelManagers"].push_back(Json{{"class", "LightmapSettings"}});
    return scene["levelManagers"].back();
}

// Objects one field a line, arrays of plain values on one line: the
// description stays as readable as the hand-written ones.
void WriteJson(std::ostream& out, const Json& value, int depth)
{
    const std::string indent((size_t)depth * 4, ' '), inner((size_t)(depth + 1) * 4, ' ');
    if (value.is_object() && !value.empty())
    {
        out << "{\n";
        size_t i = 0;
        for (auto it = value.begin(); it != value.end(); ++it, ++i)
        {
            out << inner << Json(it.key()).dump() << ": ";
            WriteJson(out, it.value(), depth + 1);
            out << (i + 1 < value.size() ? ",\n" : "\n");
        }
        out << indent << "}";
        return;
    }
    // One nested object or array is enough to spread the whole array: [1, 2] stays on one line,
    // while [[1, 2], 3] takes a line for each element.
    bool plain = value.is_array();
    for (const Json& element : value.is_array() ? value : Json::array())
        plain = plain && element.is_primitive();
    if (value.is_array() && !plain)
    {
        out << "[\n";
        for (size_t i = 0; i < value.size(); ++i)
        {
            out << inner;
            WriteJson(out, value[i], depth + 1);
            out << (i + 1 < value.size() ? ",\n" : "\n");
        }
        out << indent << "]";
        return;
    }
    if (value.is_array())
    {
        out << "[";
        for (size_t i = 0; i < value.size(); ++i)
            out << (i ? ", " : "") << value[i].dump();
        out << "]";
        return;
    }
    out << value.dump();
}

// The smallest power of two that covers both sides: 12 × 4 gives 16, 8 × 4 gives 8.
int AtlasSizeFor(int width, int height)
{
    int size = 1;
    while (size < width || size < height)
        size *= 2;
    return size;
}
}  // namespace

bool MakeSceneGIData(const std::string& scenePath, int tileSize, std::string& error)
{
    std::ifstream in(scenePath);
    std::stringstream text;
    text << in.rdbuf();
    Json scene = Json::parse(text.str(), nullptr, false);
    if (!in || scene.is_discarded() || !scene.is_object() || !scene.contains("gameObjects") ||
        !scene["gameObjects"].is_array())
    {
        error = "cannot read the scene description " + scenePath;
        return false;
    }
    const std::string stem = std::filesystem::path(scenePath).stem().string();
    GISystemDescription system;
    system.tileSize = tileSize;
    system.inputSystemHash = NamedHash(stem, "input system");
    // These pointers reach into `scene` and are written through later, so no game object or
    // component may be added or removed in between.
    std::vector<Json*> renderers;
    std::vector<std::string> names;
    for (Json& gameObject : scene["gameObjects"])
        if (IsRealtimeLitQuad(gameObject))
        {
            system.quads.push_back(WorldQuad(FindComponent(gameObject, "Transform")));
            system.quads.back().instanceHash = NamedHash(stem, gameObject.value("name", "").c_str());
            renderers.push_back(FindComponent(gameObject, "MeshRenderer"));
            names.push_back(gameObject.value("name", ""));
        }
    if (system.quads.empty())
    {
        error = scenePath + " has no root quad whose mesh renderer has \"m_LightmapIndexDynamic\": 0";
        return false;
    }
    GIMadeSystem made;
    if (!MakeGISystem(system, made, error))
        return false;
    const Hash128 radiosity = NamedHash(stem, "radiosity system");
    const std::string folder = GetGIFolderForScenePath(scenePath).c_str();
    // Clears the chunk files of earlier runs. It comes after MakeGISystem so that a rejected
    // description keeps its old data.
    std::filesystem::remove_all(folder);
    if (!WriteGISystemFiles(folder, radiosity, made, error))
        return false;

    const int count = (int)system.quads.size();
    const float width = (float)(tileSize * count), height = (float)tileSize;
    // The atlas is square and may be larger than the system, so coordinates are rescaled: three
    // tiles of 4 texels are 12 × 4 in an atlas of 16, which turns an x scale of −1/3 into −0.25
    // and a y scale of 1 into 0.25.
    const float atlas = (float)AtlasSizeFor(tileSize * count, tileSize);
    Json mappedRenderers = Json::array();
    for (int q = 0; q < count; ++q)
    {
        // Tile q, u mirrored (see WorldQuad).
        const float inSystem[4] = {-tileSize / width, 1.0f, (q + 1) * tileSize / width, 0.0f};
        // For two quads of 4 texels, quad 0 gets scale −0.5 and offset 0.5 in x: u = 0 lands on
        // 0.5 and u = 1 on 0. The instance hash repeats the one set on the quad, which ties the
        // two together.
        mappedRenderers.push_back(Json{{"renderer", Json{{"ref", names[(size_t)q]}, {"class", "MeshRenderer"}}},
            {"dynamicLightmapSTInSystem", Json{inSystem[0], inSystem[1], inSystem[2], inSystem[3]}}, {"systemId", 0},
            {"instanceHash", HashJson(NamedHash(stem, names[(size_t)q].c_str()))}});
        (*renderers[(size_t)q])["m_LightmapTilingOffsetDynamic"] = Json{inSystem[0] * width / atlas,
            inSystem[1] * height / atlas, inSystem[2] * width / atlas, inSystem[3] * height / atlas};
    }
    // The one system takes all the renderers, from index 0, and sits at the atlas origin, so its
    // texel positions are also atlas positions.
    Json mapping = Json{{"m_Renderers", mappedRenderers},
        {"m_Systems", Json::array({Json{{"rendererIndex", 0}, {"rendererSize", count}, {"atlasIndex", 0},
                          {"atlasOffsetX", 0}, {"atlasOffsetY", 0}, {"inputSystemHash", HashJson(system.inputSystemHash)},
                          {"radiositySystemHash", HashJson(radiosity)}}})},
        {"m_Probesets", Json::array()},
        {"m_SystemAtlases", Json::array({Json{{"atlasSize", (int)atlas},
                                {"atlasHash", HashJson(NamedHash(stem, "atlas"))}, {"firstSystemId", 0}}})},
        {"m_TerrainChunks", Json::array()}};
    LightmapSettings(scene)["m_EnlightenSceneMapping"] = mapping;
    std::ofstream out(scenePath, std::ios::binary | std::ios::trunc);
    WriteJson(out, scene, 0);
    out << "\n";
    if (!out)
    {
        error = "cannot write " + scenePath;
        return false;
    }
    return true;
}
