/*
 * Turns a mesh into a table of triangles with areas and picks particle start points from it.
 * AcquireMeshData resolves the source, has the table rebuilt when the mesh differs from the cached
 * one, and borrows the vertex data and any skinning data until ReleaseMeshData. The two samplers
 * work on a ShapeMeshSource: its table supplies indices, areas and a fallback colour, the vertex
 * channels supply the rest, and GetSkinnedVertex applies the pose. Each acquire that borrows needs
 * its release, because a counter decides when the data goes back.
 */
#include "Runtime/Particles/ShapeMeshSources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Mesh/CPUSkinningData.h"
#include "Runtime/Mesh/Mesh.h"

namespace
{
// A channel read as floats only when it is stored as floats of enough
// components; colours only as four bytes. Absent channels read as constants.
struct VertexReader
{
    // The iterators point into the mesh's vertex data, so a reader must not outlive it. Without
    // useColors the colour iterator stays null, and the samplers fall back to the triangle's
    // colour.
    explicit VertexReader(const SharedMeshData& mesh, bool useColors)
    {
        const VertexData& data = mesh.m_VertexData;
        positions = Channel<Vector3f>(data, kShaderChannelVertex, kChannelFormatFloat, 3);
        normals = Channel<Vector3f>(data, kShaderChannelNormal, kChannelFormatFloat, 3);
        if (useColors)
            colors = Channel<ColorRGBA32>(data, kShaderChannelColor, kChannelFormatColor, 4);
    }

    template<class T>
    static StrideIterator<T> Channel(const VertexData& data, int channel, uint8_t format, uint8_t dimension)
    {
        const ChannelInfo& info = data.GetChannel(channel);
        if (info.dimension < dimension || info.format != format)
            return StrideIterator<T>();
        return data.MakeStrideIterator<T>(channel);
    }

    // There is no null check here: callers test positions.IsNull() first. The memcpy makes no
    // demand on the alignment of the vertex stream.
    Vector3f Position(uint32_t i) const
    {
        Vector3f p;
        std::memcpy(&p, &positions[i], sizeof(p));
        return p;
    }
    Vector3f Normal(uint32_t i) const
    {
        if (normals.IsNull())
            return Vector3f(0.0f, 0.0f, 0.0f);
        Vector3f n;
        std::memcpy(&n, &normals[i], sizeof(n));
        return n;
    }
    bool HasColors() const { return !colors.IsNull(); }
    ColorRGBA32 Color(uint32_t i) const { return colors[i]; }

    StrideIterator<Vector3f> positions;
    StrideIterator<Vector3f> normals;
    StrideIterator<ColorRGBA32> colors;
};

uint8_t Channel01ToByte(float value)
{
    value = std::min(std::max(value, 0.0f), 1.0f);
    // Adding 0.5 rounds to the nearest byte: 0.5 becomes 128, not 127.
    return uint8_t(value * 255.0f + 0.5f);
}

ColorRGBA32 MixColors(const ColorRGBA32* c, const float* w)
{
    auto mix = [&](uint8_t ColorRGBA32::*channel) {
        float sum = 0.0f;
        for (int k = 0; k < 3; ++k)
            sum += w[k] * (float(c[k].*channel) / 255.0f);
        return Channel01ToByte(sum);
    };
    return ColorRGBA32(mix(&ColorRGBA32::r), mix(&ColorRGBA32::g), mix(&ColorRGBA32::b), mix(&ColorRGBA32::a));
}

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}
}

// The vertex is not range-checked here. The samplers compare it with the mesh's vertex count, and
// AcquireMeshData drops skinning data that IsCPUSkinningDataUsable rejects for that count.
void GetSkinnedVertex(const CPUSkinningData& skinning, uint32_t vertex, Vector3f& position, Vector3f& normal)
{
    const int influences = skinning.bonesPerVertex;
    Matrix4x4f m;
    if (influences == 1)
        m = skinning.boneMatrices[GetSkinningBoneIndex(skinning, vertex, 0)];
    else
    {
        // The weighted bone matrices are summed first, so position and normal are each transformed
        // once.
        for (int e = 0; e < 16; ++e)
            m[e] = 0.0f;
        for (int k = 0; k < influences; ++k)
        {
            const Matrix4x4f& bone = skinning.boneMatrices[GetSkinningBoneIndex(skinning, vertex, k)];
            const float weight = GetSkinningWeight(skinning, vertex, k);
            for (int e = 0; e < 16; ++e)
                m[e] += weight * bone[e];
        }
    }
    position = m.MultiplyPoint3(position);
    // The normal is not rescaled, so its length can differ from 1 after blending.
    normal = m.MultiplyVector3(normal);
}

