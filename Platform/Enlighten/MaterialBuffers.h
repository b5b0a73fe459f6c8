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

// Scratch of the material updates; holds the last images' per-cluster
// values, and the clusters whose emission an instance's own colour sets
// instead of the emission image (dynamic, with that colour).
struct DynamicMaterialWorkspace
{
    int32_t clusterCount;
    float* albedo;
    float* emission;
    uint8_t* dynamicEmissive;
    float* dynamicEmission;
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
// The image is RGBM with `range`: value = rgb × alpha × range. Clusters
// the workspace holds as dynamic take their own colour instead.
int InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* workspace,
    const ClusterAlbedoWorkspaceMaterialData* material, const uint8_t* pixels, int32_t width, int32_t height,
    int32_t pitch, float range, int flags, EmissiveBuffer* buffer);

// Emission per mesh instance. The lookup workspace (of the Calc size) holds
// the instances in identifier order while a call runs. The kit's data does
// not tell an instance's materials apart: only the filter that matches every
// material (all bytes 0xFF for both the filter and its mask) is accepted.
size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* material);
// Makes the instance's clusters dynamic (black until a colour is set); 0
// for an unknown instance or another filter.
int InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace,
    const ClusterAlbedoWorkspaceMaterialData* material, const GeoGuid& instance, const GeoGuid& materialFilter,
    const GeoGuid& materialMask, void* lookup);
// The linear colour of a dynamic instance's clusters; 0 for an unknown
// instance, another filter or clusters not made dynamic.
int SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* material,
    const GeoGuid& instance, const GeoGuid& materialFilter, const GeoGuid& materialMask, const float rgb[3],
    void* lookup);
}  // namespace Enlighten
