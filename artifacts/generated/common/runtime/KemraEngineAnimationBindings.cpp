/*
 * Forwards script calls on the animation component and its states to the native objects behind
 * them. A component call resolves its receiver, converts any name to UTF-8 and passes the rest
 * through; a state that comes back is wrapped again for the script. State accessors instead read
 * the native address straight out of the wrapper, so a wrapper is only usable while that address
 * is set. The name hash stands apart: it has no receiver and works on the string alone.
 */
#include "artifacts/generated/common/runtime/KemraEngineAnimationBindings.h"

#include <cstring>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Mono/AnimationScriptingSeam.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// Hands out a reference, so the natives below use the component without a null test of their own;
// the lookup has to raise for a bad receiver before the dereference.
Animation& AnimationOf(ScriptingObjectPtr self)
{
    return *ScriptingObjectToNative<Animation>(self);
}

// The native state behind a state wrapper.
AnimationState& StateOf(ScriptingObjectPtr self)
{
    // The wrapper's one field, right after the header: the state's address.
    AnimationState* state =
        self != nullptr ? *reinterpret_cast<AnimationState**>(reinterpret_cast<char*>(self) + covane::kObjectHeaderSize) : nullptr;
    // A null wrapper and a wrapper with an empty field end up here alike. The raise must not
    // return, since the next line dereferences the pointer.
    if (state == nullptr)
        RaiseNullExceptionFormat("GetRef");
    return *state;
}

// A null script string becomes an empty name, so the component can't tell null from "". The text
// is returned by value: callers that pass its c_str() straight on rely on the temporary living
// until the end of that call.
EngineString NameOf(ScriptingStringPtr name)
{
    EngineString text;
    if (name != nullptr)
        ScriptingStringToUTF8(text, name);
    return text;
}
}

void Animation_INTERNAL_CALL_Stop(ScriptingObjectPtr self)
{
    AnimationOf(self).Stop();
}

void Animation_INTERNAL_CALL_Sample(ScriptingObjectPtr self)
{
    AnimationOf(self).Sample();
}

bool Animation_get_isPlaying(ScriptingObjectPtr self)
{
    return AnimationOf(self).IsPlaying();
}

bool Animation_IsPlaying(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The receiver is resolved in a statement of its own, so a bad component raises before the
    // name is converted; the other natives that take a name keep this order.
    Animation& animation = AnimationOf(self);
    return animation.IsPlayingState(NameOf(name).c_str());
}

bool Animation_Play(ScriptingObjectPtr self, ScriptingStringPtr animation, int32_t mode)
{
    Animation& component = AnimationOf(self);
    return component.PlayByName(NameOf(animation).c_str(), mode);
}

void Animation_CrossFade(ScriptingObjectPtr self, ScriptingStringPtr animation, float fadeLength, int32_t mode)
{
    Animation& component = AnimationOf(self);
    component.CrossFade(NameOf(animation).c_str(), fadeLength, mode);
}

void Animation_Blend(ScriptingObjectPtr self, ScriptingStringPtr animation, float targetWeight, float fadeLength)
{
    Animation& component = AnimationOf(self);
    component.Blend(NameOf(animation).c_str(), targetWeight, fadeLength);
}

ScriptingObjectPtr Animation_PlayQueued(ScriptingObjectPtr self, ScriptingStringPtr animation, int32_t queue, int32_t mode)
{
    Animation& component = AnimationOf(self);
    // The second argument is fixed at 0.0f, as the script call has no parameter for it. The
    // returned state is wrapped without a test here, so the wrapping has to accept the null of an
    // unknown name.
    return GetAnimationStateScriptObject(component.PlayQueued(NameOf(animation).c_str(), 0.0f, queue, mode));
}

bool Animation_PlayDefaultAnimation(ScriptingObjectPtr self, int32_t mode)
{
    return AnimationOf(self).Play(mode);
}

ScriptingObjectPtr Animation_GetState(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animation& component = AnimationOf(self);
    return GetAnimationStateScriptObject(component.GetState(NameOf(name).c_str()));
}

ScriptingObjectPtr Animation_GetStateAtIndex(ScriptingObjectPtr self, int32_t index)
{
    Animation& component = AnimationOf(self);
    // The list must be brought up to date before the count is read, so that the bounds test and
    // GetStateAt work on the same list.
    component.EnsureStateList();
    // With three states, 0 to 2 pass while -1 and 3 raise; with no states every index raises.
    if (index < 0 || index >= component.GetStateCount())
        RaiseKemraException("Animation State out of bounds!");
    return GetAnimationStateScriptObject(component.GetStateAt(index));
}

int32_t Animation_GetStateCount(ScriptingObjectPtr self)
{
    Animation& component = AnimationOf(self);
    // Same preparation as in Animation_GetStateAtIndex, so a script looping from 0 to this count
    // stays within the bounds tested there.
    component.EnsureStateList();
    return component.GetStateCount();
}

float AnimationState_get_time(ScriptingObjectPtr self)
{
    return (float)StateOf(self).GetTime();
}

void AnimationState_set_time(ScriptingObjectPtr self, float value)
{
    StateOf(self).SetTime(value);
}

float AnimationState_get_speed(ScriptingObjectPtr self)
{
    return StateOf(self).GetSpeed();
}

void AnimationState_set_speed(ScriptingObjectPtr self, float value)
{
    StateOf(self).SetSpeed(value);
}

float AnimationState_get_length(ScriptingObjectPtr self)
{
    return StateOf(self).GetLength();
}

void AnimationState_set_layer(ScriptingObjectPtr self, int32_t value)
{
    StateOf(self).SetLayer(value);
}

ScriptingObjectPtr AnimationState_get_clip(ScriptingObjectPtr self)
{
    AnimationClip* clip = StateOf(self).GetClip();
    // A state can be without a clip; the script then gets null instead of a wrapper.
    return clip != nullptr ? ScriptingObjectFromNative(clip) : nullptr;
}

ScriptingStringPtr AnimationState_get_name(ScriptingObjectPtr self)
{
    return ScriptingStringNew(StateOf(self).GetName().c_str());
}

int32_t Animator_StringToHash(ScriptingStringPtr name)
{
    if (name == nullptr)
        return 0;
    // A short name converts on the stack (no allocation a call); either way
    // the hash stops at an embedded NUL.
    constexpr int32_t kStackUnits = 64;
    // A UTF-16 unit needs at most three UTF-8 bytes (a surrogate pair takes four for two units),
    // so 64 units fit the 192-byte buffer even when each takes three. From 65 units on the heap
    // path below is used.
    if (covane::StringLength(name) <= kStackUnits)
    {
        char buffer[kStackUnits * 3];
        // The search for a NUL is bounded by the converted byte count, so no terminator is needed
        // in the buffer. For "ab", NUL, "cd" the count is 5 and strnlen gives 2, so only "ab" is
        // hashed.
        const size_t bytes = covane::StringToUTF8Buffer(name, buffer);
        return (int32_t)kinetra::ValueNameHash(buffer, strnlen(buffer, bytes));
    }
    const EngineString text = NameOf(name);
    // strlen makes the same cut at the first NUL as the short path, so a name's hash doesn't
    // depend on which path converted it.
    return (int32_t)kinetra::ValueNameHash(text.c_str(), std::strlen(text.c_str()));
}
