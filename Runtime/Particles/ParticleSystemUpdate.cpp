/*
 * Advances particle systems once a frame: the main thread prepares each listed system, jobs step
 * its particles, and the main thread then collects the results. StartFrameUpdate calls PreUpdate
 * to copy into the playback state what a job needs from other objects, then schedules Update,
 * whose StepLoop consumes the frame time in sub-steps. FinishFrameUpdate waits, finalises, sends
 * collision messages and drops finished systems. One global list holds the systems and their
 * fences, and pending jobs must be finalised before anything is prepared again. Sub-emissions
 * found in a job wait in a queue until FinalizeUpdate makes them. A procedural path keeps emission
 * records instead and rebuilds the particles from their ages.
 */
#include "Runtime/Particles/ParticleSystemUpdate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"

namespace
{
// Null until CreateParticleSystemUpdateList and again after DestroyParticleSystemUpdateList; the
// frame functions return early in that state.
ParticleSystemUpdateList* s_UpdateList = nullptr;

// Longest simulated step, in seconds, that ComputeSubStep hands out. Catch-up steps in StepLoop
// may be longer.
const float kMaxSubStep = 0.03f;
// Update simulates nothing below this step. A speed of 0 gives a step of 0, and StepLoop would
// then subtract nothing from its backlog and not end.
const float kMinStep = 0.00001f;
// Caps the memory reserved when a system joins the list, not the number of live particles:
// EmitWithMatrix reserves more when it needs it.
const size_t kMaxReservedParticles = 50000;
// Larger groups are scheduled in list order, without the cost of sorting them.
const int kMaxSortedGroup = 64;
// Upper limit of one system's queue for one frame, however many events PreUpdate forecasts.
const int kMaxSubEmissionQueue = 1024;
// Job arrays below this many bytes stay on the stack.
const size_t kStackJobArrayBytes = 2000;

// Gives 0 without a time manager, which StartFrameUpdate treats as a frame with nothing to
// simulate.
float CurrentFrameDelta()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

float FixedTimestep()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFixedDeltaTime() : TimeManager::kDefaultFixedTimestep;
}

// Growing in whole steps spares a reallocation for each small emission. A count of 0 or an exact
// multiple stays as it is; one more goes up to the next multiple.
size_t RoundUpToCapacityStep(size_t count)
{
    return (count + kParticleCapacityStep - 1) / kParticleCapacityStep * kParticleCapacityStep;
}

void WaitForGeometryFence(ParticleSystemUpdateList& list)
{
    // Zero means that no geometry work is outstanding. The fence is cleared after the wait, so a
    // second call returns at once.
    if (list.geometryFence == 0)
        return;
    GetGfxDevice().WaitOnCPUFence(list.geometryFence);
    list.geometryFence = 0;
}

// Finalises every system whose job ran: the jobs are done when this runs.
void FinalizePendingJobs(ParticleSystemUpdateList& list)
{
    if (!list.jobsPending)
        return;
    // Both groups must be done before any system is finalised, because finalising frees the
    // planes, wind zones, snapshots and queues that the jobs use.
    WaitForJobFence(list.highPriorityFence);
    WaitForJobFence(list.normalFence);
    list.jobsPending = false;
    for (size_t i = 0; i < list.systems.size(); ++i)
        list.systems[i]->FinalizeUpdate();
}

void UnloadUnusedAssetsCallback()
{
    // Runs a whole frame update back to back, so that no job is left pending afterwards. With a
    // zero frame delta the start returns early, but the finish still waits for and finalises
    // earlier jobs.
    ParticleSystem::StartFrameUpdate();
    ParticleSystem::FinishFrameUpdate();
}

// Schedules one update job per system behind the given fence. An empty group leaves the fence
// untouched.
void ScheduleGroup(JobFence& fence, ParticleSystem** systems, int count, int priority)
{
    if (count == 0)
        return;
    // Systems with the most particles go first, so that a long job does not start last and hold up
    // the wait for the group. The stable sort keeps list order between equal counts.
    if (count <= kMaxSortedGroup)
        std::stable_sort(systems, systems + count, [](ParticleSystem* a, ParticleSystem* b) {
            return a->GetParticleCount() > b->GetParticleCount();
        });
    const size_t bytes = (size_t)count * sizeof(JobMultipleEntry);
    JobMultipleEntry stackJobs[kStackJobArrayBytes / sizeof(JobMultipleEntry) + 1];
    JobMultipleEntry* jobs = stackJobs;
    // With 16-byte entries, 124 jobs (1984 bytes) stay on the stack and 125 (2000 bytes) move to
    // temporary memory. The stack array has one slot more than the division gives, so the limit
    // cannot overrun it.
    if (bytes + 15 >= kStackJobArrayBytes)
        jobs = static_cast<JobMultipleEntry*>(KEMRA_MALLOC(kMemTempAlloc, bytes));
    for (int i = 0; i < count; ++i)
        jobs[i] = JobMultipleEntry{&ParticleSystemUpdater::UpdateJob, systems[i]};
    ScheduleMultipleJobs(fence, jobs, (unsigned)count, priority);
    if (jobs != stackJobs)
        KEMRA_FREE(kMemTempAlloc, jobs);
}

// A curve may reach below zero, so its lower end can be the larger one in magnitude: a range of -3
// to 2 gives 3. UpdateBounds uses this to scale its margin.
float LargestMagnitude(const MinMaxCurve& curve)
{
    float lo, hi;
    curve.GetMinMax(lo, hi);
    return std::max(std::fabs(lo), std::fabs(hi));
}

int CurrentRaycastBudget()
{
    QualitySettings* quality = static_cast<QualitySettings*>(GetManagerPtrFromContext(kQualitySettings));
    return quality != nullptr ? quality->GetParticleRaycastBudget() : 4;
}

// Turns particles [first, count) by their rotational speeds over the step h.
void IntegrateRotations(ParticleArrays& particles, size_t first, size_t count, float h)
{
    // The speed arrays are optional and are filled only once enabled, so they must not be indexed
    // without this flag.
    if (!particles.usesRotationalSpeed)
        return;
    for (size_t i = first; i < count; ++i)
        particles.rotation[i] += h * particles.rotationalSpeed[i];
    // The X and Y arrays exist under a flag of their own. The plain rotation above is stepped in
    // both cases.
    if (particles.uses3DRotation)
    {
        for (size_t i = first; i < count; ++i)
        {
            particles.rotationX[i] += h * particles.rotationalSpeedX[i];
            particles.rotationY[i] += h * particles.rotationalSpeedY[i];
        }
    }
}
}

// A geometry fence of 0 and no pending jobs let the first frame pass both waits at once.
ParticleSystemUpdateList::ParticleSystemUpdateList() : systems(kMemDynamicArray), geometryFence(0), jobsPending(false)
{
    systems.reserve(32);
}

ParticleSystemUpdateList* GetParticleSystemUpdateList()
{
    return s_UpdateList;
}

void CreateParticleSystemUpdateList()
{
    // A second call keeps the existing list, so systems already registered in it are not lost.
    if (s_UpdateList == nullptr)
        s_UpdateList = KEMRA_NEW(ParticleSystemUpdateList, kMemParticles)();
}

void DestroyParticleSystemUpdateList()
{
    if (s_UpdateList == nullptr)
        return;
    // Running jobs hold pointers to the listed systems and their state, so they have to end before
    // the list goes.
    FinalizePendingJobs(*s_UpdateList);
    // A stale index would make a later AddToUpdateList take the system for listed already and
    // leave it out of a newly created list.
    for (size_t i = 0; i < s_UpdateList->systems.size(); ++i)
        s_UpdateList->systems[i]->m_UpdateIndex = -1;
    KEMRA_DELETE(s_UpdateList, kMemParticles);
    s_UpdateList = nullptr;
}

void ParticleSystem::InitializeClass()
{
    CreateParticleSystemUpdateList();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // The culling slot must be the same one that CleanupClass unregisters from.
    callbacks.cullingKind[8].Register(&ParticleSystemRenderer::PrepareRenderHook);
    callbacks.unloadUnusedAssets.Register(&UnloadUnusedAssetsCallback);
    MessageRegistry::RegisterMessageCallback(kClassID, kTransformChanged, &OnTransformChangedHandler,
        MessageIdentifier::kIntParameter);
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    // The player loop calls these two in pairs: the jobs scheduled by the first are collected by
    // the second.
    hooks.entries[PlayerLoopHooks::kParticleSystemStartFrame] = &StartFrameUpdate;
    hooks.entries[PlayerLoopHooks::kParticleSystemFinishFrame] = &FinishFrameUpdate;
}

// Removes the callbacks before the list is destroyed. The start and finish functions return at
// once when the list is null, so a late call to them does no harm.
void ParticleSystem::CleanupClass()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.cullingKind[8].Unregister(&ParticleSystemRenderer::PrepareRenderHook);
    callbacks.unloadUnusedAssets.Unregister(&UnloadUnusedAssetsCallback);
    DestroyParticleSystemUpdateList();
}

// Keeps one fence, so a new value replaces the earlier one. StartFrameUpdate and WaitForUpdateJobs
// wait on it before particle data may change again.
void ParticleSystem::SetGeometryFence(uint64_t fence)
{
    if (s_UpdateList != nullptr)
        s_UpdateList->geometryFence = fence;
}

