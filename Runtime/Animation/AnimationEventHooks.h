#pragma once

struct AnimationEvent;
namespace Kemra
{
class Component;
}

// What firing an animation event needs of scripting, which lives above this
// module: the scripting bridge installs it when scripting starts. Until then
// (and for a null member) events reach no script component.
//
// Thread safety: installed on the main thread; called on the main thread.
struct AnimationEventHooks
{
    // Calls the event's method on one script component when its script has
    // one: picks the argument by the method's parameter (reporting a list it
    // cannot serve), runs a returned enumerator as a coroutine of the
    // component and logs script exceptions with the component as context.
    void (*callOnScriptComponent)(AnimationEvent& event, Kemra::Component& component);
};

void SetAnimationEventHooks(const AnimationEventHooks* hooks);
const AnimationEventHooks& GetAnimationEventHooks();
