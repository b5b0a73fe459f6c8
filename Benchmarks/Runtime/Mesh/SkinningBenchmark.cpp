/*
 * Skins one set of vertices through SkinVerticesPacked and again through the scalar kernel, to
 * show what the packed path gains. SkinRecord owns the buffers and fills in the SkinMeshInfo that
 * points at them, so it must outlive any skinning call. Each case builds its own record from the
 * same fixed seed, which gives both equal input. Output goes to a separate buffer, so repeated
 * passes always read the original vertices.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/Mesh/SkinMeshInfo.h"
#include "Runtime/Mesh/SkinningKernels.h"

// A skinning record of 10,000 packed position-normal-tangent vertices with
// four bones each, skinned by the record's packed path (the SSE2 kernel),
// against the scalar twin of that kernel on the same vertices, influences
// and matrices (the same multiplies and adds in the same order).

namespace
{
constexpr int kVertices = 10000;
constexpr int kBones = 32;
// Ten floats a vertex: three for position, three for normal and four for tangent. The normal and
// tangent offsets 12 and 24 and the factor 10 in the vector sizes follow from this.
constexpr int kStride = 40;
constexpr int kInfluenceBytes = 32;    // float weight[4], int32 index[4]

struct SkinRecord
{
    SkinMeshInfo* info = AllocateSkinMeshInfo(kBones, 0);
    std::vector<float> vertices = std::vector<float>(size_t(kVertices) * 10);
    std::vector<uint8_t> influences = std::vector<uint8_t>(size_t(kVertices) * kInfluenceBytes);
    std::vector<float> out = std::vector<float>(size_t(kVertices) * 10);

    SkinRecord()
    {
        std::mt19937 rng(114);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int b = 0; b < kBones; ++b)
        {
            Matrix4x4f& m = info->boneMatrices[b];
            for (int e = 0; e < 16; ++e)
                m.m_Data[e] = unit(rng);
            // Elements 3, 7, 11 and 15 become 0, 0, 0, 1, so the random matrices are affine with
            // no projective part.
            m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0.0f;
            m.m_Data[15] = 1.0f;
        }
        for (float& f : vertices)
            f = unit(rng);
        std::uniform_int_distribution<int32_t> bone(0, kBones - 1);
        for (int v = 0; v < kVertices; ++v)
        {
            // The weights add up to 1. The bone indices are drawn independently, so a vertex may
            // name the same bone twice, but they stay within 0 to 31.
            float weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
            int32_t indices[4];
            for (int32_t& index : indices)
                index = bone(rng);
            // Weights fill the first 16 bytes of an influence and indices the next 16: vertex 2
            // has weights at byte 64 and indices at 80.
            std::memcpy(&influences[size_t(v) * kInfluenceBytes], weights, sizeof(weights));
            std::memcpy(&influences[size_t(v) * kInfluenceBytes + 16], indices, sizeof(indices));
        }
        info->bonesPerVertex = 4;
        info->boneCount = kBones;
        // These pointers refer to this object's vectors, which must not be resized afterwards.
        // This is also why copying is deleted: a copy would share the pointers and free the info
        // twice.
        info->influences = influences.data();
        info->inVertices = vertices.data();
        info->outVertices = out.data();
        info->inStride = info->outStride = kStride;
        info->normalOffset = 12;
        info->tangentOffset = 24;
        info->hasNormals = 1;
        info->hasTangents = 1;
        info->vertexCount = kVertices;
    }
    ~SkinRecord() { DeleteSkinMeshInfo(info); }
    SkinRecord(const SkinRecord&) = delete;
    SkinRecord& operator=(const SkinRecord&) = delete;
};

void BM_Skin4BonesPNT10000(benchmark::State& state)
{
    SkinRecord s;
    for (auto _ : state)
    {
        // A false return means the packed path did not take the record, so the run is reported as
        // an error instead of timing nothing.
        if (!SkinVerticesPacked(*s.info))
        {
            state.SkipWithError("the record's layout is not the packed one");
            break;
        }
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Skin4BonesPNT10000);

void BM_Skin4BonesPNT10000ReferenceScalarTwin(benchmark::State& state)
{
    SkinRecord s;
    const SkinFunc scalar = GetScalarVectorKernels().skin[2][kSkinPositionNormalTangent];
    const float* begin = s.vertices.data();
    for (auto _ : state)
    {
        // The kernel takes a begin and end pointer in floats: 100,000 floats at ten each make the
        // 10,000 vertices.
        scalar(s.info->boneMatrices, begin, begin + s.vertices.size(), s.influences.data(), s.out.data());
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Skin4BonesPNT10000ReferenceScalarTwin);
} // namespace
