#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/VectorKernels.h"

// The skinning kernels by channel set. The packed kernels live with the
// math layer's vector kernels (SkinVertices...NEON, with their scalar twins
// in GetScalarVectorKernels); these are the strided forms for layouts the
// packed ones cannot walk.
enum SkinChannels
{
    kSkinPosition = 0,
    kSkinPositionNormal = 1,
    kSkinPositionNormalTangent = 2,
};

// The packed kernel of the active set for 1, 2 or 4 bones; null otherwise.
SkinFunc GetPackedSkinKernel(int bonesPerVertex, int channels);

// Any stride and channel offsets. Each vertex is copied whole first (so
// bytes outside the skinned channels come through), then skinned through a
// local packed copy by the packed kernel, so results match it bit for bit
// and no access passes the end of either buffer.
struct StridedSkinLayout
{
    int32_t inStride;
    int32_t outStride;
    int32_t normalOffset;
    int32_t tangentOffset;
};
typedef void (*StridedSkinKernel)(const Matrix4x4f* bones, const void* inVertices, int vertexCount,
    const void* influences, void* outVertices, const StridedSkinLayout& layout);

void SkinVertices1BonePosStrided(const Matrix4x4f*, const void*, int, const void*, void*, const StridedSkinLayout&);
void SkinVertices2BonesPosStrided(const Matrix4x4f*, const void*, int, const void*, void*, const StridedSkinLayout&);
void SkinVertices4BonesPosStrided(const Matrix4x4f*, const void*, int, const void*, void*, const StridedSkinLayout&);
void SkinVertices1BonePosNormalStrided(
    const Matrix4x4f*, const void*, int, const void*, void*, const StridedSkinLayout&);
void SkinVertices2BonesPosNormalStrided(
    const Matrix4x4f*, const void*, int, const void*, void*, const StridedSkinLayout&);
void SkinVertices4BonesPosNormalStrided(
    const Matrix4x4f*, const void*, int, const void*, void*, const StridedSkinLayout&);
void SkinVertices1BonePosNormalTangentStrided(
    const Matrix4x4f*, const void*, int, const void*, void*, const StridedSkinLayout&);
void SkinVertices2BonesPosNormalTangentStrided(
    const Matrix4x4f*, const void*, int, const void*, void*, const StridedSkinLayout&);
void SkinVertices4BonesPosNormalTangentStrided(
    const Matrix4x4f*, const void*, int, const void*, void*, const StridedSkinLayout&);

StridedSkinKernel GetStridedSkinKernel(int bonesPerVertex, int channels);
