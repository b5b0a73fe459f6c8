#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"

// A skinned renderer's current pose as the CPU reads it: per vertex 1, 2 or
// 4 bone influences (weights and bone indices), and one matrix per bone.
// The renderer that prepared it owns it until it is handed back.
struct CPUSkinningData
{
    int bonesPerVertex = 0;
    uint32_t vertexCount = 0;
    // bonesPerVertex entries per vertex.
    const float* weights = nullptr;
    const int32_t* boneIndices = nullptr;
    const Matrix4x4f* boneMatrices = nullptr;
    uint32_t boneCount = 0;
};

// The influences come with the mesh: a record whose bone indices name no
// bone, or that covers fewer vertices than the mesh it poses, would have its
// readers look past its arrays.
inline bool IsCPUSkinningDataUsable(const CPUSkinningData& data, uint32_t meshVertexCount)
{
    if (data.bonesPerVertex != 1 && data.bonesPerVertex != 2 && data.bonesPerVertex != 4)
        return false;
    if (data.weights == nullptr || data.boneIndices == nullptr || data.boneMatrices == nullptr ||
        data.vertexCount < meshVertexCount)
        return false;
    const uint64_t influences = uint64_t(data.vertexCount) * uint64_t(data.bonesPerVertex);
    for (uint64_t i = 0; i < influences; ++i)
        if (data.boneIndices[i] < 0 || uint32_t(data.boneIndices[i]) >= data.boneCount)
            return false;
    return true;
}
