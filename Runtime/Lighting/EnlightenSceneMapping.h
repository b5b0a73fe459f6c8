#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "Runtime/Core/Hash128.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"

class Object;

// Which scene brought which run of a list: its handle, the first index of
// the run and the run's length. Lightmaps and realtime-GI systems both keep
// one per contributing scene; never stored.
struct SceneLightmapRange
{
    int32_t sceneHandle = 0;
    int32_t firstIndex = 0;
    int32_t count = 0;
};

struct EnlightenRendererInformation
{
    DECLARE_SERIALIZE(EnlightenRendererInformation)
    PPtr<Object> renderer;
    // Scale (x, y) and offset (z, w) of the renderer inside its system's lightmap.
    Vector4f dynamicLightmapSTInSystem = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    int32_t systemId = -1;
    Hash128 instanceHash;
};

struct EnlightenSystemInformation
{
    DECLARE_SERIALIZE_NO_PPTR(EnlightenSystemInformation)
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;
};

struct EnlightenSystemAtlasInformation
{
    DECLARE_SERIALIZE_NO_PPTR(EnlightenSystemAtlasInformation)
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;
};

// A terrain of numChunksInX × numChunksInY chunks owns that many consecutive
// systems from firstSystemId, row by row.
struct EnlightenTerrainChunksInformation
{
    DECLARE_SERIALIZE_NO_PPTR(EnlightenTerrainChunksInformation)
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;
};

// A scene's realtime-GI systems: which renderers belong to which system,
// where each system lies in its atlas, how terrains split into chunk
// systems, and the light-probe sets. Records point at each other by index,
// so merges and removals re-base the indices. Every reader checks the stored
// indices afterwards: a mapping whose indices point outside its lists is
// logged once and emptied, so no lookup ever reads past a list.
// Thread safety: main thread only (the GI runtime reads it there too).
class EnlightenSceneMapping
{
public:
    DECLARE_SERIALIZE(EnlightenSceneMapping)

    EnlightenSceneMapping();

    const dynamic_array<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    const dynamic_array<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    const dynamic_array<Hash128>& GetProbesets() const { return m_Probesets; }
    const dynamic_array<SceneLightmapRange>& GetSceneSystemRanges() const { return m_SceneSystemRanges; }
    const dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    const dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() const { return m_TerrainChunks; }
    bool HasSystems() const { return !m_Systems.empty(); }

    // Replaces the stored lists (as a load would) and checks them: false,
    // with one logged error and an empty mapping, when an index is outside
    // its list.
    bool SetLists(const EnlightenRendererInformation* renderers, size_t rendererCount,
        const EnlightenSystemInformation* systems, size_t systemCount, const EnlightenSystemAtlasInformation* atlases,
        size_t atlasCount, const EnlightenTerrainChunksInformation* chunks, size_t chunkCount);
    void SetProbesets(const Hash128* sets, size_t count) { m_Probesets.assign(sets, sets + count); }

    // Null (0) for an index outside the systems.
    const EnlightenRendererInformation* GetSystemRenderer(int systemIndex) const;
    int GetSystemRendererCount(int systemIndex) const;
    // Binary search of the lookup; among equal IDs the lowest index. Null when absent.
    const EnlightenRendererInformation* FindRenderer(int32_t rendererInstanceID) const;
    // The zero hash when the renderer is not in the mapping.
    Hash128 GetRendererInputSystemHash(int32_t rendererInstanceID) const;
    void CollectRadiositySystemHashes(dynamic_array<Hash128>& result) const;
    // -1 / null when no system has the input hash.
    int FindSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* FindSystem(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* FindSystemAtlas(const Hash128& inputSystemHash) const;
    // The first record whose first system's first renderer is the terrain.
    bool FindTerrainChunks(int32_t terrainInstanceID, int& firstSystem, int& chunksInX, int& chunksInY) const;
    bool GetTerrainChunkCounts(const Hash128& inputSystemHash, int& chunksInX, int& chunksInY) const;
    // (1/nx, 1/ny, (j mod nx)/nx, (j div nx)/ny) of the terrain's chunk j
    // whose system has the hash; false when none matches.
    bool GetTerrainChunkLightmapST(int32_t terrainInstanceID, const Hash128& inputSystemHash, Vector4f& st) const;
    // The renderer's place in its system's lightmap, corrected by the scale
    // and offset its lightmap part reports itself (`ownST`, null: none).
    static Vector4f GetRendererDynamicLightmapST(const Vector4f* ownST, const EnlightenRendererInformation& record);

    // -1 when the scene brought no systems.
    int FindSceneRange(int sceneHandle) const;
    void SetSingleSceneOwner(int sceneHandle);
    void MergeScene(int sceneHandle, const EnlightenSceneMapping& loaded);
    // (first atlas after the removed run minus the removed atlases' count,
    // removed count as a negative delta), or (-1, 0) when the range was the
    // last one.
    std::pair<int, int> RemoveScene(int rangeIndex);

    // After a read: rebuilds the lookup and checks the indices.
    bool PostRead();

private:
    struct RendererKey
    {
        int32_t instanceID;
        int32_t index;
    };

    void RebuildRendererLookup();
    // Logs the first index that points outside its list and empties the mapping.
    bool Validate();
    void Clear();

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    dynamic_array<SceneLightmapRange> m_SceneSystemRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    dynamic_array<RendererKey> m_RendererLookup;
};

template<class TransferFunction>
void EnlightenRendererInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderer, "renderer");
    transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem", 0x200000);
    transfer.Transfer(systemId, "systemId");
    transfer.Transfer(instanceHash, "instanceHash");
}

template<class TransferFunction>
void EnlightenSystemInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(rendererIndex, "rendererIndex");
    transfer.Transfer(rendererSize, "rendererSize");
    transfer.Transfer(atlasIndex, "atlasIndex");
    transfer.Transfer(atlasOffsetX, "atlasOffsetX");
    transfer.Transfer(atlasOffsetY, "atlasOffsetY");
    transfer.Transfer(inputSystemHash, "inputSystemHash");
    transfer.Transfer(radiositySystemHash, "radiositySystemHash");
}

template<class TransferFunction>
void EnlightenSystemAtlasInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(atlasSize, "atlasSize");
    transfer.Transfer(atlasHash, "atlasHash");
    transfer.Transfer(firstSystemId, "firstSystemId");
}

template<class TransferFunction>
void EnlightenTerrainChunksInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstSystemId, "firstSystemId");
    transfer.Transfer(numChunksInX, "numChunksInX");
    transfer.Transfer(numChunksInY, "numChunksInY");
}

template<class TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Renderers, "m_Renderers");
    transfer.Transfer(m_Systems, "m_Systems");
    transfer.Transfer(m_Probesets, "m_Probesets");
    transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
    transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
    if constexpr (TransferFunction::kIsReading)
        PostRead();
}
