/*
 * Packs a mesh's vertex channels, indices and skin into bit vectors and rebuilds the mesh from
 * them. Compress reads the mesh and fills one vector per kind of data, dropping what can be
 * derived: the z of normals and tangents, and a vertex's last weight. Decompress unpacks the
 * integer vectors, checks all counts and indices, and only then hands over to
 * Mesh::ApplyDecompressed, which lays out the vertex buffer and decodes the floats into it. The
 * weight encoding and the texture-coordinate nibbles are each written and read here, so both sides
 * must change together.
 */
#include "Runtime/Mesh/CompressedMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mesh/Mesh.h"

namespace
{
constexpr int kUVSetCount = 4;
constexpr uint32_t kUVPresentBit = 4;
// Weights are fractions of 31; a vertex's weights are complete at 31.
constexpr uint32_t kWeightTotal = 31;

// Indexed by compression level. Row 0 stands for no compression; in rows 1 to 3 no bit count rises
// with the level.
const MeshCompressionSettings kCompressionSettings[] = {
    {-1, -1, -1, -1},
    {20, 8, 16, 8},
    {16, 8, 10, 6},
    {10, 6, 8, 4},
};

// One nibble per set: bit 2 marks it present, the low two bits hold the dimension minus one. A
// 2-float set 0 and a 3-float set 1 give 0x65, and set 1 reads back as 6, so (6 & 3) + 1 = 3.
uint32_t UVNibble(uint32_t info, int set)
{
    return (info >> (4 * set)) & 0xFu;
}

// The dimensions of the stored texture-coordinate sets (0 for an absent
// one); without m_UVInfo, one 2-float set, or two when the items fill them.
void StoredUVDimensions(const CompressedMesh& mesh, uint32_t vertexCount, int (&dimensions)[kUVSetCount])
{
    std::fill(dimensions, dimensions + kUVSetCount, 0);
    if (mesh.m_UVInfo == 0)
    {
        if (mesh.m_UV.m_NumItems != 0)
            dimensions[0] = 2;
        // With 100 vertices, 200 items mean one set and 400 mean two. Other counts are left for
        // HoldsAWholeMesh to refuse, since the sets then do not add up to the items.
        if (mesh.m_UV.m_NumItems == 4 * (uint64_t)vertexCount)
            dimensions[1] = 2;
        return;
    }
    for (int set = 0; set < kUVSetCount; ++set)
    {
        const uint32_t nibble = UVNibble(mesh.m_UVInfo, set);
        if (nibble & kUVPresentBit)
            dimensions[set] = int(nibble & 3u) + 1;
    }
}

// The decoded integer vectors, unpacked once for both the checks and the
// rebuild.
struct UnpackedIntegers
{
    // Sixteen bits wide, matching the mesh's index buffer, so ApplyDecompressed can copy them over
    // as bytes.
    dynamic_array<uint16_t> triangles{kMemTempAlloc};
    dynamic_array<uint32_t> weights{kMemTempAlloc};
    dynamic_array<uint32_t> boneIndices{kMemTempAlloc};
    dynamic_array<uint32_t> normalSigns{kMemTempAlloc};
    dynamic_array<uint32_t> tangentSigns{kMemTempAlloc};
};

template<class T>
bool Unpack(const PackedBitVector& vector, dynamic_array<T>& out)
{
    // Sized without initialising, so after a false return the contents must not be read.
    out.resize_uninitialized(vector.m_NumItems);
    if constexpr (sizeof(T) == 2)
        return vector.UnpackInts16(out.data());
    else
        return vector.UnpackUInts(out.data());
}

// Walks the stored weights into `skin` (v entries). Each vertex takes
// weights until they reach 31; a vertex whose first three stay below 31
// takes the rest as its fourth weight and one more index. False when the
// weights do not make exactly v vertices or the indices do not match them.
bool WalkWeights(const UnpackedIntegers& data, BoneInfluence* skin, uint32_t vertexCount)
{
    // Weights 10, 10, 5 total 25 after three slots, so the fourth becomes 6/31 and takes a fourth
    // bone index. A single 31 finishes a vertex at once with one index, and its other slots are
    // zeroed.
    uint32_t vertex = 0, slot = 0, total = 0;
    size_t index = 0;
    const size_t indexCount = data.boneIndices.size();
    for (uint32_t weight : data.weights)
    {
        // Tested before each write: surplus weights would otherwise run past `skin`, and missing
        // indices past boneIndices.
        if (vertex >= vertexCount || index >= indexCount)
            return false;
        BoneInfluence& influence = skin[vertex];
        influence.weight[slot] = float(weight / 31.0);
        influence.boneIndex[slot] = int32_t(data.boneIndices[index++]);
        // Added in 64 bits and capped, so a huge stored weight cannot wrap the total round to a
        // small one.
        total = std::min<uint64_t>(uint64_t(total) + weight, kWeightTotal);
        ++slot;
        if (total >= kWeightTotal)
        {
            // Leaves slot at 4, which the step below takes as the end of the vertex.
            for (; slot < 4; ++slot)
            {
                influence.weight[slot] = 0.0f;
                influence.boneIndex[slot] = 0;
            }
        }
        else if (slot == 3)
        {
            if (index >= indexCount)
                return false;
            influence.weight[3] = float((kWeightTotal - total) / 31.0);
            influence.boneIndex[3] = int32_t(data.boneIndices[index++]);
            slot = 4;
        }
        if (slot == 4)
        {
            ++vertex;
            slot = 0;
            total = 0;
        }
    }
    // Rejects a last vertex left half filled, too few vertices, and bone indices that no weight
    // used.
    return vertex == vertexCount && slot == 0 && index == indexCount;
}

// Every check of stored data that the rebuild relies on: the vectors hold
// their items, the texture coordinates fill their sets, the weights their
// vertices and the indices name vertices that exist.
bool HoldsAWholeMesh(const CompressedMesh& mesh, const UnpackedIntegers& data, uint32_t vertexCount)
{
    // The float vectors are decoded directly into the vertex buffer later, when there is no way
    // left to fail, so their storage is checked up front. The weights are checked separately, by
    // WalkWeights.
    const PackedBitVector* floats[] = {&mesh.m_Vertices, &mesh.m_UV, &mesh.m_Normals, &mesh.m_Tangents,
        &mesh.m_FloatColors};
    for (const PackedBitVector* vector : floats)
        if (!vector->HoldsItems(vector->m_BitSize))
            return false;
    int dimensions[kUVSetCount];
    StoredUVDimensions(mesh, vertexCount, dimensions);
    // Summed in 64 bits so that a large vertex count cannot overflow into a matching total.
    uint64_t uvItems = 0;
    for (int dimension : dimensions)
        uvItems += uint64_t(dimension) * vertexCount;
    if (uvItems != mesh.m_UV.m_NumItems)
        return false;
    for (uint16_t index : data.triangles)
        if (index >= vertexCount)
            return false;
    return true;
}

// Rounds down, so 0.5 becomes 15 of 31. What rounding loses is given back by CompressWeights or,
// for a fourth weight, by WalkWeights.
float QuantisedWeight(float weight)
{
    return std::floor(weight * 31.0f);
}

void CompressWeights(const dynamic_array<BoneInfluence>& skin, CompressedMesh& out)
{
    dynamic_array<uint32_t> weights(kMemTempAlloc), indices(kMemTempAlloc);
    for (const BoneInfluence& influence : skin)
    {
        // Finds the last non-zero slot rather than counting them, so a zero between two weights
        // keeps its place. A vertex with no weight at all still uses slot 0.
        int last = 0;
        for (int slot = 0; slot < 4; ++slot)
            if (influence.weight[slot] != 0.0f)
                last = slot;
        const int used = last + 1;
        uint32_t total = 0;
        // Stops once the total reaches 31, the same point at which WalkWeights closes the vertex;
        // storing more would shift every later vertex.
        for (int slot = 0; slot < 3 && slot < used && total <= 30; ++slot)
        {
            const uint32_t weight = uint32_t(std::clamp(QuantisedWeight(influence.weight[slot]), 0.0f, 31.0f));
            weights.push_back(weight);
            indices.push_back(uint32_t(influence.boneIndex[slot]));
            total += weight;
        }
        // The fourth weight is implied. For 0.4, 0.3, 0.2, 0.1 the stored weights are 12, 9 and 6,
        // and the reader derives 31 - 27 = 4, so only the index is written.
        if (used == 4 && total <= 30)
            indices.push_back(uint32_t(influence.boneIndex[3]));
        else if (used <= 3 && total <= 30)
            weights.back() += kWeightTotal - total;
    }
    out.m_Weights.PackUInts(weights.data(), uint32_t(weights.size()));
    out.m_BoneIndices.PackUInts(indices.data(), uint32_t(indices.size()));
}

// x and y of every vector into `xy`, and for each of `signed` components
// one sign (1 when above 0) into `signs`.
void SplitSigned(const float* vectors, uint32_t count, int dimension, int signedComponents,
    dynamic_array<float>& xy, dynamic_array<uint32_t>& signs)
{
    // Both outputs are resized here, so the caller can reuse them from normals to tangents.
    // Normals store the sign of z; tangents those of z and w, side by side per vertex.
    xy.resize_uninitialized(size_t(count) * 2);
    signs.resize_uninitialized(size_t(count) * signedComponents);
    for (uint32_t i = 0; i < count; ++i)
    {
        const float* v = vectors + size_t(i) * dimension;
        xy[2 * i] = v[0];
        xy[2 * i + 1] = v[1];
        for (int s = 0; s < signedComponents; ++s)
            signs[size_t(i) * signedComponents + s] = v[2 + s] > 0.0f ? 1u : 0u;
    }
}

// z from a unit vector's x and y; when they leave no room for it (also for
// NaN) z is 0 and (x, y) becomes unit length.
void RestoreZ(float& x, float& y, float& z, bool positive)
{
    // (0.6, 0) gives z = 0.8. Quantised values can fall outside the unit circle: (0.8, 0.8) leaves
    // -0.28, so z is 0 and both become 0.707 instead of taking the root of a negative number.
    const float zz = 1.0f - x * x - y * y;
    if (zz >= 0.0f)
        z = std::sqrt(zz);
    else
    {
        z = 0.0f;
        const float length = std::sqrt(x * x + y * y);
        x /= length;
        y /= length;
    }
    if (!positive)
        z = -z;
}

uint8_t ColorByte(float component)
{
    // Limits the value to 0..1 before the cast, since converting an out-of-range float to a byte
    // is undefined. Adding 0.5 rounds to nearest: 0.5 becomes 128.
    const float c = std::max(component, 0.0f);
    return c > 1.0f ? 255 : uint8_t(c * 255.0f + 0.5f);
}
} // namespace