int ParticleSystem::GetUpdateListCount()
{
    return s_UpdateList != nullptr ? (int)s_UpdateList->systems.size() : 0;
}

// The list must exist and the index must lie in [0, GetUpdateListCount()); neither is checked
// here. An index is good only until the next removal, which reorders the list.
ParticleSystem* ParticleSystem::GetUpdateListEntry(int index)
{
    return s_UpdateList->systems[index];
}

void ParticleSystem::AddToUpdateList()
{
    if (m_UpdateIndex >= 0 || s_UpdateList == nullptr)
        return;
    // The index is the slot the push below fills, so it is read from the size before the push. A
    // value of -1 means not listed.
    m_UpdateIndex = (int)s_UpdateList->systems.size();
    s_UpdateList->systems.push_back(this);
    // Reserving the expected steady count at once avoids repeated growth while the system fills
    // up.
    const size_t capacity = ParticleSystemUpdater::EstimateParticleCapacity(*this);
    m_Particles->Reserve(capacity);
}

// Removes in constant time by moving the last system into the freed slot: taking A out of [A, B,
// C] leaves [C, B]. Loops that remove while they iterate must therefore look at the same index
// again.
void ParticleSystem::RemoveFromUpdateList()
{
    if (m_UpdateIndex < 0 || s_UpdateList == nullptr)
        return;
    dynamic_array<ParticleSystem*>& systems = s_UpdateList->systems;
    ParticleSystem* last = systems.back();
    systems[m_UpdateIndex] = last;
    last->m_UpdateIndex = m_UpdateIndex;
    systems.pop_back();
    // Has to come last: when this system is itself the last entry, the line that updates the moved
    // system's index has just written to this one.
    m_UpdateIndex = -1;
}

// Estimates how many particles are alive at once: lifetime times rate, plus the largest burst sum
// within one lifetime. A lifetime of 5 seconds at 10 per second gives 50 before bursts. The result
// is held to both the reservation cap and the system's own maximum.
size_t ParticleSystemUpdater::EstimateParticleCapacity(const ParticleSystem& system)
{
    const InitialModule& initial = system.GetInitialModule();
    const float lifetime = initial.GetMaxLifetime();
    const float rate = system.GetEmissionModule().GetMaxRate();
    // Clamped in float first: an unbounded rate must not overflow the conversion.
    const float rateEstimate = std::min(std::ceil(lifetime * rate), (float)kMaxReservedParticles);
    // The comparison with itself is false for NaN, which an infinite lifetime times a zero rate
    // gives and which std::min passes through. NaN and negative products count as 0, as converting
    // them to size_t would be undefined.
    size_t estimate = rateEstimate == rateEstimate && rateEstimate > 0.0f ? (size_t)rateEstimate : 0;
    estimate += (size_t)system.GetEmissionModule().GetLargestBurstSum(lifetime);
    estimate = std::min(estimate, kMaxReservedParticles);
    // A negative particle maximum counts as 0 instead of wrapping to a huge unsigned number.
    return std::min(estimate, (size_t)std::max(0, initial.GetMaxNumParticles()));
}

// Once this returns, no update job runs and the last geometry fence has passed, so the main thread
// may change particles.
void ParticleSystem::WaitForUpdateJobs()
{
    if (s_UpdateList == nullptr)
        return;
    // Finalised even at a zero frame delta: a later pre-update must not
    // overwrite snapshots and queues that no finalisation has read.
    FinalizePendingJobs(*s_UpdateList);
    WaitForGeometryFence(*s_UpdateList);
}

// Works in three phases: prepare every active system, share out the collision rays, then schedule.
// Systems with collision form the urgent group and are waited for here; the others run on until
// WaitForUpdateJobs.
void ParticleSystem::StartFrameUpdate()
{
    if (s_UpdateList == nullptr)
        return;
    const float dt = CurrentFrameDelta();
    // Nothing is prepared or scheduled for a paused frame. Jobs of an earlier frame stay pending
    // until the next wait.
    if (dt == 0.0f)
        return;
    ParticleSystemUpdateList& list = *s_UpdateList;
    // An earlier frame's jobs (the unload callback runs this while group B
    // may still run) are finalised before anything is prepared again.
    FinalizePendingJobs(list);
    WaitForGeometryFence(list);
    dynamic_array<ParticleSystem*>& systems = list.systems;
    // The index advances only past systems that stay, as a removal moves the last system into slot
    // i.
    for (size_t i = 0; i < systems.size();)
    {
        ParticleSystem* system = systems[i];
        Kemra::GameObject* gameObject = system->GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        {
            system->RemoveFromUpdateList();
            continue;
        }
        // Must be set before PreUpdate, which allocates the sub-emission queue only under this
        // flag. In the job the same flag makes RequestSubEmission queue instead of touching
        // another system.
        system->m_State->inJobUpdate = true;
        system->PreUpdate(dt, false);
        ++i;
    }
    // Set as soon as systems are prepared, so that the next finalisation hands back what PreUpdate
    // borrowed and allocated.
    list.jobsPending = true;
    // Follows PreUpdate so that the particle counts include the pending particles merged there,
    // and precedes scheduling because the jobs read the budgets.
    ParticleSystemUpdater::DistributeRaycastBudget(list, CurrentRaycastBudget());

    const int count = (int)systems.size();
    if (count == 0)
        return;
    // One array holds both groups, since each system belongs to exactly one: with B and D
    // colliding, the list [a, B, c, D] becomes [B, D, a, c]. The two loops must see the same
    // enabled flags, or the groups would not fill it exactly.
    ParticleSystem** groups = static_cast<ParticleSystem**>(KEMRA_MALLOC(kMemTempAlloc, sizeof(ParticleSystem*) * count));
    int groupA = 0;
    for (int i = 0; i < count; ++i)
    {
        systems[i]->m_DeltaTime = dt;
        if (systems[i]->m_CollisionModule->GetEnabled())
            groups[groupA++] = systems[i];
    }
    int groupB = groupA;
    for (int i = 0; i < count; ++i)
    {
        if (!systems[i]->m_CollisionModule->GetEnabled())
            groups[groupB++] = systems[i];
    }
    ScheduleGroup(list.highPriorityFence, groups, groupA, kJobReadyNow);
    ScheduleGroup(list.normalFence, groups + groupA, count - groupA, kJobQueued);
    KEMRA_FREE(kMemTempAlloc, groups);
    // The colliding systems finish before the main thread goes on, so later work in the frame does
    // not change the scene while they test against it.
    if (groupA > 0)
        WaitForJobFence(list.highPriorityFence);
}

// Order matters: the jobs are finalised first, then collision messages are sent from settled event
// buffers, and finished systems leave the list last.
void ParticleSystem::FinishFrameUpdate()
{
    if (s_UpdateList == nullptr)
        return;
    WaitForUpdateJobs();
    dynamic_array<ParticleSystem*>& systems = s_UpdateList->systems;
    for (size_t i = 0; i < systems.size(); ++i)
    {
        ParticleSystem* system = systems[i];
        if (system->m_CollisionModule->m_CollisionMessages && system->IsActive())
        {
            // SendCollisionMessages reads the previous buffer, so the events the job just wrote
            // have to be swapped there first.
            system->m_Particles->SwapCollisionEventBuffers();
            system->SendCollisionMessages();
        }
    }
    // A separate loop, because removals reorder the list and the message loop above would miss
    // systems. An empty system leaves once it no longer emits; that includes a playing
    // sub-emitter, whose own emission PreUpdate turned off.
    for (size_t i = 0; i < systems.size();)
    {
        ParticleSystem* system = systems[i];
        ParticleSystemPlaybackState& state = *system->m_State;
        if (system->GetParticleCount() == 0 && state.playing && state.stopEmitting)
        {
            state.playing = false;
            system->RemoveFromUpdateList();
            continue;
        }
        ++i;
    }
}

// Sends one pair of messages per run of events with the same body: bodies 7, 7, 9, 7 give messages
// for 7, 9 and 7 again. Each side receives the other's game object.
void ParticleSystem::SendCollisionMessages()
{
    const dynamic_array<ParticleCollisionEvent>& events = m_Particles->GetPreviousCollisionEvents();
    Kemra::GameObject* self = GetGameObjectPtr();
    int previousBody = 0;
    for (size_t i = 0; i < events.size(); ++i)
    {
        const int body = events[i].bodyInstanceID;
        // The test of i keeps a first event whose ID is 0 from being taken for a repeat of the
        // initial value.
        if (i > 0 && body == previousBody)
            continue;
        previousBody = body;
        // Events carry instance IDs, not pointers, so the body is looked up at the time of
        // sending. Anything that does not lead to a component with a game object is skipped.
        Object* object = DereferenceInstanceID(body);
        Kemra::Component* component = dynamic_cast<Kemra::Component*>(object);
        Kemra::GameObject* other = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        if (other == nullptr || self == nullptr)
            continue;
        MessageData toSelf;
        toSelf.type = Kemra::GameObject::kClassID;
        toSelf.data = (intptr_t)other;
        self->SendMessage(kParticleCollisionEvent, toSelf);
        MessageData toOther;
        toOther.type = Kemra::GameObject::kClassID;
        toOther.data = (intptr_t)self;
        other->SendMessage(kParticleCollisionEvent, toOther);
    }
}

