/*
 * Takes an animated game object through its frame, from the playable graph to transforms and bound
 * properties. Two director callbacks, one for update and one for evaluation, enter RunPhaseBatch,
 * which alternates groups of jobs with stretches on the calling thread where events, messages and
 * scripts run. The update half evaluates the graph into the avatar workspace, derives root motion
 * and moves the object; the evaluate half solves human poses and IK and writes results out of that
 * workspace. EnsureInitialized builds the avatar data and bindings, ClearState drops them, and
 * IsActiveForUpdate builds them again on demand. Scripts may clear an animator between two steps,
 * so readiness is tested again after they run.
 */
#include "Runtime/Animator/Animator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/AnimatedValueWriters.h"
#include "Runtime/Animation/ClipBindingSet.h"
#include "Runtime/Animator/AnimationLayerMixerPlayable.h"
#include "Runtime/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Animator/AnimatorModuleInterface.h"
#include "Runtime/Animator/AvatarRootSearch.h"
#include "Runtime/Animator/kinetra/Skeleton.h"
#include "Runtime/Animator/kinetra/ControllerMemory.h"
#include "Runtime/Animator/kinetra/HumanPose.h"
#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/RootMotion.h"
#include "Runtime/Animator/kinetra/SkeletonPoseOutput.h"
#include "Runtime/Animator/kinetra/ValueArray.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Physics/IPhysics.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"