MeshCompressionSettings GetMeshCompressionSettings(int level)
{
    // Level 0 and any level outside the table both get the row of -1 entries.
    if (level < 1 || level > 3)
        return kCompressionSettings[0];
    return kCompressionSettings[level];
}

// Compares item counts only. For 100 vertices (300 position items), normals need 200 items and 100
// signs, tangents 200 and 200, colours 400; each of these channels may also be empty. Texture
// coordinates and indices are left to HoldsAWholeMesh.
bool CompressedMesh::IsValid() const
{
    if (m_Vertices.m_NumItems % 3 != 0)
        return false;
    const uint64_t v = m_Vertices.m_NumItems / 3;
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * v || m_NormalSigns.m_NumItems != v))
        return false;
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * v || m_TangentSigns.m_NumItems != 2 * v))
        return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * v)
        return false;
    return true;
}

// Starts from an empty object, because a channel the mesh lacks is simply skipped and must leave
// its vector empty, and because m_UVInfo is built up with OR.
void CompressedMesh::Compress(const Mesh& mesh, const MeshCompressionSettings& settings)
{
    *this = CompressedMesh();
    const uint32_t v = mesh.GetVertexCount();
    const VertexData& data = mesh.GetVertexData();
    dynamic_array<float> floats(kMemTempAlloc);
    if (data.HasChannel(kShaderChannelVertex))
    {
        floats.resize_uninitialized(size_t(v) * 3);
        mesh.ExtractChannelAsFloats(kShaderChannelVertex, 3, floats.data());
        m_Vertices.PackFloats(floats.data(), 3, 12, v, settings.positionBits, false);
    }
    // The index buffer is stored as bytes but read as 16-bit indices, two bytes each.
    const dynamic_array<uint8_t>& indexBytes = mesh.GetIndexBuffer();
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(indexBytes.size() / 2);
    if (!indices.empty())
        std::memcpy(indices.data(), indexBytes.data(), indices.size() * 2);
    m_Triangles.PackInts16(indices.data(), uint32_t(indices.size()));

    // Emptied first, because the loop appends: all of set 0's vertices, then all of set 1's, with
    // absent sets taking no room.
    floats.clear();
    for (int set = 0; set < kUVSetCount; ++set)
    {
        const int channel = kShaderChannelTexCoord0 + set;
        const int dimension = data.GetChannel(channel).dimension;
        // The nibble has two bits for the dimension, so only 1 to 4 can be recorded.
        if (dimension == 0 || dimension > 4)
            continue;
        m_UVInfo |= (uint32_t(dimension - 1) | kUVPresentBit) << (4 * set);
        const size_t at = floats.size();
        floats.resize_uninitialized(at + size_t(v) * dimension);
        mesh.ExtractChannelAsFloats(channel, dimension, floats.data() + at);
    }
    // All sets go in as one run of floats and so share one range; a set with large coordinates
    // costs the others precision.
    if (!floats.empty())
        m_UV.PackFloats(floats.data(), uint32_t(floats.size()), 0, 1, settings.uvBits, true);

    dynamic_array<float> xy(kMemTempAlloc);
    dynamic_array<uint32_t> signs(kMemTempAlloc);
    if (data.HasChannel(kShaderChannelNormal))
    {
        floats.resize_uninitialized(size_t(v) * 3);
        mesh.ExtractChannelAsFloats(kShaderChannelNormal, 3, floats.data());
        SplitSigned(floats.data(), v, 3, 1, xy, signs);
        m_Normals.PackFloats(xy.data(), 2, 8, v, settings.normalBits, false);
        m_NormalSigns.PackUInts(signs.data(), uint32_t(signs.size()));
    }
    // Tangents reuse the bit count of the normals. w is kept only as a sign, so it comes back as 1
    // or -1.
    if (data.HasChannel(kShaderChannelTangent))
    {
        floats.resize_uninitialized(size_t(v) * 4);
        mesh.ExtractChannelAsFloats(kShaderChannelTangent, 4, floats.data());
        SplitSigned(floats.data(), v, 4, 2, xy, signs);
        m_Tangents.PackFloats(xy.data(), 2, 8, v, settings.normalBits, false);
        m_TangentSigns.PackUInts(signs.data(), uint32_t(signs.size()));
    }
    if (data.HasChannel(kShaderChannelColor))
    {
        floats.resize_uninitialized(size_t(v) * 4);
        // The float array doubles as an array of four-float colours.
        mesh.ExtractColors(reinterpret_cast<ColorRGBAf*>(floats.data()));
        m_FloatColors.PackFloats(floats.data(), 4, 16, v, settings.colorBits, false);
    }
    const dynamic_array<BoneInfluence>& skin = mesh.GetSkin();
    if (!skin.empty())
        CompressWeights(skin, *this);
}