// Gives each system its number of collision rays for this frame. Quality 0 gets one per particle
// outside the budget; the other qualities share the budget in two passes, an even share first and
// the leftovers afterwards.
void ParticleSystemUpdater::DistributeRaycastBudget(ParticleSystemUpdateList& list, int budget)
{
    dynamic_array<ParticleSystem*>& systems = list.systems;
    int budgeted = 0;
    for (size_t i = 0; i < systems.size(); ++i)
    {
        ParticleSystem& system = *systems[i];
        const CollisionModule& collision = *system.m_CollisionModule;
        // The refresh rhythm restarts only when the quality changes, so that a running countdown
        // is not reset each frame.
        if (collision.m_Quality != system.m_CollisionQualityCache)
        {
            system.m_CollisionQualityCache = collision.m_Quality;
            // Quality 2 counts 4, 3, 2, 1, 0 and takes part at 0, which is every fifth frame. An
            // interval of 0 takes part every frame.
            const int interval = system.m_CollisionQualityCache == 2 ? 4 : 0;
            system.m_CollisionRefreshInterval = interval;
            system.m_CollisionRefreshCountdown = interval;
        }
        // Cleared for everyone first, so that a system which sits out this frame does not keep an
        // old budget.
        system.m_RaycastBudget = 0;
    }
    // The systems that share the budget, in list order, at the front.
    ParticleSystem* stackShare[64];
    ParticleSystem** share = systems.size() <= 64 ? stackShare
        : static_cast<ParticleSystem**>(KEMRA_MALLOC(kMemTempAlloc, sizeof(ParticleSystem*) * systems.size()));
    for (size_t i = 0; i < systems.size(); ++i)
    {
        ParticleSystem& system = *systems[i];
        const CollisionModule& collision = *system.m_CollisionModule;
        const bool takesPart = collision.GetEnabled() && collision.m_Type == 1 &&
                               system.m_CollisionRefreshCountdown == 0 && system.IsActive();
        if (takesPart)
        {
            if (system.m_CollisionQualityCache == 0)
                system.m_RaycastBudget = (int)system.GetParticleCount();
            else
                share[budgeted++] = &system;
        }
        // Counts frames, not participations: the countdown also runs for systems that are inactive
        // or use another collision type.
        if (system.m_CollisionRefreshCountdown != 0)
            --system.m_CollisionRefreshCountdown;
        else
            system.m_CollisionRefreshCountdown = system.m_CollisionRefreshInterval;
    }
    if (budgeted > 0)
    {
        // Take a budget of 100 and systems of 10, 50 and 80 particles. Each share is 33, so the
        // first pass gives 10, 33 and 33 and leaves 24; the second adds 17 and 7, ending at 10, 50
        // and 40. With more systems than rays the share is 0, and the second pass serves the list
        // from its front.
        const int each = std::max(0, budget / budgeted);
        for (int i = 0; i < budgeted; ++i)
        {
            const int given = std::min(each, (int)share[i]->GetParticleCount());
            share[i]->m_RaycastBudget = given;
            budget = std::max(0, budget - given);
        }
        for (int i = 0; i < budgeted; ++i)
        {
            const int need = (int)share[i]->GetParticleCount() - share[i]->m_RaycastBudget;
            const int given = std::min(need, budget);
            share[i]->m_RaycastBudget += given;
            budget -= given;
        }
    }
    if (share != stackShare)
        KEMRA_FREE(kMemTempAlloc, share);
}

// Finds the transform that emission follows. A mesh source that is absent or has no transform
// falls back to the system's own game object; the result is null when there is none either.
Transform* ParticleSystem::GetEmitterTransform() const
{
    // Mesh-renderer sources emit from where their mesh is drawn, so that the
    // samples land on it.
    if (m_ShapeModule.GetEnabled())
    {
        if (m_ShapeModule.GetType() == kShapeMeshRenderer)
        {
            if (MeshRenderer* renderer = m_ShapeModule.m_MeshRenderer)
                if (Transform* transform = renderer->GetTransformForRendering())
                    return transform;
        }
        else if (m_ShapeModule.GetType() == kShapeSkinnedMeshRenderer)
        {
            if (SkinnedMeshRenderer* renderer = m_ShapeModule.m_SkinnedMeshRenderer)
            {
                // The root bone takes precedence over the renderer's own transform for skinned
                // meshes.
                if (Transform* root = renderer->GetRootBone())
                    return root;
                if (Transform* transform = renderer->GetTransformForRendering())
                    return transform;
            }
        }
    }
    Kemra::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
}

void ParticleSystem::UpdateEmitterMatrices()
{
    ParticleSystemPlaybackState& state = *m_State;
    Transform* transform = GetEmitterTransform();
    // Without a transform the matrices and scales of the previous call stay in force.
    if (transform == nullptr)
        return;
    // The modes differ in where scale goes. With a parent scale of 2 and an own scale of 3,
    // unrotated, hierarchy mode puts 6 into the matrix and local mode puts 3. The last mode leaves
    // the matrix unscaled and passes 6 as the shape scale, so that only the shape grows.
    switch (m_Settings->scalingMode)
    {
        case kScalingModeHierarchy:
            state.localToWorld = transform->GetLocalToWorldMatrix();
            state.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
            state.emitterScale = transform->GetLossyScale();
            break;
        case kScalingModeLocal:
        {
            Vector3f position;
            Quaternionf rotation;
            transform->GetPositionAndRotation(position, rotation);
            state.localToWorld.SetTRS(position, rotation, transform->GetLocalScale());
            state.shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
            state.emitterScale = transform->GetLocalScale();
            break;
        }
        default:
        {
            Vector3f position;
            Quaternionf rotation;
            transform->GetPositionAndRotation(position, rotation);
            state.localToWorld.SetTR(position, rotation);
            state.shapeScale = transform->GetLossyScale();
            state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
            break;
        }
    }
    // A scale of 0 on an axis has no inverse. Identity keeps later conversions to local space
    // finite.
    if (!Matrix4x4f::InvertGeneral3D(state.localToWorld, state.worldToLocal))
        state.worldToLocal.SetIdentity();
}

void ParticleSystem::MergePendingParticles()
{
    const size_t pending = m_PendingParticles.array_size();
    if (pending == 0)
        return;
    // The old size is where the copied particles start, so it is read before the resize. Emptying
    // the pending set afterwards keeps a second merge from adding them twice.
    const size_t old = m_Particles->array_size();
    m_Particles->Resize(old + pending);
    m_Particles->CopyFrom(m_PendingParticles, old, m_Particles->usesAxisOfRotation,
        m_Particles->GetExtraFloatArrayCount() > 0);
    m_PendingParticles.Resize(0);
}

// Turns on the per-particle arrays that the current modules and renderer need. It must run before
// modules touch particles, since they index these arrays.
void ParticleSystem::EnsureOptionalArrays()
{
    ParticleSystemParticles& particles = *m_Particles;
    const ParticleRendererSettings& renderer = m_State->renderer;
    const bool rotationModules = particles.rotationModule->GetEnabled() || particles.rotationBySpeedModule->GetEnabled();
    const bool separateAxes = (particles.rotationModule->GetEnabled() && particles.rotationModule->m_SeparateAxes) ||
                              (particles.rotationBySpeedModule->GetEnabled() && particles.rotationBySpeedModule->m_SeparateAxes);
    // Both sets are kept alike so that MergePendingParticles can copy one into the other.
    ParticleArrays* both[2] = {&particles, &m_PendingParticles};
    for (ParticleArrays* arrays : both)
    {
        if (renderer.present && renderer.renderMode == kParticleRenderMesh && !arrays->usesAxisOfRotation)
            arrays->EnableAxisOfRotation();
        if (((particles.initialModule->GetRotation3D()) || separateAxes) && !arrays->uses3DRotation)
            arrays->Enable3DRotation();
        if (rotationModules && !arrays->usesRotationalSpeed)
            arrays->EnableRotationalSpeed();
        // In initial mode a curve is applied over the particle's whole life, so the emitter's
        // velocity at birth has to be kept per particle. The other curve states do not enable the
        // array.
        const MinMaxCurveState inheritState = m_InheritVelocityModule->m_Curve.GetState();
        if (m_InheritVelocityModule->GetEnabled() && m_InheritVelocityModule->m_Mode == kInheritVelocityInitial &&
            (inheritState == kMMCCurve || inheritState == kMMCTwoCurves) && !arrays->usesEmitterVelocity)
            arrays->EnableEmitterVelocity();
    }
}

