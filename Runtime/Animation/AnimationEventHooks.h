#pragma once

#include <cstdint>

#include "Runtime/Objects/ScriptingTypes.h"

struct AnimationEvent;
class AnimationState;
class Object;
namespace Kemra
{
class Component;
}

// What animation needs of scripting, which lives above this module: firing
// events on script components, reaching script fields for bindings, and the
// script-side wrappers of states. The scripting bridge installs it when
// scripting starts. Until then (and for a null member) events reach no script
// component, script fields are never bound and states have no wrappers.
//
// Thread safety: installed on the main thread; called on the main thread.
struct AnimationEventHooks
{
    // Calls the event's method on one script component when its script has
    // one: picks the argument by the method's parameter (reporting a list it
    // cannot serve), runs a returned enumerator as a coroutine of the
    // component and logs script exceptions with the component as context.
    void (*callOnScriptComponent)(AnimationEvent& event, Kemra::Component& component);

    // The class of the component's script instance; null without an instance.
    ScriptingClassPtr (*getScriptClass)(Kemra::Component& component);
    // The start of the instance's field data (where the offsets of script
    // fields in type trees count from); null without an instance.
    uint8_t* (*getScriptInstanceData)(Kemra::Component& component);
    // Whether the component runs the script `scriptInstanceID` names, or a
    // class derived from that script's class.
    bool (*runsScript)(Kemra::Component& component, int32_t scriptInstanceID);
    // The engine class ID of the type of the direct field `fieldName` of the
    // script class (the nearest engine base class); 0 when the field is no
    // engine-object reference.
    int32_t (*fieldEngineClassID)(ScriptingClassPtr klass, const char* fieldName);
    // The script object of an engine object, created on demand; null for null.
    ScriptingObjectPtr (*scriptObjectOf)(Object* object);
    // The instance ID of the engine object behind a script object; 0 for none.
    int32_t (*instanceIDOf)(ScriptingObjectPtr object);

    // Frees the script-side wrapper of a state that goes away, clearing its
    // native pointer first so the script sees a dead state.
    void (*releaseStateWrapper)(AnimationState& state, ScriptingGCHandle handle);
};

void SetAnimationEventHooks(const AnimationEventHooks* hooks);
const AnimationEventHooks& GetAnimationEventHooks();