// Returns false, after logging, for data that fail any check; `mesh` is first touched after all of
// them pass, so a failure leaves it as it was.
bool CompressedMesh::Decompress(Mesh& mesh) const
{
    const uint32_t v = m_Vertices.m_NumItems / 3;
    UnpackedIntegers data;
    // The && chain makes the order matter: counts and the vertex limit come first, and a failed
    // step keeps later ones from reading arrays that were not filled.
    bool whole = IsValid() && m_Vertices.m_NumItems / 3 <= Mesh::kMaxVertexCount;
    whole = whole && Unpack(m_Triangles, data.triangles) && Unpack(m_NormalSigns, data.normalSigns) &&
            Unpack(m_TangentSigns, data.tangentSigns) && Unpack(m_Weights, data.weights) &&
            Unpack(m_BoneIndices, data.boneIndices);
    whole = whole && HoldsAWholeMesh(*this, data, v);
    dynamic_array<BoneInfluence> skin(kMemTempAlloc);
    // No weights means an unskinned mesh, and `skin` stays empty. Otherwise every vertex must get
    // its influences.
    if (whole && !data.weights.empty())
    {
        skin.resize_initialized(v, BoneInfluence{});
        whole = WalkWeights(data, skin.data(), v);
    }
    if (!whole)
    {
        LogString("Corrupt compressed mesh", 0, __FILE__, __LINE__, kLogModeError, 0);
        return false;
    }
    mesh.ApplyDecompressed(*this, data.triangles, skin, data.normalSigns, data.tangentSigns);
    return true;
}