// Runs on the main thread before the job and gathers what the job may read. The fixedStep argument
// affects only the step length used to size the sub-emission queue.
void ParticleSystem::PreUpdate(float dt, bool fixedStep)
{
    ParticleSystemPlaybackState& state = *m_State;
    // The job samples only what is borrowed here; FinalizeUpdate hands it back.
    if (m_ShapeModule.GetEnabled())
        m_ShapeModule.AcquireMeshData();
    // Has to be read before the next line overwrites the matrix: Update gets the emitter's
    // velocity from the difference of the two positions.
    state.previousEmitterPosition = state.localToWorld.GetPosition();
    UpdateEmitterMatrices();
    CaptureRendererSettings();
    MergePendingParticles();
    if (m_ExternalForcesModule->GetEnabled())
        ExternalForcesModule::AllocateWindZones(state);
    if (m_CollisionModule->GetEnabled())
        m_CollisionModule->BuildPlanes(state);
    if (!m_SubModule->GetEnabled())
        return;
    // One carried emission fraction per particle and birth sub system.
    const int births = std::min(m_SubModule->GetSubEmitterCount(kSubEmitterBirth), (int)ParticleArrays::kMaxExtraFloatArrays);
    m_Particles->SetExtraFloatArrayCount(births);
    m_PendingParticles.SetExtraFloatArrayCount(births);
    // Comes before FreeFrameData because the record of which meshes were borrowed is in the
    // snapshots that call frees.
    ReleaseSnapshotMeshData();
    state.FreeFrameData();
    int snapshots = 0;
    for (int kind = 0; kind < kSubEmitterKindCount; ++kind)
    {
        ParticleSystem* subs[SubModule::kMaxSubEmitters];
        const int count = m_SubModule->GetSubEmitters((SubEmitterKind)kind, subs);
        if (count == 0)
            continue;
        state.snapshots[kind] = static_cast<SubEmitterSnapshot*>(KEMRA_MALLOC(kMemTempAlloc, sizeof(SubEmitterSnapshot) * count));
        for (int i = 0; i < count; ++i)
        {
            // The memory is raw, so each element is constructed in place before use. A null
            // sub-emitter keeps a default snapshot, so that index i means the same here and in
            // GetSubEmitters.
            SubEmitterSnapshot* snapshot = new (&state.snapshots[kind][i]) SubEmitterSnapshot();
            ParticleSystem* sub = subs[i];
            snapshot->system = sub;
            if (sub == nullptr)
                continue;
            // The job draws counts and random numbers from this copy and leaves the sub-system
            // itself alone.
            snapshot->emission = sub->m_EmissionModule;
            // Evaluated with the same time and seed as in Update, so both arrive at the same
            // delay.
            snapshot->startDelay = sub->m_Settings->startDelay.Evaluate(0.0f, RandomFromSeed(sub->m_Settings->randomSeed));
            // A looping sub-emitter has no end, which the largest float stands for.
            snapshot->lengthInSec = sub->m_Settings->looping ? std::numeric_limits<float>::max() : sub->m_Settings->lengthInSec;
            snapshot->startLifetime = sub->m_Particles->initialModule->GetLifeTimeCurve().GetScalar();
            sub->EnsureOptionalArrays();
            if (sub->m_ShapeModule.GetEnabled() && sub->m_ShapeModule.IsMeshType())
            {
                sub->m_ShapeModule.AcquireMeshData();
                // The ID is noted only when a mesh is really held, so that each borrow is matched
                // by one release.
                if (sub->m_ShapeModule.HoldsMeshData())
                    snapshot->borrowedMeshOf = sub->GetInstanceID();
            }
            // The sub-system stops emitting by itself in StepLoop; its new particles come from the
            // parent's requests.
            sub->m_State->stopEmitting = true;
            sub->m_State->proceduralSuppressed = true;
            sub->m_State->isSubEmitter = true;
        }
        state.snapshotCounts[kind] = count;
        snapshots += count;
    }
    if (snapshots > 0 && state.inJobUpdate)
    {
        // The frame's events: each sub-step may kill what lived and what the
        // steps before it emitted.
        const float d = std::max(0.0f, m_Settings->speed) * dt;
        // Repeats the step choice of Update, so that the forecast below counts the steps the job
        // will take in an ordinary frame.
        const float h = fixedStep ? FixedTimestep() : ParticleSystemUpdater::ComputeSubStep(d);
        long long events = 0;
        if (h >= 0.0001f)
        {
            // The forecast runs the real emission code, which moves these two values on. They are
            // restored afterwards, and the generator is a copy, so the job later starts from the
            // same state.
            const float savedInterval = state.emissionInterval;
            const float savedFraction = state.emissionFraction;
            Rand random = m_EmissionModule.GetRandom();
            const int steps = (int)std::min(1024.0f, std::ceil(d / h));
            long long live = (long long)GetParticleCount();
            long long sum = 0;
            float t = state.time;
            int rateCount = 0;
            // Bounds the events by assuming that every live particle could raise one in each step.
            // With 10 live, 2 emitted per step and 3 steps, live goes 12, 14, 16 and the sum is
            // 42, so events is 16 + 42 + 5 = 63.
            for (int k = 0; k < steps; ++k)
            {
                const float t1 = std::fmod(t + h, m_Settings->lengthInSec);
                live += m_EmissionModule.ComputeEmissionCount(state.emissionInterval, state.emissionFraction, rateCount,
                    random, t, t1, h, state.emitterVelocity, m_Settings->lengthInSec);
                sum += live;
                t = t1;
            }
            state.emissionInterval = savedInterval;
            state.emissionFraction = savedFraction;
            events = live + sum + 5;
        }
        // The product is formed in 64 bits and then capped, so that large counts cannot overflow:
        // 2 snapshots with 63 events ask for 126 slots.
        const long long capacity = std::min<long long>(kMaxSubEmissionQueue, (long long)snapshots * events);
        if (capacity > 0)
        {
            state.subEmissionQueue =
                static_cast<SubEmissionRequest*>(KEMRA_MALLOC(kMemTempAlloc, sizeof(SubEmissionRequest) * capacity));
            state.subEmissionCapacity = (int)capacity;
        }
    }
}

// Splits d into equal steps of at most kMaxSubStep. For 0.1 the quotient 3.33 rounds up to 4,
// giving steps of 0.025. Equal steps leave no short rest at the end of the frame.
float ParticleSystemUpdater::ComputeSubStep(float d)
{
    return d <= kMaxSubStep ? d : d / std::ceil(d / kMaxSubStep);
}

// Reads the delta and ray budget that the main thread stored before scheduling. Frame jobs step
// real particles, so the procedural flag is off.
void ParticleSystemUpdater::UpdateJob(void* userData)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(userData);
    system.Update(*system.m_Particles, system.m_DeltaTime, false, false, system.m_RaycastBudget);
}

// Advances one system by dt, in a job or directly. Time that does not fill a step stays in
// accumulatedDt for the next call.
void ParticleSystem::Update(ParticleArrays& particles, float dt, bool fixedStep, bool procedural, int raycastBudget)
{
    ParticleSystemPlaybackState& state = *m_State;
    const ParticleSystemReadOnlySettings& settings = *m_Settings;
    state.raycastBudget = raycastBudget;
    if (state.needStartDelay)
    {
        // Makes the emitter velocity 0 for the first update, so that a move made before playback
        // does not fling or smear the first particles.
        state.previousEmitterPosition = state.localToWorld.GetPosition();
        // A nonzero culledTime leaves the remaining delay as it was instead of starting it anew.
        if (state.culledTime == 0.0)
            state.delayRemaining = settings.startDelay.Evaluate(0.0f, RandomFromSeed(settings.randomSeed));
        state.needStartDelay = false;
    }
    // The guard avoids dividing by a tiny delta; the last velocity is kept then. Particles that
    // move with the transform need no emitter velocity, so it is zero for them.
    if (dt > 0.0001f && state.playing)
    {
        state.emitterVelocity = settings.moveWithTransform
            ? Vector3f(0.0f, 0.0f, 0.0f)
            : (state.localToWorld.GetPosition() - state.previousEmitterPosition) / dt;
    }
    EnsureOptionalArrays();
    if (m_CollisionModule->GetEnabled())
        CollisionModule::PlanesToLocalSpace(settings, state);
    // A negative speed counts as 0, so the simulation does not run backwards.
    const float d = std::max(0.0f, settings.speed) * dt;
    const float h = fixedStep ? FixedTimestep() : ParticleSystemUpdater::ComputeSubStep(d);
    if (h < kMinStep)
    {
        // Bounds that were never computed are the empty box: its centre
        // would reach the renderer as NaN.
        if (!(state.boundsMin.x <= state.boundsMax.x))
            UpdateBounds();
        return;
    }
    if (state.playing)
    {
        state.accumulatedDt += d;
        // Emission by distance depends on the emitter's movement over the whole update, so it is
        // made once here; StepLoop emits for the time type.
        if (m_EmissionModule.GetEnabled() && m_EmissionModule.GetType() == EmissionModule::kEmissionTypeDistance &&
            !state.stopEmitting)
        {
            float t1 = state.time + state.accumulatedDt;
            // With time 4.9, 0.2 accumulated and a cycle of 5, a looping system gets 0.1 and a
            // non-looping one stops at 5.
            t1 = settings.looping ? std::fmod(t1, settings.lengthInSec) : std::min(t1, settings.lengthInSec);
            int rateCount = 0;
            const int count = m_EmissionModule.ComputeEmissionCount(state.emissionInterval, state.emissionFraction,
                rateCount, m_EmissionModule.GetRandom(), state.time, t1, d, state.emitterVelocity, settings.lengthInSec);
            EmitParticles(particles, count, d, t1, rateCount, 0.0f);
        }
        ParticleSystemUpdater::StepLoop(*this, particles, h, fixedStep, procedural);
    }
    // The loop has only aged the records in this mode, so the particles are built once from the
    // final ages.
    if (state.playing && procedural)
        ParticleSystemUpdater::RegenerateProceduralParticles(*this);
    UpdateBounds();
}