bool BuildShapeTriangleTable(const SharedMeshData& mesh, int selectedSubMesh, const ColorRGBA32* tints,
    const char* meshName, dynamic_array<ShapeTriangle>& table, float& totalArea)
{
    table.clear();
    totalArea = 0.0f;
    const uint32_t vertexCount = mesh.m_VertexData.GetVertexCount();
    const VertexReader reader(mesh, false);
    if (reader.positions.IsNull())
        return false;
    const size_t indexBytes = mesh.m_IndexBuffer.size();
    const uint16_t* allIndices = reinterpret_cast<const uint16_t*>(mesh.m_IndexBuffer.data());
    dynamic_array<uint16_t> list(kMemTempAlloc);
    for (size_t s = 0; s < mesh.m_SubMeshes.size(); ++s)
    {
        if (selectedSubMesh >= 0 && int(s) != selectedSubMesh)
            continue;
        const SubMesh& subMesh = mesh.m_SubMeshes[s];
        // The indices are 16-bit, so the start must be even and each index takes two bytes: a
        // start of 12 with 6 indices needs a buffer of at least 24 bytes.
        if ((subMesh.firstByte & 1) != 0 || size_t(subMesh.firstByte) + size_t(subMesh.indexCount) * 2 > indexBytes ||
            (subMesh.topology != kSubMeshTriangles && subMesh.topology != kSubMeshTriangleStrip))
        {
            table.clear();
            return false;
        }
        const uint16_t* indices = allIndices + subMesh.firstByte / 2;
        // A strip is expanded into separate triangles so the loop below sees one layout. A plain
        // list is cut to whole triangles: 8 indices keep 6.
        if (subMesh.topology == kSubMeshTriangleStrip)
        {
            list.resize_uninitialized(size_t(CountStripTriangles(indices, subMesh.indexCount)) * 3);
            DestripifyIndices(indices, subMesh.indexCount, list.data());
        }
        else
            list.assign(indices, indices + (subMesh.indexCount / 3) * 3);
        const ColorRGBA32 tint = tints != nullptr ? tints[s] : ColorRGBA32(255, 255, 255, 255);
        for (size_t t = 0; t + 2 < list.size(); t += 3)
        {
            ShapeTriangle triangle;
            triangle.color = tint;
            for (int k = 0; k < 3; ++k)
            {
                // Added in 32 bits so that a large base vertex cannot wrap: 65000 + 1000 stays
                // 66000 and is refused below, because the table stores 16-bit indices. A negative
                // base vertex counts as 0.
                const uint32_t index = uint32_t(list[t + size_t(k)]) + uint32_t(std::max(subMesh.baseVertex, 0));
                // Indices come with the mesh: one past its vertices would read outside them.
                if (index >= vertexCount || index > 0xFFFF)
                {
                    table.clear();
                    totalArea = 0.0f;
                    const std::string message = std::string("Mesh '") + (meshName != nullptr ? meshName : "") +
                        "' has triangle indices outside its vertices and cannot be used as a particle emission shape";
                    LogStringOnce(message.c_str(), kLogModeError);
                    return false;
                }
                triangle.index[k] = uint16_t(index);
            }
            // Areas come from the mesh's stored positions, so a skinned mesh is weighted by its
            // unposed triangles.
            triangle.area = TriangleArea(
                reader.Position(triangle.index[0]), reader.Position(triangle.index[1]), reader.Position(triangle.index[2]));
            table.push_back(triangle);
            totalArea += triangle.area;
        }
    }
    // Largest first, so the running sum in SampleMeshSurface tends to reach its target after few
    // steps.
    std::sort(table.begin(), table.end(), [](const ShapeTriangle& a, const ShapeTriangle& b) { return a.area > b.area; });
    return true;
}

