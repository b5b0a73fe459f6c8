#include "Tools/PlayerDataBuilder/MeshJson.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/Mesh/Mesh.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"

namespace
{
using Json = nlohmann::json;

// Reads arrays of fixed-size number tuples, one per vertex.
struct MeshReader
{
    std::string& error;

    bool Fail(const std::string& key, const std::string& problem)
    {
        error = (key.empty() ? std::string() : "\"" + key + "\": ") + problem;
        return false;
    }

    bool Tuples(const Json& value, const char* key, size_t size, std::vector<float>& out)
    {
        if (!value.is_array())
            return Fail(key, "an array of [" + std::to_string(size) + " numbers] is needed");
        for (const Json& tuple : value)
        {
            if (!tuple.is_array() || tuple.size() != size)
                return Fail(key, "each entry is " + std::to_string(size) + " numbers");
            for (const Json& number : tuple)
            {
                if (!number.is_number())
                    return Fail(key, "each entry is " + std::to_string(size) + " numbers");
                out.push_back(number.get<float>());
            }
        }
        return true;
    }

    bool Indices(const Json& value, const char* key, std::vector<int32_t>& out)
    {
        if (!value.is_array())
            return Fail(key, "an array of indices is needed");
        for (const Json& index : value)
        {
            if (!index.is_number_integer() || index.get<int64_t>() < 0 || index.get<int64_t>() > 0xFFFF)
                return Fail(key, "an index is a whole number from 0 to 65535");
            out.push_back(index.get<int32_t>());
        }
        return true;
    }

    // "readable" (true when absent) and "compression" (0-3, 0 when absent).
    bool Options(const Json& description, bool& readable, int& compression)
    {
        if (description.contains("readable"))
        {
            if (!description["readable"].is_boolean())
                return Fail("readable", "true or false is needed");
            readable = description["readable"].get<bool>();
        }
        if (description.contains("compression"))
        {
            const Json& level = description["compression"];
            if (!level.is_number_integer() || level.get<int64_t>() < 0 || level.get<int64_t>() > 3)
                return Fail("compression", "a level from 0 (none) to 3 (high) is needed");
            compression = level.get<int>();
        }
        return true;
    }
};

} // namespace

bool ImportMeshDescription(const AssetImportSource& source, std::string& error)
{
    const Json description = Json::parse(source.bytes, nullptr, false);
    MeshReader reader{error};
    if (description.is_discarded() || !description.is_object())
        return reader.Fail("", "a mesh description is a JSON object with its \"vertices\"");
    for (auto it = description.begin(); it != description.end(); ++it)
    {
        static const char* const kKeys[] = {"vertices", "normals", "colors", "uv", "triangles", "subMeshes", "readable", "compression"};
        bool known = false;
        for (const char* key : kKeys)
            known = known || it.key() == key;
        if (!known)
            return reader.Fail(it.key(), "unknown key");
    }
    std::vector<float> vertices, normals, colors, uv;
    if (!description.contains("vertices") || !reader.Tuples(description["vertices"], "vertices", 3, vertices))
        return error.empty() ? reader.Fail("vertices", "the vertices are an array of [x, y, z]") : false;
    const size_t count = vertices.size() / 3;
    if (count > Mesh::kMaxVertexCount)
        return reader.Fail("vertices", "a mesh has at most 65535 vertices");
    const struct
    {
        const char* key;
        size_t size;
        std::vector<float>& out;
    } channels[] = {{"normals", 3, normals}, {"colors", 4, colors}, {"uv", 2, uv}};
    for (const auto& channel : channels)
    {
        if (!description.contains(channel.key))
            continue;
        if (!reader.Tuples(description[channel.key], channel.key, channel.size, channel.out))
            return false;
        if (channel.out.size() != count * channel.size)
            return reader.Fail(channel.key, "one entry per vertex is needed");
    }
    std::vector<std::vector<int32_t>> subMeshes;
    if (description.contains("triangles") && description.contains("subMeshes"))
        return reader.Fail("triangles", "give \"triangles\" or \"subMeshes\", not both");
    if (description.contains("triangles"))
    {
        subMeshes.emplace_back();
        if (!reader.Indices(description["triangles"], "triangles", subMeshes.back()))
            return false;
    }
    if (description.contains("subMeshes"))
    {
        if (!description["subMeshes"].is_array())
            return reader.Fail("subMeshes", "an array of index arrays is needed");
        for (const Json& indices : description["subMeshes"])
        {
            subMeshes.emplace_back();
            if (!reader.Indices(indices, "subMeshes", subMeshes.back()))
                return false;
        }
    }
    bool readable = true;
    int compression = 0;
    if (!reader.Options(description, readable, compression))
        return false;

    // Checked here so that the build fails with the key instead of the mesh logging.
    for (const std::vector<int32_t>& indices : subMeshes)
    {
        const char* key = description.contains("triangles") ? "triangles" : "subMeshes";
        if (indices.size() % 3 != 0)
            return reader.Fail(key, "the indices make whole triangles (a multiple of 3)");
        for (int32_t index : indices)
            if (size_t(index) >= count)
                return reader.Fail(key, "index " + std::to_string(index) + " names no vertex");
    }

    Mesh* mesh = static_cast<Mesh*>(source.create(Mesh::kClassID));
    if (mesh == nullptr)
        return reader.Fail("", "no mesh could be made");
    mesh->SetVertices(reinterpret_cast<const Vector3f*>(vertices.data()), uint32_t(count));
    if (!normals.empty())
        mesh->SetNormals(reinterpret_cast<const Vector3f*>(normals.data()), uint32_t(count));
    if (!colors.empty())
        mesh->SetColors(reinterpret_cast<const ColorRGBAf*>(colors.data()), uint32_t(count));
    if (!uv.empty())
        mesh->SetUV2D(0, reinterpret_cast<const Vector2f*>(uv.data()), uint32_t(count));
    if (!subMeshes.empty())
    {
        mesh->SetSubMeshCount(uint32_t(subMeshes.size()), false);
        for (size_t i = 0; i < subMeshes.size(); ++i)
            mesh->SetTriangles(subMeshes[i].data(), uint32_t(subMeshes[i].size()), int(i));
    }
    mesh->RecalculateBounds();
    mesh->SetIsReadable(readable);
    mesh->SetMeshCompression(uint8_t(compression));
    mesh->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}
