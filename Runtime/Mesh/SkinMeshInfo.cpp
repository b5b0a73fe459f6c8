/*
 * Deforms a mesh's vertices on the CPU, blend shapes first and bones second, into an output vertex
 * stream. AllocateSkinMeshInfo makes one block for the description, its matrices and its weights;
 * once filled in, the block goes to DeformSkinnedMeshJob, which runs DeformSkinnedMesh and may
 * then free it. Blend shapes are added to a temporary copy laid out like the input, and that copy
 * becomes the input of the bone step. Tightly packed layouts use the packed kernels, others the
 * strided ones.
 */
#include "Runtime/Mesh/SkinMeshInfo.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <xmmintrin.h>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mesh/BlendShapeData.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/SkinningKernels.h"

namespace
{
constexpr float kBlendWeightEpsilon = 0.0001f;

// Tangents without normals are not skinned: such a mesh counts as position only.
int ChannelsOf(const SkinMeshInfo& info)
{
    if (!info.hasNormals)
        return kSkinPosition;
    return info.hasTangents ? kSkinPositionNormalTangent : kSkinPositionNormal;
}

// The packed kernels walk position, normal, tangent without gaps.
bool IsPackedLayout(const SkinMeshInfo& info)
{
    // The accepted strides are 12, 24 (12 + 12) and 40 (12 + 12 + 16), the same for input and
    // output.
    if (info.inStride != info.outStride)
        return false;
    if (!info.hasNormals)
        return !info.hasTangents && info.inStride == 12;
    if (info.normalOffset != 12)
        return false;
    if (!info.hasTangents)
        return info.inStride == 24;
    return info.tangentOffset == 24 && info.inStride == 40;
}

void AddScaled(uint8_t* vertex, int offset, const Vector3f& delta, float weight)
{
    // Only three floats change, so a tangent's fourth component keeps its value.
    float value[3];
    std::memcpy(value, vertex + offset, 12);
    value[0] += delta.x * weight;
    value[1] += delta.y * weight;
    value[2] += delta.z * weight;
    std::memcpy(vertex + offset, value, 12);
}
} // namespace

SkinMeshInfo* AllocateSkinMeshInfo(int boneCount, int weightCount)
{
    // With neither bones nor weights there is still one matrix, the one CopyUnskinned applies.
    // With 64-byte matrices, 30 bones and 5 weights need 30 * 64 + 5 * 4 = 1940 bytes after the
    // header.
    const size_t matrixSlots = size_t(boneCount > 0 ? boneCount : (weightCount > 0 ? 0 : 1));
    const size_t weights = size_t(weightCount > 0 ? weightCount : 0);
    const size_t bytes = kSkinMeshInfoHeaderSize + matrixSlots * sizeof(Matrix4x4f) + weights * sizeof(float);
    void* block = KEMRA_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 64);
    // Only the header is cleared. The matrices and weights are uninitialised until the caller
    // fills them.
    std::memset(block, 0, kSkinMeshInfoHeaderSize);
    SkinMeshInfo* info = new (block) SkinMeshInfo();
    std::memset(static_cast<void*>(info), 0, sizeof(SkinMeshInfo));
    info->deleteAfterJob = 1;
    uint8_t* after = static_cast<uint8_t*>(block) + kSkinMeshInfoHeaderSize;
    if (matrixSlots > 0)
        info->boneMatrices = reinterpret_cast<Matrix4x4f*>(after);
    if (weights > 0)
        info->blendWeights = reinterpret_cast<float*>(after + matrixSlots * sizeof(Matrix4x4f));
    return info;
}

void DeleteSkinMeshInfo(SkinMeshInfo* info)
{
    if (info == nullptr)
        return;
    // The fence covers the matrices, which AllocateSkinMeshInfo places in this same block, so it
    // must complete before the free.
    if (!info->matricesFence.IsEmpty())
        WaitForJobFence(info->matricesFence);
    if (info->sharedMeshData != nullptr)
        info->sharedMeshData->Release(kMemVertexData);
    KEMRA_FREE(kMemTempJobAlloc, info);
}

