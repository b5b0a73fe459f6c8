/*
 * Keeps a list of playback states built from the component's clips and decides, tick by tick,
 * which of them run, fade, wait or go away. EnsureStateList makes the states on first use; the
 * play, fade and blend calls then change weights and flags on them or add a clone of one. Tick
 * moves time on, deletes states marked kPendingDelete, starts queued clones that are due and
 * samples last, through SampleAndApply. m_States owns the states, while m_Queue and m_ActiveStates
 * only point at them. AddToManager decides whether the component is in an update list and in which
 * one, with visibility as one of the conditions.
 */
#include "Runtime/Animation/Animation.h"

#include <cstring>
#include <limits>

#include "Runtime/Animation/LegacyAnimationLists.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TimeSeam.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(Animation)

namespace
{
const int kRendererClassID = 25;
// CrossFadeState treats a fade of this length or shorter as an immediate switch.
const float kFadeThreshold = 0.001f;
const float kWeightThreshold = 0.0001f;
const char kQueuedCloneSuffix[] = " - Queued Clone";

double Now()
{
    return GetTimeSource().GetCurTime();
}

// kStopAllLayers is tested as a bit and matches whatever the layers are; without it only states on
// the target's own layer are affected.
bool OnLayer(const AnimationState& state, const AnimationState& target, int playMode)
{
    return (playMode & Animation::kStopAllLayers) != 0 || state.GetLayer() == target.GetLayer();
}

}

// The weight test is strict, so an enabled state at weight 0 still has its time advanced by Tick
// but does not cause a sample by itself.
bool Animation::IsActiveState(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.GetEnabled() && state.GetWeight() > kWeightThreshold;
}

Animation::Animation(MemoryLabel label)
    : Behaviour(label), m_WrapMode(StateWrap::kDefault), m_PlayAutomatically(true), m_AnimatePhysics(false),
      m_CullingType(kAnimateAlways), m_Visible(false), m_AnimatedTransforms(label), m_BindMask(0),
      m_CullingRenderers(label), m_BoundCurves(label), m_BoundTargets(label), m_ActiveStates(), m_ActiveStateCount(0), m_DirtyBits(0),
      m_ListNode(this), m_SampleCount(0)
{
}

Animation::~Animation()
{
    ClearStates();
    m_ListNode.RemoveFromList();
}

void Animation::InitializeClass()
{
    SetAnimationClipChangedCallback(&AnimationState::OnAnimationClipChanged);
    LegacyAnimationLists::Create();
}

void Animation::CleanupClass()
{
    SetAnimationClipChangedCallback(nullptr);
    LegacyAnimationLists::Destroy();
}

// Takes the component out of its update list before its states are deleted, and does both before
// the base class cleans up. Both steps also work on an already emptied component, so the
// destructor can repeat them.
void Animation::MainThreadCleanup()
{
    m_ListNode.RemoveFromList();
    ClearStates();
    Super::MainThreadCleanup();
}

void Animation::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ClearCullingRenderers();
    // With no states yet there is nothing to cull; EnsureStateList collects the renderers once it
    // has built them.
    if (m_CullingType == kCullByRenderers && !m_States.empty())
        RecollectCullingRenderers();
    const bool playMode = (mode & (0x1 | 0x4 | 0x8)) != 0;
    Kemra::GameObject* gameObject = GetGameObjectPtr();
    if (playMode && m_PlayAutomatically && gameObject != nullptr && gameObject->IsActiveInHierarchy() &&
        IsWorldPlaying())
        Play(kStopAllLayers);
}

// Stops playback and drops the bound curves. The rebind bit records that the bindings must be made
// again before the next sample can use them.
void Animation::Deactivate(int deactivateMode)
{
    Stop();
    if (!m_BoundCurves.empty())
    {
        m_BoundCurves.clear();
        m_DirtyBits |= AnimationState::kRebindCurves;
    }
    Super::Deactivate(deactivateMode);
}