namespace
{
// GetPhaseCallbacks registers one update and evaluate pair: 3 and 4 normally, 0 and 1 for
// kUpdateAnimatePhysics. UpdatePhase gives the graph the same update number, so the two places
// must agree.
constexpr int kUpdatePhase = 3;
// What skinned renderers hear when the animator drops its bindings.
constexpr int kAnimatorDropsBindingsEvent = 3;
constexpr int kEvaluatePhase = 4;
constexpr int kFixedUpdatePhase = 0;
constexpr int kFixedEvaluatePhase = 1;
// Below this many bytes the batch's job array lives on the stack.
constexpr size_t kStackJobArrayBytes = 2000;

// The jobs are static members taking the animator by reference, so one plain pointer serves a
// whole group, including the job that loops over several animators.
typedef void (*AnimatorJobFunction)(Animator& animator);

// One job of a group: 16 bytes on this host, as the batch lays them out.
struct alignas(16) AnimatorJob
{
    AnimatorJobFunction function;
    // Null marks the group's last job, which walks the shared list instead of running one
    // animator.
    Animator* animator;
};
// With 8-byte pointers the two fields fill the 16 bytes exactly; a third pointer would round the
// size up to 32 and stop the build here.
static_assert(sizeof(AnimatorJob) == 16, "job pairs are 16 bytes");

// The batch's job array: on the stack while small, else in the temporary
// allocator.
class JobArray
{
public:
    // Sized once for the batch's entries and then reused by one group after another, so a group
    // may not list more animators than this count.
    explicit JobArray(size_t count) : m_Count(count)
    {
        // The extra slot is for the single job that stands for the shared animators; it is added
        // after the jobs of the others.
        const size_t bytes = sizeof(AnimatorJob) * (count + 1);
        // Example: 123 entries need 124 x 16 = 1984 bytes, and 1984 + 15 = 1999 still fits the
        // stack; 124 entries need 2000 bytes and go to the allocator.
        if (bytes + 15 < kStackJobArrayBytes)
            m_Jobs = reinterpret_cast<AnimatorJob*>(m_Stack);
        else
            m_Jobs = m_Heap = static_cast<AnimatorJob*>(KEMRA_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    }
    ~JobArray()
    {
        // m_Heap is set only when the allocator was used. m_Jobs cannot be tested instead, since
        // it may point at m_Stack, which must not be freed.
        if (m_Heap != nullptr)
            KEMRA_FREE(kMemTempAlloc, m_Heap);
    }
    // m_Jobs may point into this object's own m_Stack, so a copy would refer to the first object's
    // storage, and a heap block would be freed twice.
    JobArray(const JobArray&) = delete;
    JobArray& operator=(const JobArray&) = delete;

    // One job per animator that is still ready (a script between two groups
    // may have cleared one), scheduled as one group and waited for. With
    // `serialiseShared`, animators that share transforms with another
    // Animator (one above or below them) write in one last job, in entry
    // order, so that the later entry wins as it would on one thread.
    void Run(AnimatorJobFunction function, const dynamic_array<Animator*>& animators, bool serialiseShared)
    {
        // If the allocator gave no memory, the whole group is skipped.
        if (m_Jobs == nullptr)
            return;
        unsigned count = 0;
        // The same array serves several groups with different lists, so the shared animators of
        // the last group must go first.
        m_Shared.clear();
        for (Animator* animator : animators)
        {
            if (!animator->IsReady())
                continue;
            if (serialiseShared && animator->SharesHierarchy())
                m_Shared.push_back(animator);
            else if (count < m_Count)
                m_Jobs[count++] = AnimatorJob{function, animator};
        }
        // Example: of five ready animators two share transforms. Three get jobs 0 to 2, and job 3,
        // with a null animator, writes the other two one after the other.
        if (!m_Shared.empty())
            m_Jobs[count++] = AnimatorJob{function, nullptr};
        if (count == 0)
            return;
        JobFence fence;
        ScheduleJobForEach(fence, &RunJob, this, count, nullptr);
        // The jobs read this object's arrays and the fence is a local, so Run may not return
        // before they are done. The next step of the batch also relies on their results.
        WaitForJobFence(fence);
    }

private:
    // May run at the same time for different indices. It only reads the job array and the shared
    // list, which Run leaves alone between scheduling and the end of the wait.
    static void RunJob(void* userData, unsigned index)
    {
        JobArray& array = *static_cast<JobArray*>(userData);
        const AnimatorJob& job = array.m_Jobs[index];
        if (job.animator != nullptr)
        {
            job.function(*job.animator);
            return;
        }
        for (Animator* animator : array.m_Shared)
            job.function(*animator);
    }

    // AnimatorJob objects are placed straight into these bytes, so the buffer needs their 16-byte
    // alignment.
    alignas(16) uint8_t m_Stack[kStackJobArrayBytes];
    size_t m_Count;
    AnimatorJob* m_Jobs = nullptr;
    AnimatorJob* m_Heap = nullptr;
    dynamic_array<Animator*> m_Shared{kMemTempAlloc};
};

// Immediate destruction is forbidden while scripts run between the groups.
class ForbidImmediateDestruction
{
public:
    // The earlier value is kept and put back, rather than a plain false, so that a scope opened
    // inside another does not lift the outer one's ban.
    ForbidImmediateDestruction() : m_Previous(IsDestroyImmediateForbidden()) { SetDestroyImmediateForbidden(true); }
    ~ForbidImmediateDestruction() { SetDestroyImmediateForbidden(m_Previous); }

private:
    bool m_Previous;
};

// Callers pass 0 in w for positions and 1 for scales.
kinetra::float4 ToFloat4(const Vector3f& v, float w)
{
    return kinetra::float4{v.x, v.y, v.z, w};
}

// An exact test that ignores w: a velocity of 0.0001 on one axis already counts as movement.
bool IsZero(const kinetra::float4& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

void HandleTransformChanged(void* receiver, int, MessageData& data)
{
    // The receiver arrives as a void pointer to an Object, so it is cast back to that type before
    // the cast down to Animator; the integer is the mask of what changed.
    static_cast<Animator*>(static_cast<Object*>(receiver))->OnTransformChanged((int)data.data);
}

// A changed or deleted asset: the animator prepares again at its next update.
void HandleAssetChanged(void* receiver, int, MessageData&)
{
    static_cast<Animator*>(static_cast<Object*>(receiver))->ClearState();
}

void HandleDidAddComponent(void* receiver, int, MessageData& data)
{
    auto* component = reinterpret_cast<Kemra::Component*>(data.data);
    // A new renderer is not among the collected ones yet, so the visibility is worked out again.
    // Other components cannot affect it and are spared the walk over the hierarchy.
    if (component != nullptr && IsDerivedFrom(component->GetClassID(), Renderer::kClassID))
        static_cast<Animator*>(static_cast<Object*>(receiver))->UpdateVisibility();
}

// The function and the animator's address together identify the listener: AddEvent and RemoveEvent
// must be given the same pair.
void RendererEvent(void* userData, void* sender, int event)
{
    static_cast<Animator*>(userData)->OnObjectEvent(static_cast<Object*>(sender), event);
}

constexpr int kRendererBecameVisibleEvent = 0;
constexpr int kRendererBecameInvisibleEvent = 1;
constexpr int kRendererWillBeDestroyedEvent = 2;

// The evaluate stage's three flags, kept in the avatar output: the hint and
// IK-stage bytes, then the write byte.
void SetStageFlags(kinetra::AvatarOutput& output, bool hint, bool ikStage, bool write)
{
    // Example: hint and IK stage together give 0x0101, as for a human's first solve; a later layer
    // pass gives 0x0100, IK without the hint.
    output.m_Flags = (uint16_t)((hint ? 1u : 0u) | (ikStage ? 0x100u : 0u));
    output.m_FlagByte = write ? 1 : 0;
}
bool HintFlag(const kinetra::AvatarOutput& output)
{
    return (output.m_Flags & 0xffu) != 0;
}
bool IKStageFlag(const kinetra::AvatarOutput& output)
{
    return (output.m_Flags & 0xff00u) != 0;
}
bool WriteFlag(const kinetra::AvatarOutput& output)
{
    return output.m_FlagByte != 0;
}

bool HasReceiver(Kemra::GameObject& gameObject, const MessageIdentifier& message)
{
    const MessageRegistry* registry = GetMessageRegistry();
    // Without a registry the answer is no, which for kAnimatorMove leaves the way open to the
    // built-in root motion.
    if (registry == nullptr)
        return false;
    // The routes the game object keeps answer most objects, which have no
    // receiver, without the walk over their components.
    if (gameObject.KnownToRouteNowhere(message.messageID, registry->GetGeneration()))
        return false;
    return registry->ComponentHandlesAny(gameObject, message);
}
}

void Animator::ReleaseEveryAnimatorsControllerData()
{
    // The ids are gathered first and looked up one by one afterwards, so an animator that no
    // longer resolves is skipped instead of being reached through an old pointer.
    InstanceIDArray ids;
    Object::FindInstanceIDsOfClass(Animator::kClassID, ids, true);
    for (int32_t id : ids)
        if (Animator* animator = static_cast<Animator*>(Object::IDToPointer(id)))
            animator->ReleaseControllerData();
}

void Animator::CleanupClass()
{
    // Takes back, in reverse order, the callback and the module hooks that InitializeClass
    // installed.
    GlobalCallbacks::Get().beforeManagersCleanup.Unregister(&ReleaseEveryAnimatorsControllerData);
    RemoveAnimatorModuleHooks();
}

void Animator::InitializeClass()
{
    // Stored constants of older data name some fields as they were first called.
    RegisterFieldRename("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterFieldRename("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    RegisterFieldRename("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterFieldRename("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
    RegisterFieldRename("StateConstant", "m_ID", "m_PathID");
    InstallAnimatorModuleHooks();
    GlobalCallbacks::Get().beforeManagersCleanup.Register(&ReleaseEveryAnimatorsControllerData);
    MessageRegistry::RegisterMessageCallback(kClassID, kTransformChanged, &HandleTransformChanged, MessageIdentifier::kIntParameter);
    // The bindings were built from the contents of these assets, so a change to a controller,
    // motion or avatar makes them stale; the four messages share one handler.
    for (const MessageIdentifier* message : {&kDidModifyAnimatorController, &kDidModifyMotion, &kDidDeleteMotion, &kDidModifyAvatar})
        MessageRegistry::RegisterMessageCallback(kClassID, *message, &HandleAssetChanged, 0);
    // Declaring the parameter as a component is what lets the handler read the message data as a
    // Component pointer.
    MessageRegistry::RegisterMessageCallback(kClassID, kDidAddComponent, &HandleDidAddComponent, Kemra::Component::kClassID);
}

void Animator::DropRendererListeners()
{
    // Ids are kept instead of pointers, so a renderer that is already gone resolves to null and is
    // passed over. The listeners hold this animator's raw address and so must be removed before it
    // goes away.
    for (int32_t id : m_RendererIDs)
        if (Object* renderer = Object::IDToPointer(id))
            Object::RemoveEvent(renderer, &RendererEvent, this);
    m_RendererIDs.clear();
}

// Walks the transform and its whole subtree, without stopping at another animator below, so one
// renderer may report to several animators. It appends to the list; the caller must have dropped
// the old listeners.
void Animator::CollectRenderers(Transform& transform)
{
    if (Kemra::GameObject* gameObject = transform.GetGameObjectPtr())
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Kemra::Component* component = gameObject->GetComponentPtrAtIndex(i);
            if (component == nullptr || !IsDerivedFrom(component->GetClassID(), Renderer::kClassID))
                continue;
            m_RendererIDs.push_back(component->GetInstanceID());
            Object::AddEvent(component, &RendererEvent, this);
        }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectRenderers(transform.GetChild(i));
}

void Animator::UpdateVisibility()
{
    Kemra::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // CollectRenderers only appends, so without this a second call would list the same renderers
    // and register the same listeners again.
    DropRendererListeners();
    // An animator that is never culled needs no listeners: the flag is set once and no renderer
    // event is left to turn it off.
    if (m_CullingMode == kAlwaysAnimate)
    {
        m_Visible = 1;
        return;
    }
    CollectRenderers(*gameObject->GetTransformComponent());
    // Renderers already on screen send no event until they change: the flag
    // is taken from them now, so an animator added under them animates.
    m_Visible = AnyRendererVisible() ? 1 : 0;
}

bool Animator::AnyRendererVisible() const
{
    for (int32_t id : m_RendererIDs)
    {
        // An id that no longer resolves gives null, and dynamic_cast passes null through, so a
        // vanished renderer simply counts as not visible.
        const Renderer* renderer = dynamic_cast<const Renderer*>(Object::IDToPointer(id));
        if (renderer != nullptr && renderer->GetSceneHandle() != -1 && renderer->IsVisibleInScene())
            return true;
    }
    return false;
}

void Animator::OnObjectEvent(Object* sender, int event)
{
    // One renderer on screen is enough, so this case need not look at the others. When one leaves
    // the screen the rest must be asked, because another may still be seen.
    if (event == kRendererBecameVisibleEvent)
        SetVisible(true);
    else if (event == kRendererBecameInvisibleEvent)
        SetVisible(AnyRendererVisible());
    else if (event == kRendererWillBeDestroyedEvent && sender != nullptr)
    {
        // The order of the ids has no meaning, so the last one fills the gap and nothing has to be
        // shifted.
        for (size_t i = 0; i < m_RendererIDs.size(); ++i)
            if (m_RendererIDs[i] == sender->GetInstanceID())
            {
                m_RendererIDs[i] = m_RendererIDs.back();
                m_RendererIDs.pop_back();
                break;
            }
    }
}

void Animator::SetVisible(bool visible)
{
    const bool wasVisible = m_Visible != 0;
    m_Visible = visible ? 1 : 0;
    // Only the step from hidden to visible in a playing world needs the catch-up below; in the
    // other cases storing the flag is enough.
    if (wasVisible || !visible || !IsWorldPlaying() || m_Graph == nullptr)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // The delta is tested first because IsActiveForUpdate may prepare the whole animator, which is
    // wasted work while time stands still. Past this line the avatar memory exists.
    if (delta == 0.0f || !IsActiveForUpdate())
        return;
    // A culled animator shows its current pose on its first visible frame,
    // not a stale one: one batch of just this animator, at once.
    const bool firstEvalWasSet = m_AvatarMemory->m_FirstEval;
    m_AvatarMemory->m_FirstEval = true;
    // Otherwise ComputeRootedGlobalPose would go on handing out the pose from before the animator
    // was hidden.
    m_AvatarMemory->m_SkeletonPoseOutputReady = false;
    if (m_ControllerPlayable == nullptr)
        return;
    // RunPhaseBatch takes its delta from the graph's frame, so the graph's time has to move before
    // the batch runs.
    m_Graph->AdvanceTime(delta);
    dynamic_array<DirectorPlayerEntry> entries(kMemTempAlloc);
    // The entry names the current root, so SetControllerPlayable finds nothing to change and
    // returns at once.
    entries.push_back(DirectorPlayerEntry{m_Graph, this, -1, m_RootPlayable, 0, 0});
    // The update half runs only if hiding may have held it back: under kCullCompletely, or when
    // the first evaluation was still pending. In the other modes updates went on while hidden, so
    // only the pose is missing. The last argument lets the batch take the animator even if it is
    // disabled.
    RunPhaseBatch(entries, m_CullingMode == kCullCompletely || firstEvalWasSet, true, true);
}

// Keeps the avatar placement in step with the transform. Bit 1 stands for position, 2 for rotation
// and 8 for scale: mask 9 refreshes position and scale, mask 3 takes the joint read of the first
// two.
void Animator::OnTransformChanged(int mask)
{
    // Nothing is lost by ignoring changes before the data is ready, because BuildAvatarData reads
    // the full placement when it finishes.
    if (!m_AvatarReady || m_AvatarMemory == nullptr || GetGameObjectPtr() == nullptr)
        return;
    Transform& transform = *GetGameObjectPtr()->GetTransformComponent();
    if ((mask & 3) == 3)
        ReadAvatarPositionAndRotation();
    else if (mask & 1)
        m_AvatarMemory->m_AvatarX.t = ToFloat4(transform.GetPosition(), 0.0f);
    else if (mask & 2)
    {
        const Quaternionf q = transform.GetRotation();
        m_AvatarMemory->m_AvatarX.q = kinetra::float4{q.x, q.y, q.z, q.w};
    }
    if (mask & 8)
        m_AvatarMemory->m_AvatarX.s = ToFloat4(transform.GetLossyScale(), 1.0f);
}

// The visible flag starts at 1, so an animator whose renderers have not been collected yet is not
// culled.
Animator::Animator(MemoryLabel label)
    : DirectorPlayer(label), m_StateFlags(0), m_CullingMode(kAlwaysAnimate), m_UpdateMode(kUpdateNormal),
      m_ApplyRootMotion(false), m_LinearVelocityBlending(false), m_HasTransformHierarchy(true),
      m_AllowConstantClipSamplingOptimization(true), m_Visible(1)
{
}

Animator::~Animator()
{
    // Both calls null the pointers they free, so nothing is freed twice when ClearState has
    // already run.
    FreeAvatarData();
    ReleaseControllerData();
}

void Animator::Reset()
{
    Super::Reset();
    m_CullingMode = kAlwaysAnimate;
    m_ApplyRootMotion = false;
    m_UpdateMode = kUpdateNormal;
    m_HasTransformHierarchy = true;
}

bool Animator::IsEnabledAndActive() const
{
    return GetEnabled() && IsActive();
}

void Animator::MainThreadCleanup()
{
    // The renderers hold this animator's address as listener data, so they let go of it first.
    DropRendererListeners();
    ClearState();
    // Must follow ClearState, which still uses the controller playable and the root to release,
    // unbind and detach them.
    DestroyControllerPlayable();
    Super::MainThreadCleanup();
}

void Animator::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The old root is forgotten before preparation; with a controller assigned,
    // CreateControllerPlayable makes that controller's playable the root again.
    m_RootPlayable = nullptr;
    EnsureInitialized();
    UpdateVisibility();
}

void Animator::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // The data is not rebuilt while the object is inactive, since EnsureInitialized returns early
    // for an object that is not active in the hierarchy.
    ClearState();
    DropRendererListeners();
}

void Animator::AddToManager()
{
    // CreateControllerPlayable starts playing only if the animator is already in the manager; one
    // that was prepared earlier starts here.
    if (m_ControllerPlayable != nullptr)
        Play(m_ControllerPlayable, nullptr);
    if (m_RootPlayable != nullptr)
        AnimationPlayable::BindTree(m_RootPlayable, m_EvaluationConstant);
}

void Animator::RemoveFromManager()
{
    Stop();
}

void Animator::GetPhaseCallbacks(dynamic_array<DirectorPhaseCallback>& callbacks)
{
    const bool fixed = m_UpdateMode == kUpdateAnimatePhysics;
    callbacks.push_back(DirectorPhaseCallback{&Animator::UpdatePhaseCallback, fixed ? kFixedUpdatePhase : kUpdatePhase});
    callbacks.push_back(DirectorPhaseCallback{&Animator::EvaluatePhaseCallback, fixed ? kFixedEvaluatePhase : kEvaluatePhase});
}

// Only the unscaled mode picks another clock; the physics mode differs in its phases, not in its
// time source.
int Animator::GetTimeUpdateMode() const
{
    return m_UpdateMode == kUpdateUnscaledTime ? kDirectorTimeUpdateUnscaledGameTime : kDirectorTimeUpdateGameTimeDefault;
}

void Animator::UpdatePhase()
{
    if (m_Graph != nullptr)
        m_Graph->SetPhase(m_UpdateMode == kUpdateAnimatePhysics ? kFixedUpdatePhase : kUpdatePhase);
}

void Animator::OnDirectorTeardown()
{
    // ClearState still has to detach the root from this animator, so the pointer is dropped only
    // afterwards.
    ClearState();
    m_RootPlayable = nullptr;
}

// Rebuilds as little as the change allows. Changed inputs replace the clips, bindings and
// playables but keep the avatar data; missing avatar data or bindings lead to a full preparation.
void Animator::OnPlayableGraphChanged(const DirectorFrameData&, Playable*, int)
{
    // ReleasePlayables takes the controller away from its playable. In that state there is nothing
    // to bind until the next preparation gives it one again.
    if ((m_ControllerPlayable != nullptr && m_ControllerPlayable->GetController() == nullptr) || m_RootPlayable == nullptr)
        return;
    if (m_RootPlayable->HasInputChanges())
    {
        // The defaults are written through the value bindings, so this must come before they are
        // released. A property the new graph no longer animates thus returns to its default
        // instead of keeping the last animated value.
        RestoreDefaultValues();
        ReleaseControllerData();
        ReleasePlayables();
        CreateBindingsAndPlayables();
        CreateControllerPlayable();
    }
    else if (!m_AvatarReady || m_ValueBindings == nullptr)
    {
        RestoreDefaultValues();
        EnsureInitialized();
    }
    // Tested again because the rebuild above may have set another root.
    if (m_RootPlayable != nullptr)
        AnimationPlayable::BindTree(m_RootPlayable, m_EvaluationConstant);
}

// Preparation.

void Animator::EnsureInitialized()
{
    Kemra::GameObject* gameObject = GetGameObjectPtr();
    // An object that is not active in the hierarchy stays as it is, so callers must still check
    // readiness after this call.
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // Starting from a cleared state makes repeated calls possible: old data is freed and the
    // animator leaves the user lists before it joins them again.
    ClearState();
    const kinetra::AvatarConstant* constant = nullptr;
    if (Avatar* avatar = m_Avatar.Dereference())
    {
        constant = avatar->GetAvatarConstant();
        dynamic_array<Object*> self(kMemTempAlloc);
        self.push_back(this);
        // ClearState takes the animator off this list again.
        avatar->GetUserList().Connect(self);
    }
    // The order matters: the value bindings need the avatar constant and the workspace, and the
    // playables are bound to a context filled from those bindings.
    BuildAvatarData(constant);
    CreateBindingsAndPlayables();
    CreateControllerPlayable();
    // Found once per preparation, since it walks the hierarchy; the write groups use it to keep
    // animators with common transforms out of parallel jobs.
    m_SharesHierarchy = AnotherAnimatorAboveOrBelow();
}

namespace
{
bool HasOtherAnimator(const Transform& transform, const Animator& self)
{
    Kemra::GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        const Kemra::Component& component = gameObject->GetComponentAtIndex(i);
        if (&component != &self && component.GetClassID() == Animator::kClassID)
            return true;
    }
    return false;
}

bool HasOtherAnimatorBelow(const Transform& transform, const Animator& self)
{
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        const Transform& child = transform.GetChild(i);
        if (HasOtherAnimator(child, self) || HasOtherAnimatorBelow(child, self))
            return true;
    }
    return false;
}
}

