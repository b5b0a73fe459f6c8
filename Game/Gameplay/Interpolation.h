#pragma once

#include <cstdint>

#include "Game/GameAssembly.h"
#include "Platform/ScriptRuntime/Coroutine.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "ScriptAPI/math/MathValueTypes.h"

namespace KemraEngine
{
struct Transform;
}

// Easing, and lazy step and point sequences for coroutines that move
// things one frame at a time. All arithmetic is single precision.
//
// The sequences are script enumerators (`MoveNext`, `Current`): each step
// computes one value when the caller advances it. Timers and eased paths by
// duration follow the game clock (`FrameTime::Delta`, scaled), so they hold
// still while the game is frozen. Current is a boxed System.Single (timers),
// System.Int32 (counters) or KemraEngine.Vector3 (paths); FloatOf, IntOf and
// VectorOf read them.
struct Interpolation : covane::Object
{
    static constexpr const char* kScriptTypeName = "Interpolation";

    enum class EaseType : int32_t
    {
        Linear,
        EaseInQuad,
        EaseOutQuad,
        EaseInOutQuad,
        EaseInCubic,
        EaseOutCubic,
        EaseInOutCubic,
        EaseInQuart,
        EaseOutQuart,
        EaseInOutQuart,
        EaseInQuint,
        EaseOutQuint,
        EaseInOutQuint,
        EaseInSine,
        EaseOutSine,
        EaseInOutSine,
        EaseInExpo,
        EaseOutExpo,
        EaseInOutExpo,
        EaseInCirc,
        EaseOutCirc,
        EaseInOutCirc,
    };
    static constexpr int32_t kEaseTypeCount = 22;

    // (start, distance, elapsedTime, duration) -> value: start at 0, start +
    // distance at elapsedTime >= duration (the exponential kinds excepted).
    using EaseFunction = float (*)(float start, float distance, float elapsedTime, float duration);
    // Node `index` of a node array as a point, read each time it is needed.
    using ToVector3 = KemraEngine::Vector3 (*)(covane::Array* nodes, size_t index);

    // Null for a type outside 0..21.
    static EaseFunction EaseFor(EaseType type);

    // A transform node's world position; a live transform is required.
    static KemraEngine::Vector3 PositionOf(covane::Array* transforms, size_t index);
    // A Vector3 node itself.
    static KemraEngine::Vector3 SameVector(covane::Array* vectors, size_t index);

    // Elapsed game time: 0, then the running sum of scaled deltas while below
    // `duration`, then the first sum at or past it (not clamped), then the end.
    // Nothing for duration <= 0.
    static covane::CoroutineEnumerator* MakeTimer(float duration);
    // start, start + step, ... while <= end. A step <= 0 never ends.
    static covane::CoroutineEnumerator* MakeCounter(int32_t start, int32_t end, int32_t step);

    // start to end eased per component, over game time or over slices + 2
    // counted steps (0 .. slices + 1 of a total of slices + 1).
    static covane::CoroutineEnumerator* MakeEasedPath(EaseType ease, KemraEngine::Vector3 start,
        KemraEngine::Vector3 end, float duration);
    static covane::CoroutineEnumerator* MakeEasedPath(EaseType ease, KemraEngine::Vector3 start,
        KemraEngine::Vector3 end, int32_t slices);

    // Eased Bezier curves through `nodes` (at least two), the nodes re-read
    // at every step so that moving transforms are followed.
    static covane::CoroutineEnumerator* MakeBezierPath(EaseType ease, covane::Array* nodes, ToVector3 toVector3,
        float duration);
    static covane::CoroutineEnumerator* MakeBezierPath(EaseType ease, covane::Array* nodes, ToVector3 toVector3,
        int32_t slices);
    // Catmull-Rom segments through `nodes` (at least two): the first node,
    // then slices + 1 points per segment ending on the segment's end node.
    // Without loop 1 + (count - 1) * (slices + 1) points; a loop never ends.
    static covane::CoroutineEnumerator* MakeCatmullRomPath(covane::Array* nodes, ToVector3 toVector3,
        int32_t slices, bool loop);

    // De Casteljau's construction with the easing as the blend. Overwrites
    // `points` (a Vector3 array); the result is its first element.
    static KemraEngine::Vector3 BezierPoint(EaseType ease, covane::Array* points, float elapsedTime, float duration);
    static KemraEngine::Vector3 CatmullRomPoint(KemraEngine::Vector3 previous, KemraEngine::Vector3 start,
        KemraEngine::Vector3 end, KemraEngine::Vector3 next, float elapsedTime, float duration);

    // The values sequences yield as Current.
    static float FloatOf(covane::Object* boxed);
    static int32_t IntOf(covane::Object* boxed);
    static KemraEngine::Vector3 VectorOf(covane::Object* boxed);
};
