#pragma once

#include <cstdint>

#include "Runtime/Mesh/BlendShapeData.h"
#include "Runtime/Mesh/SkinMeshInfo.h"

// A skinned renderer's current pose as the CPU reads it (the particles'
// skinned-mesh shape): the skinning context the renderer prepares, with the
// mesh's influences for its bones per vertex and one matrix per bone. The
// reader frees it with DeleteSkinMeshInfo.
typedef SkinMeshInfo CPUSkinningData;

// The bone index and weight of influence `k` of `vertex` (k below the
// record's bones per vertex, which must be 1, 2 or 4).
inline int32_t GetSkinningBoneIndex(const CPUSkinningData& data, uint32_t vertex, int k)
{
    if (data.bonesPerVertex == 1)
        return static_cast<const int32_t*>(data.influences)[vertex];
    if (data.bonesPerVertex == 2)
        return static_cast<const BoneInfluence2*>(data.influences)[vertex].boneIndex[k];
    return static_cast<const BoneInfluence*>(data.influences)[vertex].boneIndex[k];
}

inline float GetSkinningWeight(const CPUSkinningData& data, uint32_t vertex, int k)
{
    if (data.bonesPerVertex == 1)
        return 1.0f;
    if (data.bonesPerVertex == 2)
        return static_cast<const BoneInfluence2*>(data.influences)[vertex].weight[k];
    return static_cast<const BoneInfluence*>(data.influences)[vertex].weight[k];
}

// The influences come with the mesh: a record whose bone indices name no
// bone, or that covers fewer vertices than the mesh it poses, would have its
// readers look past its arrays.
inline bool IsCPUSkinningDataUsable(const CPUSkinningData& data, uint32_t meshVertexCount)
{
    if (data.bonesPerVertex != 1 && data.bonesPerVertex != 2 && data.bonesPerVertex != 4)
        return false;
    if (data.influences == nullptr || data.boneMatrices == nullptr || data.vertexCount < 0 ||
        uint32_t(data.vertexCount) < meshVertexCount)
        return false;
    for (uint32_t v = 0; v < uint32_t(data.vertexCount); ++v)
        for (int k = 0; k < data.bonesPerVertex; ++k)
        {
            const int32_t index = GetSkinningBoneIndex(data, v, k);
            if (index < 0 || index >= data.boneCount)
                return false;
        }
    return true;
}
