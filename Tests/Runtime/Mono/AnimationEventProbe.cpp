/*
 * Receives animation events and keeps what they delivered where test code can read it. Times go
 * into a shared list and the log, while event objects go into a single shared slot. Both live in
 * function statics rather than in the component, so they outlast it and are common to all its
 * instances.
 */
#include "Tests/Runtime/Mono/AnimationEventProbe.h"

#include <cmath>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"

namespace kemratests
{
// Nothing here clears the list, so a caller that wants just its own events must empty it first.
std::vector<float>& AnimationEventProbeTimes()
{
    static std::vector<float> times;
    return times;
}

void AnimationEventProbe::OnAnimationEvent(float eventTime)
{
    // The plain event time stays as the result when there is no native object, no Animation
    // component or no usable state.
    float playbackTime = eventTime;
    ::MonoBehaviour* native = static_cast<::MonoBehaviour*>(static_cast<::Object*>(ScriptingObjectGetCachedPtr(static_cast<covane::Object*>(static_cast<void*>(this)))));
    Kemra::GameObject* gameObject = native != nullptr ? native->GetGameObjectPtr() : nullptr;
    Animation* animation = gameObject != nullptr ? gameObject->QueryComponent<Animation>() : nullptr;
    for (int i = 0; animation != nullptr && i < animation->GetStateCount(); ++i)
    {
        // The first enabled state with a positive length decides, even if several are enabled. The
        // length check also keeps the division below from dividing by zero.
        const AnimationState& state = *animation->GetStateAt(i);
        if (!state.GetEnabled() || state.GetLength() <= 0.0f)
            continue;
        // Counts the whole clip lengths between the event and the state's current time. With an
        // event at 0.25, a length of 1 and a state time of 2.5, floor(2.25) gives 2 and the
        // recorded time is 2.25.
        const double cycles = std::floor((state.GetTime() - eventTime) / state.GetLength());
        playbackTime = (float)(eventTime + cycles * state.GetLength());
        break;
    }
    AnimationEventProbeTimes().push_back(playbackTime);
    const EngineString line = FormatString("AnimationEventProbe: %.2f", playbackTime);
    LogString(line.c_str(), 0, __FILE__, __LINE__, kLogModeLog);
}

// Returns a reference to the pointer, so a caller can also set it back to null before a run.
KemraEngine::AnimationEvent*& LastAnimationEventValue()
{
    static KemraEngine::AnimationEvent* value = nullptr;
    return value;
}

void AnimationEventProbe::OnAnimationEventValue(KemraEngine::AnimationEvent* event)
{
    LastAnimationEventValue() = event;
}

namespace
{
using namespace covane;

// OnTwoParameters is listed too, so that the runtime knows a method of that name with a signature
// events cannot use.
constexpr MethodDef kProbeMethods[] = {
    COVANE_METHOD(AnimationEventProbe, OnAnimationEvent, kMethodPrivate),
    COVANE_METHOD(AnimationEventProbe, OnAnimationEventValue, kMethodPrivate),
    COVANE_METHOD(AnimationEventProbe, OnTwoParameters, kMethodPrivate),
};
constexpr ClassDef kProbe = WithMethods(DeclareClass(kAssembly, "KemraTests", "AnimationEventProbe",
                                            "KemraEngine.MonoBehaviour", kTypePublic, sizeof(AnimationEventProbe)),
    kProbeMethods);
COVANE_REGISTER_CLASS(RegisteredAnimationEventProbe, kProbe)
}
}
