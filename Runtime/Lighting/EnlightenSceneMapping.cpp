/*
 * Holds the GI tables that tie renderers, systems, atlases and terrain chunks together by index,
 * and keeps those indices right while scenes come and go. PostRead checks the lists, then builds a
 * renderer lookup sorted by instance ID. MergeScene appends another mapping and shifts its indices
 * by the old list sizes; RemoveScene cuts a scene's block out and shifts the rest back. Both rely
 * on each scene's systems lying in one contiguous block, recorded as a range. The queries go from
 * a renderer, hash or terrain to its system, and from there to its atlas.
 */
#include "Runtime/Lighting/EnlightenSceneMapping.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

KEMRA_INSTANTIATE_TRANSFER(EnlightenSceneMapping, StreamedWriter)
KEMRA_INSTANTIATE_TRANSFER(EnlightenSceneMapping, StreamedReader)
KEMRA_INSTANTIATE_TRANSFER(EnlightenSceneMapping, PPtrRemapTransfer)
KEMRA_INSTANTIATE_TRANSFER(EnlightenSceneMapping, StreamedSwapReader)
KEMRA_INSTANTIATE_TYPE_TREE_TRANSFERS(EnlightenSceneMapping)

namespace
{
// Closes the gap by moving raw bytes, so T must be trivially copyable. A count past the end is cut
// to what is left: first 3 and count 5 in a list of 6 removes 3.
template<class T>
void EraseRange(dynamic_array<T>& list, size_t first, size_t count)
{
    if (count == 0 || first >= list.size())
        return;
    count = std::min(count, list.size() - first);
    std::memmove(list.data() + first, list.data() + first + count, (list.size() - first - count) * sizeof(T));
    list.resize_uninitialized(list.size() - count);
}

template<class T>
void Append(dynamic_array<T>& list, const dynamic_array<T>& more)
{
    const size_t old = list.size();
    list.resize_uninitialized(old + more.size());
    // The new tail holds no valid values until this copy fills it. An empty source is skipped, as
    // its data pointer may be null.
    if (!more.empty())
        std::memcpy(list.data() + old, more.data(), more.size() * sizeof(T));
}

bool InRange(int64_t index, size_t count)
{
    return index >= 0 && uint64_t(index) < count;
}
}

EnlightenSceneMapping::EnlightenSceneMapping()
    : m_Renderers(kMemDynamicArray), m_Systems(kMemDynamicArray), m_Probesets(kMemDynamicArray),
      m_SceneSystemRanges(kMemDynamicArray), m_SystemAtlases(kMemDynamicArray), m_TerrainChunks(kMemDynamicArray),
      m_RendererLookup(kMemDynamicArray)
{
}

// Replaces four lists and keeps the probesets and scene ranges, unless validation fails: then
// everything is emptied and false returned.
bool EnlightenSceneMapping::SetLists(const EnlightenRendererInformation* renderers, size_t rendererCount,
    const EnlightenSystemInformation* systems, size_t systemCount, const EnlightenSystemAtlasInformation* atlases,
    size_t atlasCount, const EnlightenTerrainChunksInformation* chunks, size_t chunkCount)
{
    m_Renderers.assign(renderers, renderers + rendererCount);
    m_Systems.assign(systems, systems + systemCount);
    m_SystemAtlases.assign(atlases, atlases + atlasCount);
    m_TerrainChunks.assign(chunks, chunks + chunkCount);
    return PostRead();
}

bool EnlightenSceneMapping::PostRead()
{
    // Validation may empty the lists, so the lookup is built after it and cannot refer to dropped
    // records.
    const bool valid = Validate();
    RebuildRendererLookup();
    return valid;
}

