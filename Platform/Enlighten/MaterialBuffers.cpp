/*
 * Averages albedo and emissive textures into one RGB value per cluster, and lets callers override
 * the emission of chosen instances. Callers ask for a size and supply the memory, and the create
 * functions lay out header and arrays inside it; nothing here allocates or frees. An instance is
 * first marked dynamic, then given a colour, and that colour reaches the emissive buffer the next
 * time the buffer is filled from a texture.
 */
#include "Platform/Enlighten/MaterialBuffers.h"

#include <algorithm>
#include <cstring>

namespace Enlighten
{
namespace
{
size_t Align16(size_t size)
{
    return (size + 15) & ~(size_t)15;
}

AlbedoBuffer* CreateBuffer(const RadiositySystemCore* core, void* memory)
{
    if (core == nullptr || memory == nullptr)
        return nullptr;
    AlbedoBuffer* buffer = (AlbedoBuffer*)memory;
    buffer->clusterCount = core->clusterCount;
    // The array follows the header in the same block, at an offset CalcAlbedoBufferSize must also
    // allow for.
    buffer->rgb = (float*)((uint8_t*)memory + Align16(sizeof(AlbedoBuffer)));
    std::memset(buffer->rgb, 0, (size_t)core->clusterCount * 12);
    return buffer;
}

// Averages each cluster's texels through `decode`; 0 when the sizes disagree.
template<class Decode>
int AverageClusters(const ClusterAlbedoWorkspaceMaterialData* material, const uint8_t* pixels, int32_t width,
    int32_t height, int32_t pitch, AlbedoBuffer* buffer, Decode decode)
{
    // The pitch is in bytes and may exceed width * 4 for padded rows; a smaller one would make
    // rows overlap.
    if (material == nullptr || pixels == nullptr || buffer == nullptr || width != material->albedoWidth ||
        height != material->albedoHeight || pitch < width * 4 || buffer->clusterCount != material->clusterCount)
        return 0;
    for (int32_t c = 0; c < material->clusterCount; ++c)
    {
        double sum[3] = {0, 0, 0};
        // Each cluster ends where the next begins, so clusterFirst needs clusterCount + 1 entries.
        const int32_t first = material->clusterFirst[c], last = material->clusterFirst[c + 1];
        for (int32_t t = first; t < last; ++t)
        {
            const int32_t index = material->texels[t];
            // Index 10 in an image 4 texels wide with a pitch of 20 is row 2, column 2, byte 48.
            const uint8_t* texel = pixels + (size_t)(index / width) * pitch + (size_t)(index % width) * 4;
            for (int k = 0; k < 3; ++k)
                sum[k] += decode(texel, k);
        }
        const int32_t count = last - first;
        // A cluster without texels gets black instead of a division by zero.
        for (int k = 0; k < 3; ++k)
            buffer->rgb[c * 3 + k] = count > 0 ? (float)(sum[k] / count) : 0.0f;
    }
    return 1;
}
}  // namespace

int GetTextureSize(const RadiositySystemCore* core, int kind, int32_t& width, int32_t& height)
{
    if (core == nullptr)
        return 0;
    width = kind == 1 ? core->albedoWidth : core->outputWidth;
    height = kind == 1 ? core->albedoHeight : core->outputHeight;
    return 1;
}

size_t CalcAlbedoBufferSize(const RadiositySystemCore* core)
{
    return core ? Align16(sizeof(AlbedoBuffer)) + Align16((size_t)core->clusterCount * 12) : 0;
}

size_t CalcEmissiveBufferSize(const RadiositySystemCore* core)
{
    return CalcAlbedoBufferSize(core);
}

size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* material)
{
    // Three RGB arrays and one flag byte per cluster: 3 clusters take 3 * 48 + 16 = 160 bytes
    // after the header. Keep this in step with CreateDynamicMaterialWorkspace.
    return material ? Align16(sizeof(DynamicMaterialWorkspace)) + 3 * Align16((size_t)material->clusterCount * 12) +
                          Align16((size_t)material->clusterCount)
                    : 0;
}

AlbedoBuffer* CreateAlbedoBuffer(const RadiositySystemCore* core, void* memory)
{
    return CreateBuffer(core, memory);
}

EmissiveBuffer* CreateEmissiveBuffer(const RadiositySystemCore* core, void* memory)
{
    return CreateBuffer(core, memory);
}

DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* material, void* memory)
{
    if (material == nullptr || memory == nullptr)
        return nullptr;
    DynamicMaterialWorkspace* workspace = (DynamicMaterialWorkspace*)memory;
    const size_t arrayBytes = Align16((size_t)material->clusterCount * 12);
    workspace->clusterCount = material->clusterCount;
    workspace->albedo = (float*)((uint8_t*)memory + Align16(sizeof(DynamicMaterialWorkspace)));
    workspace->emission = (float*)((uint8_t*)workspace->albedo + arrayBytes);
    workspace->dynamicEmission = (float*)((uint8_t*)workspace->emission + arrayBytes);
    workspace->dynamicEmissive = (uint8_t*)workspace->dynamicEmission + arrayBytes;
    // The four arrays lie back to back, so one clear from albedo covers them all; cleared flags
    // mean that no cluster is dynamic yet.
    std::memset(workspace->albedo, 0, 3 * arrayBytes + Align16((size_t)material->clusterCount));
    return workspace;
}

int InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* workspace,
    const ClusterAlbedoWorkspaceMaterialData* material, const uint8_t* pixels, int32_t width, int32_t height,
    int32_t pitch, int, AlbedoBuffer* buffer)
{
    const int result = AverageClusters(material, pixels, width, height, pitch, buffer,
        [](const uint8_t* texel, int k) { return texel[k] / 255.0; });
    // The workspace copy is optional: without a workspace, or with one of another cluster count,
    // it is skipped and the call still succeeds.
    if (result && workspace && workspace->clusterCount == buffer->clusterCount)
        std::memcpy(workspace->albedo, buffer->rgb, (size_t)buffer->clusterCount * 12);
    return result;
}

int InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* workspace,
    const ClusterAlbedoWorkspaceMaterialData* material, const uint8_t* pixels, int32_t width, int32_t height,
    int32_t pitch, float range, int, EmissiveBuffer* buffer)
{
    // Alpha scales the colour within the range: with range 5, colour 255 and alpha 51 give 1 * 0.2
    // * 5 = 1.
    const int result = AverageClusters(material, pixels, width, height, pitch, buffer,
        [range](const uint8_t* texel, int k) { return texel[k] / 255.0 * (texel[3] / 255.0) * range; });
    if (!result || workspace == nullptr || workspace->clusterCount != buffer->clusterCount)
        return result;
    // Must follow the averaging, which overwrites each cluster. Dynamic colours replace the
    // texture's, and the copy into the workspace then records the merged result.
    for (int32_t c = 0; c < buffer->clusterCount; ++c)
        if (workspace->dynamicEmissive[c])
            std::memcpy(buffer->rgb + c * 3, workspace->dynamicEmission + c * 3, 12);
    std::memcpy(workspace->emission, buffer->rgb, (size_t)buffer->clusterCount * 12);
    return result;
}

size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* material)
{
    // One 4-byte index per instance; the extra 16 bytes keep the size above zero when there are no
    // instances.
    return material ? Align16((size_t)material->instanceCount * 4) + 16 : 0;
}

namespace
{
// Only a filter and mask made wholly of 0xFF bytes pass; ForInstanceClusters refuses other pairs.
bool MatchesEveryMaterial(const GeoGuid& filter, const GeoGuid& mask)
{
    for (int i = 0; i < 16; ++i)
        if (filter.bytes[i] != 0xFF || mask.bytes[i] != 0xFF)
            return false;
    return true;
}

// The instance's index, through the instances sorted into `lookup`; -1 for none.
int32_t FindInstance(const ClusterAlbedoWorkspaceMaterialData* material, const GeoGuid& instance, void* lookup)
{
    if (material == nullptr || lookup == nullptr)
        return -1;
    // Indices are sorted and the ids stay in place. The caller's scratch memory is rewritten on
    // each call, so two threads must not share it at the same time.
    int32_t* order = (int32_t*)lookup;
    const GeoGuid* ids = material->instanceIds;
    for (int32_t i = 0; i < material->instanceCount; ++i)
        order[i] = i;
    auto less = [ids](int32_t a, int32_t b) { return std::memcmp(ids[a].bytes, ids[b].bytes, 16) < 0; };
    std::sort(order, order + material->instanceCount, less);
    const int32_t* const begin = order;
    const int32_t* const end = order + material->instanceCount;
    // The 0 is a dummy: the comparison uses the captured id, in the same byte order as the sort,
    // which the binary search depends on.
    const int32_t* found = std::lower_bound(begin, end, 0, [&](int32_t index, int) {
        return std::memcmp(ids[index].bytes, instance.bytes, 16) < 0;
    });
    // The search yields the first id not below the wanted one, so equality still has to be tested.
    // Among duplicate ids, which one is returned is not fixed.
    return found != end && std::memcmp(ids[*found].bytes, instance.bytes, 16) == 0 ? *found : -1;
}

// Visits the clusters of one instance and stops with 0 as soon as visit returns false. It also
// gives 0 for differing cluster counts, a narrower filter or an unknown instance; an instance
// without clusters gives 1.
template<class Visit>
int ForInstanceClusters(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* material,
    const GeoGuid& instance, const GeoGuid& filter, const GeoGuid& mask, void* lookup, Visit visit)
{
    if (workspace == nullptr || material == nullptr || workspace->clusterCount != material->clusterCount ||
        !MatchesEveryMaterial(filter, mask))
        return 0;
    const int32_t index = FindInstance(material, instance, lookup);
    if (index < 0)
        return 0;
    for (int32_t i = material->instanceClusterFirst[index]; i < material->instanceClusterFirst[index + 1]; ++i)
        if (!visit(material->instanceClusters[i]))
            return 0;
    return 1;
}
}  // namespace

int InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace,
    const ClusterAlbedoWorkspaceMaterialData* material, const GeoGuid& instance, const GeoGuid& materialFilter,
    const GeoGuid& materialMask, void* lookup)
{
    return ForInstanceClusters(workspace, material, instance, materialFilter, materialMask, lookup, [&](int32_t c) {
        // A cluster that is already dynamic keeps its colour when marked again; a newly marked one
        // starts black.
        if (!workspace->dynamicEmissive[c])
            std::memset(workspace->dynamicEmission + c * 3, 0, 12);
        workspace->dynamicEmissive[c] = 1;
        return true;
    });
}

// Returns 0 unless InitialiseMaterialEmissiveAsDynamic has already marked the instance's clusters.
int SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* material,
    const GeoGuid& instance, const GeoGuid& materialFilter, const GeoGuid& materialMask, const float rgb[3],
    void* lookup)
{
    // Every cluster is checked before any is written: a refused call changes nothing.
    auto dynamic = [&](int32_t c) { return workspace->dynamicEmissive[c] != 0; };
    auto write = [&](int32_t c) {
        std::memcpy(workspace->dynamicEmission + c * 3, rgb, 12);
        return true;
    };
    return ForInstanceClusters(workspace, material, instance, materialFilter, materialMask, lookup, dynamic) &&
           ForInstanceClusters(workspace, material, instance, materialFilter, materialMask, lookup, write);
}
}  // namespace Enlighten