// Both directions count, because an animator can write transforms below it: one above may reach
// into this subtree, and this one may reach into a lower animator's. Animators side by side under
// a plain parent do not count.
bool Animator::AnotherAnimatorAboveOrBelow() const
{
    const Transform* own = GetGameObjectPtr()->GetTransformComponent();
    if (own == nullptr)
        return false;
    for (const Transform* parent = own->GetParent(); parent != nullptr; parent = parent->GetParent())
        if (HasOtherAnimator(*parent, *this))
            return true;
    return HasOtherAnimatorBelow(*own, *this);
}

void Animator::BuildAvatarData(const kinetra::AvatarConstant* constant)
{
    if (constant == nullptr)
    {
        // No skeleton, no human, the identity root: bindings are generic.
        m_OwnedAvatarConstant =
            kinetra::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, kinetra::xform(), m_AvatarAllocator);
        constant = m_OwnedAvatarConstant;
        if (constant == nullptr)
            return;
    }
    // The constant is either borrowed from the avatar asset or the one made above;
    // m_OwnedAvatarConstant is set only in the second case, and that is the only one freed here.
    m_AvatarConstant = constant;
    m_AvatarMemory = kinetra::CreateAvatarMemory(*constant, m_AvatarAllocator);
    m_AvatarInput = kinetra::CreateAvatarInput(*constant, m_AvatarAllocator);
    m_AvatarOutput = kinetra::CreateAvatarOutput(*constant, m_AvatarAllocator);
    // The workspace is laid out for the hierarchy and root motion settings as they are at this
    // moment.
    m_AvatarWorkspace =
        kinetra::CreateAvatarWorkspace(*constant, m_HasTransformHierarchy ? 1 : 0, m_ApplyRootMotion ? 1 : 0, m_AvatarAllocator);
    // All or nothing: if one of the four is missing the others are freed too, so m_AvatarReady
    // implies that the whole set exists.
    if (m_AvatarMemory == nullptr || m_AvatarInput == nullptr || m_AvatarOutput == nullptr || m_AvatarWorkspace == nullptr)
    {
        FreeAvatarData();
        return;
    }
    Transform& root = GetBindingRoot();
    if (m_HasTransformHierarchy && !constant->m_AvatarSkeleton.IsNull())
        m_TransformBindings = BindAvatarTransforms(root, constant, m_AvatarAllocator);
    WriteAvatarPlacement();
    // Raised last, because OnTransformChanged and the update take it as a sign that the avatar
    // data is complete.
    m_AvatarReady = true;
}

// Goes from the scene to the avatar: it reads the transform and writes the placement in the avatar
// memory, scale included. ReadAvatarPositionAndRotation goes the same way but leaves the scale
// alone.
void Animator::WriteAvatarPlacement()
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransformComponent() : nullptr;
    if (transform == nullptr || m_AvatarMemory == nullptr)
        return;
    const Quaternionf q = transform->GetRotation();
    m_AvatarMemory->m_AvatarX.t = ToFloat4(transform->GetPosition(), 0.0f);
    m_AvatarMemory->m_AvatarX.q = kinetra::float4{q.x, q.y, q.z, q.w};
    m_AvatarMemory->m_AvatarX.s = ToFloat4(transform->GetLossyScale(), 1.0f);
}