bool SampleMeshVertex(Rand& random, const ShapeMeshSource& source, Vector3f& position, Vector3f& normal,
    ColorRGBA32& color)
{
    const VertexReader reader(*source.mesh, source.useMeshColors);
    const uint32_t w = random.Get();
    // One random number picks both triangle and corner: with 4 triangles, 31 % 12 = 7 means
    // triangle 2, corner 1. Area plays no part, and a vertex shared by several triangles comes up
    // more often. The table must not be empty, or this divides by zero.
    const uint32_t k = uint32_t(uint64_t(w) % (3u * uint64_t(source.triangleCount)));
    const ShapeTriangle& triangle = source.triangles[k / 3];
    const uint32_t vertex = triangle.index[k % 3];
    // The table was built before this data was borrowed, so its index is checked again against the
    // current vertex count.
    if (reader.positions.IsNull() || vertex >= source.mesh->m_VertexData.GetVertexCount())
        return false;
    position = reader.Position(vertex);
    normal = reader.Normal(vertex);
    if (source.skinning != nullptr)
        GetSkinnedVertex(*source.skinning, vertex, position, normal);
    color = reader.HasColors() ? reader.Color(vertex) : triangle.color;
    return true;
}

bool SampleMeshSurface(Rand& random, const ShapeMeshSource& source, bool edge, Vector3f& position, Vector3f& normal,
    ColorRGBA32& color)
{
    const VertexReader reader(*source.mesh, source.useMeshColors);
    // The draws come in a fixed order, first the triangle, then a and b, then the edge; changing
    // it would change what a given seed emits. With areas 5, 3 and 2, a draw of 0.3 gives target
    // 7, and the sums 5 and 8 choose the second triangle.
    const float target = (1.0f - random.Random01()) * source.totalArea;
    // Also the fallback: totalArea was summed in another order, so rounding can leave the running
    // sum just short of the target, and the largest triangle is then used.
    size_t chosen = 0;
    float sum = 0.0f;
    for (size_t t = 0; t < source.triangleCount; ++t)
    {
        sum += source.triangles[t].area;
        if (sum >= target)
        {
            chosen = t;
            break;
        }
    }
    const ShapeTriangle& triangle = source.triangles[chosen];
    const uint32_t vertexCount = source.mesh->m_VertexData.GetVertexCount();
    if (reader.positions.IsNull() || triangle.index[0] >= vertexCount || triangle.index[1] >= vertexCount ||
        triangle.index[2] >= vertexCount)
        return false;
    float a = random.Random01();
    float b = random.Random01();
    // Folds the far half of the unit square back onto the triangle, which keeps points evenly
    // spread and the third weight from going negative. 0.8 and 0.7 become 0.2 and 0.3, leaving
    // 0.5.
    if (a + b > 1.0f)
    {
        a = 1.0f - a;
        b = 1.0f - b;
    }
    float weights[3] = {a, b, 1.0f - a - b};
    if (edge)
    {
        // Random01 can return exactly 1, which would give 3, hence the clamp to 2.
        const int opposite = std::min(int(random.Random01() * 3.0f), 2);
        // Moves the point onto the edge facing the chosen corner while the weights still add up to
        // 1: 0.2, 0.3, 0.5 with corner 2 become 0.45, 0.55, 0.
        const float half = 0.5f * weights[opposite];
        weights[opposite] = 0.0f;
        weights[(opposite + 1) % 3] += half;
        weights[(opposite + 2) % 3] += half;
    }
    position = Vector3f(0.0f, 0.0f, 0.0f);
    normal = Vector3f(0.0f, 0.0f, 0.0f);
    ColorRGBA32 corners[3];
    for (int k = 0; k < 3; ++k)
    {
        Vector3f p = reader.Position(triangle.index[k]);
        Vector3f n = reader.Normal(triangle.index[k]);
        if (source.skinning != nullptr)
            GetSkinnedVertex(*source.skinning, triangle.index[k], p, n);
        position = position + p * weights[k];
        // Each corner is skinned before blending, so the point lies on the posed triangle. The
        // blended normal is not normalized here.
        normal = normal + n * weights[k];
        if (reader.HasColors())
            corners[k] = reader.Color(triangle.index[k]);
    }
    color = reader.HasColors() ? MixColors(corners, weights) : triangle.color;
    return true;
}