// Puts the component in the list that fits its present settings, or in none. It unlinks first, so
// it can be called again after a change to a setting: the node then moves, or stays out when a
// condition no longer holds.
void Animation::AddToManager()
{
    m_ListNode.RemoveFromList();
    LegacyAnimationLists* lists = LegacyAnimationLists::Get();
    Kemra::GameObject* gameObject = GetGameObjectPtr();
    if (lists == nullptr || gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    // In a playing world the component must be enabled, have states, and be either visible or set
    // to animate always. A change to one of these takes effect only when this method runs again.
    if (IsWorldPlaying())
    {
        if (!GetEnabled() || !(m_Visible || m_CullingType == kAnimateAlways) || m_States.empty())
            return;
        (m_AnimatePhysics ? lists->GetPhysicsList() : lists->GetNormalList()).push_back(m_ListNode);
        return;
    }
    // Outside play, enabled state, visibility, states and the physics setting are not looked at.
    lists->GetNormalList().push_back(m_ListNode);
}

void Animation::RemoveFromManager()
{
    m_ListNode.RemoveFromList();
}

// Only a listed component is moved; one that is out of the lists stays out and picks its list when
// it is next added.
void Animation::SetAnimatePhysics(bool animatePhysics)
{
    m_AnimatePhysics = animatePhysics;
    if (m_ListNode.IsInList())
        AddToManager();
}

void Animation::SetCullingType(int type)
{
    m_CullingType = type;
    if (m_CullingType == kCullByRenderers)
        RecollectCullingRenderers();
    else
        ClearCullingRenderers();
    // Needed for both types: clearing the renderers leaves the list untouched, and SetVisible
    // skips relisting when the world is not playing.
    AddToManager();
}

void Animation::LogNotFound(const char* name) const
{
    const EngineString message = FormatString(
        "The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip "
        "with the name '%s' or call this function only for existing animations.",
        name, name);
    LogString(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
}

void Animation::LogNotAttached(const AnimationState& state) const
{
    const EngineString message = FormatString(
        "The animation state %s could not be played because it is not attached to the animation component!\nYou "
        "have to provide an animation state that is attached to the same animation component.",
        state.GetName().c_str());
    LogString(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
}

// A null reference is passed over silently; a clip that is not legacy is refused with a warning
// logged against the clip, not the component.
AnimationClip* Animation::ValidateLegacyClip(AnimationClip* clip)
{
    if (clip == nullptr)
        return nullptr;
    if (clip->IsLegacyClip())
        return clip;
    const EngineString message =
        FormatString("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.",
            clip->GetName(), GetName());
    LogString(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, clip->GetInstanceID());
    return nullptr;
}

// Builds the states once, from the clip list, and does nothing while states exist. Refused clips
// get no state, so an index into m_States need not match an index into m_Animations.
void Animation::EnsureStateList()
{
    if (!m_States.empty() || m_Animations.empty())
        return;
    m_States.reserve(m_Animations.size());
    const double now = Now();
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = ValidateLegacyClip(reference);
        if (clip == nullptr)
            continue;
        AnimationState* state = KEMRA_NEW(AnimationState, kMemAnimation)();
        m_States.push_back(state);
        // The clip's own wrap mode wins; the component's is used only for a clip left at the
        // default. It is passed on here, so a later SetWrapMode does not reach states already
        // made.
        const int wrapMode = clip->GetWrapMode() != StateWrap::kDefault ? clip->GetWrapMode() : m_WrapMode;
        state->Init(clip->GetName(), clip, now, wrapMode, false);
    }
    if (m_CullingType == kCullByRenderers)
        RecollectCullingRenderers();
    m_DirtyBits |= AnimationState::kRebindCurves;
    // AddToManager turns away a component without states in a playing world, so it has to be asked
    // again now that there are some.
    AddToManager();
}

// Deletes the states along with everything that refers to them: queue entries hold plain pointers,
// and a count of zero puts the entries of m_ActiveStates out of use.
void Animation::ClearStates()
{
    ClearCullingRenderers();
    for (AnimationState* state : m_States)
        KEMRA_DELETE(state, kMemAnimation);
    m_States.clear();
    m_Queue.clear();
    m_ActiveStateCount = 0;
    m_BoundCurves.clear();
    m_DirtyBits |= AnimationState::kRebindCurves;
}

// Compares addresses, so a state of the same name on another component does not count as attached.
bool Animation::HasState(const AnimationState& state) const
{
    for (const AnimationState* own : m_States)
        if (own == &state)
            return true;
    return false;
}

AnimationState* Animation::FindStateByClip(AnimationClip& clip)
{
    EnsureStateList();
    for (AnimationState* state : m_States)
        if (state->GetClip() == &clip)
            return state;
    return nullptr;
}

// A queued clone has a suffix on its name, so asking for "Walk" gives the original state and not
// "Walk - Queued Clone".
AnimationState* Animation::GetState(const char* name)
{
    EnsureStateList();
    for (AnimationState* state : m_States)
        if (strcmp(state->GetName().c_str(), name) == 0)
            return state;
    return nullptr;
}

int Animation::GetStateCount()
{
    EnsureStateList();
    return (int)m_States.size();
}

AnimationState* Animation::GetStateAt(int index)
{
    EnsureStateList();
    return index >= 0 && (size_t)index < m_States.size() ? m_States[(size_t)index] : nullptr;
}

// Plays the default clip. Without one it returns false silently; a default clip that has no state
// in the list is logged as well.
bool Animation::Play(int playMode)
{
    AnimationClip* clip = m_Animation;
    if (clip == nullptr)
        return false;
    AnimationState* state = FindStateByClip(*clip);
    if (state == nullptr)
    {
        LogString("Default clip could not be found in attached animations list.", 0, __FILE__, __LINE__, kLogModeLog,
            GetInstanceID());
        return false;
    }
    PlayState(*state, playMode);
    return true;
}

// kQueuedPlay asks for queueing and is no stop mode, so it becomes kStopSameLayer with a zero fade
// behind the states now playing. Other modes go to a cross-fade of length 0, which switches at
// once.
void Animation::PlayState(AnimationState& state, int playMode)
{
    if (playMode == kQueuedPlay)
        QueueCrossFade(state, 0.0f, kCompleteOthers, kStopSameLayer);
    else
        CrossFadeState(state, 0.0f, playMode, true);
}

// Returns true even for an unknown name; that case shows only as a logged error.
bool Animation::PlayByName(const char* name, int playMode)
{
    if (playMode == kQueuedPlay)
        PlayQueued(name, 0.0f, kCompleteOthers, kStopSameLayer);
    else
        CrossFade(name, 0.0f, playMode);
    return true;
}

void Animation::CrossFade(const char* name, float fadeLength, int playMode)
{
    if (AnimationState* state = GetState(name))
        CrossFadeState(*state, fadeLength, playMode, true);
    else
        LogNotFound(name);
}

void Animation::Blend(const char* name, float targetWeight, float fadeLength)
{
    if (AnimationState* state = GetState(name))
        BlendState(*state, targetWeight, fadeLength);
    else
        LogNotFound(name);
}

AnimationState* Animation::PlayQueued(const char* name, float fadeLength, int queueMode, int playMode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        LogNotFound(name);
        return nullptr;
    }
    return QueueCrossFade(*state, fadeLength, queueMode, playMode);
}

void Animation::CrossFadeState(AnimationState& target, float fadeLength, int playMode, bool stopQueued)
{
    const bool fade = fadeLength > kFadeThreshold;
    bool found = false;
    for (AnimationState* state : m_States)
    {
        if (!OnLayer(*state, target, playMode))
            continue;
        if (state == &target)
        {
            state->SetEnabled(true);
            if (fade)
                state->FadeTo(1.0f, fadeLength, false);
            else
                state->SetWeightImmediate(1.0f, false);
            state->SetAutoFadeOutLength(fadeLength);
            found = true;
        }
        else if (fade)
            state->FadeTo(0.0f, fadeLength, true);
        else
        {
            state->Stop();
            state->SetWeight(0.0f);
        }
    }
    // A direct request also cancels the waiting entries on the layers it covers.
    // UpdateQueuedAnimations passes false, so starting one entry leaves those behind it in the
    // queue.
    if (stopQueued)
    {
        for (size_t i = 0; i < m_Queue.size();)
        {
            AnimationState& clone = *m_Queue[i].state;
            if (!OnLayer(clone, target, playMode))
            {
                ++i;
                continue;
            }
            clone.Stop();
            // The clone is only marked, and Tick deletes it later. This call can come from an
            // event inside Tick's loop, and PlayQueued has handed the pointer to its caller.
            clone.SetFlag(AnimationState::kPendingDelete | AnimationState::kQueuedClone, true);
            m_Queue.erase(m_Queue.begin() + (ptrdiff_t)i);
        }
    }
    if (!found)
        LogNotAttached(target);
}

// Changes the target alone: other states keep their weights and the queue is left as it is, so
// several states can be mixed.
void Animation::BlendState(AnimationState& target, float targetWeight, float fadeLength)
{
    if (!HasState(target))
    {
        LogNotAttached(target);
        return;
    }
    target.SetEnabled(true);
    target.FadeTo(targetWeight, fadeLength, false);
    target.SetAutoFadeOutLength(fadeLength);
}

// Makes a second state for the same clip, so a clip can be queued while its original state is
// still playing. Returns null when the source is not one of this component's states.
AnimationState* Animation::CloneState(AnimationState& source)
{
    EnsureStateList();
    if (!HasState(source))
        return nullptr;
    AnimationState* clone = KEMRA_NEW(AnimationState, kMemAnimation)();
    const EngineString name = source.GetName() + kQueuedCloneSuffix;
    clone->Init(name.c_str(), source.GetClip(), Now(), source.GetWrapMode(), true);
    // IsPlayingState uses this name to count a playing clone as its original.
    clone->SetParentName(source.GetName());
    clone->SetLayer(source.GetLayer());
    clone->ShareCurveSlots(source);
    // The clone uses the source's curve slots, so no rebind is needed for it. Its dirty bits are
    // cleared after the setters have run, and the component is asked only to sort the states
    // again.
    clone->SetDirtyBits(0);
    m_States.push_back(clone);
    m_DirtyBits |= AnimationState::kResortStates;
    return clone;
}

// With kCompleteOthers the clone waits in m_Queue until UpdateQueuedAnimations starts it; with
// another mode it starts at once and cancels waiting entries on the layers it covers. The returned
// state stays owned by the component, which may delete it in a later Tick.
AnimationState* Animation::QueueCrossFade(AnimationState& source, float fadeLength, int queueMode, int playMode)
{
    AnimationState* clone = CloneState(source);
    if (clone == nullptr)
    {
        LogNotAttached(source);
        return nullptr;
    }
    clone->SetFlag(AnimationState::kQueuedClone, true);
    if (queueMode != kCompleteOthers)
        CrossFadeState(*clone, fadeLength, playMode, true);
    else
        m_Queue.push_back({playMode, fadeLength, clone});
    return clone;
}

void Animation::Stop()
{
    for (AnimationState* state : m_States)
        state->Stop();
    // A clone that waited is not playing, so stopping it does not mark it:
    // without this it would stay in the list for ever.
    for (const QueuedPlay& entry : m_Queue)
        entry.state->SetFlag(AnimationState::kPendingDelete | AnimationState::kQueuedClone, true);
    m_Queue.clear();
}

// Looks at the enabled flag alone, so a state running at weight 0 counts as playing.
bool Animation::IsPlaying() const
{
    for (const AnimationState* state : m_States)
        if (state->GetEnabled())
            return true;
    return false;
}

bool Animation::IsPlayingState(const char* name)
{
    AnimationState* named = GetState(name);
    if (named != nullptr && named->GetEnabled())
        return true;
    for (const AnimationState* state : m_States)
        if (state->HasFlag(AnimationState::kIsClone) && state->GetEnabled() &&
            strcmp(state->GetParentName().c_str(), name) == 0)
            return true;
    return false;
}

void Animation::CollectDirtyBits(AnimationState& state)
{
    m_DirtyBits |= state.GetDirtyBits();
    state.SetDirtyBits(0);
}

// The states behind the index move down by one, so a caller walking the list must not step on
// afterwards. The queue is not searched, so the state must already be out of it. The active table
// may hold the deleted pointer and is therefore emptied.
void Animation::DeleteStateAt(size_t index)
{
    KEMRA_DELETE(m_States[index], kMemAnimation);
    m_States.erase(m_States.begin() + (ptrdiff_t)index);
    m_DirtyBits |= AnimationState::kResortStates;
    m_ActiveStateCount = 0;
}

// Finds the longest time left among the enabled states, over all layers and on one layer. A state
// at 1.5 in a clip ending at 2.0 has 0.5 left, and a looping one has infinity. Both results start
// at 0 and only grow, so a negative value can mean "not computed" to the caller.
void Animation::QueueRemainingTimes(int layer, float& allRemaining, float& layerRemaining) const
{
    allRemaining = 0.0f;
    layerRemaining = 0.0f;
    for (const AnimationState* state : m_States)
    {
        if (!state->GetEnabled())
            continue;
        const float remaining = state->GetWrapMode() >= StateWrap::kLoop ? std::numeric_limits<float>::infinity()
                                                                  : state->GetClipRange().second - (float)state->GetTime();
        allRemaining = std::max(allRemaining, remaining);
        if (state->GetLayer() == layer)
            layerRemaining = std::max(layerRemaining, remaining);
    }
}

// Starts each waiting entry once the time left is no longer than its fade, so that the fade
// overlaps the end of what is playing. With a fade of 0.3 it waits at 0.5 left and starts at 0.25.
// Behind an enabled looping state it keeps waiting.
void Animation::UpdateQueuedAnimations(bool& needSample)
{
    float allRemaining = -1.0f;
    float layerRemaining = -1.0f;
    int lastLayer = -1;
    for (size_t i = 0; i < m_Queue.size();)
    {
        const QueuedPlay entry = m_Queue[i];
        const int layer = entry.state->GetLayer();
        float relevant;
        if (entry.playMode == kStopAllLayers)
        {
            if (allRemaining < 0.0f)
            {
                QueueRemainingTimes(layer, allRemaining, layerRemaining);
                lastLayer = layer;
            }
            relevant = allRemaining;
        }
        else
        {
            // The time for all layers holds for every entry, but the time for one layer must be
            // computed again when the layer changes.
            if (layerRemaining < 0.0f || layer != lastLayer)
            {
                QueueRemainingTimes(layer, allRemaining, layerRemaining);
                lastLayer = layer;
            }
            relevant = layerRemaining;
        }
        if (entry.fadeLength < relevant)
        {
            ++i;
            continue;
        }
        CrossFadeState(*entry.state, entry.fadeLength, entry.playMode, false);
        m_Queue.erase(m_Queue.begin() + (ptrdiff_t)i);
        needSample = true;
        // The clone just started has time left of its own, so the cached values are out of date.
        // Two entries queued on an idle layer therefore play in turn: the first starts, and its
        // length then holds back the second.
        allRemaining = -1.0f;
        layerRemaining = -1.0f;
    }
}

// Advances the enabled states, removes marked ones, then handles the queue and samples. The queue
// comes after the time update so that it sees current times, and before sampling so that a clone
// starting now is part of this sample.
void Animation::Tick(double globalTime)
{
    // Holds pointers and not indices, because deletion and sorting move states within the list.
    std::vector<AnimationState*> stoppedNow;
    stoppedNow.reserve(m_States.size());
    bool needSample = false;
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        if (state->GetEnabled())
        {
            const int stopped = state->UpdateTime(globalTime, *this);
            // An event may have changed the list.
            if (i >= m_States.size() || m_States[i] != state)
                continue;
            if (stopped == 1 && !state->HasFlag(AnimationState::kPendingDelete))
                stoppedNow.push_back(state);
        }
        if (IsActiveState(*state))
            needSample = true;
        // Done before a possible deletion, so that the bits of a state about to go are not lost.
        CollectDirtyBits(*state);
        if (state->HasFlag(AnimationState::kPendingDelete))
        {
            DeleteStateAt(i);
            continue;
        }
        ++i;
    }
    UpdateQueuedAnimations(needSample);
    // A state that stopped in this tick is still given a last sample, even when nothing else needs
    // one. The begin and end calls must enclose SampleAndApply.
    for (AnimationState* state : stoppedNow)
        state->BeginFinalSample();
    if (!stoppedNow.empty())
        needSample = true;
    if (needSample)
        SampleAndApply();
    for (AnimationState* state : stoppedNow)
        state->EndFinalSample();
}