void Animator::ReadAvatarPositionAndRotation()
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransformComponent() : nullptr;
    if (transform == nullptr || m_AvatarMemory == nullptr)
        return;
    Vector3f position;
    Quaternionf q;
    transform->GetPositionAndRotation(position, q);
    m_AvatarMemory->m_AvatarX.t = ToFloat4(position, 0.0f);
    m_AvatarMemory->m_AvatarX.q = kinetra::float4{q.x, q.y, q.z, q.w};
}

// The avatar's skeleton decides where binding starts. The animator's own transform is the answer
// when there is no avatar, no skeleton, an empty one, or no match for it. The game object must
// exist.
Transform& Animator::GetBindingRoot()
{
    Transform& own = *GetGameObjectPtr()->GetTransformComponent();
    Avatar* avatar = m_Avatar.Dereference();
    const kinetra::AvatarConstant* constant = avatar != nullptr ? avatar->GetAvatarConstant() : nullptr;
    const kinetra::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr || skeleton->m_NodeCount == 0)
        return own;
    Transform* found = kinetra::FindAvatarRoot(*skeleton, skeleton->m_IDArray.Get(), own, m_HasTransformHierarchy);
    return found != nullptr ? *found : own;
}

// Also called by BuildAvatarData with only part of the set allocated, hence the separate null
// tests.
void Animator::FreeAvatarData()
{
    DestroyAvatarTransformBindings(m_TransformBindings, m_AvatarAllocator);
    m_TransformBindings = nullptr;
    if (m_AvatarWorkspace != nullptr)
        kinetra::DestroyAvatarWorkspace(m_AvatarWorkspace, m_AvatarAllocator);
    if (m_AvatarOutput != nullptr)
        kinetra::DestroyAvatarOutput(m_AvatarOutput, m_AvatarAllocator);
    if (m_AvatarInput != nullptr)
        kinetra::DestroyAvatarInput(m_AvatarInput, m_AvatarAllocator);
    if (m_AvatarMemory != nullptr)
        kinetra::DestroyAvatarMemory(m_AvatarMemory, m_AvatarAllocator);
    if (m_OwnedAvatarConstant != nullptr)
        kinetra::DestroyAvatarConstant(m_OwnedAvatarConstant, m_AvatarAllocator);
    m_AvatarWorkspace = nullptr;
    m_AvatarOutput = nullptr;
    m_AvatarInput = nullptr;
    m_AvatarMemory = nullptr;
    m_OwnedAvatarConstant = nullptr;
    // A borrowed constant belongs to the avatar asset and is just forgotten.
    m_AvatarConstant = nullptr;
    m_AvatarReady = false;
}

void Animator::CreateBindingsAndPlayables()
{
    m_Clips.clear();
    if (m_RootPlayable != nullptr)
        m_RootPlayable->CollectClips(m_Clips);
    RuntimeAnimatorController* controller = m_Controller.Dereference();
    if (controller == nullptr)
        return;
    ClipBindingSet* set = controller->GetAnimationSetBindings();
    dynamic_array<Object*> self(kMemTempAlloc);
    self.push_back(this);
    controller->GetUserList().Connect(self);
    // A graph names the clips it plays. When it yields none, as when there is no root yet, the
    // controller's full clip list is used.
    if (m_Clips.empty())
        m_Clips.assign(controller->GetClips().begin(), controller->GetClips().end());
    if (set == nullptr || !m_AvatarReady)
        return;
    BuildControllerBindings(*set);
    FillEvaluationContext();
}

void Animator::BuildControllerBindings(const ClipBindingSet& set)
{
    Transform& root = GetBindingRoot();
    const kinetra::ControllerConstant* controller = m_Controller.Dereference() != nullptr ? m_Controller->GetControllerConstant() : nullptr;
    if (m_HasTransformHierarchy)
        m_ValueBindings = BindAnimatorHierarchyValues(set, root, m_AvatarConstant, controller,
            m_AllowConstantClipSamplingOptimization, m_ControllerAllocator);
    else
        m_ValueBindings = BindAnimatorValues(set, root, m_AvatarConstant, controller, m_TransformBindings,
            m_AllowConstantClipSamplingOptimization, m_ControllerAllocator);
    if (m_ValueBindings == nullptr)
        return;
    // The set belongs to the controller; the animator keeps a plain pointer to it, which
    // ReleaseControllerData clears without freeing anything.
    m_SetBindings = const_cast<ClipBindingSet*>(&set);
    kinetra::AvatarWorkspace& workspace = *m_AvatarWorkspace;
    // The root-motion record exists only where something moves the root.
    if (workspace.m_MotionRecord != nullptr)
        m_AvatarAllocator.Deallocate(workspace.m_MotionRecord);
    // Null stays behind when the root does not move or the allocation fails, and the root motion
    // code tests for that.
    workspace.m_MotionRecord = nullptr;
    // HasRootMotion also looks at the clip set, so m_SetBindings has to be assigned before this
    // test.
    if (HasRootMotion())
    {
        void* storage = m_AvatarAllocator.Allocate(sizeof(kinetra::MotionOutput), 16);
        workspace.m_MotionRecord = storage != nullptr ? new (storage) kinetra::MotionOutput() : nullptr;
    }
    const kinetra::ValueArrayConstant* values = m_ValueBindings->evaluation.valueConstant;
    workspace.m_ValueArray = kinetra::AllocateValueArray(values, m_WorkAllocatorA);
    workspace.m_ValueArrayMask = kinetra::CreateValueArrayMask(values, m_WorkAllocatorA);
    // Evaluation would have nowhere to write, so the bindings go as well. With them null, the next
    // IsActiveForUpdate tries the whole preparation again.
    if (workspace.m_ValueArray == nullptr || workspace.m_ValueArrayMask == nullptr)
    {
        ReleaseControllerData();
        return;
    }
    // Starts the working values at the defaults, so they are defined before the first evaluation
    // has written them.
    if (m_ValueBindings->evaluation.values != nullptr)
        kinetra::CopyValueArray(*m_ValueBindings->evaluation.values, *workspace.m_ValueArray);
}

// Any one of three sources is enough: a human avatar, a root motion bone whose index is not -1, or
// a clip set that carries root motion.
bool Animator::HasRootMotion() const
{
    if (m_AvatarConstant == nullptr)
        return false;
    const bool setMoves = m_SetBindings != nullptr && m_SetBindings->clipTable != nullptr && m_SetBindings->clipTable->m_HasRootMotion;
    return m_AvatarConstant->GetHuman() != nullptr || m_AvatarConstant->m_RootMotionBoneIndex != -1 || setMoves;
}

void Animator::FillEvaluationContext()
{
    kinetra::PlayableEvaluationConstant& c = m_EvaluationConstant;
    // Without bindings the context stays blank, rather than keeping pointers from an earlier
    // preparation.
    c = kinetra::PlayableEvaluationConstant();
    if (m_ValueBindings == nullptr || m_SetBindings == nullptr)
        return;
    const kinetra::AnimationSet& set = *m_SetBindings->clipTable;
    // These are borrowed pointers into the value bindings and the clip table. Whoever releases
    // those must fill or reset the context before the graph is evaluated again, as ClearState and
    // OnPlayableGraphChanged do.
    c.m_Values = m_ValueBindings->evaluation.valueConstant;
    c.m_DefaultValues = m_ValueBindings->evaluation.values;
    c.m_AvatarConstant = m_AvatarConstant;
    c.m_SkeletonBindings = m_ValueBindings->evaluation.nodeMap;
    c.m_ClipBindings = set.m_ClipArray;
    c.m_ClipBindingCount = set.m_ClipCount;
    c.m_GravityWeightIndex = set.m_GravityWeightIndex;
    c.m_ObjectReferenceEntrySize = set.m_ObjectReferenceEntrySize;
    const bool human = m_AvatarConstant != nullptr && m_AvatarConstant->GetHuman() != nullptr;
    // A human avatar gives 0; otherwise a root motion bone gives 1, and without one the clip set
    // decides. Example: a generic avatar with bone index 4 gives 1 even if the set has no root
    // motion.
    c.m_RootMotion = human ? 0 : m_AvatarConstant->m_RootMotionBoneIndex == -1 ? (uint8_t)set.m_HasRootMotion : 1;
    c.m_Humanoid = human ? 1 : 0;
    // The same input flag makes UpdateJob pass no second pose, so context and output agree on how
    // many poses are filled.
    c.m_SinglePose = m_AvatarInput != nullptr && m_AvatarInput->m_AnimatorFlag1 ? 1 : 0;
}

void Animator::CreateControllerPlayable()
{
    RuntimeAnimatorController* controller = m_Controller.Dereference();
    if (controller != nullptr && controller->GetControllerConstant() != nullptr)
    {
        // The playable outlives ClearState, which only takes its controller away, so it is created
        // once and reused by later preparations.
        if (m_ControllerPlayable == nullptr)
            m_ControllerPlayable = AnimationPlayable::Create<AnimatorControllerPlayable>(m_PlayableAllocator);
        if (m_ControllerPlayable != nullptr)
        {
            m_ControllerPlayable->SetController(controller);
            // An assigned controller takes over as root, even if another root was set before.
            m_RootPlayable = m_ControllerPlayable;
            m_ControllerPlayable->AttachToAnimator(this);
            if (IsEnabledAndActive() && IsAddedToManager())
                Play(m_ControllerPlayable, nullptr);
        }
    }
    else if (m_RootPlayable != nullptr)
        m_RootPlayable->AttachToAnimator(this);
    FillEvaluationContext();
    if (m_RootPlayable != nullptr)
    {
        AnimationPlayable::BindTree(m_RootPlayable, m_EvaluationConstant);
        // ReleasePlayables empties this list. Collecting into a filled one would add the same
        // controllers twice, and they would then get their messages twice.
        if (m_ControllerPlayables.empty())
            m_RootPlayable->CollectControllerPlayables(m_ControllerPlayables);
    }
}