namespace
{
// The channels and formats a decoded mesh takes.
uint32_t DecodedChannels(const CompressedMesh& compressed, const int (&dimensions)[kUVSetCount], bool packedColors,
    VertexChannelFormats& formats)
{
    // A channel is in the mask exactly when its vector holds items. Only texture coordinates and
    // colours override the default format, as their dimension or type varies with the data.
    formats = VertexChannelFormats::Default;
    uint32_t mask = 0;
    if (compressed.m_Vertices.m_NumItems != 0)
        mask |= 1u << kShaderChannelVertex;
    if (compressed.m_Normals.m_NumItems != 0)
        mask |= 1u << kShaderChannelNormal;
    for (int set = 0; set < kUVSetCount; ++set)
        if (dimensions[set] != 0)
        {
            mask |= 1u << (kShaderChannelTexCoord0 + set);
            formats.channels[kShaderChannelTexCoord0 + set] = {kChannelFormatFloat, uint8_t(dimensions[set])};
        }
    if (compressed.m_Tangents.m_NumItems != 0)
        mask |= 1u << kShaderChannelTangent;
    if (compressed.m_FloatColors.m_NumItems != 0)
    {
        mask |= 1u << kShaderChannelColor;
        formats.channels[kShaderChannelColor] = packedColors ? VertexChannelFormats::Pair{kChannelFormatColor, 4}
                                                             : VertexChannelFormats::Pair{kChannelFormatFloat, 4};
    }
    return mask;
}

// Normals (three components) or tangents (four, w from the second sign)
// from their stored x and y and signs.
template<class T>
void RestoreUnitVectors(const PackedBitVector& xy, const dynamic_array<uint32_t>& signs, int signsPerVertex,
    StrideIterator<T> out, uint32_t vertexCount, dynamic_array<float>& scratch)
{
    // Needs room for two floats per vertex in `scratch`; the caller provides four.
    xy.UnpackFloats(scratch.data(), 2, 8, 0, int(vertexCount));
    for (uint32_t i = 0; i < vertexCount; ++i, ++out)
    {
        float* v = &out->x;
        v[0] = scratch[2 * i];
        v[1] = scratch[2 * i + 1];
        RestoreZ(v[0], v[1], v[2], signs[size_t(i) * signsPerVertex] != 0);
        // Only the 16-byte tangent type has a w; the three-float normal type must not compile this
        // write, which would land beyond its end.
        if constexpr (sizeof(T) == 16)
            v[3] = signs[size_t(i) * signsPerVertex + 1] != 0 ? 1.0f : -1.0f;
    }
}

void RestoreColors(const PackedBitVector& colors, bool packed, VertexData& data, uint32_t vertexCount,
    dynamic_array<float>& scratch)
{
    // Decodes to floats in either case; only the write into the vertex data differs. The caller
    // must have laid out the colour channel in the format that `packed` names.
    colors.UnpackFloats(scratch.data(), 4, 16, 0, int(vertexCount));
    if (!packed)
    {
        StrideIterator<ColorRGBAf> color = data.MakeStrideIterator<ColorRGBAf>(kShaderChannelColor);
        for (uint32_t i = 0; i < vertexCount; ++i, ++color)
        {
            const float* c = &scratch[4 * size_t(i)];
            *color = ColorRGBAf(c[0], c[1], c[2], c[3]);
        }
        return;
    }
    StrideIterator<ColorRGBA32> color = data.MakeStrideIterator<ColorRGBA32>(kShaderChannelColor);
    for (uint32_t i = 0; i < vertexCount; ++i, ++color)
    {
        const float* c = &scratch[4 * size_t(i)];
        *color = ColorRGBA32(ColorByte(c[0]), ColorByte(c[1]), ColorByte(c[2]), ColorByte(c[3]));
    }
}
} // namespace

