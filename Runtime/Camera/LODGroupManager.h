#pragma once

#include <cstdint>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"

class Renderer;

// One LOD group: where it stands, its level bands and how each level fades.
// levelFade: a positive value is a fade band width; -0.0 fades by percentage
// through the level; the bit patterns kLODFadeAnimated and
// kLODFadeAnimatedBoth cross-fade over time into the next coarser level (the
// second also animates from the finer level); any other value does not fade.
struct LODGroupRecord
{
    static constexpr int kMaxLevels = 8;

    Vector3f referencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    float baseHeight = 0.0f;
    float cullHeight = 0.0f;
    int levelCount = 0;
    float levelHeights[kMaxLevels] = {};
    float levelFade[kMaxLevels] = {};
    // When not 0, this mask is shown as is and nothing fades.
    uint32_t forcedMask = 0;
};

constexpr uint32_t kLODFadePercentage = 0x80000000u;
constexpr uint32_t kLODFadeAnimated = 0x80000001u;
constexpr uint32_t kLODFadeAnimatedBoth = 0x80000003u;
// A fade value with the given bit pattern, for the modes above.
float LODFadeMode(uint32_t bits);

// What a camera tells the LOD selection.
struct LODCameraParams
{
    bool orthographic = false;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
};

// One camera's visible-level mask and fade per group, kept between culls so
// that animated cross-fades can run over several frames.
struct LODCameraCache
{
    explicit LODCameraCache(int32_t cameraID);

    int32_t camera;
    double lastUpdate;
    dynamic_array<uint8_t> masks;
    dynamic_array<float> fades;
};

// The LOD groups and, per camera, which level of each group is visible and
// how far a cross-fade has gone. Group index 0 is reserved: a node with it
// (or with LOD mask 0) has no LOD group and is always visible. Groups are
// registered through AddGroup/SetGroupRenderers (no LOD component exists);
// renderers are remembered by instance ID, so a destroyed renderer is skipped.
// Owns its camera caches.
// Thread safety: main thread only; culling jobs read the arrays UpdateCamera
// returned until the next UpdateCamera of that camera.
class LODGroupManager
{
public:
    LODGroupManager();
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    // The group's index (1 or more); a freed index is used again.
    int AddGroup(const LODGroupRecord& record);
    // Resets the group's renderers to "no LOD group" and frees the index.
    void RemoveGroup(int groupIndex);
    // Replaces the group's record; false for an unknown index.
    bool SetGroup(int groupIndex, const LODGroupRecord& record);
    // The renderers of one level; the renderers' nodes get the group index
    // and a mask of every level that lists them.
    void SetGroupRenderers(int groupIndex, int level, Renderer* const* renderers, int count);
    int GetGroupCount() const { return int(m_Groups.size()); }

    // Recomputes the camera's cache when more than 0.001 s passed since its
    // last update; always grows it to the group count first, so the arrays
    // returned stay valid for every group index. `now` is in seconds.
    CullingLODData UpdateCamera(const LODCameraParams& params, int32_t cameraInstanceID, double now, float deltaTime);
    // Drops a camera's cache (it is destroyed).
    void RemoveCamera(int32_t cameraInstanceID);
    // Drops every cache not updated within crossFadeDuration seconds of `now`.
    void ExpireCameraCaches(double now);
    size_t GetCameraCacheCount() const { return m_CameraCaches.size(); }

    // The fade factor of one node: 0 without a fade, negative for a
    // percentage fade, in (0, 1) but never 0.5 in a two-level cross-fade.
    static float GetNodeFade(int groupIndex, uint32_t nodeMask, const uint8_t* masks, const float* fades);
    // Sizes a camera's list of LOD managers to the number of manager handles
    // (one in this build) and puts this manager at index 0.
    static void FillManagerList(dynamic_array<LODGroupManager*>& list);

    // The current quality level's LOD bias and the finest LOD level the
    // groups may show.
    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }
    float GetCrossFadeDuration() const { return m_CrossFadeDuration; }

private:
    struct Group
    {
        bool used;
        // Per level, the instance IDs of its renderers.
        dynamic_array<int32_t> renderers[LODGroupRecord::kMaxLevels];
    };

    LODCameraCache& FindOrCreateCache(int32_t cameraInstanceID);
    void RecomputeCache(LODCameraCache& cache, const LODCameraParams& params, float deltaTime) const;
    void RefreshRendererLODInfo(int groupIndex, int32_t rendererID) const;
    // Writes a group's record and what a refresh needs to know of it.
    void StoreRecord(size_t groupIndex, const LODGroupRecord& record);

    float m_LODBias = 1.0f;
    int m_MaximumLODLevel = 0;
    float m_CrossFadeDuration = 0.5f;
    dynamic_array<Group*> m_Groups;
    // The groups' records, apart from their renderer lists so that a
    // camera's refresh walks one array.
    dynamic_array<LODGroupRecord> m_Records;
    // Per group, the bits of its levels ((1 << level count) - 1, at most
    // eight) when it is plain: not forced, with one to eight levels and no
    // fade of any kind; 0 otherwise. A plain group shows the first allowed
    // level above the metric, or nothing, and never fades, so a refresh
    // decides it without following the selection's branches.
    dynamic_array<uint8_t> m_PlainLevels;
    dynamic_array<LODCameraCache*> m_CameraCaches;
};

LODGroupManager& GetLODGroupManager();

// The level selection of one group for one camera's metric: updates the
// group's visible mask `mask` and fade `fade` in place.
void SelectLODLevel(const LODGroupRecord& group, float metric, int maximumLODLevel, float fadeStep, uint8_t& mask,
    float& fade);
