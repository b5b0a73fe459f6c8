/*
 * Delivers animation events to script components. DispatchClipEvents picks the events passed
 * between two times and fires them one by one, while FireEvent hands a single event to the scripts
 * of one game object through the installed hook. The dispatch reads the event list again around
 * each call, since a handler may edit it, and its early exits need the list sorted by
 * SortEventsByTime.
 */
#include "Runtime/Animation/AnimationEvent.h"

#include <algorithm>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEventHooks.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
const int kScriptComponentClassID = 114;

// Bundles what stays fixed during one dispatch. It holds the clip and not its list, so nothing
// read from the list outlives a handler call.
struct EventFiring
{
    AnimationClip& clip;
    Kemra::Component& target;
    const void* stateInfo;
    const void* clipInfo;

    AnimationEvents& Events() const { return clip.GetEvents(); }
    // Fires a copy: a handler may change the list under the walk.
    void Fire(size_t index) const
    {
        AnimationEvent event = Events()[index];
        FireEvent(event, target, nullptr, stateInfo, clipInfo);
    }

    template<class Fires>
    void Ascending(Fires fires) const
    {
        for (size_t i = 0; i < Events().size(); ++i)
            if (fires(Events()[i].time))
                Fire(i);
    }
    template<class Fires>
    void Descending(Fires fires) const
    {
        // `i` is one past the element, which lets an unsigned counter stop at 0.
        for (size_t i = Events().size(); i > 0; --i)
        {
            // A handler may have shortened the list. If it drops from 5 events to 2 while i is 5,
            // then 4 and 3 are skipped and the walk resumes at index 1.
            if (i > Events().size())
                continue;
            if (fires(Events()[i - 1].time))
                Fire(i - 1);
        }
    }
};
}

void SortEventsByTime(AnimationEvents& events)
{
    std::stable_sort(events.begin(), events.end(),
        [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
}

void DispatchClipEvents(AnimationClip& clip, float fromTime, float toTime, Kemra::Component& target,
    const void* stateInfo, const void* clipInfo, bool reversed)
{
    if (fromTime == toTime)
        return;
    const EventFiring firing{clip, target, stateInfo, clipInfo};
    if (!reversed && fromTime < toTime)
    {
        // Sorted times let the walk stop at the first event past toTime. From 0.2 to 0.5, events
        // at 0.2, 0.3, 0.5 and 0.7 give calls for 0.3 and 0.5.
        for (size_t i = 0; i < firing.Events().size() && firing.Events()[i].time <= toTime; ++i)
            if (fromTime < firing.Events()[i].time)
                firing.Fire(i);
    }
    else if (!reversed)
    {
        // Wrapped forward, say from 0.9 to 0.1: the tail after 0.9 fires before the head below
        // 0.1, which is playback order.
        firing.Ascending([fromTime](float t) { return t > fromTime; });
        firing.Ascending([toTime](float t) { return t < toTime; });
    }
    else if (toTime < fromTime)
    {
        for (size_t i = firing.Events().size(); i > 0; --i)
        {
            if (i > firing.Events().size())
                continue;
            const float t = firing.Events()[i - 1].time;
            if (t < fromTime && t >= toTime)
                firing.Fire(i - 1);
            if (t <= toTime)
                break;
        }
    }
    else
    {
        // Wrapped backward, say from 0.1 to 0.9: events below 0.1 fire first, then those above
        // 0.9, both in descending order.
        firing.Descending([fromTime](float t) { return t < fromTime; });
        firing.Descending([toTime](float t) { return t > toTime; });
    }
}

bool FireEvent(AnimationEvent& event, Kemra::Component& target, AnimationState* stateSender, const void* stateInfo,
    const void* clipInfo)
{
    Kemra::GameObject* gameObject = target.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return false;
    const AnimationEventHooks& hooks = GetAnimationEventHooks();
    // The count is read on each turn because a handler may add or remove components.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Kemra::Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component == nullptr || component->GetClassID() != kScriptComponentClassID ||
            hooks.callOnScriptComponent == nullptr)
            continue;
        event.stateSender = stateSender;
        event.animatorStateInfo = stateInfo;
        event.animatorClipInfo = clipInfo;
        // The earlier setting is restored and not simply cleared, so an event fired from inside a
        // handler leaves the outer ban in place.
        const bool wasForbidden = IsDestroyImmediateForbidden();
        SetDestroyImmediateForbidden(true);
        hooks.callOnScriptComponent(event, *component);
        SetDestroyImmediateForbidden(wasForbidden);
        // The sender pointers are valid only during the call, so they are cleared before the event
        // can be seen again.
        event.stateSender = nullptr;
        event.animatorStateInfo = nullptr;
        event.animatorClipInfo = nullptr;
    }
    // True means the game object was active, not that some script had the method.
    return true;
}