// The mask and the value array hang in the avatar workspace but come from m_WorkAllocatorA, so
// they go back to it here and not to the avatar's allocator.
void Animator::ReleaseControllerData()
{
    m_Clips.clear();
    if (m_AvatarWorkspace != nullptr)
    {
        if (m_AvatarWorkspace->m_ValueArrayMask != nullptr)
            kinetra::DestroyValueArrayMask(m_AvatarWorkspace->m_ValueArrayMask, m_WorkAllocatorA);
        if (m_AvatarWorkspace->m_ValueArray != nullptr)
            kinetra::DestroyValueArray(m_AvatarWorkspace->m_ValueArray, m_WorkAllocatorA);
        m_AvatarWorkspace->m_ValueArrayMask = nullptr;
        m_AvatarWorkspace->m_ValueArray = nullptr;
    }
    DestroyAnimatorValueBindings(m_ValueBindings, m_ControllerAllocator);
    m_ValueBindings = nullptr;
    m_SetBindings = nullptr;
}

// Releases what the playables hold but keeps the objects themselves. The root may belong to a
// graph bound from outside, so it is only unbound.
void Animator::ReleasePlayables()
{
    if (m_ControllerPlayable != nullptr)
    {
        AnimationPlayable::ReleaseTree(m_ControllerPlayable);
        m_ControllerPlayable->SetController(nullptr);
    }
    if (m_RootPlayable != nullptr)
        m_RootPlayable->Unbind();
    m_ControllerPlayables.clear();
}

void Animator::DestroyControllerPlayable()
{
    if (m_ControllerPlayable == nullptr)
        return;
    // The root is forgotten only if it is the playable about to be destroyed; a root from another
    // graph stays.
    if (m_RootPlayable == m_ControllerPlayable)
        m_RootPlayable = nullptr;
    AnimationPlayable::ReleaseTree(m_ControllerPlayable);
    m_ControllerPlayable->DestroyTree(m_PlayableAllocator);
    m_ControllerPlayable = nullptr;
}

void Animator::ClearState()
{
    // Listeners (skinned renderers) drop what they bound to this animator.
    Object::InvokeEvent(this, kAnimatorDropsBindingsEvent);
    // A job still pending may be using the avatar data, so it has to finish before anything is
    // freed.
    WaitForJobFence(m_PendingFence);
    FreeAvatarData();
    ReleaseControllerData();
    ReleasePlayables();
    if (m_RootPlayable != nullptr)
        m_RootPlayable->DetachFromAnimator();
    // An animator that is enabled and active goes on playing, so its next update can prepare it
    // again; any other one is stopped.
    if (!IsEnabledAndActive())
        Stop();
    // The context still points into the bindings just freed.
    m_EvaluationConstant = kinetra::PlayableEvaluationConstant();
    if (RuntimeAnimatorController* controller = m_Controller.Dereference())
        controller->GetUserList().Disconnect(this);
    if (Avatar* avatar = m_Avatar.Dereference())
        avatar->GetUserList().Disconnect(this);
}

// May still return null, for instance when the object is inactive and preparation was refused.
const kinetra::AvatarConstant* Animator::PrepareAvatarConstant()
{
    if (!m_AvatarReady)
        EnsureInitialized();
    return m_AvatarConstant;
}

// Returns the workspace's pose when it is current, and then leaves temporary null. Otherwise it
// builds one from the default pose, and the caller must hand temporary to FreeTemporaryPose when
// done. Null means that no pose could be had.
const kinetra::SkeletonPoseAffine* Animator::ComputeRootedGlobalPose(kinetra::SkeletonPoseAffine*& temporary)
{
    temporary = nullptr;
    if (m_AvatarWorkspace == nullptr || m_AvatarWorkspace->m_BodySkeletonPoseAffine == nullptr || m_AvatarConstant == nullptr)
        return nullptr;
    // The flag is lowered at the start of an update, so a pose of the previous frame is not passed
    // off as the current one.
    if (m_AvatarMemory->m_SkeletonPoseOutputReady)
        return m_AvatarWorkspace->m_BodySkeletonPoseAffine;
    const kinetra::Skeleton* skeleton = m_AvatarConstant->m_AvatarSkeleton.Get();
    const kinetra::SkeletonPose* defaults = m_AvatarConstant->m_DefaultPose.Get();
    // The default pose is read node by node along the skeleton, so the two counts must be equal
    // and not zero.
    if (skeleton == nullptr || defaults == nullptr || defaults->m_Count != skeleton->m_NodeCount || skeleton->m_NodeCount == 0)
        return nullptr;
    kinetra::memory::KinetraAllocator allocator(kMemTempAlloc);
    kinetra::SkeletonPoseAffine* local = kinetra::AllocateAffinePose(*skeleton, allocator);
    temporary = kinetra::AllocateAffinePose(*skeleton, allocator);
    // One of the two may have succeeded alone, so both go through the free path, and the caller is
    // left with a null temporary.
    if (local == nullptr || temporary == nullptr)
    {
        kinetra::FreeAffinePose(local, allocator);
        FreeTemporaryPose(temporary);
        temporary = nullptr;
        return nullptr;
    }
    // Node 0 is then replaced by the avatar's placement, so the global pose starts where the
    // object stands and not at the default pose's own root.
    kinetra::SkeletonPoseToMatrices(*defaults, *local);
    (*local)[0] = kinetra::XformToAffine(m_AvatarMemory->m_AvatarX);
    kinetra::SkeletonMatricesToGlobal(*skeleton, *local, *temporary);
    kinetra::FreeAffinePose(local, allocator);
    return temporary;
}

// The allocator is made anew on the label the pose was allocated under. Null is accepted, so
// callers can pass the temporary without testing it.
void Animator::FreeTemporaryPose(kinetra::SkeletonPoseAffine* pose)
{
    if (pose == nullptr)
        return;
    kinetra::memory::KinetraAllocator allocator(kMemTempAlloc);
    kinetra::FreeAffinePose(pose, allocator);
}

void Animator::RestoreDefaultValues()
{
    if (m_ValueBindings == nullptr || m_ValueBindings->evaluation.values == nullptr)
        return;
    WriteTransformValues(*m_ValueBindings, *m_ValueBindings->evaluation.values, nullptr);
    SetBoundFloatValues(*m_ValueBindings, *m_ValueBindings->evaluation.values);
}

// The frame update.

bool Animator::IsActiveForUpdate()
{
    // Preparation is done on demand by whichever stage comes first. Both parts are tested because
    // the bindings can be released while the avatar data stays.
    if (!m_AvatarReady || m_ValueBindings == nullptr)
        EnsureInitialized();
    // The speed goes to the controller's input while a controller is
    // assigned; an input that holds it already spares the asset's look-up,
    // which both stages of every frame would pay.
    if (m_ControllerPlayable != nullptr)
        if (kinetra::ControllerInput* input = m_ControllerPlayable->GetControllerInput())
            if (input->m_Speed != m_Speed && m_Controller.Dereference() != nullptr)
                input->m_Speed = m_Speed;
    // Preparation can be refused or fail, so the answer is taken after the attempt.
    return IsReady();
}

void Animator::SetControllerPlayable(AnimationPlayable* root)
{
    if (root == m_RootPlayable)
        return;
    if (m_ControllerPlayable != nullptr && m_RootPlayable == m_ControllerPlayable)
    {
        // A script bound another graph: the controller no longer plays.
        m_Controller = PPtr<RuntimeAnimatorController>();
        ClearState();
        DestroyControllerPlayable();
    }
    // Nothing is prepared here; in the batch IsActiveForUpdate follows directly and rebuilds an
    // animator that was cleared above.
    m_RootPlayable = root;
}

void Animator::UpdateTime(float delta)
{
    // Rewinding steps back through the recording by the delta at the
    // (negative) speed, as recording stepped forward by delta × speed.
    if (m_RecorderMode == 2 && m_Speed < 0.0f)
        PlaybackFrame(m_Playback.GetCursorTime() + delta * m_Speed);
    else
        m_AvatarInput->m_DeltaTime = delta;
    if (!IsReady())
        return;
    // Playback restores a recorded frame and simulates the rest. Example: time 1.25 is asked for
    // and the frame at 1.20 is found, so the step is 0.05. The remainder is then set to zero so
    // that it is not played twice.
    if (IsPlayingBack())
    {
        m_AvatarInput->m_DeltaTime = m_RemainingDelta;
        m_RemainingDelta = 0.0f;
    }
    m_AvatarInput->m_AnimatorFlag2 = m_LinearVelocityBlending;
}

void Animator::PrepareControllerFrame(float delta)
{
    if (m_ControllerPlayable == nullptr)
        return;
    // A step of zero length does not count as a first evaluation for an enabled animator; a
    // disabled one is marked even then.
    if (kinetra::ControllerMemory* memory = m_ControllerPlayable->GetControllerMemory())
        if (memory->m_FirstEval == 0 && (delta != 0.0f || !GetEnabled()))
            memory->m_FirstEval = 1;
    m_ControllerPlayable->UpdateStateMachines(delta);
    AnimationPlayable::BindTree(m_ControllerPlayable, m_EvaluationConstant);
}

