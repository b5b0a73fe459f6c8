/*
 * Keeps one list of lightmaps shared by several loaded scenes and keeps renderers' indices into it
 * valid as scenes come and go. Two global callbacks drive it: after a load, the scene either
 * becomes the owner of the current settings or is merged into them, and before an unload its share
 * is taken out. Both paths record or consume per-scene ranges, move the affected renderer indices
 * by an offset, and rebuild the texture IDs that run parallel to the lightmaps. The remaining
 * functions answer light probe queries, choosing per renderer between an indexed probe, an
 * interpolated one and the ambient value.
 */
#include "Runtime/Lighting/LightmapSettings.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/Camera/CullingScene.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"

IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

namespace
{
// The scene loads that merge into the current settings instead of replacing them.
constexpr int kAdditiveLoad = 1;
constexpr int kAdditiveLoadWithoutHook = 5;

// Unregisters before registering, so running this twice still leaves one registration of each
// callback and a scene is not merged or removed twice.
void RegisterSceneCallbacks(void*)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.afterSceneAwake.Unregister(&LightmapSettings::AfterSceneLoad);
    callbacks.sceneWillUnload.Unregister(&LightmapSettings::SceneWillUnload);
    callbacks.afterSceneAwake.Register(&LightmapSettings::AfterSceneLoad);
    callbacks.sceneWillUnload.Register(&LightmapSettings::SceneWillUnload);
}

void UnregisterSceneCallbacks(void*)
{
    GlobalCallbacks::Get().afterSceneAwake.Unregister(&LightmapSettings::AfterSceneLoad);
    GlobalCallbacks::Get().sceneWillUnload.Unregister(&LightmapSettings::SceneWillUnload);
}

RegisterRuntimeInitializeAndCleanup s_SceneCallbacksRecord(RegisterSceneCallbacks, UnregisterSceneCallbacks);

// Gives an unresolved reference a real texture ID, so its lightmap still fills an entry in the ID
// list and the entries after it keep their positions.
TextureID TextureIDOrBlack(const PPtr<Texture2D>& texture)
{
    const Texture2D* resolved = texture.Dereference();
    return resolved != nullptr ? resolved->GetTextureID() : GetBuiltinBlackTextureID();
}

// Takes the total of a whole pass over the renderers, so one warning covers the pass instead of
// one per renderer. A count of zero logs nothing.
void LogShiftOverflows(int overflows)
{
    if (overflows > 0)
        LogWarning(FormatString("%d lightmap indices of the loaded scene would reach the reserved values; "
                                "those renderers show no lightmap",
            overflows));
}

// The loaded scene's own settings: the first loaded object of the class.
const LightmapSettings* FindLoadedSettings(AwakeFromLoadQueue& queue)
{
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kBucketCount; ++bucket)
        for (size_t i = 0; i < queue.GetItemCount(bucket); ++i)
        {
            // The queue holds instance IDs, not pointers, and an ID may resolve to null, so that
            // is checked before the class test.
            Object* object = Object::IDToPointer(queue.GetItem(bucket, i).instanceID);
            if (object != nullptr && object->IsDerivedFromClassID(LightmapSettings::kClassID))
                return static_cast<const LightmapSettings*>(object);
        }
    return nullptr;
}
}

// The pointer refers into the manager itself, so callers must handle null and must not keep it
// beyond the manager's lifetime.
const GISettings* GetGISettings()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? &settings->GetGISettings() : nullptr;
}

LightmapSettings::LightmapSettings(MemoryLabel label) : LevelGameManager(label)
{
    Reset();
}

LightmapSettings::~LightmapSettings() {}

// Restores the scalar settings only. The lightmaps, probes, scene mapping and scene ranges stay as
// they are.
void LightmapSettings::Reset()
{
    m_LightmapsMode = 1;
    m_RuntimeCPUUsage = 25;
    m_GISettings = GISettings();
}

// The texture IDs are not serialized, so they have to be derived again once the lightmap
// references have been read.
void LightmapSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    RebuildLightmapTextureIDs();
}

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");
    // Conversion is compiled in for this reader alone, and it runs after the transfers because it
    // overwrites values they have just read.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        ConvertOlderVersions(transfer);
}

template<class TransferFunction>
void LightmapSettings::ConvertOlderVersions(TransferFunction& transfer)
{
    // The checks are cumulative: data of version 1 gets both conversions, while data of version 2
    // or 3 only has its mode set to 1.
    if (transfer.IsVersionSmallerOrEqual(3))
        m_LightmapsMode = 1;
    // Realtime lightmaps came after version 1.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        m_GISettings.m_EnableBakedLightmaps = true;
        m_GISettings.m_EnableRealtimeLightmaps = false;
    }
}