bool EnlightenSceneMapping::Validate()
{
    // Doubles as the stop flag: each loop ends once it is non-empty, so only the first problem
    // found is reported.
    EngineString problem;
    for (size_t i = 0; i < m_Renderers.size() && problem.empty(); ++i)
        if (!InRange(m_Renderers[i].systemId, m_Systems.size()))
            problem = FormatString("m_Renderers[%zu].systemId %d", i, m_Renderers[i].systemId);
    for (size_t i = 0; i < m_Systems.size() && problem.empty(); ++i)
    {
        const EnlightenSystemInformation& system = m_Systems[i];
        // Added in 64 bits, because a 32-bit sum could wrap: 4294967295 + 2 would become 1 and
        // pass.
        if (uint64_t(system.rendererIndex) + system.rendererSize > m_Renderers.size())
            problem = FormatString("m_Systems[%zu].rendererIndex %u + rendererSize %u", i, system.rendererIndex,
                system.rendererSize);
        else if (!InRange(system.atlasIndex, m_SystemAtlases.size()))
            problem = FormatString("m_Systems[%zu].atlasIndex %d", i, system.atlasIndex);
    }
    for (size_t i = 0; i < m_SystemAtlases.size() && problem.empty(); ++i)
        if (!InRange(m_SystemAtlases[i].firstSystemId, m_Systems.size()))
            problem = FormatString("m_SystemAtlases[%zu].firstSystemId %d", i, m_SystemAtlases[i].firstSystemId);
    for (size_t i = 0; i < m_TerrainChunks.size() && problem.empty(); ++i)
    {
        const EnlightenTerrainChunksInformation& chunks = m_TerrainChunks[i];
        // A terrain's chunks take consecutive systems, so the last one must fit too: with 8
        // systems, 2 x 3 chunks may start at 2 (2 + 6 = 8) but not at 3.
        const int64_t count = int64_t(chunks.numChunksInX) * chunks.numChunksInY;
        if (chunks.numChunksInX <= 0 || chunks.numChunksInY <= 0)
            problem = FormatString("m_TerrainChunks[%zu] of %d x %d chunks", i, chunks.numChunksInX, chunks.numChunksInY);
        else if (!InRange(chunks.firstSystemId, m_Systems.size()) ||
                 chunks.firstSystemId + count > int64_t(m_Systems.size()))
            problem = FormatString("m_TerrainChunks[%zu].firstSystemId %d", i, chunks.firstSystemId);
    }
    if (problem.empty())
        return true;
    LogError(FormatString("The GI scene mapping is inconsistent (%s lies outside its list); it is emptied",
        problem.c_str()));
    Clear();
    return false;
}

void EnlightenSceneMapping::Clear()
{
    m_Renderers.clear();
    m_Systems.clear();
    m_Probesets.clear();
    m_SceneSystemRanges.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_RendererLookup.clear();
}

void EnlightenSceneMapping::RebuildRendererLookup()
{
    m_RendererLookup.clear();
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup.push_back(RendererKey{m_Renderers[i].renderer.GetInstanceID(), int32_t(i)});
    // Stable, so records with the same instance ID stay in list order and FindRenderer's lower
    // bound lands on the one with the lowest index.
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
        [](const RendererKey& a, const RendererKey& b) { return a.instanceID < b.instanceID; });
}

const EnlightenRendererInformation* EnlightenSceneMapping::GetSystemRenderer(int systemIndex) const
{
    if (!InRange(systemIndex, m_Systems.size()))
        return nullptr;
    const uint32_t index = m_Systems[size_t(systemIndex)].rendererIndex;
    // For a system with no renderers the index can equal the list size, which Validate accepts, so
    // it is tested again here.
    return index < m_Renderers.size() ? &m_Renderers[index] : nullptr;
}

int EnlightenSceneMapping::GetSystemRendererCount(int systemIndex) const
{
    return InRange(systemIndex, m_Systems.size()) ? int(m_Systems[size_t(systemIndex)].rendererSize) : 0;
}

// Binary search, so the lookup must have been rebuilt since m_Renderers last changed. The result
// points into m_Renderers; do not keep it across a merge or removal.
const EnlightenRendererInformation* EnlightenSceneMapping::FindRenderer(int32_t rendererInstanceID) const
{
    const RendererKey* found = std::lower_bound(m_RendererLookup.begin(), m_RendererLookup.end(), rendererInstanceID,
        [](const RendererKey& key, int32_t id) { return key.instanceID < id; });
    if (found == m_RendererLookup.end() || found->instanceID != rendererInstanceID)
        return nullptr;
    return &m_Renderers[size_t(found->index)];
}

Hash128 EnlightenSceneMapping::GetRendererInputSystemHash(int32_t rendererInstanceID) const
{
    const EnlightenRendererInformation* renderer = FindRenderer(rendererInstanceID);
    if (renderer == nullptr || !InRange(renderer->systemId, m_Systems.size()))
        return Hash128();
    return m_Systems[size_t(renderer->systemId)].inputSystemHash;
}

// Appends one hash per system, repeats included, without clearing what result already holds.
void EnlightenSceneMapping::CollectRadiositySystemHashes(dynamic_array<Hash128>& result) const
{
    for (const EnlightenSystemInformation& system : m_Systems)
        result.push_back(system.radiositySystemHash);
}