void ApplyBlendShapeFrame(int frame, const BlendShapeData& data, float weight, const SkinMeshInfo& info, uint8_t* out)
{
    // The negated test refuses NaN as well as small and negative weights.
    if (!(weight > kBlendWeightEpsilon))
        return;
    weight = std::min(weight, 1.0f);
    if (frame < 0 || size_t(frame) >= data.shapes.size())
        return;
    const MeshBlendShape& shape = data.shapes[size_t(frame)];
    // Runs come from the file: one outside the vertex records is skipped.
    const size_t first = shape.firstVertex;
    // Comparing with the remaining count avoids an overflow in first + vertexCount.
    if (first > data.vertices.size() || shape.vertexCount > data.vertices.size() - first)
        return;
    const bool normals = info.hasNormals && shape.hasNormals;
    const bool tangents = normals && info.hasTangents && shape.hasTangents;
    for (size_t i = first; i < first + shape.vertexCount; ++i)
    {
        const BlendShapeVertex& record = data.vertices[i];
        if (record.index >= uint32_t(info.vertexCount))
            continue;
        // Records are sparse and name their vertex. `out` has the input's layout, hence inStride.
        uint8_t* vertex = out + size_t(record.index) * size_t(info.inStride);
        AddScaled(vertex, 0, record.vertex, weight);
        if (normals)
            AddScaled(vertex, info.normalOffset, record.normal, weight);
        if (tangents)
            AddScaled(vertex, info.tangentOffset, record.tangent, weight);
    }
}

namespace
{
void ApplyBlendShapeChannel(const BlendShapeChannel& channel, float w, const SkinMeshInfo& info, uint8_t* out)
{
    const BlendShapeData& data = *info.blendShapes;
    const int count = channel.frameCount;
    const int firstFrame = channel.frameIndex;
    // A channel whose frames lie outside the shapes or the full weights is skipped.
    if (count <= 0 || firstFrame < 0 || size_t(firstFrame) + size_t(count) > data.shapes.size() ||
        size_t(firstFrame) + size_t(count) > data.fullWeights.size())
        return;
    const float* full = data.fullWeights.data() + firstFrame;
    // Below the first frame the shape fades in from nothing: with a full weight of 100, w = 25
    // applies it at 0.25. A single frame stays at 1 above its full weight, through the clamp in
    // ApplyBlendShapeFrame.
    if (w < full[0] || count == 1)
    {
        ApplyBlendShapeFrame(firstFrame, data, w / full[0], info, out);
        return;
    }
    // Finds the pair of frames around w, stopping at the last pair. For full weights 30, 60, 100
    // and w = 75, k is 1, t is (75 - 60) / 40 = 0.375 and the lower frame gets 0.625.
    int k = 0;
    while (k + 1 < count - 1 && full[k + 1] < w)
        ++k;
    const float span = full[k + 1] - full[k];
    // Equal neighbouring weights: the upper frame applies fully.
    if (!(span != 0.0f))
    {
        ApplyBlendShapeFrame(firstFrame + k + 1, data, 1.0f, info, out);
        return;
    }
    // Past the last full weight t exceeds 1. It is then clamped to 1 and the negative 1 - t is
    // ignored, so the last frame holds.
    const float t = (w - full[k]) / span;
    ApplyBlendShapeFrame(firstFrame + k, data, 1.0f - t, info, out);
    ApplyBlendShapeFrame(firstFrame + k + 1, data, t, info, out);
}
} // namespace

void ApplyBlendShapes(const SkinMeshInfo& info, uint8_t* out)
{
    const size_t bytes = size_t(info.vertexCount) * size_t(info.inStride);
    if (bytes != 0)
        std::memcpy(out, info.inVertices, bytes);
    if (info.blendShapes == nullptr || info.blendWeights == nullptr)
        return;
    const BlendShapeData& data = *info.blendShapes;
    // Weights and channels are paired by index; a surplus on either side is ignored.
    const int channels = std::min(info.blendWeightCount, int(data.channels.size()));
    for (int i = 0; i < channels; ++i)
    {
        const float w = info.blendWeights[i];
        if (w > kBlendWeightEpsilon)
            ApplyBlendShapeChannel(data.channels[size_t(i)], w, info, out);
    }
}

// False means the layout is not packed and nothing was written, so the caller must take the
// strided path.
bool SkinVerticesPacked(SkinMeshInfo& info)
{
    if (!IsPackedLayout(info))
        return false;
    const uint8_t* in = static_cast<const uint8_t*>(info.inVertices);
    const size_t boneBytes = std::min<size_t>(size_t(info.boneCount) * 64, 4096);
    for (size_t offset = 0; offset < boneBytes; offset += 64)
        _mm_prefetch(reinterpret_cast<const char*>(info.boneMatrices) + offset, _MM_HINT_T0);
    if (SkinFunc kernel = GetPackedSkinKernel(info.bonesPerVertex, ChannelsOf(info)))
        kernel(info.boneMatrices, in, in + size_t(info.vertexCount) * size_t(info.inStride), info.influences,
            info.outVertices);
    return true;
}