// Uses up accumulatedDt in steps. Each step moves the clock, updates the particles already alive,
// then emits. The order keeps newborn particles from receiving a full step on top of the partial
// one that EmitParticles gives them.
void ParticleSystemUpdater::StepLoop(ParticleSystem& system, ParticleArrays& particles, float h, bool, bool procedural)
{
    ParticleSystemPlaybackState& state = *system.m_State;
    const ParticleSystemReadOnlySettings& settings = *system.m_Settings;
    if (state.delayRemaining > 0.0f)
    {
        // Saved because the next line changes it while the delay still needs the old value. A
        // delay of 0.5 with 0.2 accumulated becomes 0.3 with nothing to simulate; with 0.7
        // accumulated, 0.2 is simulated and the delay is over.
        const float before = state.accumulatedDt;
        state.accumulatedDt = std::max(0.0f, state.accumulatedDt - state.delayRemaining);
        state.delayRemaining = std::max(0.0f, state.delayRemaining - before);
    }
    const float requested = h;
    float step = h;
    state.stepsTaken = 0;
    while (state.accumulatedDt >= step)
    {
        // A large backlog is worked off in coarse steps, held to the cycle length. Given a cycle
        // of at least 1 second, a backlog of 12 seconds takes seven steps of 1 second down to 5,
        // since a step of 1 is not lowered to 0.2 on the way. From there the requested step
        // returns. A backlog of 8 starts with steps of 0.2.
        if (state.accumulatedDt > 10.0f && step <= 1.0f)
            step = std::min(1.0f, settings.lengthInSec);
        else if (state.accumulatedDt > 5.0f && step <= 0.2f)
            step = std::min(0.2f, settings.lengthInSec);
        else if (state.accumulatedDt <= 5.0f)
            step = requested;

        ++state.stepsTaken;
        const float t0 = state.time;
        state.time += step;
        // Requests queued in earlier steps grow older with each further one, so that the
        // sub-system later knows how long ago the event happened.
        for (int i = 0; i < state.subEmissionCount; ++i)
            state.subEmissionQueue[i].parameters.elapsed += step;
        if (!settings.looping)
        {
            state.time = std::min(state.time, settings.lengthInSec);
        }
        else if (state.time > settings.lengthInSec)
        {
            // Keeps the overshoot: with a cycle of 5, a time of 5.02 becomes 0.02. Catch-up steps
            // are held to the cycle length, so one subtraction is enough for them.
            state.time -= settings.lengthInSec;
            state.loopCount += 1;
        }
        const float t1 = state.time;
        // The number of steps still to come after this one: 0.09 accumulated at a step of 0.03
        // gives 2. EmitParticles uses it to place particles where the emitter was then.
        const float remaining = std::max(0.0f, state.accumulatedDt / step - 1.0f);
        // Set ahead of the emission check below, so the step that reaches the end of a non-looping
        // cycle emits by time no more.
        if (t1 >= settings.lengthInSec && !settings.looping)
        {
            state.stopped = true;
            state.stopEmitting = true;
            state.culledTime = 0.0;
        }
        if (procedural)
        {
            for (size_t i = 0; i < state.emissionRecords.size(); ++i)
                state.emissionRecords[i].age += step;
        }
        else
        {
            // Collision follows movement because it works on the moved particles, and sub-emitters
            // see the survivors of both.
            UpdateParticles(system, particles, 0, step);
            if (system.m_CollisionModule->GetEnabled())
                system.m_CollisionModule->Update(system, particles, 0, step);
            if (system.m_SubModule->GetEnabled())
                system.m_SubModule->Update(system, particles, 0, particles.array_size(), step);
        }
        EmissionModule& emission = system.m_EmissionModule;
        if (!state.stopEmitting && emission.GetType() == EmissionModule::kEmissionTypeTime)
        {
            int rateCount = 0;
            const int count = emission.GetEnabled()
                ? emission.ComputeEmissionCount(state.emissionInterval, state.emissionFraction, rateCount,
                      emission.GetRandom(), t0, t1, step, state.emitterVelocity, settings.lengthInSec)
                : 0;
            if (procedural)
                system.AddEmissionRecord(t1, count, rateCount, step);
            else
                system.EmitParticles(particles, count, step, t1, rateCount, remaining);
        }
        state.accumulatedDt -= step;
        // Pending particles join after the step, so their first full update is in the next one.
        system.MergePendingParticles();
        // Refreshed here only when another step follows, as Update computes the bounds after the
        // last one.
        if (!procedural && state.accumulatedDt >= step && system.m_ExternalForcesModule->GetEnabled())
            system.UpdateBounds();
    }
}

// Applies the modules that change velocity or rotation to particles [first, end). UpdateParticles
// uses it for a full step and EmitParticles for one newborn particle and its partial step. A
// module added here must also be named in OnlyGravityActsOverLifetime.
void ParticleSystemUpdater::ApplyLifetimeModules(ParticleSystem& system, ParticleArrays& particles, size_t first,
    size_t end, float h)
{
    const bool rotationModulesOn =
        system.m_Particles->rotationModule->GetEnabled() || system.m_Particles->rotationBySpeedModule->GetEnabled();
    const InitialModule& initial = *system.m_Particles->initialModule;
    // Runs first, since the modules after it build on the velocities it leaves.
    initial.Update(*system.m_Settings, *system.m_State, particles, first, end, h, rotationModulesOn);
    const float randomizeDirection = initial.GetRandomizeRotationDirection();
    if (system.m_Particles->rotationModule->GetEnabled())
        system.m_Particles->rotationModule->Update(particles, randomizeDirection, first, end);
    const ParticleSystemReadOnlySettings& settings = *system.m_Settings;
    const ParticleSystemPlaybackState& state = *system.m_State;
    if (system.m_VelocityModule->GetEnabled())
        system.m_VelocityModule->Update(settings, state, particles, first, end);
    if (system.m_InheritVelocityModule->GetEnabled())
        system.m_InheritVelocityModule->Update(settings, state, particles, first, end);
    if (system.m_ForceModule->GetEnabled())
        system.m_ForceModule->Update(settings, state, particles, first, end, h);
    if (system.m_ExternalForcesModule->GetEnabled())
        system.m_ExternalForcesModule->Update(settings, state, particles, first, end, h);
    // The limit sees the total velocity the modules above gave.
    if (system.m_ClampVelocityModule->GetEnabled())
        system.m_ClampVelocityModule->Update(settings, state, particles, first, end, h);
    // Rotation by speed runs last, after the modules that change velocity.
    if (system.m_Particles->rotationBySpeedModule->GetEnabled())
        system.m_Particles->rotationBySpeedModule->Update(particles, randomizeDirection, first, end);
}

ParticleSystemEmitParameters ParticleSystemUpdater::SubEmissionAt(const ParticleSystem& system,
    const ParticleArrays& particles, size_t index)
{
    ParticleSystemEmitParameters parameters;
    parameters.position = particles.position[index];
    parameters.velocity = particles.velocity[index] + particles.animatedVelocity[index];
    // Requests are in world space. The point conversion includes the translation; the velocity
    // conversion leaves it out.
    if (system.m_Settings->moveWithTransform)
    {
        parameters.position = system.m_State->localToWorld.MultiplyPoint3(parameters.position);
        parameters.velocity = system.m_State->localToWorld.MultiplyVector3(parameters.velocity);
    }
    return parameters;
}

// Takes one of two routes. In a job the request is queued, as another system must not be touched
// from there; otherwise the sub-system emits at once.
void ParticleSystemUpdater::RequestSubEmission(ParticleSystem& system, SubEmitterKind kind, int index,
    const ParticleSystemEmitParameters& parameters)
{
    ParticleSystemPlaybackState& state = *system.m_State;
    // Empty requests must not use up slots of the limited queue.
    if (parameters.count <= 0)
        return;
    if (state.inJobUpdate)
    {
        SubEmissionRequest request;
        request.parameters = parameters;
        request.kind = kind;
        request.index = index;
        // A full queue drops the request, and the simulation goes on without it.
        state.QueueSubEmission(request);
        return;
    }
    ParticleSystem* sub = state.snapshots[kind][index].system;
    // A system named as its own sub-emitter is left out here, as the emission would change the
    // arrays being iterated.
    if (sub != nullptr && sub != &system)
        sub->EmitWithParameters(parameters, false);
}

void ParticleSystemUpdater::EmitSubEmitterBursts(
    ParticleSystem& system, const ParticleArrays& particles, size_t index, SubEmitterKind kind)
{
    ParticleSystemPlaybackState& state = *system.m_State;
    for (int i = 0; i < state.snapshotCounts[kind]; ++i)
    {
        SubEmitterSnapshot& snapshot = state.snapshots[kind][i];
        ParticleSystemEmitParameters parameters = SubEmissionAt(system, particles, index);
        // Fresh values for each event, so that no fraction is carried from one dying particle to
        // another.
        float interval = 0.0f, fraction = 0.0f;
        int rateCount = 0;
        // Covers the first 0.0001 seconds of a one-second cycle. That takes in bursts at time 0,
        // while a rate of 10 per second amounts to just 0.001 of a particle.
        parameters.count = snapshot.emission.ComputeEmissionCount(interval, fraction, rateCount,
            snapshot.emission.GetRandom(), 0.0f, 0.0001f, 0.0001f, parameters.velocity, 1.0f);
        RequestSubEmission(system, kind, i, parameters);
    }
}

