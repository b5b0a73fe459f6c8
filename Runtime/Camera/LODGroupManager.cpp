/*
 * Chooses, per camera, which levels of each LOD group are visible and how far a fade between two
 * levels has come. Groups live in slots whose index renderers store, with records and plain-level
 * masks in parallel arrays. Each cull calls UpdateCamera, which refreshes that camera's cached
 * masks and fades and returns pointers to them. Animated fades continue from the previous mask, so
 * a cache is state and not just a saved result. Groups without fades or forced levels take a
 * vectorized path that must agree with SelectLODLevel.
 */
#include "Runtime/Camera/LODGroupManager.h"

#include <cmath>
#include <cstring>

#include <xmmintrin.h>

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/Object.h"

namespace
{
// Culls of one camera closer together than this reuse its cache, so an animated fade is not
// advanced twice for the same moment.
constexpr double kCameraRefreshInterval = 0.001;

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A level's fade value is either a width above zero or a mode stored as a bit pattern, so modes
// are compared by bits and not as numbers.
bool IsAnimatedMode(float fade)
{
    const uint32_t bits = FloatBits(fade);
    return bits == kLODFadeAnimated || bits == kLODFadeAnimatedBoth;
}

// The animated cross-fade of level bit `bit` into its coarser neighbour (and,
// for the "both" mode, from its finer one). False when neither the start nor
// the running state of a fade matches `mask`.
bool ApplyAnimatedFade(uint32_t mode, uint8_t bit, float fadeStep, uint8_t& mask, float& fade)
{
    if (fadeStep <= 0.0f)
        return false;
    if (mode == kLODFadeAnimatedBoth)
    {
        // A level without a finer neighbour has nothing to fade from.
        const uint8_t finer = uint8_t(bit >> 1);
        // The finer level was showing alone. Both levels are now shown and the fade falls from 1,
        // the finer level's end, to 0. For bit 2 and a step of 0.25 the mask goes from 1 to 3, and
        // four updates later it is 2.
        if (finer != 0 && mask == finer)
        {
            mask = uint8_t(bit | finer);
            fade = 1.0f;
            return true;
        }
        if (mask == uint8_t(bit | finer))
        {
            fade -= fadeStep;
            if (fade <= 0.0f)
            {
                mask = bit;
                fade = 0.0f;
            }
            return true;
        }
    }
    const uint8_t coarser = uint8_t(bit << 1);
    // The coarser level was showing alone, so the pair starts at fade 0 and rises to 1, where this
    // finer level remains. The zero test keeps a hidden group from matching when the shift has
    // pushed the bit out of the byte.
    if (coarser != 0 && mask == coarser)
    {
        mask = uint8_t(coarser | bit);
        fade = 0.0f;
        return true;
    }
    // Also catches a fade towards the coarser level that is turned back midway: it continues from
    // the current value instead of jumping.
    if (mask == uint8_t(coarser | bit))
    {
        fade += fadeStep;
        if (fade >= 1.0f)
        {
            mask = bit;
            fade = 0.0f;
        }
        return true;
    }
    return false;
}

// Past every level: an animated last level fades the group out over time.
void SelectBeyondLevels(const LODGroupRecord& group, float fadeStep, uint8_t& mask, float& fade)
{
    if (group.levelCount <= 0 || !IsAnimatedMode(group.levelFade[group.levelCount - 1]))
    {
        mask = 0;
        fade = 0.0f;
        return;
    }
    // The bit after the last level stands for "nothing shown". With two levels, last is 2 and
    // beyond is 4: the mask goes 2, 6, then 4 as the fade falls from 1 to 0. Keeping 4 instead of
    // 0 lets the last level recognize a coarser neighbour and fade in again when the group comes
    // back in range.
    const uint8_t beyond = uint8_t(1u << group.levelCount);
    const uint8_t last = uint8_t(1u << (group.levelCount - 1));
    if (fadeStep > 0.0f && mask == last)
    {
        mask = uint8_t(last | beyond);
        fade = 1.0f;
    }
    else if (fadeStep > 0.0f && mask == uint8_t(last | beyond))
    {
        fade -= fadeStep;
        if (fade <= 0.0f)
        {
            mask = beyond;
            fade = 0.0f;
        }
    }
    else
    {
        mask = beyond;
        fade = 0.0f;
    }
}

// A level with a fade band, a percentage fade or an animated cross-fade.
void SelectWithinFadingLevel(const LODGroupRecord& group, float metric, int level, uint8_t bit, float fadeStep,
    uint8_t& mask, float& fade)
{
    const float width = group.levelFade[level];
    const uint32_t widthBits = FloatBits(width);
    // The band lies at the end of the level. With height 10 and width 2, a metric of 9 leaves
    // distance 1, so this level and the next are both shown at fade 0.5; at metric 7 the level is
    // shown alone. Modes are tested after this, so their patterns must not compare above zero.
    if (width > 0.0f)
    {
        const float distanceToEnd = group.levelHeights[level] - metric;
        const bool inBand = distanceToEnd < width;
        mask = inBand ? uint8_t(bit | (bit << 1)) : bit;
        fade = inBand ? distanceToEnd / width : 0.0f;
    }
    else if (widthBits == kLODFadePercentage)
    {
        // Reports how far the metric has moved through the level while showing only that level.
        // Between heights 10 and 25 a metric of 16 gives 6 / 15 = 0.4. The first level starts at
        // the group's base height, and an empty span gives 0 instead of dividing by zero.
        const float previous = level == 0 ? group.baseHeight : group.levelHeights[level - 1];
        const float span = group.levelHeights[level] - previous;
        mask = bit;
        fade = span != 0.0f ? (metric - previous) / span : 0.0f;
    }
    else if (!IsAnimatedMode(width) || !ApplyAnimatedFade(widthBits, bit, fadeStep, mask, fade))
    {
        mask = bit;
        fade = 0.0f;
    }
}
} // namespace

