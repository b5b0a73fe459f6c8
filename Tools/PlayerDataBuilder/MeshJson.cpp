/*
 * Turns a JSON mesh description into a Mesh object. The entry point at the end parses the text,
 * refuses unknown keys, then has the helpers read each part into local vectors and check it.
 * Vertices come first, because their count is the yardstick for normals, weights, shapes and
 * triangle indices. The mesh is created after those checks, so a bad description leaves no
 * half-filled object behind. The first failing check writes the message into the caller's string,
 * and false travels back up.
 */
#include "Tools/PlayerDataBuilder/MeshJson.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/Core/CRC32.h"
#include "Runtime/Mesh/Mesh.h"
#include "Tools/PlayerDataBuilder/AssetImporters.h"

namespace
{
using Json = nlohmann::json;

// Reads arrays of fixed-size number tuples, one per vertex.
struct MeshReader
{
    // Refers to the caller's string, so a message set deep in a helper needs no further passing
    // on.
    std::string& error;

    // Returns false in every case, so a check can report and leave in one statement. An empty key
    // drops the quoted prefix, for problems that concern the description as a whole.
    bool Fail(const std::string& key, const std::string& problem)
    {
        error = (key.empty() ? std::string() : "\"" + key + "\": ") + problem;
        return false;
    }

