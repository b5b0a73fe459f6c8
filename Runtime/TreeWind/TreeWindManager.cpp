/*
 * Feeds scene emitters into the registered tree winds once per player-loop pass and supplies
 * property sheets for drawing without wind. StartTreeWind creates the pool and the manager and
 * installs TreeWindHook, which passes the current time to Update. Update sums the directional
 * emitters into one global wind, adds the spherical emitters in reach for each local wind, and
 * hands the result to SetTarget and Step through StepToward. Only winds marked through
 * MarkNeedsStep since the previous update are stepped. StopTreeWind undoes the start-up, and the
 * manager has to go before the pool its local winds live in.
 */
#include "Runtime/TreeWind/TreeWindManager.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/MemoryPool.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// At or below this magnitude a wind sum counts as calm, which also keeps StepToward from dividing
// by a near-zero length.
constexpr float kNoWind = 1e-06f;

dynamic_array<TreeWindEmitter*>* s_Emitters = nullptr;
TreeWindManager* s_Manager = nullptr;
MemoryPool* s_LocalWindPool = nullptr;
ShaderPropertySheet* s_WindFree[2] = {nullptr, nullptr};
PlayerLoopHook s_PreviousHook = nullptr;

// The seventeen names in the order the module interns them.
const char* const kPropertyNames[kTreeWindOutputCount + 2] = {"_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch",
    "_ST_WindBranchTwitch", "_ST_WindBranchWhip", "_ST_WindBranchAnchor", "_ST_WindBranchAdherences",
    "_ST_WindTurbulences", "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple",
    "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple", "_ST_WindAnimation", "_WindEnabled"};
constexpr int kWindEnabledName = kTreeWindOutputCount + 1;
FastPropertyName s_PropertyNames[kTreeWindOutputCount + 2];

// Runs during static initialisation; s_PropertyNames is defined above it in the same file, so the
// array is constructed first. The address difference gives each element's index, pairing it with
// the string at the same place in kPropertyNames.
struct InternPropertyNames
{
    InternPropertyNames()
    {
        for (FastPropertyName& name : s_PropertyNames)
            name.Init(kPropertyNames[&name - s_PropertyNames]);
    }
} s_InternPropertyNames;

// Squared distance from `point` to the box.
float SqrDistanceToBox(const Vector3f& point, const Vector3f& center, const Vector3f& extents)
{
    // Per axis, only the part of the offset beyond the extent counts, so a point inside the box
    // gives 0. With centre 0, extents 1 and the point at x = 4, d is 3 and the result 9.
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float d = std::max(std::fabs(point[axis] - center[axis]) - extents[axis], 0.0f);
        sum += d * d;
    }
    return sum;
}

void TreeWindHook()
{
    TimeManager* time = GetTimeManagerPtr();
    if (s_Manager != nullptr && time != nullptr)
        s_Manager->Update(float(time->GetCurTime()));
}

ShaderPropertySheet* BuildWindFreeSheet(bool reduced)
{
    ShaderPropertySheet* sheet = KEMRA_NEW(ShaderPropertySheet, kMemTerrain)(kMemTerrain);
    sheet->SetFloat(s_PropertyNames[kWindEnabledName].index, 0.0f);
    const Vector4f zero(0, 0, 0, 0);
    if (reduced)
    {
        sheet->SetVector(s_PropertyNames[kWindVector].index, zero);
        sheet->SetVector(s_PropertyNames[kWindGlobal].index, zero);
        sheet->SetVector(s_PropertyNames[kWindBranchAdherences].index, zero);
    }
    else
    {
        for (int output = 0; output < kTreeWindOutputCount; ++output)
            sheet->SetVector(s_PropertyNames[output].index, zero);
    }
    // The hash is computed after the last value is set, so it covers the whole sheet.
    sheet->ComputeHash();
    return sheet;
}

// Static registration: the runtime initialise table calls this pair, so nothing here calls
// StartTreeWind directly.
RegisterRuntimeInitializeAndCleanup s_Record(&StartTreeWind, &StopTreeWind);
}

// The list is created by whichever caller comes first, so emitters can join before StartTreeWind
// has run. It holds plain pointers, and an emitter must leave the list before it is destroyed.
dynamic_array<TreeWindEmitter*>& GetTreeWindEmitters()
{
    if (s_Emitters == nullptr)
        s_Emitters = new dynamic_array<TreeWindEmitter*>(kMemPhysics);
    return *s_Emitters;
}

