#pragma once

#include <vector>

#include "ScriptAPI/animation/AnimationEvents.h"
#include "ScriptAPI/core/Behaviours.h"

// A script component of "KemraTests.dll" that animation events call: it
// records the playback time at which each event lies (the event's time in
// the clip plus the whole clip lengths its state has played before), in
// call order, and logs "AnimationEventProbe: <time>".
namespace kemratests
{
struct AnimationEventProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.AnimationEventProbe";
    void OnAnimationEvent(float eventTime);
    // Keeps the event value it is given.
    void OnAnimationEventValue(KemraEngine::AnimationEvent* event);
    // A parameter list events cannot serve.
    void OnTwoParameters(float a, int32_t b) { (void)a; (void)b; }
};

std::vector<float>& AnimationEventProbeTimes();
// The last value OnAnimationEventValue was given (null before).
KemraEngine::AnimationEvent*& LastAnimationEventValue();
}