void SkinVerticesStrided(SkinMeshInfo& info)
{
    if (StridedSkinKernel kernel = GetStridedSkinKernel(info.bonesPerVertex, ChannelsOf(info)))
        kernel(info.boneMatrices, info.inVertices, info.vertexCount, info.influences, info.outVertices,
            StridedSkinLayout{info.inStride, info.outStride, info.normalOffset, info.tangentOffset});
}

namespace
{
// No bones and no weights: the stream is copied, and a cloth's rotation and
// scale (matrix 0) placed on the positions.
void CopyUnskinned(const SkinMeshInfo& info)
{
    const size_t bytes = size_t(info.vertexCount) * size_t(info.inStride);
    std::memcpy(info.outVertices, info.inVertices, bytes);
    if (info.boneMatrices == nullptr)
        return;
    // The matrix is stored by columns. Its translation, elements 12 to 14, is left out, and
    // normals and tangents are copied without rotation.
    const float* m = info.boneMatrices[0].GetPtr();
    uint8_t* out = static_cast<uint8_t*>(info.outVertices);
    for (int v = 0; v < info.vertexCount; ++v, out += info.outStride)
    {
        float p[3], q[3];
        std::memcpy(p, out, 12);
        for (int r = 0; r < 3; ++r)
            q[r] = (m[r] * p[0] + m[4 + r] * p[1]) + m[8 + r] * p[2];
        std::memcpy(out, q, 12);
    }
}
} // namespace

namespace
{
// Whether every channel the kernels read and write lies inside a vertex of
// both streams: the channel offsets and strides come from stored meshes.
bool ChannelsFitTheStrides(const SkinMeshInfo& info)
{
    // The sum is made in 64 bits so that a huge offset cannot wrap. A tangent at 24 needs 24 + 16
    // = 40 bytes and fails on a stride of 36.
    const auto fits = [&](int32_t offset, int32_t bytes) {
        return offset >= 0 && int64_t(offset) + bytes <= info.inStride && int64_t(offset) + bytes <= info.outStride;
    };
    return fits(0, 12) && (!info.hasNormals || fits(info.normalOffset, 12)) &&
        (!info.hasTangents || fits(info.tangentOffset, 16));
}
} // namespace

void DeformSkinnedMesh(SkinMeshInfo& info)
{
    if (!info.matricesFence.IsEmpty())
        WaitForJobFence(info.matricesFence);
    if (info.outVertices == nullptr || info.inVertices == nullptr || info.vertexCount <= 0 ||
        !ChannelsFitTheStrides(info))
        return;
    if (info.boneCount == 0 && info.blendWeightCount == 0)
    {
        CopyUnskinned(info);
        return;
    }
    uint8_t* shaped = nullptr;
    if (info.blendWeightCount > 0)
    {
        const size_t bytes = size_t(info.vertexCount) * size_t(info.inStride);
        shaped = static_cast<uint8_t*>(KEMRA_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
        ApplyBlendShapes(info, shaped);
        // Without bones the shaped copy is already the result. Matrix 0 is not applied here, and
        // AllocateSkinMeshInfo reserves none for this case.
        if (info.boneCount == 0)
        {
            std::memcpy(info.outVertices, shaped, bytes);
            KEMRA_FREE(kMemTempAlloc, shaped);
            return;
        }
        info.inVertices = shaped;
    }
    if (!SkinVerticesPacked(info))
        SkinVerticesStrided(info);
    if (shaped != nullptr)
        KEMRA_FREE(kMemTempAlloc, shaped);
}

void DeformSkinnedMeshJob(void* data)
{
    GeometryJobTask* task = static_cast<GeometryJobTask*>(data);
    SkinMeshInfo* info = reinterpret_cast<SkinMeshInfo*>(task->data[0]);
    if (info->destination.vertexData != nullptr)
        info->outVertices = info->destination.vertexData;
    DeformSkinnedMesh(*info);
    // With deleteAfterJob set, the block is gone once the job ends and must not be touched again.
    // With it cleared, the owner has to call DeleteSkinMeshInfo after the job.
    if (info->deleteAfterJob)
        DeleteSkinMeshInfo(info);
}