// Removes one particle by moving the last one into its slot, so order is not kept and the caller
// must look at the same index again. The index must be valid. Killing the last particle copies it
// onto itself before the array shrinks.
void ParticleSystemUpdater::KillParticle(ParticleSystem& system, ParticleArrays& particles, size_t index)
{
    // The event is taken before the removal, while the slot still holds the dying particle's
    // position and velocity.
    if (system.m_SubModule->GetEnabled())
        EmitSubEmitterBursts(system, particles, index, kSubEmitterDeath);
    const size_t last = particles.array_size() - 1;
    particles.CopyElement(index, last);
    particles.Resize(last);
}

namespace
{
// The single-particle form of the movement and rotation passes, for the partial step of a newborn
// particle.
void Integrate(ParticleArrays& particles, size_t i, float h)
{
    particles.position[i] += (particles.velocity[i] + particles.animatedVelocity[i]) * h;
    if (particles.usesRotationalSpeed)
    {
        particles.rotation[i] += h * particles.rotationalSpeed[i];
        if (particles.uses3DRotation)
        {
            particles.rotationX[i] += h * particles.rotationalSpeedX[i];
            particles.rotationY[i] += h * particles.rotationalSpeedY[i];
        }
    }
}
}

namespace
{
// Whether the initial module's gravity is the only lifetime work: then the
// particle pass runs as one loop.
bool OnlyGravityActsOverLifetime(const ParticleSystem& system)
{
    const ParticleSystemParticles& p = *const_cast<ParticleSystem&>(system).GetParticles();
    ParticleSystem& s = const_cast<ParticleSystem&>(system);
    // Has to name every optional module that ApplyLifetimeModules runs. One left out would be
    // skipped without notice whenever the others are off.
    return !p.rotationModule->GetEnabled() && !s.GetVelocityModule().GetEnabled() &&
           !s.GetInheritVelocityModule().GetEnabled() && !s.GetForceModule().GetEnabled() &&
           !s.GetExternalForcesModule().GetEnabled() && !s.GetClampVelocityModule().GetEnabled() &&
           !p.rotationBySpeedModule->GetEnabled();
}
}

namespace
{
// The whole step of particles [first, count) when nothing but gravity acts and
// nobody watches a death: the velocity gains `dv` (when `kGravity`), the
// animated velocity is cleared, the age advances and the position moves by
// the new velocity. Four particles a round are twelve floats of each vector
// attribute, so the rounds run on whole registers with the same operations in
// the same order as the one-particle form, bit for bit. Returns whether any
// particle aged past 100 percent.
template<bool kGravity>
bool StepUnderGravity(Vector3f* position, Vector3f* velocity, Vector3f* animated, float* age, const float* inverse,
    size_t first, size_t count, const Vector3f& dv, float step, float h)
{
    static_assert(sizeof(Vector3f) == 3 * sizeof(float), "vector attributes are packed floats");
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    bool anyDead = false;
    size_t i = first;
#if defined(__SSE2__)
    // Four packed vectors fill three registers as xyzx, yzxy and zxyz, so the velocity change is
    // laid out in the same pattern and each lane adds its own component.
    const __m128 d0 = _mm_setr_ps(dv.x, dv.y, dv.z, dv.x);
    const __m128 d1 = _mm_setr_ps(dv.y, dv.z, dv.x, dv.y);
    const __m128 d2 = _mm_setr_ps(dv.z, dv.x, dv.y, dv.z);
    const __m128 none = _mm_setzero_ps();
    const __m128 hh = _mm_set1_ps(h);
    const __m128 ss = _mm_set1_ps(step);
    const __m128 limit = _mm_set1_ps(100.0f);
    __m128 dead = none;
    // Takes whole groups of four; the up to three particles left over go through the loop at the
    // end.
    for (; i + 4 <= count; i += 4)
    {
        float* v = &velocity[i].x;
        __m128 v0 = _mm_loadu_ps(v);
        __m128 v1 = _mm_loadu_ps(v + 4);
        __m128 v2 = _mm_loadu_ps(v + 8);
        if (kGravity)
        {
            v0 = _mm_add_ps(v0, d0);
            v1 = _mm_add_ps(v1, d1);
            v2 = _mm_add_ps(v2, d2);
        }
        _mm_storeu_ps(v, v0);
        _mm_storeu_ps(v + 4, v1);
        _mm_storeu_ps(v + 8, v2);
        float* w = &animated[i].x;
        _mm_storeu_ps(w, none);
        _mm_storeu_ps(w + 4, none);
        _mm_storeu_ps(w + 8, none);
        const __m128 a = _mm_add_ps(_mm_loadu_ps(age + i), _mm_mul_ps(ss, _mm_loadu_ps(inverse + i)));
        _mm_storeu_ps(age + i, a);
        // Collects over all rounds whether some lane passed 100. Which particle it was is found by
        // the caller, so the loop needs no branch.
        dead = _mm_or_ps(dead, _mm_cmpgt_ps(a, limit));
        float* p = &position[i].x;
        // The added zero is not idle: it turns a negative zero into a positive one, just as adding
        // the zero vector does in the one-particle form.
        _mm_storeu_ps(p, _mm_add_ps(_mm_loadu_ps(p), _mm_mul_ps(_mm_add_ps(v0, none), hh)));
        _mm_storeu_ps(p + 4, _mm_add_ps(_mm_loadu_ps(p + 4), _mm_mul_ps(_mm_add_ps(v1, none), hh)));
        _mm_storeu_ps(p + 8, _mm_add_ps(_mm_loadu_ps(p + 8), _mm_mul_ps(_mm_add_ps(v2, none), hh)));
    }
    anyDead = _mm_movemask_ps(dead) != 0;
#endif
    for (; i < count; ++i)
    {
        const Vector3f v = kGravity ? velocity[i] + dv : velocity[i];
        velocity[i] = v;
        animated[i] = zero;
        const float a = age[i] + step * inverse[i];
        age[i] = a;
        anyDead |= a > 100.0f;
        position[i] += (v + zero) * h;
    }
    return anyDead;
}
}

// One pass per particle in the order of the separate passes below: gravity,
// the cleared animated velocity, ageing, death, integration. A particle moved
// into a freed slot comes from the unprocessed end, so it is handled whole
// when its new slot is reached.
void ParticleSystemUpdater::UpdateParticlesUnderGravity(ParticleSystem& system, ParticleArrays& particles,
    size_t first, float h)
{
    const Vector3f dv = system.GetInitialModule().GetGravity(*system.m_Settings, *system.m_State) * h;
    // A velocity change shorter than 0.0001 is treated as no gravity.
    const bool gravity = SqrMagnitude(dv) > 1e-8f;
    // Ages are in percent. For a lifetime of 2 seconds and h of 0.03, step is 3 and the particle
    // ages by 3 * 0.5 = 1.5 percent.
    const float step = h * 100.0f;
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    // Removal shrinks the arrays in place, so the pointers stay valid.
    Vector3f* position = particles.position.data();
    Vector3f* velocity = particles.velocity.data();
    Vector3f* animated = particles.animatedVelocity.data();
    float* age = particles.agePercent.data();
    const float* inverse = particles.invStartLifetime.data();
    size_t count = particles.array_size();
    if (!system.m_SubModule->GetEnabled())
    {
        // Without sub-emitters nothing looks at a dying particle: every
        // particle takes the whole step in one loop without branches, and
        // the dead are removed afterwards in the order the loop below would
        // remove them (each one the last particle moves into is aged already).
        const bool anyDead = gravity
            ? StepUnderGravity<true>(position, velocity, animated, age, inverse, first, count, dv, step, h)
            : StepUnderGravity<false>(position, velocity, animated, age, inverse, first, count, dv, step, h);
        // The scan is skipped when nothing died. The size is read again each round because
        // KillParticle shrinks the arrays.
        for (size_t i = first; anyDead && i < particles.array_size();)
        {
            if (particles.agePercent[i] > 100.0f)
                KillParticle(system, particles, i);
            else
                ++i;
        }
        IntegrateRotations(particles, first, particles.array_size(), h);
        return;
    }
    // With sub-emitters, a particle that dies is removed before it moves, so its death event has
    // the position from before this step and the velocity after gravity.
    for (size_t i = first; i < count;)
    {
        Vector3f v = velocity[i];
        if (gravity)
            v += dv;
        velocity[i] = v;
        animated[i] = zero;
        const float a = age[i] + step * inverse[i];
        age[i] = a;
        if (a > 100.0f)
        {
            KillParticle(system, particles, i);
            count = particles.array_size();
            continue;
        }
        position[i] += (v + zero) * h;
        ++i;
    }
    IntegrateRotations(particles, first, particles.array_size(), h);
}