float LODFadeMode(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void SelectLODLevel(const LODGroupRecord& group, float metric, int maximumLODLevel, float fadeStep, uint8_t& mask,
    float& fade)
{
    // A forced mask wins over the cull height and the maximum level, and cancels any running fade.
    if (group.forcedMask != 0)
    {
        mask = uint8_t(group.forcedMask);
        fade = 0.0f;
        return;
    }
    const int levelCount = group.levelCount < LODGroupRecord::kMaxLevels ? group.levelCount : LODGroupRecord::kMaxLevels;
    if (maximumLODLevel >= levelCount || metric > group.cullHeight)
    {
        SelectBeyondLevels(group, fadeStep, mask, fade);
        return;
    }
    const int first = maximumLODLevel < 0 ? 0 : maximumLODLevel;
    uint8_t bit = uint8_t(first > 7 ? 0x80u : 1u << first);
    int level = first;
    // Each height is the upper end of its level, and the first one above the metric wins. With
    // heights 10 and 25, metric 12 selects level 1, mask 2. A maximum level of 1 starts the search
    // there, so metric 5 selects level 1 as well.
    while (level < levelCount && !(group.levelHeights[level] > metric))
    {
        ++level;
        bit = uint8_t(bit << 1);
    }
    if (level == levelCount)
    {
        mask = 0;
        fade = 0.0f;
        return;
    }
    if (FloatBits(group.levelFade[level]) == 0)
    {
        // The usual level: no fade of any kind.
        mask = bit;
        fade = 0.0f;
        return;
    }
    SelectWithinFadingLevel(group, metric, level, bit, fadeStep, mask, fade);
}

// The time far in the past makes the first update always refresh.
LODCameraCache::LODCameraCache(int32_t cameraID)
    : camera(cameraID), lastUpdate(-1.0e30), masks(kMemRenderer), fades(kMemRenderer)
{
}

LODGroupManager::LODGroupManager()
    : m_Groups(kMemRenderer), m_Records(kMemRenderer), m_PlainLevels(kMemRenderer), m_CameraCaches(kMemRenderer)
{
    // Index 0 is every renderer outside a LOD group.
    Group* none = KEMRA_NEW(Group, kMemRenderer)();
    none->used = true;
    m_Groups.push_back(none);
    m_Records.push_back(LODGroupRecord());
    m_PlainLevels.push_back(0);
}

LODGroupManager::~LODGroupManager()
{
    for (Group* group : m_Groups)
        KEMRA_DELETE(group, kMemRenderer);
    for (LODCameraCache* cache : m_CameraCaches)
        KEMRA_DELETE(cache, kMemRenderer);
}

int LODGroupManager::AddGroup(const LODGroupRecord& record)
{
    // Freed slots are reused before the arrays grow, and slots never move, so the indices stored
    // in renderers stay valid. The search starts at 1 because slot 0 is reserved.
    for (size_t i = 1; i < m_Groups.size(); ++i)
    {
        if (m_Groups[i]->used)
            continue;
        StoreRecord(i, record);
        m_Groups[i]->used = true;
        return int(i);
    }
    Group* group = KEMRA_NEW(Group, kMemRenderer)();
    group->used = true;
    m_Groups.push_back(group);
    m_Records.push_back(record);
    m_PlainLevels.push_back(0);
    StoreRecord(m_Groups.size() - 1, record);
    return int(m_Groups.size() - 1);
}

// Record changes must go through here, or the plain-level mask goes stale. The mask has one bit
// per level, 7 for three levels, when no mask is forced and every level's fade bits are zero; 0
// sends the group down the general path.
void LODGroupManager::StoreRecord(size_t groupIndex, const LODGroupRecord& record)
{
    m_Records[groupIndex] = record;
    bool plain = record.forcedMask == 0 && record.levelCount >= 1;
    const int levelCount = record.levelCount < LODGroupRecord::kMaxLevels ? record.levelCount : LODGroupRecord::kMaxLevels;
    for (int level = 0; level < levelCount && plain; ++level)
        plain = FloatBits(record.levelFade[level]) == 0;
    m_PlainLevels[groupIndex] = plain ? uint8_t((1u << levelCount) - 1u) : uint8_t(0);
}

bool LODGroupManager::SetGroup(int groupIndex, const LODGroupRecord& record)
{
    if (groupIndex <= 0 || groupIndex >= GetGroupCount() || !m_Groups[size_t(groupIndex)]->used)
        return false;
    StoreRecord(size_t(groupIndex), record);
    return true;
}

void LODGroupManager::RemoveGroup(int groupIndex)
{
    if (groupIndex <= 0 || groupIndex >= GetGroupCount() || !m_Groups[size_t(groupIndex)]->used)
        return;
    Group& group = *m_Groups[size_t(groupIndex)];
    // The IDs are gathered before the lists are cleared, because afterwards the members could no
    // longer be found to be detached.
    dynamic_array<int32_t> members(kMemTempAlloc);
    for (dynamic_array<int32_t>& level : group.renderers)
    {
        for (int32_t id : level)
            members.push_back(id);
        level.clear_dealloc();
    }
    // A freed group shows nothing: no levels, no forced mask.
    StoreRecord(size_t(groupIndex), LODGroupRecord());
    group.used = false;
    for (int32_t id : members)
        RefreshRendererLODInfo(0, id);
}

void LODGroupManager::SetGroupRenderers(int groupIndex, int level, Renderer* const* renderers, int count)
{
    if (groupIndex <= 0 || groupIndex >= GetGroupCount() || level < 0 || level >= LODGroupRecord::kMaxLevels)
        return;
    Group& group = *m_Groups[size_t(groupIndex)];
    dynamic_array<int32_t> previous(kMemTempAlloc);
    previous.assign(group.renderers[level].begin(), group.renderers[level].end());
    group.renderers[level].clear();
    for (int i = 0; i < count; ++i)
        if (renderers[i] != nullptr)
            group.renderers[level].push_back(renderers[i]->GetInstanceID());
    // Refreshed after the list has changed: a renderer dropped from this level keeps the bits of
    // its other levels, and one left in no level is returned to group 0.
    for (int32_t id : previous)
        RefreshRendererLODInfo(groupIndex, id);
    for (int32_t id : group.renderers[level])
        RefreshRendererLODInfo(groupIndex, id);
}

// Rebuilds the renderer's mask from every level of the group; one listed in levels 0 and 1 gets
// mask 3. An ID that no longer names a renderer is skipped.
void LODGroupManager::RefreshRendererLODInfo(int groupIndex, int32_t rendererID) const
{
    Object* object = Object::IDToPointer(rendererID);
    if (object == nullptr || !object->IsDerivedFromClassID(Renderer::kClassID))
        return;
    uint32_t mask = 0;
    if (groupIndex > 0)
    {
        const Group& group = *m_Groups[size_t(groupIndex)];
        for (int level = 0; level < LODGroupRecord::kMaxLevels; ++level)
            for (int32_t id : group.renderers[level])
                if (id == rendererID)
                    mask |= 1u << level;
    }
    static_cast<Renderer*>(object)->UpdateLODInfo(mask != 0 ? groupIndex : 0, mask);
}

LODCameraCache& LODGroupManager::FindOrCreateCache(int32_t cameraInstanceID)
{
    for (LODCameraCache* cache : m_CameraCaches)
        if (cache->camera == cameraInstanceID)
            return *cache;
    // Caches are allocated one by one, so a returned reference survives growth of the list.
    m_CameraCaches.push_back(KEMRA_NEW(LODCameraCache, kMemRenderer)(cameraInstanceID));
    return *m_CameraCaches.back();
}

void LODGroupManager::RecomputeCache(LODCameraCache& cache, const LODCameraParams& params, float deltaTime) const
{
    // The metric is view height at the group's distance, divided by the bias. A 90 degree field of
    // view gives tan(45) = 1 and scale 2, so distance 10 yields 20; a bias of 2 halves that to 10
    // and keeps finer levels longer. An orthographic metric does not depend on distance.
    const float size = params.orthographic ? params.orthographicSize
                                           : std::tan(params.fieldOfView * float(M_PI) / 360.0f);
    const float scale = 2.0f * size / m_LODBias;
    const float fadeStep = deltaTime / m_CrossFadeDuration;
    // Held in locals: the mask stores could otherwise alias every member.
    const size_t count = m_Groups.size();
    const LODGroupRecord* const records = m_Records.data();
    const uint8_t* const plainLevels = m_PlainLevels.data();
    uint8_t* const masks = cache.masks.data();
    float* const fades = cache.fades.data();
    const int maximumLevel = m_MaximumLODLevel;
    // The levels a plain group may show: from the finest allowed one on
    // (none when that is past the eighth, and so past every level).
    const int firstAllowed = maximumLevel < 0 ? 0 : maximumLevel;
    const uint32_t allowed = firstAllowed >= LODGroupRecord::kMaxLevels ? 0u : ~((1u << firstAllowed) - 1u);
    const Vector3f position = params.position;
    const bool orthographic = params.orthographic;
    for (size_t i = 1; i < count; ++i)
    {
        const LODGroupRecord& group = records[i];
        const float metric = orthographic ? scale : scale * Magnitude(group.referencePoint - position);
        const uint32_t levels = plainLevels[i];
        if (levels == 0)
        {
            SelectLODLevel(group, metric, maximumLevel, fadeStep, masks[i], fades[i]);
            continue;
        }
        // A plain group: every height compared at once (a NaN one is never
        // above the metric, as in a search level by level), the lowest
        // allowed level above it taken, nothing shown past the cull height
        // or past every level, and no fade; nothing here branches on the
        // metric, whose level changes from group to group.
        const __m128 wanted = _mm_set1_ps(metric);
        // All eight heights are read whatever the level count; entries past it are removed by
        // `levels` below.
        const uint32_t above = uint32_t(_mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(group.levelHeights), wanted))) |
            (uint32_t(_mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(group.levelHeights + 4), wanted))) << 4);
        const uint32_t candidates = above & levels & allowed;
        const uint32_t culled = 0u - uint32_t(metric > group.cullHeight);
        // Anding a value with its negation keeps the lowest set bit: candidates 6 give 2, the
        // finest level allowed. `culled` is all ones past the cull height, which clears the
        // result.
        masks[i] = uint8_t(candidates & (0u - candidates) & ~culled);
        fades[i] = 0.0f;
    }
}