// Applies the states as they stand: no time passes, no queued entry starts and no marked state is
// deleted.
void Animation::Sample()
{
    bool needSample = false;
    for (AnimationState* state : m_States)
    {
        CollectDirtyBits(*state);
        if (IsActiveState(*state))
            needSample = true;
    }
    if (needSample)
        SampleAndApply();
}

// The events were registered with this component as user data, so they must be removed before it
// goes away.
void Animation::ClearCullingRenderers()
{
    for (Renderer* renderer : m_CullingRenderers)
        Object::RemoveEvent(renderer, &Animation::OnRendererEvent, this);
    m_CullingRenderers.clear();
}

// Walks the hierarchy depth first, inactive objects included, taking at most one renderer from
// each object.
void Animation::CollectRenderers(Transform& transform)
{
    if (Kemra::GameObject* gameObject = transform.GetGameObjectPtr())
        if (Kemra::Component* component = gameObject->QueryComponentByType(kRendererClassID))
        {
            Renderer* renderer = static_cast<Renderer*>(component);
            m_CullingRenderers.push_back(renderer);
            Object::AddEvent(renderer, &Animation::OnRendererEvent, this);
        }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectRenderers(transform.GetChild(i));
}

// Later changes to the hierarchy are not seen until this is called again. When no renderer is
// found, the component counts as not visible.
void Animation::RecollectCullingRenderers()
{
    ClearCullingRenderers();
    if (Kemra::GameObject* gameObject = GetGameObjectPtr())
        if (Transform* transform = gameObject->GetTransformComponent())
            CollectRenderers(*transform);
    RecomputeVisibility();
}