// Leaves the scene ranges untouched, so they may describe more lightmaps than the new list holds.
// RemoveSceneLightmaps clamps for that case.
void LightmapSettings::SetLightmaps(const std::vector<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    RebuildLightmapTextureIDs();
}

void LightmapSettings::RebuildLightmapTextureIDs()
{
    m_LightmapTextureIDs.clear();
    // Pushes exactly one pair per lightmap, because SetupForNode uses a renderer's baked index
    // directly as the position in this list.
    for (const LightmapData& data : m_Lightmaps)
        m_LightmapTextureIDs.push_back(LightmapPair{TextureIDOrBlack(data.m_Lightmap), TextureIDOrBlack(data.m_IndirectLightmap)});
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    return m_LightProbes.Dereference();
}

void LightmapSettings::SetLightProbes(LightProbes* probes)
{
    m_LightProbes = PPtr<LightProbes>(probes);
}

bool LightmapSettings::HasLightProbes() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetProbeCount() > 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetTetrahedraCount() > 0;
}

void LightmapSettings::GetLightProbeSHAtPosition(const Vector3f& position, int* hint, SphericalHarmonicsL2& result) const
{
    // Zeroed before the lookup, so a caller without probes gets a defined black result rather than
    // leftover values.
    result.SetZero();
    const LightProbes* probes = GetLightProbes();
    if (probes == nullptr)
        return;
    int localHint = -1;
    float weights[4];
    // Both arms of the conditional are lvalues, so a hint updated by the interpolation reaches the
    // caller's variable, or the discarded local when none was passed. The weights are needed only
    // for the call.
    probes->InterpolateSH(position, m_GISettings.m_IndirectOutputScale, hint != nullptr ? *hint : localHint, weights, result);
}

void LightmapSettings::GetLightProbeSHByIndex(int index, SphericalHarmonicsL2& result) const
{
    result.SetZero();
    if (const LightProbes* probes = GetLightProbes())
        probes->GetProbeSH(index, m_GISettings.m_IndirectOutputScale, result);
}

bool LightmapSettings::AppendLightmaps(int sceneHandle, const std::vector<LightmapData>& lightmaps)
{
    // An empty list succeeds without recording a range, so a later removal for this scene finds
    // nothing to do.
    if (lightmaps.empty())
        return true;
    // Checked before anything changes, so a refusal leaves list and ranges intact. With 65000
    // lightmaps present, 533 more are accepted, making 65532 the highest index, and 534 are
    // refused.
    if (m_Lightmaps.size() + lightmaps.size() > size_t(kMaxLightmaps))
    {
        LogError(FormatString("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ",
            int(lightmaps.size()), kMaxLightmaps));
        return false;
    }
    // Must come before the insert, since the list's old size is the first index of the new run.
    m_SceneLightmapRanges.push_back(SceneLightmapRange{sceneHandle, int32_t(m_Lightmaps.size()), int32_t(lightmaps.size())});
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.end());
    RebuildLightmapTextureIDs();
    return true;
}

// Cuts the scene's run out of the list and moves the later ranges down. With runs of 3, 2 and 4
// lightmaps, removing the second erases indices 3 and 4, moves the third range's start from 5 to 3
// and returns (5, -2), so a renderer at index 6 goes to 4.
std::pair<int, int> LightmapSettings::RemoveSceneLightmaps(int sceneHandle)
{
    const auto found = std::find_if(m_SceneLightmapRanges.begin(), m_SceneLightmapRanges.end(),
        [sceneHandle](const SceneLightmapRange& range) { return range.sceneHandle == sceneHandle; });
    if (found == m_SceneLightmapRanges.end())
        return {-1, 0};
    // Copied because the erase further down invalidates the iterator.
    const SceneLightmapRange range = *found;
    const bool wasLast = found + 1 == m_SceneLightmapRanges.end();
    // Clamps the range to the current list. A range starting at 8 in a list of 5 gives first 5 and
    // count 0, so the erase removes nothing.
    const size_t first = std::min(size_t(std::max(0, range.firstIndex)), m_Lightmaps.size());
    const size_t count = std::min(size_t(std::max(0, range.count)), m_Lightmaps.size() - first);
    m_Lightmaps.erase(m_Lightmaps.begin() + ptrdiff_t(first), m_Lightmaps.begin() + ptrdiff_t(first + count));
    const size_t position = size_t(found - m_SceneLightmapRanges.begin());
    m_SceneLightmapRanges.erase(found);
    for (size_t i = position; i < m_SceneLightmapRanges.size(); ++i)
        m_SceneLightmapRanges[i].firstIndex -= int32_t(count);
    RebuildLightmapTextureIDs();
    // Nothing followed the last run, so no surviving index has to move.
    if (wasLast)
        return {-1, 0};
    return {int(first + count), -int(count)};
}