// Advances particles [first, size) by h. The shortcut and the general path must keep the same
// order of work, or switching a module on or off would change the motion.
void ParticleSystemUpdater::UpdateParticles(ParticleSystem& system, ParticleArrays& particles, size_t first, float h)
{
    if (OnlyGravityActsOverLifetime(system))
    {
        UpdateParticlesUnderGravity(system, particles, first, h);
        return;
    }
    // Must precede the passes below: the positions move by the velocities the modules leave, and
    // the dying also carry them into their death events.
    ApplyLifetimeModules(system, particles, first, particles.array_size(), h);
    // Ageing, deaths and integration as separate passes over whole arrays:
    // the common step without deaths then streams each attribute once.
    const float step = h * 100.0f;
    size_t count = particles.array_size();
    float* age = particles.agePercent.data();
    const float* inverse = particles.invStartLifetime.data();
    bool anyDead = false;
    // Collecting the flag without a branch keeps this pass simple; the removal pass runs only when
    // it is set.
    for (size_t i = first; i < count; ++i)
    {
        age[i] += step * inverse[i];
        anyDead |= age[i] > 100.0f;
    }
    if (anyDead)
    {
        for (size_t i = first; i < particles.array_size();)
        {
            // The last particle moves into the slot; it is aged already and
            // is looked at next.
            if (particles.agePercent[i] > 100.0f)
                KillParticle(system, particles, i);
            else
                ++i;
        }
        count = particles.array_size();
    }
    Vector3f* position = particles.position.data();
    const Vector3f* velocity = particles.velocity.data();
    const Vector3f* animated = particles.animatedVelocity.data();
    for (size_t i = first; i < count; ++i)
        position[i] += (velocity[i] + animated[i]) * h;
    IntegrateRotations(particles, first, count, h);
}

// Appends up to count particles without exceeding the system's maximum, and initialises the new
// range [old, size). When nothing fits, nothing changes, so callers compare sizes to see what was
// added.
void ParticleSystemUpdater::EmitWithMatrix(ParticleSystem& system, ParticleArrays& particles,
    const Matrix4x4f& emitMatrix, int count, float t)
{
    const size_t old = particles.array_size();
    const size_t limit = (size_t)std::max(0, system.m_Particles->initialModule->GetMaxNumParticles());
    if (count <= 0 || old >= limit)
        return;
    // With a maximum of 100 and 95 particles alive, a request for 10 adds 5.
    const size_t added = std::min((size_t)count, limit - old);
    particles.Reserve(RoundUpToCapacityStep(old + added));
    particles.Resize(old + added);
    ParticleSystemPlaybackState& state = *system.m_State;
    const ParticleSystemReadOnlySettings& settings = *system.m_Settings;
    system.m_Particles->initialModule->StartWithMatrix(settings, state, particles, emitMatrix, old, t);
    if (system.m_ShapeModule.GetEnabled())
        system.m_ShapeModule.Start(particles, emitMatrix, state.shapeScale, old);
    const float normalizedTime = t / settings.lengthInSec;
    const MinMaxCurve& speed = system.m_Particles->initialModule->GetSpeedCurve();
    // Up to here the velocity is a direction to be scaled by the start speed. Inherited velocity
    // is added after this loop, so the start speed does not multiply it. The seed plus the salt
    // gives a particle the same speed whenever it is evaluated.
    for (size_t i = old; i < particles.array_size(); ++i)
        particles.velocity[i] *= speed.Evaluate(normalizedTime, RandomFromSeed(particles.randomSeed[i] + InitialModule::kStartSpeedSalt));
    if (system.m_InheritVelocityModule->GetEnabled())
        system.m_InheritVelocityModule->Start(settings, state, particles, old, normalizedTime);
}

// Emits a batch as if it had been spread over the step: each newborn is simulated for the part of
// the step since its birth and set back along the emitter's path.
void ParticleSystem::EmitParticles(ParticleArrays& particles, int count, float h, float t1, int rateCount, float remaining)
{
    ParticleSystemPlaybackState& state = *m_State;
    const size_t old = particles.array_size();
    Matrix4x4f emitMatrix;
    // Particles that move with the transform are stored in its local space, so they need no
    // matrix.
    if (m_Settings->moveWithTransform)
        emitMatrix.SetIdentity();
    else
        emitMatrix = state.localToWorld;
    ParticleSystemUpdater::EmitWithMatrix(*this, particles, emitMatrix, count, t1);
    for (size_t i = old; i < particles.array_size();)
    {
        const size_t k = i - old;
        // The share of the step that has passed since this birth. With an interval of 0.25 and a
        // fraction of 0.5, the first particles get 0.125, 0.375 and 0.625. Those from rateCount
        // on, such as burst particles, get 0 and are born at the end of the step.
        const float b = (int)k < rateCount
            ? std::min(std::max(((float)k + state.emissionFraction) * state.emissionInterval, 0.0f), 1.0f)
            : 0.0f;
        const float p = b * h;
        ParticleSystemUpdater::ApplyLifetimeModules(*this, particles, i, i + 1, p);
        // The matrix holds the emitter's position at the end of the update. At a velocity of 10, b
        // of 0.5, 2 remaining steps and h of 0.02, the particle goes back by 10 * 2.5 * 0.02 =
        // 0.5.
        particles.position[i] -= state.emitterVelocity * ((b + remaining) * h);
        particles.agePercent[i] += p * 100.0f * particles.invStartLifetime[i];
        if (particles.agePercent[i] > 100.0f)
        {
            ParticleSystemUpdater::KillParticle(*this, particles, i);
            // The particle moved in keeps this index within the batch: only
            // the new ones are at the end, so it is handled with the same k.
            if (i >= particles.array_size())
                break;
            continue;
        }
        Integrate(particles, i, p);
        ++i;
    }
}

void ParticleSystem::ReleaseSnapshotMeshData()
{
    ParticleSystemPlaybackState& state = *m_State;
    for (int kind = 0; kind < kSubEmitterKindCount; ++kind)
        for (int i = 0; i < state.snapshotCounts[kind]; ++i)
        {
            SubEmitterSnapshot& snapshot = state.snapshots[kind][i];
            if (snapshot.borrowedMeshOf == 0)
                continue;
            // A sub-emitter destroyed meanwhile handed back everything it held.
            Object* object = Object::IDToPointer(snapshot.borrowedMeshOf);
            // The ID is resolved again, so the class is checked before the cast.
            if (object != nullptr && object->GetClassID() == kClassID)
                static_cast<ParticleSystem*>(object)->m_ShapeModule.ReleaseMeshData();
            // Cleared so that a second call cannot release the same borrow twice: both PreUpdate
            // and FinalizeUpdate come through here.
            snapshot.borrowedMeshOf = 0;
        }
}

// Completes an update on the main thread once the job is done: makes the queued sub-emissions,
// frees the frame's data and hands the bounds to the renderer.
void ParticleSystem::FinalizeUpdate()
{
    ParticleSystemPlaybackState& state = *m_State;
    m_ShapeModule.ReleaseMeshData();
    for (int i = 0; i < state.subEmissionCount; ++i)
    {
        const SubEmissionRequest& request = state.subEmissionQueue[i];
        ParticleSystem* subs[SubModule::kMaxSubEmitters];
        // The sub-emitters are looked up again instead of taking the snapshot's pointer, as the
        // list may have changed since. A request whose index no longer fits is dropped.
        const int count = m_SubModule->GetSubEmitters((SubEmitterKind)request.kind, subs);
        if (request.index >= 0 && request.index < count && subs[request.index] != nullptr)
            subs[request.index]->EmitWithParameters(request.parameters, false);
    }
    state.subEmissionCount = 0;
    ExternalForcesModule::FreeWindZones(state);
    CollisionModule::FreePlanes(state);
    ReleaseSnapshotMeshData();
    // Must follow both the loop over the queue and the mesh release, because it frees the memory
    // they read.
    state.FreeFrameData();
    MergePendingParticles();
    if (ParticleSystemRenderer* renderer = GetRenderer())
        renderer->SetWorldAABB(GetRendererBounds());
    // The notification is held back until here because the job must not message the game object.
    if (state.scalingModeChanged)
    {
        state.scalingModeChanged = false;
        if (Kemra::GameObject* gameObject = GetGameObjectPtr())
            if (Transform* transform = gameObject->GetTransformComponent())
                transform->SendTransformChanged(8);
    }
}

// Records an emission for procedural mode, cut to what the system's maximum leaves over all
// records. With a maximum of 100 and 90 recorded, a count of 20 is stored as 10. The sum is 64-bit
// so that large counts cannot overflow it.
void ParticleSystem::AddEmissionRecord(float time, int count, int rateCount, float step)
{
    ParticleSystemPlaybackState& state = *m_State;
    long long total = 0;
    for (size_t i = 0; i < state.emissionRecords.size(); ++i)
        total += state.emissionRecords[i].count;
    const long long limit = std::max(0, m_Particles->initialModule->GetMaxNumParticles());
    const long long added = std::min(limit, total + std::max(0, count)) - total;
    if (added <= 0)
        return;
    ParticleEmissionRecord record;
    record.time = time;
    record.age = 0.0f;
    record.emissionFraction = state.emissionFraction;
    // The interval is a share of the step; the record needs seconds. An interval of 0.25 at a step
    // of 0.02 gives 0.005.
    record.rateSpacing = state.emissionInterval * step;
    record.count = (int)added;
    // The rate particles come first in a batch, so a shortened batch may hold no more of them than
    // its count.
    record.rateCount = std::min(rateCount, (int)added);
    state.emissionRecords.push_back(record);
}