// In mode 2 the sign of the speed chooses the direction: zero or more records, below zero rewinds.
void Animator::SetRecorderModeForTesting(int32_t mode, float speed)
{
    m_RecorderMode = mode;
    m_Speed = speed;
}

void Animator::RecordFrame(float delta)
{
    // A negative speed means the recording is being rewound, so no new frames may be added to it.
    if (m_RecorderMode != 2 || m_Speed < 0.0f || m_Controller.Dereference() == nullptr || m_ControllerPlayable == nullptr)
        return;
    // Time is stored as the animation saw it: a step of 0.02 at speed 2 is recorded as 0.04, and
    // rewinding moves the cursor by the same product.
    m_Playback.RecordFrame(delta * m_Speed, *m_AvatarMemory, m_ControllerPlayable->GetControllerMemory());
}

void Animator::PlaybackFrame(float time)
{
    const AvatarPlayback::Frame* frame = nullptr;
    const float found = m_Playback.Seek(time, &frame);
    // With no frame to show, both times return to zero and the avatar memory is left untouched.
    if (frame == nullptr || frame->avatar == nullptr || m_AvatarMemory == nullptr)
    {
        m_RemainingDelta = 0.0f;
        m_PlaybackTime = 0.0f;
        return;
    }
    // The avatar memory is one plain record, so the recorded one always fits
    // its block; the controller's is made one block first.
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->FlattenMemory(m_PlayableAllocator);
    m_PlaybackTime = time;
    // Replaces the whole record, placement included, which is why ApplyRootMotion can put the
    // object back where it was recorded.
    std::memcpy(static_cast<void*>(m_AvatarMemory), frame->avatar, sizeof(kinetra::AvatarMemory));
    // The distance from the recorded frame to the time asked for; UpdateTime uses it as the next
    // step.
    m_RemainingDelta = time - found;
    if (m_ControllerPlayable != nullptr && frame->controller != nullptr)
        m_ControllerPlayable->RestoreMemory(*frame->controller, frame->controllerSize, m_PlayableAllocator);
}

// Like EvaluatePhaseCallback it runs one half of the batch without force, so disabled animators
// are left out.
void Animator::UpdatePhaseCallback(dynamic_array<DirectorPlayerEntry>& entries)
{
    RunPhaseBatch(entries, true, false, false);
}

void Animator::EvaluatePhaseCallback(dynamic_array<DirectorPlayerEntry>& entries)
{
    RunPhaseBatch(entries, false, true, false);
}

// Runs one or both halves for a group of animators. Force lets in disabled ones and also steps the
// controller's state machines here; SetVisible uses it for its batch of one.
void Animator::RunPhaseBatch(dynamic_array<DirectorPlayerEntry>& entries, bool doUpdate, bool doEvaluate, bool force)
{
    if (entries.empty())
        return;
    // The first entry's graph supplies the delta for the whole batch, so the entries are taken to
    // share one clock.
    const DirectorFrameData& frame = entries[0].graph->frame;
    const float frameDelta = (float)(frame.time - frame.previousTime);
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the unscaled delta falls back to that of the graph.
    const float unscaledDelta = time != nullptr ? (float)time->GetRealDeltaTime() : frameDelta;
    JobArray jobs(entries.size());
    dynamic_array<Animator*> list(kMemTempAlloc);

    if (doUpdate)
    {
        for (DirectorPlayerEntry& entry : entries)
        {
            Animator* animator = static_cast<Animator*>(entry.player);
            // Done before the tests below, so a newly bound graph is taken up even by a disabled
            // animator, and the readiness check then works on the new root.
            if (entry.root != nullptr)
                animator->SetControllerPlayable(static_cast<AnimationPlayable*>(entry.root));
            if (!animator->GetEnabled() && !force)
                continue;
            // IsActiveForUpdate stands first because it makes sure of the avatar memory read next.
            // A hidden kCullCompletely animator still gets through while its first evaluation is
            // pending.
            if (animator->IsActiveForUpdate() &&
                (animator->m_CullingMode != kCullCompletely || animator->m_AvatarMemory->m_FirstEval || animator->m_Visible))
                list.push_back(animator);
        }
        for (Animator* animator : list)
        {
            // Real time is used only while the world is playing; otherwise the unscaled mode
            // follows the graph's delta too.
            const bool unscaled = animator->m_UpdateMode == kUpdateUnscaledTime && IsWorldPlaying();
            animator->UpdateTime(unscaled ? unscaledDelta : frameDelta);
            if (!animator->IsReady())
                continue;
            // An earlier job may still be using the pose, so it must end before the flag and the
            // workspace change.
            WaitForJobFence(animator->m_PendingFence);
            animator->m_AvatarMemory->m_SkeletonPoseOutputReady = false;
            if (force || animator->IsPlayingBack())
                animator->PrepareControllerFrame(animator->m_AvatarInput->m_DeltaTime);
        }
        // Only the groups that write transforms ask for shared animators to be serialised. Update,
        // pose and IK results go to the animator's own workspace, so these may run side by side.
        jobs.Run(&Animator::UpdateJob, list, false);
        {
            // The list holds raw pointers; a script that destroyed an animator on the spot would
            // leave the loop with a dangling one.
            ForbidImmediateDestruction forbid;
            for (Animator* animator : list)
            {
                // Readiness is asked before each of the two steps, because an event callback may
                // clear the animator before its behaviours are told.
                if (animator->IsReady())
                    animator->FireAnimationEvents();
                if (animator->IsReady())
                    animator->SendStateMachineBehaviourMessages(kinetra::kOnStateEnter | kinetra::kOnStateExit | kinetra::kOnStateUpdate);
            }
        }
        // A loop of its own, so the whole batch has sent its events and state messages before the
        // first object is moved.
        for (Animator* animator : list)
        {
            if (animator->IsReady())
                animator->ApplyRootMotion();
            for (AnimatorControllerPlayable* controller : animator->m_ControllerPlayables)
                controller->MarkFirstUpdateDone();
        }
    }

    if (doEvaluate)
    {
        list.clear();
        for (DirectorPlayerEntry& entry : entries)
        {
            Animator* animator = static_cast<Animator*>(entry.player);
            // Hidden animators are left out here whatever their culling mode; under kAlwaysAnimate
            // UpdateVisibility has set the flag to 1.
            if ((animator->GetEnabled() || force) && animator->IsActiveForUpdate() && animator->m_Visible)
                list.push_back(animator);
        }
        dynamic_array<Animator*> humans(kMemTempAlloc);
        int passes = 0;
        for (Animator* animator : list)
        {
            // Only humans take IK passes, so only their layers count.
            const bool human = animator->IsHuman();
            if (human)
            {
                humans.push_back(animator);
                // The longest controller sets the number of rounds. With humans of one and three
                // layers there are three rounds, and the first human merely sits out those without
                // a pass of its own.
                for (AnimatorControllerPlayable* controller : animator->m_ControllerPlayables)
                    passes = std::max(passes, controller->GetLayerCount());
            }
            // The write flag is raised for the whole list: humans use it up in their first write
            // group, the others in the last one.
            SetStageFlags(*animator->m_AvatarOutput, human, human, true);
        }
        if (!humans.empty())
        {
            // Pose, IK and transforms are finished once before the layer passes, so a script
            // called for an IK pass finds the object already in this frame's pose.
            jobs.Run(&Animator::EvaluatePoseJob, humans, false);
            jobs.Run(&Animator::RetargetIKJob, humans, false);
            jobs.Run(&Animator::WriteTransformsJob, humans, true);
            for (int layer = 0; layer < passes; ++layer)
            {
                for (Animator* animator : humans)
                {
                    if (!animator->IsReady())
                        continue;
                    const bool pass = animator->HasIKPass(layer);
                    if (pass)
                        animator->SendIKPassMessages(layer);
                    // A layer without a pass clears the flags, and both jobs below then return at
                    // once for this animator. The message may have cleared the animator, hence the
                    // new test before touching the output.
                    if (animator->IsReady())
                        SetStageFlags(*animator->m_AvatarOutput, false, pass, pass);
                }
                jobs.Run(&Animator::RetargetIKJob, humans, false);
                jobs.Run(&Animator::WriteTransformsJob, humans, true);
            }
        }
        // Humans have spent their write flag by now, so in effect this writes the remaining
        // animators.
        jobs.Run(&Animator::WriteTransformsJob, list, true);
        ForbidImmediateDestruction forbid;
        for (Animator* animator : list)
        {
            Kemra::GameObject* gameObject = animator->GetGameObjectPtr();
            // Setting properties or announcing moves for an earlier animator can reach other
            // objects, so this one may have been deactivated or cleared in the meantime.
            if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || !animator->IsReady())
                continue;
            animator->WriteBoundPropertyValues();
            // The transforms were written inside jobs; their change is announced here, on the
            // calling thread, once the write groups are done.
            if (animator->m_HasTransformHierarchy)
                gameObject->GetTransformComponent()->SendTransformChangedRecursive();
            // Recorded before m_FirstEval is lowered, so the stored avatar memory carries the flag
            // as it stood during this frame.
            animator->RecordFrame(frameDelta);
            // A frame without a time step leaves the first evaluation pending, so the next update
            // does not cull it.
            if (frameDelta != 0.0f)
                animator->m_AvatarMemory->m_FirstEval = false;
        }
    }
}