uint16_t LightmapSettings::ShiftLightmapIndex(uint16_t index, int first, int delta, int& overflows)
{
    // The reserved values are tested first, so a renderer without a lightmap does not turn into
    // one with an index. Indices below the first affected one belong to runs that did not move.
    if (index >= kNoLightmapButProbes || delta == 0 || int(index) < first)
        return index;
    // Computed as int so the sum cannot wrap at 16 bits: 65530 plus 4 gives 65534, which is
    // reserved, and becomes 0xFFFF with one overflow counted.
    const int shifted = int(index) + delta;
    if (shifted >= int(kNoLightmapButProbes) || shifted < 0)
    {
        ++overflows;
        return kNoLightmap;
    }
    return uint16_t(shifted);
}

// Baked and realtime indices point into different lists and so move by separate offsets, but they
// share one overflow counter. A renderer can therefore add two to it.
void LightmapSettings::ShiftRenderer(BaseRenderer& renderer, int firstBaked, int bakedDelta, int firstRealtime,
    int realtimeDelta, int& overflows)
{
    renderer.SetLightmapIndex(ShiftLightmapIndex(renderer.GetLightmapIndex(), firstBaked, bakedDelta, overflows));
    renderer.SetRealtimeLightmapIndex(
        ShiftLightmapIndex(renderer.GetRealtimeLightmapIndex(), firstRealtime, realtimeDelta, overflows));
}

void LightmapSettings::AfterSceneLoad(int sceneHandle, AwakeFromLoadQueue& queue, int loadMode)
{
    LightmapSettings* current = GetLightmapSettings();
    if (current == nullptr)
        return;
    if (loadMode == kAdditiveLoad || loadMode == kAdditiveLoadWithoutHook)
    {
        const LightmapSettings* loaded = FindLoadedSettings(queue);
        // Merging the current settings into themselves would append their own lightmaps a second
        // time, so that case is skipped.
        if (loaded != nullptr && loaded != current)
            current->MergeLoadedScene(sceneHandle, *loaded, queue);
    }
    else
        current->TakeSceneOwnership(sceneHandle);
    // The real-time GI runtime brings the solver to the merged mapping and
    // reads the scene's GI data.
    IEnlighten* gi = GetIEnlighten();
    const KemraScene* scene = gi != nullptr ? GetRuntimeSceneManager().GetSceneByHandle(sceneHandle) : nullptr;
    if (scene != nullptr)
        gi->LoadSceneGIData(*scene);
}

void LightmapSettings::SceneWillUnload(int sceneHandle)
{
    if (LightmapSettings* current = GetLightmapSettings())
        current->UnloadScene(sceneHandle);
    // What the scene's systems alone wanted leaves the solver.
    if (IEnlighten* gi = GetIEnlighten())
        gi->LoadGIData("");
}

// Collapses earlier ownership into a single range over the whole list, so unloading this scene
// later removes every lightmap it covers. An empty list gets no range.
void LightmapSettings::TakeSceneOwnership(int sceneHandle)
{
    m_EnlightenSceneMapping.SetSingleSceneOwner(sceneHandle);
    m_SceneLightmapRanges.clear();
    if (!m_Lightmaps.empty())
        m_SceneLightmapRanges.push_back(SceneLightmapRange{sceneHandle, 0, int32_t(m_Lightmaps.size())});
}