    // Appends the numbers flat: two [x, y, z] entries become six floats, so callers divide by the
    // tuple size to get the entry count. An empty array succeeds and adds nothing. On failure, out
    // may already hold the entries before the bad one.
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
                // Tested before the conversion because get throws on a string, and this importer
                // reports problems through error instead.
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
            // Compared as 64 bits before narrowing: 4294967296 would otherwise wrap to 0 and pass.
            // A number written as 3.0 is refused, since the parser stores it as floating point.
            // Whether the vertex exists is checked later, in CheckSubMeshIndices.
            if (!index.is_number_integer() || index.get<int64_t>() < 0 || index.get<int64_t>() > 0xFFFF)
                return Fail(key, "an index is a whole number from 0 to 65535");
            out.push_back(index.get<int32_t>());
        }
        return true;
    }

    // "readable" (true when absent) and "compression" (0-3, 0 when absent).
    bool Options(const Json& description, bool& readable, int& compression)
    {
        // An absent key leaves the argument untouched, so the caller must set the defaults
        // beforehand.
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

// "boneWeights": one {"bones": [i, ...], "weights": [w, ...]} per vertex (up
// to four pairs); "bindPoses": one 16-number column-major matrix per bone.
bool ReadSkin(MeshReader& reader, const Json& description, size_t vertexCount, std::vector<BoneInfluence>& skin,
    std::vector<Matrix4x4f>& bindPoses)
{
    // Bind poses are read before the weights because each bone index is checked against their
    // number. Weights without bind poses therefore fail at the first bone: index 0 is already out
    // of range.
    if (description.contains("bindPoses"))
    {
        std::vector<float> numbers;
        if (!reader.Tuples(description["bindPoses"], "bindPoses", 16, numbers))
            return false;
        // Divides evenly, since Tuples accepted entries of exactly 16 numbers. Element 0 of the
        // second matrix comes from numbers[16].
        bindPoses.resize(numbers.size() / 16);
        for (size_t i = 0; i < bindPoses.size(); ++i)
            for (int e = 0; e < 16; ++e)
                bindPoses[i][e] = numbers[i * 16 + size_t(e)];
    }
    // Bind poses without weights are accepted, and skin stays empty.
    if (!description.contains("boneWeights"))
        return true;
    const Json& weights = description["boneWeights"];
    if (!weights.is_array() || weights.size() != vertexCount)
        return reader.Fail("boneWeights", "one {\"bones\", \"weights\"} entry per vertex is needed");
    for (const Json& entry : weights)
    {
        // Unused slots stay at bone 0 with weight 0: one pair of bone 2 and weight 1 gives indices
        // 2, 0, 0, 0 and weights 1, 0, 0, 0.
        BoneInfluence influence = {{0, 0, 0, 0}, {0, 0, 0, 0}};
        // The order of the tests matters: on a const object, [] requires that the key exists, so
        // contains comes first. The limit of 4 keeps the loop below inside the influence's arrays.
        if (!entry.is_object() || !entry.contains("bones") || !entry.contains("weights") || !entry["bones"].is_array() ||
            !entry["weights"].is_array() || entry["bones"].size() != entry["weights"].size() ||
            entry["bones"].empty() || entry["bones"].size() > 4)
            return reader.Fail("boneWeights", "each entry pairs 1 to 4 \"bones\" with as many \"weights\"");
        for (size_t k = 0; k < entry["bones"].size(); ++k)
        {
            const Json& bone = entry["bones"][k];
            const Json& weight = entry["weights"][k];
            if (!bone.is_number_integer() || bone.get<int64_t>() < 0 || size_t(bone.get<int64_t>()) >= bindPoses.size())
                return reader.Fail("boneWeights", "a bone is the index of one of the \"bindPoses\"");
            if (!weight.is_number())
                return reader.Fail("boneWeights", "a weight is a number");
            influence.boneIndex[k] = bone.get<int32_t>();
            influence.weight[k] = weight.get<float>();
        }
        skin.push_back(influence);
    }
    return true;
}

// "blendShapes": [{"name": "...", "frames": [{"weight": 100, "vertices":
// [{"index": i, "delta": [x, y, z], "normal": [x, y, z]}]}]}]; the frames'
// weights rise.
bool ReadBlendShapes(MeshReader& reader, const Json& description, size_t vertexCount, BlendShapeData& shapes)
{
    if (!description.contains("blendShapes"))
        return true;
    const Json& channels = description["blendShapes"];
    if (!channels.is_array())
        return reader.Fail("blendShapes", "an array of channels is needed");
    for (const Json& channel : channels)
    {
        if (!channel.is_object() || !channel.contains("name") || !channel["name"].is_string() ||
            !channel.contains("frames") || !channel["frames"].is_array() || channel["frames"].empty())
            return reader.Fail("blendShapes", "a channel has a \"name\" and its \"frames\"");
        // Channels, frames and vertices go into three flat tables that refer to each other by
        // start and count. Channels with two frames and one frame get frameIndex 0 and 2.
        BlendShapeChannel record;
        record.name = channel["name"].get<std::string>().c_str();
        record.nameHash = CRC32::Finalize(CRC32::Update(CRC32::Init(), record.name.data(), record.name.size()));
        // Taken before this channel's frames are appended, so it is the position of the first of
        // them.
        record.frameIndex = int32_t(shapes.shapes.size());
        record.frameCount = int32_t(channel["frames"].size());
        for (const Json& frame : channel["frames"])
        {
            if (!frame.is_object() || !frame.contains("weight") || !frame["weight"].is_number() ||
                !frame.contains("vertices") || !frame["vertices"].is_array())
                return reader.Fail("blendShapes", "a frame has a \"weight\" and its \"vertices\"");
            // The start is the size of the shared vertex table before this frame adds to it. The
            // count is the length of the JSON array, which holds because each entry either appends
            // one vertex or ends the import.
            MeshBlendShape shape = {uint32_t(shapes.vertices.size()), uint32_t(frame["vertices"].size()), false, false};
            for (const Json& vertex : frame["vertices"])
            {
                std::vector<float> delta, normal;
                // Wrapping the delta in a one-element array lets Tuples check it, so success means
                // exactly three floats. Its message is replaced here by one that covers the index
                // too.
                if (!vertex.is_object() || !vertex.contains("index") || !vertex["index"].is_number_integer() ||
                    vertex["index"].get<int64_t>() < 0 || size_t(vertex["index"].get<int64_t>()) >= vertexCount ||
                    !vertex.contains("delta") || !reader.Tuples(Json::array({vertex["delta"]}), "blendShapes", 3, delta))
                    return reader.Fail("blendShapes", "a frame vertex has the \"index\" of a vertex and a \"delta\"");
                if (vertex.contains("normal") && !reader.Tuples(Json::array({vertex["normal"]}), "blendShapes", 3, normal))
                    return false;
                // One vertex with a normal marks the whole frame; vertices without one store a
                // zero normal delta.
                shape.hasNormals = shape.hasNormals || !normal.empty();
                // This record hides the channel's record until the end of the loop body; the
                // channel's own is pushed after its frames.
                BlendShapeVertex record = {Vector3f(delta[0], delta[1], delta[2]),
                    normal.empty() ? Vector3f(0, 0, 0) : Vector3f(normal[0], normal[1], normal[2]), Vector3f(0, 0, 0),
                    uint32_t(vertex["index"].get<int64_t>())};
                shapes.vertices.push_back(record);
            }
            shapes.shapes.push_back(shape);
            // Pushed together with the shape, so both lists share one index.
            shapes.fullWeights.push_back(frame["weight"].get<float>());
        }
        shapes.channels.push_back(record);
    }
    return true;
}
// "triangles" (one sub-mesh) or "subMeshes" (an array of index arrays).
bool ReadSubMeshes(MeshReader& reader, const Json& description, std::vector<std::vector<int32_t>>& subMeshes)
{
    if (description.contains("triangles") && description.contains("subMeshes"))
        return reader.Fail("triangles", "give \"triangles\" or \"subMeshes\", not both");
    if (description.contains("triangles"))
    {
        // Added even for an empty "triangles" array, which yields one sub-mesh without indices.
        // With neither key the list stays empty.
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
    return true;
}

// Checked here so that the build fails with the key instead of the mesh logging.
bool CheckSubMeshIndices(MeshReader& reader, const Json& description, size_t count,
    const std::vector<std::vector<int32_t>>& subMeshes)
{
    for (const std::vector<int32_t>& indices : subMeshes)
    {
        // ReadSubMeshes refused a description with both keys, so the presence of "triangles" tells
        // where the list came from.
        const char* key = description.contains("triangles") ? "triangles" : "subMeshes";
        if (indices.size() % 3 != 0)
            return reader.Fail(key, "the indices make whole triangles (a multiple of 3)");
        // The cast is sound because Indices refused negative values. With 4 vertices, index 3
        // passes and 4 fails.
        for (int32_t index : indices)
            if (size_t(index) >= count)
                return reader.Fail(key, "index " + std::to_string(index) + " names no vertex");
    }
    return true;
}
} // namespace

// Also serves generated descriptions: ImportPrimitiveDescription passes its own bytes with the
// original path. The path must belong to a registered importer, because the lookup's result is
// dereferenced for the name. The error string is expected to be empty on entry.
bool ImportMeshDescription(const AssetImportSource& source, std::string& error)
{
    // With exceptions turned off, malformed text gives a discarded value, which the next test
    // catches.
    const Json description = Json::parse(source.bytes, nullptr, false);
    MeshReader reader{error};
    if (description.is_discarded() || !description.is_object())
        return reader.Fail("", "a mesh description is a JSON object with its \"vertices\"");
    // Refusing unknown keys turns a misspelt optional key, such as "normal", into an error instead
    // of silently losing its data.
    for (auto it = description.begin(); it != description.end(); ++it)
    {
        static const char* const kKeys[] = {"vertices", "normals", "colors", "uv", "triangles", "subMeshes", "readable", "compression",
            "boneWeights", "bindPoses", "blendShapes"};
        bool known = false;
        for (const char* key : kKeys)
            known = known || it.key() == key;
        if (!known)
            return reader.Fail(it.key(), "unknown key");
    }
    std::vector<float> vertices, normals, colors, uv;
    // An empty error here means the key is missing; otherwise Tuples has already written a more
    // precise message, which is kept.
    if (!description.contains("vertices") || !reader.Tuples(description["vertices"], "vertices", 3, vertices))
        return error.empty() ? reader.Fail("vertices", "the vertices are an array of [x, y, z]") : false;
    const size_t count = vertices.size() / 3;
    if (count > Mesh::kMaxVertexCount)
        return reader.Fail("vertices", "a mesh has at most 65535 vertices");
    // Each row's out refers to one of the vectors above, so the loop fills them directly.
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
        // With 4 vertices, "uv" must give 8 floats. The setters below are passed count, so a
        // shorter array would be read past its end.
        if (channel.out.size() != count * channel.size)
            return reader.Fail(channel.key, "one entry per vertex is needed");
    }
    std::vector<std::vector<int32_t>> subMeshes;
    if (!ReadSubMeshes(reader, description, subMeshes))
        return false;
    bool readable = true;
    int compression = 0;
    if (!reader.Options(description, readable, compression) || !CheckSubMeshIndices(reader, description, count, subMeshes))
        return false;

    std::vector<BoneInfluence> skin;
    std::vector<Matrix4x4f> bindPoses;
    BlendShapeData shapes;
    if (!ReadSkin(reader, description, count, skin, bindPoses) || !ReadBlendShapes(reader, description, count, shapes))
        return false;

    // The cast relies on create returning an object of the class whose ID it was given.
    Mesh* mesh = static_cast<Mesh*>(source.create(Mesh::kClassID));
    if (mesh == nullptr)
        return reader.Fail("", "no mesh could be made");
    // Skin and shapes first: a skinned mesh keeps position, normal and
    // tangent alone in its first stream, the layout the skinning walks.
    if (!bindPoses.empty())
        mesh->SetBindPose(bindPoses.data(), uint32_t(bindPoses.size()));
    if (!skin.empty())
        mesh->SetSkin(skin.data(), uint32_t(skin.size()));
    mesh->GetBlendShapeData() = shapes;
    // The flat floats are viewed as vectors, which relies on Vector3f being three packed floats.
    // Colours and uv below rely on the same for four and two.
    mesh->SetVertices(reinterpret_cast<const Vector3f*>(vertices.data()), uint32_t(count));
    if (!normals.empty())
        mesh->SetNormals(reinterpret_cast<const Vector3f*>(normals.data()), uint32_t(count));
    if (!colors.empty())
        mesh->SetColors(reinterpret_cast<const ColorRGBAf*>(colors.data()), uint32_t(count));
    if (!uv.empty())
        mesh->SetUV2D(0, reinterpret_cast<const Vector2f*>(uv.data()), uint32_t(count));
    if (!subMeshes.empty())
    {
        // The count is set first because SetTriangles addresses each sub-mesh by its index.
        mesh->SetSubMeshCount(uint32_t(subMeshes.size()), false);
        for (size_t i = 0; i < subMeshes.size(); ++i)
            mesh->SetTriangles(subMeshes[i].data(), uint32_t(subMeshes[i].size()), int(i));
    }
    // Comes after the vertices are set, because the bounds derive from them.
    mesh->RecalculateBounds();
    mesh->SetIsReadable(readable);
    mesh->SetMeshCompression(uint8_t(compression));
    mesh->SetName(AssetNameOf(source.path, *FindAssetImporter(source.path)).c_str());
    return true;
}