// The rebuild proper, once the data are known to hold a whole mesh.
void Mesh::ApplyDecompressed(const CompressedMesh& compressed, const dynamic_array<uint16_t>& indices,
    const dynamic_array<BoneInfluence>& skin, const dynamic_array<uint32_t>& normalSigns,
    const dynamic_array<uint32_t>& tangentSigns)
{
    const uint32_t v = compressed.m_Vertices.m_NumItems / 3;
    // Comes before the first write, since everything below is stored through m_Shared.
    UnshareMeshData();
    m_Shared->m_IndexBuffer.resize_uninitialized(indices.size() * 2);
    if (!indices.empty())
        std::memcpy(m_Shared->m_IndexBuffer.data(), indices.data(), indices.size() * 2);
    // The skin first: a skinned mesh takes the skinning stream layout.
    m_Shared->m_Skin = skin;

    int dimensions[kUVSetCount];
    StoredUVDimensions(compressed, v, dimensions);
    const PackedBitVector& colors = compressed.m_FloatColors;
    // Bytes can hold only 0 to 1, so the stored range decides: start 0.2 with range 0.5 packs,
    // while start 0 with range 2 keeps floats and its bright values.
    const bool packedColors = colors.m_Start >= 0.0f && colors.m_Start + colors.m_Range <= 1.0f;
    VertexChannelFormats formats;
    const uint32_t mask = DecodedChannels(compressed, dimensions, packedColors, formats);
    // Must precede the stride iterators below, which point into the vertex data this lays out.
    ResizeVerticesWithFormats(v, mask, mask, formats);
    // RestoreColors writes red, green, blue, alpha, so the flag must not claim device order yet;
    // packed colours are converted at the end.
    m_Flags &= ~kColorsInDeviceOrder;
    VertexData& data = m_Shared->m_VertexData;
    if (v == 0)
        return;
    // Decodes straight into the vertex buffer, stepping by the channel's own stride. `first`
    // counts stored items, not vertices.
    const auto unpackInto = [&](int channel, const PackedBitVector& vector, uint32_t items, uint32_t first)
    {
        StrideIterator<float> it = data.MakeStrideIterator<float>(channel);
        vector.UnpackFloats(&*it, items, it.GetStride(), first, int(v));
    };
    unpackInto(kShaderChannelVertex, compressed.m_Vertices, 3, 0);
    uint32_t firstUV = 0;
    for (int set = 0; set < kUVSetCount; ++set)
        if (dimensions[set] != 0)
        {
            unpackInto(kShaderChannelTexCoord0 + set, compressed.m_UV, uint32_t(dimensions[set]), firstUV);
            // The sets lie one after another, so with 100 vertices and a 2-float set 0, the next
            // set starts at item 200.
            firstUV += uint32_t(dimensions[set]) * v;
        }
    dynamic_array<float> scratch(kMemTempAlloc);
    // Sized for the largest user, colours with four floats per vertex; normals and tangents need
    // two.
    scratch.resize_uninitialized(size_t(v) * 4);
    if (mask & (1u << kShaderChannelNormal))
        RestoreUnitVectors(compressed.m_Normals, normalSigns, 1,
            data.MakeStrideIterator<Vector3f>(kShaderChannelNormal), v, scratch);
    if (mask & (1u << kShaderChannelTangent))
        RestoreUnitVectors(compressed.m_Tangents, tangentSigns, 2,
            data.MakeStrideIterator<Vector4f>(kShaderChannelTangent), v, scratch);
    if (mask & (1u << kShaderChannelColor))
    {
        RestoreColors(colors, packedColors, data, v, scratch);
        // Float colours have no device byte order, so only packed ones are converted, and only
        // after all are written.
        if (packedColors)
            ApplyDeviceColorOrder(true);
    }
}