CullingLODData LODGroupManager::UpdateCamera(const LODCameraParams& params, int32_t cameraInstanceID, double now,
    float deltaTime)
{
    LODCameraCache& cache = FindOrCreateCache(cameraInstanceID);
    // Groups added since the last cull start hidden and unfaded, so the
    // culling can index every group even before the next refresh.
    const size_t groupCount = m_Groups.size();
    if (cache.masks.size() < groupCount)
    {
        cache.masks.resize_initialized(groupCount, 0);
        cache.fades.resize_initialized(groupCount, 0.0f);
    }
    if (now - cache.lastUpdate > kCameraRefreshInterval)
    {
        cache.lastUpdate = now;
        RecomputeCache(cache, params, deltaTime);
    }
    CullingLODData data;
    // These pointers lead into the cache, so they hold only until its arrays grow or the camera is
    // removed or expires.
    data.visibleMasks = cache.masks.data();
    data.fades = cache.fades.data();
    data.groupCount = int(groupCount);
    return data;
}

void LODGroupManager::RemoveCamera(int32_t cameraInstanceID)
{
    for (size_t i = 0; i < m_CameraCaches.size(); ++i)
    {
        if (m_CameraCaches[i]->camera != cameraInstanceID)
            continue;
        // The last entry fills the gap, as the order of the caches carries no meaning.
        KEMRA_DELETE(m_CameraCaches[i], kMemRenderer);
        m_CameraCaches[i] = m_CameraCaches.back();
        m_CameraCaches.pop_back();
        return;
    }
}

void LODGroupManager::ExpireCameraCaches(double now)
{
    // Walking backwards means the entry moved into a gap has already been checked. A cache not
    // refreshed for longer than a cross-fade lasts is dropped, and its camera starts afresh on its
    // next cull.
    for (size_t i = m_CameraCaches.size(); i-- > 0;)
    {
        if (now - m_CameraCaches[i]->lastUpdate <= double(m_CrossFadeDuration))
            continue;
        KEMRA_DELETE(m_CameraCaches[i], kMemRenderer);
        m_CameraCaches[i] = m_CameraCaches.back();
        m_CameraCaches.pop_back();
    }
}

float LODGroupManager::GetNodeFade(int groupIndex, uint32_t nodeMask, const uint8_t* masks, const float* fades)
{
    return CalculateLODFade(groupIndex, nodeMask, masks, fades);
}

void LODGroupManager::FillManagerList(dynamic_array<LODGroupManager*>& list)
{
    list.resize_initialized(1, nullptr);
    list[0] = &GetLODGroupManager();
}

LODGroupManager& GetLODGroupManager()
{
    // Built on first use and kept for the process; its groups hold renderer
    // IDs, never pointers, so it may outlive every object.
    static LODGroupManager s_Manager;
    return s_Manager;
}