void Animator::WriteBoundPropertyValues()
{
    if (!IsReady())
        return;
    const kinetra::ValueArray& values = *m_AvatarWorkspace->m_ValueArray;
    SetBoundFloatValues(*m_ValueBindings, values);
    SetBoundObjectReferences(*m_ValueBindings, values);
}

// Evaluates the graph into the workspace, turns the result into root motion and gathers the clips
// whose events fire later on the calling thread. No message is sent from here.
void Animator::UpdateJob(Animator& animator)
{
    // Starts from no movement and the identity rotation. UpdateRootMotionState returns early
    // without root motion, and last frame's step would otherwise be applied again.
    animator.m_DeltaPosition = kinetra::float4{0, 0, 0, 0};
    animator.m_DeltaRotation = kinetra::float4{0, 0, 0, 1};
    animator.m_Velocity = kinetra::float4{0, 0, 0, 0};
    animator.m_AngularVelocity = kinetra::float4{0, 0, 0, 0};
    AnimationPlayable* root = animator.m_ControllerPlayable != nullptr ? animator.m_ControllerPlayable : animator.m_RootPlayable;
    if (root == nullptr)
        return;
    kinetra::AvatarWorkspace& workspace = *animator.m_AvatarWorkspace;
    kinetra::ControllerWorkspace* controllerWorkspace =
        animator.m_ControllerPlayable != nullptr ? animator.m_ControllerPlayable->GetControllerWorkspace() : nullptr;
    animator.m_AvatarInput->m_StabilizeFeet = controllerWorkspace != nullptr && controllerWorkspace->m_StateFlag != 0;

    // The mask, input and output live on this job's stack, so the playables may use them only
    // during this evaluation.
    kinetra::HumanPoseMask fullMask;
    kinetra::SetFullHumanPoseMask(fullMask);
    kinetra::PlayableEvaluationInput input;
    input.m_FrameParameters = animator.m_AvatarInput;
    input.m_HumanMask = &fullMask;
    kinetra::PlayableEvaluationOutput output;
    output.m_Values = workspace.m_ValueArray;
    output.m_Mask = workspace.m_ValueArrayMask;
    output.m_Motion = workspace.m_MotionRecord;
    output.m_Pose = workspace.m_HumanPoseA;
    // A null second pose goes with the single-pose setting in the evaluation context.
    output.m_SecondPose = animator.m_AvatarInput->m_AnimatorFlag1 ? nullptr : workspace.m_HumanPoseB;
    kinetra::PlayableEvaluationOutput* result = &output;

    const kinetra::PlayableEvaluationConstant& constant = animator.m_EvaluationConstant;
    // Root motion reads what the graph has put into the workspace, so it can be evaluated only
    // after preparation, begin, evaluation and end have run in this order.
    root->PrepareEvaluation(constant, nullptr);
    kinetra::BeginPlayableEvaluation(constant, input, output);
    root->Evaluate(constant, input, &result);
    kinetra::EndPlayableEvaluation(constant, input, output);
    kinetra::EvaluateRootMotion(*animator.m_AvatarConstant, *animator.m_AvatarInput, *animator.m_AvatarMemory,
        *animator.m_AvatarOutput, workspace);
    animator.UpdateRootMotionState();
    // While events fire, FireAnimationEvents is walking m_ClipInfos. A callback that makes a
    // renderer visible can lead back here, and must not replace the list under that walk.
    if (!(animator.m_StateFlags & kFiringEvents) && animator.m_RootPlayable != nullptr)
    {
        animator.m_ClipInfos.clear();
        animator.m_RootPlayable->CollectClipInfos(1.0f, animator.m_ClipInfos);
    }
}

void Animator::UpdateRootMotionState()
{
    const kinetra::MotionOutput* motion = m_AvatarWorkspace->m_MotionRecord;
    if (!HasRootMotion() || motion == nullptr)
        return;
    if (m_AvatarConstant->GetHuman() != nullptr)
    {
        // The eighth transform, the target placement, is in human scale.
        const float scale = m_AvatarConstant->GetHuman()->m_Scale;
        kinetra::MotionOutput& target = *m_AvatarWorkspace->m_MotionRecord;
        // Only the position is scaled: with a human scale of 0.9 a target at (0, 1, 2) becomes (0,
        // 0.9, 1.8).
        target.m_TargetX.t = kinetra::float4{target.m_TargetX.t.x * scale, target.m_TargetX.t.y * scale, target.m_TargetX.t.z * scale, 0.0f};
    }
    const kinetra::float4 rotation = m_AvatarReady ? kinetra::Normalize(m_AvatarMemory->m_AvatarX.q) : kinetra::float4{0, 0, 0, 1};
    const kinetra::float4& scale = m_AvatarMemory->m_AvatarX.s;
    const kinetra::float4& v = motion->m_Velocity;
    const float dt = motion->m_DeltaTime;
    // The velocity is in the avatar's own space: it is scaled per axis and then turned. Example:
    // velocity (0, 0, 2) over 0.5 s at scale 1 is a step of (0, 0, 1); with the avatar turned a
    // quarter about y it becomes (1, 0, 0).
    m_DeltaPosition = kinetra::QuatRotate(rotation, kinetra::float4{v.x * dt * scale.x, v.y * dt * scale.y, v.z * dt * scale.z, 0.0f});
    m_DeltaRotation = kinetra::Normalize(kinetra::AngularVelocityToRotation(*motion));
    m_Velocity = kinetra::QuatRotate(rotation, kinetra::float4{v.x * scale.x, v.y * scale.y, v.z * scale.z, 0.0f});
    // Turned like the linear velocity, but the avatar's scale has no bearing on how fast it spins.
    m_AngularVelocity = kinetra::QuatRotate(rotation, motion->m_AngularVelocity);
    // Comes last because it moves the placement that the rotation and scale above were read from;
    // the deltas must use the placement from the start of the step.
    kinetra::AccumulateRootDelta(*m_AvatarConstant, *m_AvatarInput, *m_AvatarWorkspace, m_AvatarMemory->m_AvatarX);
}

void Animator::FireAnimationEvents()
{
    // The flag also keeps a callback that leads back into an update from firing the same list
    // again.
    if (!m_FireEvents || m_RootPlayable == nullptr || (m_StateFlags & kFiringEvents))
        return;
    m_StateFlags |= kFiringEvents;
    // Callbacks may clear the animator: the list is read by index and the
    // walk stops once it is no longer ready.
    for (size_t i = 0; i < m_ClipInfos.size() && IsReady(); ++i)
    {
        // Taken by value: a callback may clear or refill the list, and a reference into it would
        // then dangle.
        const ClipInfoRecord record = m_ClipInfos[i];
        if (record.clip == nullptr)
            continue;
        const AnimatorClipInfoRecord clipInfo = kinetra::CopyAnimatorClipInfo(record);
        DispatchClipEvents(*record.clip, record.previousTime, record.time, *this, &record.stateInfo, &clipInfo,
            record.speed < 0.0f);
    }
    // An animator whose next update gathers nothing would otherwise send the same events again.
    m_ClipInfos.clear();
    m_StateFlags &= ~kFiringEvents;
}

// Has three outcomes: playback restores the recorded placement, a script or behaviour that takes
// the move message is left to place the object, and otherwise the built-in motion is applied.
void Animator::ApplyRootMotion()
{
    // ApplyBuiltinRootMotion refuses to work without this flag, so it has an effect only while
    // this call is running.
    m_StateFlags |= kApplyingRootMotion;
    Kemra::GameObject& gameObject = *GetGameObjectPtr();
    if (IsPlayingBack())
    {
        // The recorded placement stands; nothing is sent.
        Transform& transform = *gameObject.GetTransformComponent();
        if (m_ApplyRootMotion)
        {
            const kinetra::xform& placement = m_AvatarMemory->m_AvatarX;
            const kinetra::float4 q = m_AvatarReady ? kinetra::Normalize(placement.q) : kinetra::float4{0, 0, 0, 1};
            transform.SetPositionAndRotation(Vector3f(placement.t.x, placement.t.y, placement.t.z), Quaternionf(q.x, q.y, q.z, q.w));
        }
        // Clips that animate the root itself are written after the placement, so their values win.
        if (HasRootTransformValues(*m_ValueBindings, m_ApplyRootMotion))
            SetTransformTRSFromAnimation(*m_ValueBindings, *m_AvatarWorkspace->m_ValueArray, transform, m_ApplyRootMotion);
        m_StateFlags &= ~kApplyingRootMotion;
        return;
    }
    bool received = false;
    if (HasReceiver(gameObject, kAnimatorMove))
    {
        MessageData none;
        gameObject.SendMessage(kAnimatorMove, none);
        received = true;
    }
    {
        ForbidImmediateDestruction forbid;
        // The non-short-circuit form matters: the behaviours get their message even when a
        // component has already received the move.
        received |= SendStateMachineBehaviourMessages(kinetra::kOnStateMove);
    }
    // Scripts have just run, so the bindings and workspace may be gone; they are used only if the
    // animator is still ready.
    if (!received && IsReady())
    {
        if (m_ApplyRootMotion)
            ApplyBuiltinRootMotion();
        Transform& transform = *gameObject.GetTransformComponent();
        if (HasRootTransformValues(*m_ValueBindings, m_ApplyRootMotion))
            SetTransformTRSFromAnimation(*m_ValueBindings, *m_AvatarWorkspace->m_ValueArray, transform, m_ApplyRootMotion);
    }
    // Scripts and physics that moved the object are respected next frame.
    // The scale is not read here: its changes reach the placement through
    // the transform's change notification, and the lossy scale is the
    // dearest of the three to read.
    ReadAvatarPositionAndRotation();
    m_StateFlags &= ~kApplyingRootMotion;
}