// Rebuilds the particles from the emission records by formula instead of stepping them. A particle
// depends on its record, its age and the current settings, not on the previous frame's particles.
void ParticleSystemUpdater::RegenerateProceduralParticles(ParticleSystem& system)
{
    ParticleSystemPlaybackState& state = *system.m_State;
    const ParticleSystemReadOnlySettings& settings = *system.m_Settings;
    ParticleArrays& particles = *system.m_Particles;
    InitialModule& initial = *system.m_Particles->initialModule;
    particles.Resize(0);
    size_t total = 0;
    for (size_t i = 0; i < state.emissionRecords.size(); ++i)
        total += (size_t)state.emissionRecords[i].count;
    particles.Reserve(total);
    Matrix4x4f emitMatrix;
    if (settings.moveWithTransform)
        emitMatrix.SetIdentity();
    else
        emitMatrix = state.localToWorld;
    const Vector3f g = initial.GetGravity(settings, state);
    dynamic_array<float> offsets(kMemTempAlloc);
    for (size_t r = 0; r < state.emissionRecords.size();)
    {
        const ParticleEmissionRecord& record = state.emissionRecords[r];
        ParticleEmissionBatch batch;
        batch.time = record.time;
        batch.baseAge = record.age;
        batch.count = record.count;
        batch.spacing = record.rateSpacing;
        batch.offset = record.emissionFraction;
        batch.spacedCount = record.rateCount;
        const size_t first = particles.array_size();
        offsets.clear();
        initial.Start(settings, state, particles, emitMatrix, batch, &offsets);
        // A record that yields no particles is dropped. The last record takes its place and is
        // handled next under the same r, so the reference above must not be used after this.
        if (particles.array_size() == first)
        {
            state.emissionRecords[r] = state.emissionRecords.back();
            state.emissionRecords.pop_back();
            continue;
        }
        if (system.m_ShapeModule.GetEnabled())
            system.m_ShapeModule.Start(particles, emitMatrix, state.shapeScale, first);
        const float normalizedTime = record.time / settings.lengthInSec;
        for (size_t i = first; i < particles.array_size(); ++i)
        {
            particles.velocity[i] *= initial.GetSpeedCurve().Evaluate(normalizedTime,
                RandomFromSeed(particles.randomSeed[i] + InitialModule::kStartSpeedSalt));
            const float a = record.age + offsets[i - first];
            // Motion under constant gravity, from the start velocity. With v of 2, g of -10 and an
            // age of 0.5, the offset is 1 - 1.25 = -0.25 and the velocity becomes -3. The position
            // has to be computed before the velocity changes.
            particles.position[i] += particles.velocity[i] * a + g * (0.5f * a * a);
            particles.velocity[i] += g * a;
        }
        ++r;
    }
    // These add their own displacement by formula to all rebuilt particles, so they run once after
    // the last batch.
    if (system.m_Particles->rotationModule->GetEnabled())
        system.m_Particles->rotationModule->UpdateProcedural(particles, initial.GetRandomizeRotationDirection());
    if (system.m_VelocityModule->GetEnabled())
        system.m_VelocityModule->UpdateProcedural(settings, state, particles);
    if (system.m_ForceModule->GetEnabled())
        system.m_ForceModule->UpdateProcedural(settings, state, particles);
}

// Computes the box in the space the particles are simulated in. Procedural mode takes it from the
// largest possible travel, otherwise from the actual positions. An empty system ends up with a box
// around the origin, sized by the margin.
void ParticleSystem::UpdateBounds()
{
    ParticleSystemPlaybackState& state = *m_State;
    const ParticleArrays& particles = *m_Particles;
    const InitialModule& initial = *m_Particles->initialModule;
    const ParticleRendererSettings& renderer = state.renderer;
    Vector3f lo(0.0f, 0.0f, 0.0f), hi(0.0f, 0.0f, 0.0f);
    if (IsProceduralActive())
    {
        const float lifetime = initial.GetMaxLifetime();
        float speedLo, speedHi;
        initial.GetSpeedCurve().GetMinMax(speedLo, speedHi);
        const Vector3f forward(0.0f, 0.0f, 1.0f);
        const Vector3f a = forward * (lifetime * speedLo);
        const Vector3f b = forward * (lifetime * speedHi);
        // A start speed may be negative, so either end of the range can be the lower one.
        lo = Min(lo, Min(a, b));
        hi = Max(hi, Max(a, b));
        if (m_ShapeModule.GetEnabled())
        {
            // The shape's bounds for the travel distances; with random
            // direction it rewrites the range to absolute values.
            float travel[2] = {lifetime * speedLo, lifetime * speedHi};
            Vector3f shapeMin, shapeMax;
            m_ShapeModule.GetBounds(shapeMin, shapeMax, state.shapeScale, travel);
            lo = Min(lo, shapeMin);
            hi = Max(hi, shapeMax);
        }
        const Vector3f fall = initial.GetGravity(*m_Settings, state) * (0.5f * lifetime * lifetime);
        // Gravity extends the box only in the direction of the fall: with -10 over 2 seconds, the
        // lower side drops by 20 and the upper side stays.
        lo = lo + Min(fall, Vector3f(0.0f, 0.0f, 0.0f));
        hi = hi + Max(fall, Vector3f(0.0f, 0.0f, 0.0f));
        // The modules' displacement ranges add to the travel.
        if (m_VelocityModule->GetEnabled())
        {
            const MinMaxAABB box = m_VelocityModule->CalculateProceduralBounds(state.worldToLocal, lifetime);
            lo = lo + box.m_Min;
            hi = hi + box.m_Max;
        }
        if (m_ForceModule->GetEnabled())
        {
            const MinMaxAABB box = m_ForceModule->CalculateProceduralBounds(state.worldToLocal, lifetime);
            lo = lo + box.m_Min;
            hi = hi + box.m_Max;
        }
    }
    else if (particles.array_size() > 0)
    {
        lo = hi = particles.position[0];
        const bool stretched = renderer.present && renderer.renderMode == kParticleRenderStretched;
        for (size_t i = 0; i < particles.array_size(); ++i)
        {
            const Vector3f& position = particles.position[i];
            lo = Min(lo, position);
            hi = Max(hi, position);
            if (!stretched)
                continue;
            const Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
            const float speedSquared = SqrMagnitude(v);
            // A particle almost at rest has no direction to stretch along, and the division below
            // would fail for a speed of 0.
            if (speedSquared <= 0.00001f)
                continue;
            // The tail lies speed * velocityScale + lengthScale * size behind the particle. With
            // speed 4, velocityScale 0.5, lengthScale 2 and size 1, the factor is 0.5 + 0.5 = 1
            // and the tail is 4 units long.
            const Vector3f tail = position -
                v * (renderer.velocityScale + renderer.lengthScale * particles.size[i] / std::sqrt(speedSquared));
            lo = Min(lo, tail);
            hi = Max(hi, tail);
        }
    }
    // The box so far holds particle centres; the margin makes room for their extent. The size
    // curves multiply the size, so they multiply the margin too.
    float margin = initial.GetMaxSize() * 0.71f;
    if (m_Particles->sizeModule->GetEnabled())
        margin *= LargestMagnitude(m_Particles->sizeModule->m_Curve);
    if (m_Particles->sizeBySpeedModule->GetEnabled())
        margin *= LargestMagnitude(m_Particles->sizeBySpeedModule->m_Curve);
    if (renderer.present && renderer.renderMode == kParticleRenderMesh)
        margin *= renderer.meshScale;
    if (renderer.present)
    {
        const Vector3f pivot = renderer.pivotOffset;
        // Added after the scaling above. The largest component is used on every axis, so the
        // direction of the offset does not matter.
        margin += std::max(std::fabs(pivot.x), std::max(std::fabs(pivot.y), std::fabs(pivot.z)));
    }
    const Vector3f grow(margin, margin, margin);
    state.boundsMin = lo - grow;
    state.boundsMax = hi + grow;
}

// Turns the corners into centre and half size: -1 and 3 give 1 and 2. Bounds of particles that
// move with the transform are local and are converted to world space.
AABB ParticleSystem::GetRendererBounds() const
{
    const ParticleSystemPlaybackState& state = *m_State;
    AABB box((state.boundsMin + state.boundsMax) * 0.5f, (state.boundsMax - state.boundsMin) * 0.5f);
    if (!m_Settings->moveWithTransform)
        return box;
    AABB world;
    TransformAABB(box, state.localToWorld, world);
    return world;
}

namespace
{
// Render copies made without their system carry no modules: all off.
template<class Module>
bool IsOn(const Module* module)
{
    return module != nullptr && module->GetEnabled();
}
}

// Fills colours, sizes and frames for particles [first, end) without changing the particles. The
// outputs are indexed from 0, so each must hold end - first entries.
void ParticleSystem::EvaluateRenderModules(const ParticleSystemParticles& particles, ColorRGBA32* colors, float* sizes,
    float* frameIndices, size_t first, size_t end)
{
    for (size_t i = first; i < end; ++i)
    {
        colors[i - first] = particles.color[i];
        sizes[i - first] = particles.size[i];
    }
    // Each module works on what the one before left in the output, so the values over lifetime are
    // in place before those by speed are applied.
    if (IsOn(particles.colorModule))
        particles.colorModule->Update(particles, colors, first, end);
    if (IsOn(particles.colorBySpeedModule))
        particles.colorBySpeedModule->Update(particles, colors, first, end);
    if (IsOn(particles.sizeModule))
        particles.sizeModule->Update(particles, sizes, first, end);
    if (IsOn(particles.sizeBySpeedModule))
        particles.sizeBySpeedModule->Update(particles, sizes, first, end);
    // Callers that need no texture frames pass null.
    if (frameIndices == nullptr)
        return;
    if (IsOn(particles.uvModule))
        particles.uvModule->Update(particles, frameIndices, first, end);
    else
        std::fill(frameIndices, frameIndices + (end - first), 0.0f);
}
