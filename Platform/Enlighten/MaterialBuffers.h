#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Enlighten/RadiosityData.h"

// Per-cluster albedo and emission of a system, built from RGBA8 images in
// the system's albedo layout. Buffers live in caller memory of the Calc
// sizes; the Initialise calls return 1 on success, 0 on a size mismatch.
namespace Enlighten
{
struct AlbedoBuffer
{
    int32_t clusterCount;
    // Linear RGB per cluster.
    float* rgb;
};
typedef AlbedoBuffer EmissiveBuffer;

// Scratch of the material updates; holds the last images' per-cluster values.
struct DynamicMaterialWorkspace
{
    int32_t clusterCount;
    float* albedo;
    float* emission;
};

// kind 1: the albedo size; any other kind: the output size. 0 on null.
int GetTextureSize(const RadiositySystemCore* core, int kind, int32_t& width, int32_t& height);
size_t CalcAlbedoBufferSize(const RadiositySystemCore* core);
size_t CalcEmissiveBufferSize(const RadiositySystemCore* core);
size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* material);
AlbedoBuffer* CreateAlbedoBuffer(const RadiositySystemCore* core, void* memory);
EmissiveBuffer* CreateEmissiveBuffer(const RadiositySystemCore* core, void* memory);
DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* material, void* memory);

// Averages each cluster's texels of the image (bytes / 255, alpha ignored).
int InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* workspace,
    const ClusterAlbedoWorkspaceMaterialData* material, const uint8_t* pixels, int32_t width, int32_t height,
    int32_t pitch, int flags, AlbedoBuffer* buffer);
// The image is RGBM with `range`: value = rgb × alpha × range.
int InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* workspace,
    const ClusterAlbedoWorkspaceMaterialData* material, const uint8_t* pixels, int32_t width, int32_t height,
    int32_t pitch, float range, int flags, EmissiveBuffer* buffer);
}  // namespace Enlighten