// Null means there is no controller to ask, as distinct from an empty list. The pointer leads into
// the controller playable and must not be kept beyond its life.
const dynamic_array<int32_t>* Animator::GetBehaviours()
{
    if (m_Controller.Dereference() == nullptr || m_ControllerPlayable == nullptr)
        return nullptr;
    return &m_ControllerPlayable->GetBehaviourInstanceIDs();
}

// Tells whether at least one message went out; ApplyRootMotion takes that as a sign that a
// behaviour has handled the move.
bool Animator::SendStateMachineBehaviourMessages(uint32_t mask)
{
    if (m_RootPlayable == nullptr)
        return false;
    bool any = false;
    // A first look that spares animators without behaviours the copy of the list below.
    for (const AnimatorControllerPlayable* controller : m_ControllerPlayables)
        any |= controller->HasBehaviours() == 1;
    if (!any)
        return false;
    // Behaviours may change the list (a script binding another graph).
    dynamic_array<AnimatorControllerPlayable*> controllers(m_ControllerPlayables);
    bool sent = false;
    for (AnimatorControllerPlayable* controller : controllers)
    {
        if (!IsReady())
            break;
        if (controller->HasBehaviours() != 1 || controller->GetControllerMemory() == nullptr)
            continue;
        // The conditions are read again at each step, because a handler may shorten the messages,
        // clear the animator or invalidate the controller.
        for (size_t i = 0; i < controller->GetStateMessages().size() && IsReady() && controller->IsValid() == 1; ++i)
            sent |= controller->SendStateMessages(i, mask);
    }
    return sent;
}

void Animator::ApplyBuiltinRootMotion()
{
    if (!(m_StateFlags & kApplyingRootMotion) || !IsReady() || IsPlayingBack())
        return;
    const kinetra::float4 q = kinetra::Normalize(m_AvatarMemory->m_AvatarX.q);
    const kinetra::MotionOutput* motion = m_AvatarWorkspace->m_MotionRecord;
    // Carries the step and the placement's rotation to a component that may want to move the
    // object itself. It is a local, so receivers may use its address only during the message.
    AnimatorMoveRecord record{Vector3f(m_DeltaPosition.x, m_DeltaPosition.y, m_DeltaPosition.z), Quaternionf(q.x, q.y, q.z, q.w),
        motion != nullptr ? motion->m_GravityWeight : 0.0f, 0};
    MessageData data;
    data.type = MessageIdentifier::kAnimatorMoveParameter;
    data.data = reinterpret_cast<intptr_t>(&record);
    Kemra::GameObject& gameObject = *GetGameObjectPtr();
    gameObject.SendMessage(kAnimatorMoveBuiltin, data);
    // A receiver that sets this has taken over the move, so the transform is left alone.
    if (record.handled)
        return;
    // Bindings that animate the root keep it where the clip put it while
    // nothing moves.
    if (HasRootTransformValues(*m_ValueBindings, false) && IsZero(m_Velocity) && IsZero(m_AngularVelocity))
        return;
    // The placement already contains this frame's step, added by AccumulateRootDelta, so it is set
    // as it is and not added to the transform.
    const kinetra::xform& placement = m_AvatarMemory->m_AvatarX;
    gameObject.GetTransformComponent()->SetPositionAndRotation(
        Vector3f(placement.t.x, placement.t.y, placement.t.z), Quaternionf(q.x, q.y, q.z, q.w));
}

bool Animator::IsHuman() const
{
    return m_AvatarConstant != nullptr && m_AvatarConstant->GetHuman() != nullptr;
}

bool Animator::HasIKPass(int layer) const
{
    for (const AnimatorControllerPlayable* controller : m_ControllerPlayables)
        if (controller->GetControllerMemory() != nullptr && controller->LayerHasIKPass(layer))
            return true;
    return false;
}

void Animator::SendIKPassMessages(int layer)
{
    // IKGoalForPass answers only while this flag is set, so goals can be changed just between here
    // and the end of this call, before the IK job of the same layer runs.
    m_StateFlags |= kSendingIKPass;
    Kemra::GameObject& gameObject = *GetGameObjectPtr();
    if (HasReceiver(gameObject, kAnimatorIK))
    {
        MessageData data;
        data.type = MessageIdentifier::kIntParameter;
        data.data = layer;
        gameObject.SendMessage(kAnimatorIK, data);
    }
    {
        ForbidImmediateDestruction forbid;
        SendStateMachineBehaviourMessages(kinetra::kOnStateIK);
    }
    m_StateFlags &= ~kSendingIKPass;
}

// Gives access to one IK goal, or null when it may not be changed: outside a pass, for an index
// outside 0 to kGoalCount - 1, or for an animator that is not ready or not human.
kinetra::HumanGoal* Animator::IKGoalForPass(int goal)
{
    if (!(m_StateFlags & kSendingIKPass) || goal < 0 || goal >= kinetra::HumanPose::kGoalCount || !IsReady() || !IsHuman() ||
        m_AvatarWorkspace == nullptr || m_AvatarWorkspace->m_HumanPoseB == nullptr)
        return nullptr;
    // Points into the workspace, which ClearState frees, so the result is to be used at once and
    // not kept.
    return &m_AvatarWorkspace->m_HumanPoseB->m_GoalArray[goal];
}

// Returns false and changes nothing outside an IK pass. The weight is clamped, so 1.5 is stored as
// 1 and -0.5 as 0.
bool Animator::SetIKGoalPosition(int goal, const Vector3f& position, float weight)
{
    kinetra::HumanGoal* target = IKGoalForPass(goal);
    if (target == nullptr)
        return false;
    target->m_X.t = kinetra::float4{position.x, position.y, position.z, 0.0f};
    target->m_WeightT = std::clamp(weight, 0.0f, 1.0f);
    return true;
}

void Animator::EvaluatePoseJob(Animator& animator)
{
    // With two poses the body is placed by the first unless one layer
    // evaluated it alone.
    const AnimatorControllerPlayable* controller = animator.m_ControllerPlayable;
    // Example: a controller with three layers and the single-pose flag off gives false; one layer,
    // a missing controller or the flag gives true.
    const bool bodyFromEvaluated = animator.m_AvatarInput->m_AnimatorFlag1 || controller == nullptr ||
        controller->GetController() == nullptr || controller->GetLayerCount() == 1;
    kinetra::EvaluateHumanSkeleton(*animator.m_AvatarConstant, *animator.m_AvatarInput, *animator.m_AvatarWorkspace,
        *animator.m_AvatarMemory, *animator.m_AvatarOutput, bodyFromEvaluated);
}

void Animator::RetargetIKJob(Animator& animator)
{
    kinetra::AvatarOutput& output = *animator.m_AvatarOutput;
    // Flags left by the batch decide whether this animator takes part, so the group can be run
    // over all humans, including those without a pass in this layer.
    if (!IKStageFlag(output))
        return;
    kinetra::SolveHumanIKStage(*animator.m_AvatarConstant, *animator.m_AvatarInput, *animator.m_AvatarWorkspace,
        *animator.m_AvatarMemory, output, HintFlag(output));
    // Follows the solve, because it carries the solved human pose over to the avatar's own
    // skeleton, the one the transforms are written from.
    kinetra::RetargetToAvatarSkeleton(*animator.m_AvatarConstant, *animator.m_AvatarInput, *animator.m_AvatarWorkspace,
        *animator.m_AvatarMemory, output);
}

void Animator::WriteTransformsJob(Animator& animator)
{
    if (animator.m_AvatarOutput == nullptr || !WriteFlag(*animator.m_AvatarOutput))
        return;
    // The write flag is used up before writing while the other two keep their values, so a later
    // group does not write the same pose again.
    SetStageFlags(*animator.m_AvatarOutput, HintFlag(*animator.m_AvatarOutput), IKStageFlag(*animator.m_AvatarOutput), false);
    WriteAnimatedTransforms(animator);
}

void Animator::WriteAnimatedTransforms(Animator& animator)
{
    if (!animator.m_HasTransformHierarchy || animator.m_ValueBindings == nullptr)
        return;
    if (animator.m_TransformBindings != nullptr && animator.m_AvatarWorkspace->m_BodySkeletonPose != nullptr)
        WriteBoundTransforms(*animator.m_TransformBindings, *animator.m_AvatarWorkspace->m_BodySkeletonPose, 0);
    // Written after the skeleton pose, so a transform reached by both ends up with the value from
    // the clips' value array.
    WriteTransformValues(*animator.m_ValueBindings, *animator.m_AvatarWorkspace->m_ValueArray, nullptr);
}

IMPLEMENT_OBJECT_SERIALIZE(Animator)