void LightmapSettings::MergeLoadedScene(int sceneHandle, const LightmapSettings& loaded, AwakeFromLoadQueue& queue)
{
    const EnlightenSceneMapping& loadedMapping = loaded.GetEnlightenSceneMapping();
    if (!loaded.m_Lightmaps.empty() || loadedMapping.HasSystems())
    {
        if (loaded.m_LightmapsMode != m_LightmapsMode)
            LogWarning(FormatString("The loaded level has a different lightmaps mode than the current one. Current: %d. "
                                    "Loaded: %d. Will use: %d.",
                m_LightmapsMode, loaded.m_LightmapsMode, m_LightmapsMode));
        // Both offsets are read before the lists grow. With 4 lightmaps and 2 system atlases
        // present, a loaded renderer with baked index 1 and realtime index 0 ends up with 5 and 2.
        const int bakedOffset = int(m_Lightmaps.size());
        const int realtimeOffset = int(m_EnlightenSceneMapping.GetSystemAtlases().size());
        if (bakedOffset != 0 || realtimeOffset != 0)
        {
            int overflows = 0;
            for (int bucket = 0; bucket < AwakeFromLoadQueue::kBucketCount; ++bucket)
                for (size_t i = 0; i < queue.GetItemCount(bucket); ++i)
                {
                    // Only objects from the load queue are shifted. Renderers that were already
                    // there keep their indices, because the new entries go behind the existing
                    // ones.
                    Object* object = Object::IDToPointer(queue.GetItem(bucket, i).instanceID);
                    if (object != nullptr && object->IsDerivedFromClassID(Renderer::kClassID))
                        ShiftRenderer(*static_cast<Renderer*>(object), 0, bakedOffset, 0, realtimeOffset, overflows);
                }
            LogShiftOverflows(overflows);
        }
        AppendLightmaps(sceneHandle, loaded.m_Lightmaps);
        if (loadedMapping.HasSystems())
            m_EnlightenSceneMapping.MergeScene(sceneHandle, loadedMapping);
    }
    // Probes are replaced, not combined: the loaded scene's reference wins if it has at least one
    // probe, otherwise the current one stays.
    if (loaded.HasLightProbes())
        m_LightProbes = loaded.m_LightProbes;
}

void LightmapSettings::UnloadScene(int sceneHandle)
{
    const std::pair<int, int> realtime = m_EnlightenSceneMapping.RemoveScene(m_EnlightenSceneMapping.FindSceneRange(sceneHandle));
    // A removed system range would have the GI runtime rebuild its systems once it exists.
    const std::pair<int, int> baked = RemoveSceneLightmaps(sceneHandle);
    // Two zero deltas mean no remaining index changes, which saves the walk over the culling
    // scene.
    if (baked.second == 0 && realtime.second == 0)
        return;
    int overflows = 0;
    CullingScene& scene = GetCullingScene();
    for (size_t i = 0; i < scene.GetNodeCount(); ++i)
        if (BaseRenderer* renderer = scene.GetNodes()[i].renderer)
            ShiftRenderer(*renderer, baked.first, baked.second, realtime.first, realtime.second, overflows);
    LogShiftOverflows(overflows);
}

// Either kind of real lightmap index rules probes out. Baked 0xFFFF with realtime 0xFFFE
// qualifies, while baked 0 does not, whatever the usage.
bool UsesLightProbes(const Renderer& renderer, bool probesAvailable, bool indexUseAllowed)
{
    const int usage = renderer.GetLightProbeUsage();
    const bool wants = (usage == 1 && probesAvailable) || (usage == 2 && indexUseAllowed);
    return wants && renderer.GetLightmapIndex() >= LightmapSettings::kNoLightmapButProbes &&
        renderer.GetRealtimeLightmapIndex() >= LightmapSettings::kNoLightmapButProbes;
}

bool GetRendererLightProbeSH(Renderer& renderer, const Vector3f& position, SphericalHarmonicsL2& result)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return false;
    // Usage 2 reports success even if no probes resolve, and the result is then zero rather than
    // the caller's fallback.
    if (renderer.GetLightProbeUsage() == 2)
    {
        settings->GetLightProbeSHByIndex(renderer.GetLightProbeIndex(), result);
        return true;
    }
    if (renderer.GetLightProbeUsage() != 1 || !settings->HasLightProbeTetrahedra())
        return false;
    const Transform* anchor = renderer.GetProbeAnchor().Dereference();
    const Vector3f at = anchor != nullptr ? anchor->GetPosition() : position;
    // The same renderer field is the chosen probe under usage 2 and the search hint under usage 1.
    // The updated hint is stored back so the next lookup can start from it.
    int hint = renderer.GetLightProbeIndex();
    settings->GetLightProbeSHAtPosition(at, &hint, result);
    renderer.SetLightProbeIndex(hint);
    return true;
}

void GetRendererAmbientSH(Renderer& renderer, const SphericalHarmonicsL2& ambient, int useProbes,
    SphericalHarmonicsL2& result)
{
    // The probe lookup runs only for a value of exactly 1. It returns false before writing to the
    // result, so falling through to the ambient copy is complete.
    if (useProbes == 1 && GetRendererLightProbeSH(renderer, renderer.GetWorldAABB().m_Center, result))
        return;
    result = ambient;
}