ColorRGBA32 TintParticleColor(ColorRGBA32 particle, ColorRGBA32 tint)
{
    // Adding 1 to the tint lets a shift replace a division by 255 and keeps both ends exact: 200
    // stays 200 under tint 255, becomes 100 under 127 and 0 under 0.
    return ColorRGBA32(uint8_t((particle.r * (tint.r + 1)) >> 8), uint8_t((particle.g * (tint.g + 1)) >> 8),
        uint8_t((particle.b * (tint.b + 1)) >> 8), uint8_t((particle.a * (tint.a + 1)) >> 8));
}

// The mesh sources of the shape module, main thread only.

#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RendererClasses.h"
#include "Runtime/Particles/ShapeModule.h"
#include "Runtime/Shaders/FastPropertyName.h"

void ShapeModule::UpdateCachedMesh()
{
    // Cleared first, so a missing renderer or mesh leaves no cached mesh and an empty table.
    // Renderer sources store world bounds, a plain mesh its local ones.
    m_CachedMesh = nullptr;
    m_CachedBounds = AABB::zero;
    if (m_Type == kShapeMeshRenderer)
    {
        if (MeshRenderer* renderer = m_MeshRenderer)
        {
            m_CachedMesh = renderer->GetCachedMesh();
            m_CachedBounds = renderer->GetWorldAABB();
        }
    }
    else if (m_Type == kShapeSkinnedMeshRenderer)
    {
        if (SkinnedMeshRenderer* renderer = m_SkinnedMeshRenderer)
        {
            m_CachedMesh = renderer->GetMesh();
            m_CachedBounds = renderer->GetWorldAABB();
        }
    }
    else if (Mesh* mesh = m_Mesh)
    {
        m_CachedMesh = mesh;
        m_CachedBounds = mesh->GetLocalAABB();
    }
    if (m_CachedMesh != nullptr)
    {
        const int subMeshes = m_CachedMesh->GetSubMeshCount();
        // The outer max makes the result 0 for a mesh without submeshes, where the upper limit is
        // -1. The clamped value replaces the module's setting.
        m_MeshMaterialIndex = std::max(0, std::min(m_MeshMaterialIndex, subMeshes - 1));
    }
    BuildTriangleTable();
}

void ShapeModule::BuildTriangleTable()
{
    m_Triangles.clear();
    m_TotalArea = 0.0f;
    if (m_CachedMesh == nullptr)
        return;
    const int subMeshes = m_CachedMesh->GetSubMeshCount();
    dynamic_array<ColorRGBA32> tints(kMemTempAlloc);
    // One white entry per submesh, so a plain mesh, a missing material or one with neither colour
    // property leaves the particles untinted.
    tints.resize_initialized(size_t(std::max(subMeshes, 0)), ColorRGBA32(255, 255, 255, 255));
    Renderer* renderer = m_Type == kShapeMeshRenderer ? static_cast<Renderer*>(static_cast<MeshRenderer*>(m_MeshRenderer))
        : m_Type == kShapeSkinnedMeshRenderer ? static_cast<Renderer*>(static_cast<SkinnedMeshRenderer*>(m_SkinnedMeshRenderer))
                                               : nullptr;
    if (m_UseMeshColors && renderer != nullptr)
    {
        static FastPropertyName color, tintColor;
        // Both names are set up together on first use, so testing one of them is enough.
        if (!color.IsValid())
        {
            color.Init("_Color");
            tintColor.Init("_TintColor");
        }
        for (int i = 0; i < subMeshes; ++i)
        {
            Material* material = renderer->GetMaterial(i);
            if (material == nullptr)
                continue;
            ColorRGBAf value;
            // _Color takes precedence; _TintColor is read when the material lacks it.
            if (material->HasProperty(color.index))
                value = material->GetColor(color.index);
            else if (material->HasProperty(tintColor.index))
                value = material->GetColor(tintColor.index);
            else
                continue;
            auto byte = [](float v) { return uint8_t(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f); };
            tints[size_t(i)] = ColorRGBA32(byte(value.r), byte(value.g), byte(value.b), byte(value.a));
        }
    }
    SharedMeshData* shared = m_CachedMesh->AcquireSharedMeshData();
    // Passing -1 takes in each submesh.
    const bool usable = BuildShapeTriangleTable(*shared, m_UseMeshMaterialIndex ? m_MeshMaterialIndex : -1,
        tints.data(), m_CachedMesh->GetName(), m_Triangles, m_TotalArea);
    // The table holds indices, areas and colours but no pointers into the mesh, so the data can go
    // back right after the build.
    shared->Release(kMemVertexData);
    if (!usable)
    {
        // With the cached mesh null, the next AcquireMeshData resolves the source and tries the
        // build again.
        m_CachedMesh = nullptr;
        m_Triangles.clear();
        m_TotalArea = 0.0f;
    }
}