int EnlightenSceneMapping::FindSystemIndex(const Hash128& inputSystemHash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return int(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystem(const Hash128& inputSystemHash) const
{
    const int index = FindSystemIndex(inputSystemHash);
    return index < 0 ? nullptr : &m_Systems[size_t(index)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    if (system == nullptr || !InRange(system->atlasIndex, m_SystemAtlases.size()))
        return nullptr;
    return &m_SystemAtlases[size_t(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::FindSystemAtlas(const Hash128& inputSystemHash) const
{
    return GetSystemAtlas(FindSystem(inputSystemHash));
}

bool EnlightenSceneMapping::FindTerrainChunks(int32_t terrainInstanceID, int& firstSystem, int& chunksInX,
    int& chunksInY) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        // A terrain is recognised by the first renderer of its first chunk's system. The out
        // values are written only on a match.
        const EnlightenRendererInformation* renderer = GetSystemRenderer(chunks.firstSystemId);
        if (renderer == nullptr || renderer->renderer.GetInstanceID() != terrainInstanceID)
            continue;
        firstSystem = chunks.firstSystemId;
        chunksInX = chunks.numChunksInX;
        chunksInY = chunks.numChunksInY;
        return true;
    }
    return false;
}

// Compares only the system of each terrain's first chunk, unlike GetTerrainChunkLightmapST, which
// tries the later chunks too.
bool EnlightenSceneMapping::GetTerrainChunkCounts(const Hash128& inputSystemHash, int& chunksInX, int& chunksInY) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        if (!InRange(chunks.firstSystemId, m_Systems.size()) ||
            m_Systems[size_t(chunks.firstSystemId)].inputSystemHash != inputSystemHash)
            continue;
        chunksInX = chunks.numChunksInX;
        chunksInY = chunks.numChunksInY;
        return true;
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkLightmapST(int32_t terrainInstanceID, const Hash128& inputSystemHash,
    Vector4f& st) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        const EnlightenRendererInformation* renderer = GetSystemRenderer(chunks.firstSystemId);
        // Validation keeps chunk counts positive; the test guards a mapping
        // made some other way from a division by zero.
        if (renderer == nullptr || renderer->renderer.GetInstanceID() != terrainInstanceID ||
            chunks.numChunksInX <= 0 || chunks.numChunksInY <= 0)
            continue;
        const int count = chunks.numChunksInX * chunks.numChunksInY;
        for (int j = 0; j < count && InRange(chunks.firstSystemId + j, m_Systems.size()); ++j)
        {
            if (m_Systems[size_t(chunks.firstSystemId + j)].inputSystemHash != inputSystemHash)
                continue;
            const float nx = float(chunks.numChunksInX);
            const float ny = float(chunks.numChunksInY);
            // Chunks are numbered row by row along X. For 4 x 2 chunks and j = 5 the column is 5 %
            // 4 = 1 and the row 5 / 4 = 1, giving scale (0.25, 0.5) and offset (0.25, 0.5).
            st = Vector4f(1.0f / nx, 1.0f / ny, float(j % chunks.numChunksInX) / nx, float(j / chunks.numChunksInX) / ny);
            return true;
        }
    }
    return false;
}

Vector4f EnlightenSceneMapping::GetRendererDynamicLightmapST(const Vector4f* ownST,
    const EnlightenRendererInformation& record)
{
    const Vector4f& st = record.dynamicLightmapSTInSystem;
    if (ownST == nullptr)
        return st;
    // Finds the transform that, applied after the renderer's own, gives st. With st.x 0.5, st.z
    // 0.25, own scale 2 and own offset 0.5 it is scale 0.25, offset 0.125: coordinate 1 goes to
    // 2.5, then to 0.75, which is 0.5 * 1 + 0.25. The own scales must not be zero.
    const float sx = ownST->x, sy = ownST->y, ox = ownST->z, oy = ownST->w;
    return Vector4f(st.x / sx, st.y / sy, st.z - ox * st.x / sx, st.w - oy * st.y / sy);
}

int EnlightenSceneMapping::FindSceneRange(int sceneHandle) const
{
    for (size_t i = 0; i < m_SceneSystemRanges.size(); ++i)
        if (m_SceneSystemRanges[i].sceneHandle == sceneHandle)
            return int(i);
    return -1;
}

void EnlightenSceneMapping::SetSingleSceneOwner(int sceneHandle)
{
    m_SceneSystemRanges.clear();
    // An empty mapping gets no range, so FindSceneRange then answers -1.
    if (!m_Systems.empty())
        m_SceneSystemRanges.push_back(SceneLightmapRange{sceneHandle, 0, int32_t(m_Systems.size())});
}

void EnlightenSceneMapping::MergeScene(int sceneHandle, const EnlightenSceneMapping& loaded)
{
    // The old sizes must be taken before anything is appended, as they are the amounts by which
    // the loaded indices move. With 3 systems present, a loaded systemId of 1 becomes 4.
    const int32_t r = int32_t(m_Renderers.size());
    const int32_t s = int32_t(m_Systems.size());
    const int32_t a = int32_t(m_SystemAtlases.size());
    m_SceneSystemRanges.push_back(SceneLightmapRange{sceneHandle, s, int32_t(loaded.m_Systems.size())});
    Append(m_Renderers, loaded.m_Renderers);
    Append(m_Systems, loaded.m_Systems);
    Append(m_SystemAtlases, loaded.m_SystemAtlases);
    Append(m_TerrainChunks, loaded.m_TerrainChunks);
    for (size_t i = size_t(r); i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId += s;
    for (size_t i = size_t(s); i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += uint32_t(r);
        m_Systems[i].atlasIndex += a;
    }
    for (size_t i = size_t(a); i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId += s;
    // The old chunk count was not saved, so the start of the new entries is counted back from the
    // end.
    for (size_t i = m_TerrainChunks.size() - loaded.m_TerrainChunks.size(); i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId += s;
    RebuildRendererLookup();
}

std::pair<int, int> EnlightenSceneMapping::RemoveScene(int rangeIndex)
{
    if (!InRange(rangeIndex, m_SceneSystemRanges.size()))
        return {-1, 0};
    const SceneLightmapRange range = m_SceneSystemRanges[size_t(rangeIndex)];
    const bool wasLast = size_t(rangeIndex) + 1 == m_SceneSystemRanges.size();
    const int32_t firstSystem = range.firstIndex;
    // Cuts the range to the systems that exist: firstIndex 8 and count 5 with 10 systems gives 2.
    const int32_t systemCount =
        std::clamp(range.count, 0, std::max(0, int32_t(m_Systems.size()) - std::max(0, firstSystem)));
    EraseRange(m_SceneSystemRanges, size_t(rangeIndex), 1);
    // With no systems to remove, only the range entry goes. The pair {0, 0} then stands for a
    // shift of nothing.
    if (systemCount == 0 || firstSystem < 0)
    {
        RebuildRendererLookup();
        return wasLast ? std::pair<int, int>{-1, 0} : std::pair<int, int>{0, 0};
    }

    // These references point into m_Systems, so the values needed from them are copied out before
    // the erasing below.
    const EnlightenSystemInformation& firstRemoved = m_Systems[size_t(firstSystem)];
    const EnlightenSystemInformation& lastRemoved = m_Systems[size_t(firstSystem + systemCount - 1)];
    const uint32_t firstRenderer = firstRemoved.rendererIndex;
    // The scene's renderers are taken to run without a gap from the first system's first to the
    // last system's end. The max keeps the unsigned count from wrapping below zero.
    const uint32_t rendererEnd = std::max(firstRenderer, lastRemoved.rendererIndex + lastRemoved.rendererSize);
    int32_t firstAtlas = firstRemoved.atlasIndex, lastAtlas = firstRemoved.atlasIndex;
    // Systems need not be in atlas order, so the lowest and highest atlas index are searched for.
    for (int32_t i = firstSystem; i < firstSystem + systemCount; ++i)
    {
        firstAtlas = std::min(firstAtlas, m_Systems[size_t(i)].atlasIndex);
        lastAtlas = std::max(lastAtlas, m_Systems[size_t(i)].atlasIndex);
    }
    const uint32_t rendererCount = rendererEnd - firstRenderer;
    const int32_t atlasCount = lastAtlas - firstAtlas + 1;

    EraseRange(m_Renderers, firstRenderer, rendererCount);
    EraseRange(m_Systems, size_t(firstSystem), size_t(systemCount));
    EraseRange(m_SystemAtlases, size_t(firstAtlas), size_t(atlasCount));

    // After the erase, the later entries start where the removed block stood, and only they need
    // the shift. Removing systems 2 to 4 turns systemId 6 into 3.
    for (size_t i = firstRenderer; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId -= systemCount;
    for (size_t i = size_t(firstSystem); i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex -= rendererCount;
        m_Systems[i].atlasIndex -= atlasCount;
    }
    // Shifting just the later entries requires the ranges to be in the same order as their
    // systems, which MergeScene keeps by appending.
    for (size_t i = size_t(rangeIndex); i < m_SceneSystemRanges.size(); ++i)
        m_SceneSystemRanges[i].firstIndex -= systemCount;
    for (size_t i = size_t(firstAtlas); i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId -= systemCount;
    // No range records where a scene's chunk entries lie, so each is tested. After an erase i
    // stays put, because the next entry has moved into its place.
    for (size_t i = 0; i < m_TerrainChunks.size();)
    {
        EnlightenTerrainChunksInformation& chunks = m_TerrainChunks[i];
        if (chunks.firstSystemId >= firstSystem && chunks.firstSystemId < firstSystem + systemCount)
        {
            EraseRange(m_TerrainChunks, i, 1);
            continue;
        }
        if (chunks.firstSystemId >= firstSystem + systemCount)
            chunks.firstSystemId -= systemCount;
        ++i;
    }
    RebuildRendererLookup();
    if (wasLast)
        return {-1, 0};
    // The old index of the first atlas behind the removed ones, and the shift from there on:
    // removing atlases 1 and 2 gives {3, -2}, so old atlas 3 is now 1.
    return {firstAtlas + atlasCount, -atlasCount};
}