TreeWindManager::TreeWindManager()
    : m_Winds(kMemTerrain)
    , m_LocalWinds(kMemTerrain)
    , m_GlobalWind(0, 0, 0)
    , m_GlobalWindKey(0.0f)
    , m_HasGlobalWind(false)
    , m_LastUpdateTime(0.0f)
    , m_Enabled(true)
{
}

TreeWindManager::~TreeWindManager()
{
    // Taking from the back means no elements are shifted. RemoveLocalWind returns each block to
    // s_LocalWindPool, so the pool must still exist here.
    while (!m_LocalWinds.empty())
        RemoveLocalWind(m_LocalWinds.back());
}

void TreeWindManager::AddWind(TreeWind& wind)
{
    m_Winds.push_back(PlainWind{&wind, 0});
}

void TreeWindManager::RemoveWind(TreeWind& wind)
{
    for (size_t i = 0; i < m_Winds.size(); ++i)
    {
        if (m_Winds[i].wind == &wind)
        {
            // Closes the gap by shifting the later entries down, which keeps the update order.
            // Only the first match goes: a wind added twice stays listed once.
            std::copy(m_Winds.begin() + i + 1, m_Winds.end(), m_Winds.begin() + i);
            m_Winds.pop_back();
            return;
        }
    }
}

// Looks in both lists, so one call serves plain and local winds. Repeated marks before an update
// still cause a single step, and an unregistered wind is ignored.
void TreeWindManager::MarkNeedsStep(TreeWind& wind)
{
    for (PlainWind& plain : m_Winds)
    {
        if (plain.wind == &wind)
            plain.needsStep = 1;
    }
    for (LocalTreeWind* local : m_LocalWinds)
    {
        if (&local->wind == &wind)
            local->needsStep = 1;
    }
}

LocalTreeWind* TreeWindManager::AddLocalWind(const Vector3f& center, const Vector3f& extents)
{
    if (s_LocalWindPool == nullptr)
        return nullptr;
    void* block = s_LocalWindPool->AllocateBlock();
    if (block == nullptr)
        return nullptr;
    // Built in place in pool memory, so RemoveLocalWind has to run the destructor by hand before
    // giving the block back. needsStep starts at 0: the wind only follows the clock until it is
    // marked.
    LocalTreeWind* wind = new (block) LocalTreeWind{center, extents, TreeWind(), 0};
    m_LocalWinds.push_back(wind);
    return wind;
}

void TreeWindManager::RemoveLocalWind(LocalTreeWind* wind)
{
    // The pointer is looked up by value before it is dereferenced, so null or an already removed
    // wind is ignored.
    const auto found = std::find(m_LocalWinds.begin(), m_LocalWinds.end(), wind);
    if (found == m_LocalWinds.end())
        return;
    std::copy(found + 1, m_LocalWinds.end(), found);
    m_LocalWinds.pop_back();
    wind->~LocalTreeWind();
    if (s_LocalWindPool != nullptr)
        s_LocalWindPool->Deallocate(wind);
}

Vector3f TreeWindManager::GetGlobalWind(float time)
{
    // The sum is kept per time value: a second call with the same time returns it without seeing
    // emitter changes made in between. m_HasGlobalWind is needed because the initial key 0 would
    // otherwise match a first call at time 0.
    if (m_HasGlobalWind && m_GlobalWindKey == time)
        return m_GlobalWind;
    Vector3f sum(0, 0, 0);
    for (const TreeWindEmitter* emitter : GetTreeWindEmitters())
    {
        if (emitter->mode == TreeWindEmitter::kDirectional)
            sum += emitter->forward * emitter->mainStrength;
    }
    m_GlobalWind = sum;
    m_GlobalWindKey = time;
    m_HasGlobalWind = true;
    return sum;
}

void TreeWindManager::StepToward(TreeWind& wind, const Vector3f& total, bool enabled, double time)
{
    // Splits the sum into a unit direction and a strength: (3, 0, 4) gives m = 5 and direction
    // (0.6, 0, 0.8). In a calm the old target direction is passed again, so only the strength
    // fades.
    const float m = Magnitude(total);
    // A non-finite sum (fault 2) reads as no wind: SetTarget keeps the
    // direction and counts the strength as 0.
    if (std::isfinite(m) && m > kNoWind)
        wind.SetTarget(total / m, m);
    else
        wind.SetTarget(wind.GetTargetDirection(), 0.0f);
    wind.Step(enabled, time);
}