void ShapeModule::AcquireMeshData()
{
    if (!IsMeshType())
        return;
    // Borrows overlap (a sub-emitter snapshot and the system's own update):
    // the data goes back with the last of them.
    if (m_MeshData != nullptr)
    {
        ++m_MeshBorrows;
        return;
    }
    // The source is resolved again each time: a destroyed or replaced mesh
    // is never read through the old pointer, and its table is rebuilt.
    Mesh* current = nullptr;
    SkinnedMeshRenderer* skinned = nullptr;
    if (m_Type == kShapeMeshRenderer)
    {
        if (MeshRenderer* renderer = m_MeshRenderer)
            current = renderer->GetCachedMesh();
    }
    else if (m_Type == kShapeSkinnedMeshRenderer)
    {
        skinned = m_SkinnedMeshRenderer;
        if (skinned != nullptr)
            current = skinned->GetMesh();
    }
    else if (m_Type == kShapeMesh)
        current = m_Mesh;
    if (current != m_CachedMesh || m_CachedMesh == nullptr)
        UpdateCachedMesh();
    // Nothing is borrowed in this case; a later ReleaseMeshData finds m_MeshData null and skips
    // the release.
    if (m_CachedMesh == nullptr)
        return;
    m_MeshData = m_CachedMesh->AcquireSharedMeshData();
    m_MeshBorrows = 1;
    if (skinned != nullptr)
    {
        // Skinned into the renderer's own space, where its unskinned mesh lies.
        Transform* placement = skinned->GetTransformForRendering();
        m_SkinningData = SkinnedMeshRenderer::PrepareSkinningContext(
            *skinned, placement != nullptr ? placement->GetWorldToLocalMatrix() : Matrix4x4f::Identity());
        m_SkinningSource = skinned;
        // Rejected skinning data is deleted, but the mesh itself stays borrowed.
        if (m_SkinningData != nullptr && !IsCPUSkinningDataUsable(*m_SkinningData, m_MeshData->m_VertexData.GetVertexCount()))
            SetSkinningData(nullptr);
    }
}

void ShapeModule::SetSkinningData(CPUSkinningData* skinning)
{
    // The module owns the skinning data, so the old block is deleted when replaced; passing the
    // current pointer again keeps it.
    if (m_SkinningData != nullptr && m_SkinningData != skinning)
        DeleteSkinMeshInfo(m_SkinningData);
    m_SkinningData = skinning;
    if (skinning == nullptr)
        m_SkinningSource = nullptr;
}

void ShapeModule::ReleaseMeshData(bool all)
{
    // After two acquires, the first release takes the count from 2 to 1 and keeps the data, and
    // the second gives it back. Passing all ends the outstanding borrows at once.
    if (!all && m_MeshBorrows > 1)
    {
        --m_MeshBorrows;
        return;
    }
    m_MeshBorrows = 0;
    if (m_MeshData != nullptr)
        m_MeshData->Release(kMemVertexData);
    m_MeshData = nullptr;
    SetSkinningData(nullptr);
}
