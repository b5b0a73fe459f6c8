#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class SharedMeshData;
struct BlendShapeData;
struct GeometryJobTask;

// One skinning task: where the vertices come from and go, the influences,
// and (after the header, in the same block) the bone matrices and the
// blend-shape weights. One allocation of label TempJobAlloc, 64-byte
// aligned, the header padded to 64 bytes so the matrices stay aligned.
// Thread safety: built on the main thread, then read by one job.
struct SkinMeshInfo
{
    // Set by the device's geometry-job scheduler (the mapped vertex buffer
    // and its size); the job writes there when it is set.
    GeometryJobOutput destination;
    int32_t bonesPerVertex;
    const void* influences;
    int32_t boneCount;
    const void* inVertices;
    void* outVertices;
    int32_t inStride;
    int32_t outStride;
    int32_t normalOffset;
    int32_t tangentOffset;
    uint8_t hasNormals;
    uint8_t hasTangents;
    int32_t vertexCount;
    Matrix4x4f* boneMatrices;
    float* blendWeights;
    int32_t blendWeightCount;
    const BlendShapeData* blendShapes;
    JobFence matricesFence;
    uint8_t deleteAfterJob;
    uint8_t skinOnGPU;
    VertexBuffer* gpuInfluenceBuffer;
    SharedMeshData* sharedMeshData;
};

constexpr size_t kSkinMeshInfoHeaderSize = (sizeof(SkinMeshInfo) + 63) / 64 * 64;

// A zeroed record with room for the matrices and weights (one matrix slot
// even when both counts are 0); deleteAfterJob set.
SkinMeshInfo* AllocateSkinMeshInfo(int boneCount, int weightCount);
// Ignores null; waits for the matrices and releases the mesh data first.
void DeleteSkinMeshInfo(SkinMeshInfo* info);

// The work of one record; a null output does nothing.
void DeformSkinnedMesh(SkinMeshInfo& info);
// The geometry job: the task's first data word is the record.
void DeformSkinnedMeshJob(void* task);
// False when the packed kernels cannot take the record's layout.
bool SkinVerticesPacked(SkinMeshInfo& info);
void SkinVerticesStrided(SkinMeshInfo& info);
// Copies the input to `out` and adds the active channels' frames.
void ApplyBlendShapes(const SkinMeshInfo& info, uint8_t* out);
void ApplyBlendShapeFrame(int frame, const BlendShapeData& data, float weight, const SkinMeshInfo& info, uint8_t* out);