void Animation::OnRendererEvent(void* userData, void* sender, int eventNumber)
{
    Animation& animation = *static_cast<Animation*>(userData);
    switch (eventNumber)
    {
        case 0:
            animation.SetVisible(true);
            break;
        case 1:
            // One renderer's change does not settle the matter, since another may still be
            // visible, so all are asked again.
            animation.RecomputeVisibility();
            break;
        case 2:
        {
            dynamic_array<Renderer*>& renderers = animation.m_CullingRenderers;
            for (size_t i = 0; i < renderers.size(); ++i)
                if (static_cast<void*>(static_cast<Object*>(renderers[i])) == sender)
                {
                    // The order of the renderers does not matter, so the last one fills the gap.
                    // The sender must leave the list before RecomputeVisibility asks the remaining
                    // ones.
                    renderers[i] = renderers.back();
                    renderers.pop_back();
                    break;
                }
            animation.RecomputeVisibility();
            break;
        }
        default:
            break;
    }
}

void Animation::RecomputeVisibility()
{
    bool visible = false;
    for (Renderer* renderer : m_CullingRenderers)
        visible = visible || renderer->IsVisibleInScene();
    SetVisible(visible);
}

// Stores the flag and, in a playing world, updates the component's place in the lists. If this
// newly lists it, it is ticked at once, so its pose is brought up to date without waiting for the
// next list update. That tick can raise animation events inside this call.
void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    if (!IsWorldPlaying())
        return;
    const bool wasListed = m_ListNode.IsInList();
    AddToManager();
    if (!wasListed && m_ListNode.IsInList())
        Tick(Now());
}