void TreeWindManager::Update(float time)
{
    const Vector3f global = GetGlobalWind(time);
    for (PlainWind& plain : m_Winds)
    {
        if (plain.needsStep == 0)
        {
            // Moves the last step time along for a wind that was not marked, so when it is used
            // again its step covers the time since the previous update, not the whole pause.
            plain.wind->ResetClock(time);
            continue;
        }
        StepToward(*plain.wind, global, m_Enabled, time);
        plain.needsStep = 0;
    }
    for (LocalTreeWind* local : m_LocalWinds)
    {
        if (local->needsStep == 0)
        {
            local->wind.ResetClock(time);
            continue;
        }
        Vector3f sum(0, 0, 0);
        // The push is aimed at a point half an extent above the centre: centre y 4 and extent y 2
        // give 5. The range test below uses the whole box instead.
        const Vector3f aim(local->center.x, local->center.y + local->extents.y * 0.5f, local->center.z);
        for (const TreeWindEmitter* emitter : GetTreeWindEmitters())
        {
            if (emitter->mode != TreeWindEmitter::kSpherical)
                continue;
            const float r2 = emitter->radius * emitter->radius;
            // Positive while the box is nearer than the radius: squared distance 9 and radius 5
            // give 1 - 9/25 = 0.64. The value only decides whether the emitter counts; its
            // strength is not scaled by it.
            const float reach = 1.0f - SqrDistanceToBox(emitter->position, local->center, local->extents) / r2;
            // Written as a negation so that NaN is skipped too, which a zero radius produces when
            // the emitter is inside the box (0/0).
            if (!(reach > 0.0f))
                continue;
            const Vector3f away = aim - emitter->position;
            const float length = Magnitude(away);
            // An emitter exactly at the aim point has no direction to push in and adds nothing.
            if (length > 0.0f)
                sum += away / length * emitter->mainStrength;
        }
        StepToward(local->wind, global + sum, m_Enabled, time);
        local->needsStep = 0;
    }
    m_LastUpdateTime = time;
    // The key stays until the next update's time differs from it.
    m_GlobalWindKey = time;
}

TreeWindManager* GetTreeWindManager()
{
    return s_Manager;
}

const ShaderPropertySheet* GetTreeWindFreeProperties(bool reduced)
{
    if (s_Manager == nullptr)
        return nullptr;
    // A reference to the slot, so the sheet built below is stored for later calls. The sheet stays
    // owned here until StopTreeWind releases it; callers only borrow it.
    ShaderPropertySheet*& sheet = s_WindFree[reduced ? 1 : 0];
    // Built on first use: the names get their values once the name table exists.
    if (sheet == nullptr && s_PropertyNames[kWindEnabledName].IsValid())
        sheet = BuildWindFreeSheet(reduced);
    return sheet;
}

void StartTreeWind(void*)
{
    if (s_Manager != nullptr)
        return;
    s_LocalWindPool = KEMRA_NEW(MemoryPool, kMemTerrain)(sizeof(LocalTreeWind), 64 * 1024, kMemTerrain,
        alignof(LocalTreeWind) > 16 ? alignof(LocalTreeWind) : 16, "SpeedTreeLocalWind");
    // Must be set before the sheets are requested below, because GetTreeWindFreeProperties returns
    // null while there is no manager.
    s_Manager = KEMRA_NEW(TreeWindManager, kMemTerrain)();
    PlayerLoopHook& hook = GetPlayerLoopHooks().entries[PlayerLoopHooks::kTreeWindUpdate];
    s_PreviousHook = hook;
    hook = &TreeWindHook;
    // The wind-free sheets, when the name table already gave the names values
    // (otherwise on first use).
    GetTreeWindFreeProperties(false);
    GetTreeWindFreeProperties(true);
}

void StopTreeWind(void*)
{
    if (s_Manager == nullptr)
        return;
    PlayerLoopHook& hook = GetPlayerLoopHooks().entries[PlayerLoopHooks::kTreeWindUpdate];
    // The earlier hook is put back only if ours is still installed; a hook set later by other code
    // is left alone.
    if (hook == &TreeWindHook)
        hook = s_PreviousHook;
    s_PreviousHook = nullptr;
    for (ShaderPropertySheet*& sheet : s_WindFree)
    {
        if (sheet != nullptr)
            sheet->Release(kMemTerrain);
        sheet = nullptr;
    }
    // The manager's destructor returns its remaining local winds to the pool, so the pool is
    // deleted after it.
    KEMRA_DELETE(s_Manager, kMemTerrain);
    s_Manager = nullptr;
    KEMRA_DELETE(s_LocalWindPool, kMemTerrain);
    s_LocalWindPool = nullptr;
}

void RegisterModule_TreeWind()
{
    // The module starts through the runtime initialise table; this entry
    // only keeps its record linked into every program with the module list.
}
