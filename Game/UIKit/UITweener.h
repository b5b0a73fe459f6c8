#pragma once

#include "Game/GameAssembly.h"
#include "Game/UIKit/IgnoreTimeScale.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"

// The widget kit's tween: a factor running from 0 to 1 over `duration` real
// seconds on the real-time base's clock (menus keep moving while the game's
// time scale is 0), shaped by
// an easing curve and written to its target by the subclass's virtual
// ApplyFactor. This form plays Once; a run-halted flag holds it in place.
struct UITweener : IgnoreTimeScale
{
    static constexpr const char* kScriptTypeName = "UITweener";

    enum Easing : int32_t
    {
        kLinear = 0,
        kEaseIn = 1,
        kEaseOut = 2,
        kEaseInOut = 3,
        kBounceIn = 4,
        kBounceOut = 5,
    };

    int32_t easing;
    int32_t style;
    float delay;
    float duration;
    bool squaredCurve;
    int32_t group;
    float startTime;
    float cachedDuration;
    float amountPerSecond;
    float factor;
    bool paused;

    void Construct();
    void Start();
    void Update();
    // Virtual: writes the eased factor to the target.
    void ApplyFactor(float, bool) {}
    // Virtual: called by Begin on a tween it has just added.
    void Init() {}

    float GetAmountPerSecond();
    void Play(bool forward);
    void PlayForward() { Play(true); }
    void Reset();
    void Sample(float at, bool finished);
    // The run-halted flag: while set the tween does not tick at all, so the
    // halted time is handed out on the first frame after it clears.
    void SetActiveFlag() { paused = true; }
    void ClearActiveFlag() { paused = false; }

    // The value of the easing curve `easing` at v in 0..1.
    static float Ease(int32_t easing, bool squared, float v);
    // from x (1 - at) + to x at, component by component.
    static KemraEngine::Vector3 Blend(KemraEngine::Vector3 from, KemraEngine::Vector3 to, float at);
    // The tween's own transform, kept in `cache` after the first look-up.
    KemraEngine::Transform* OwnTransform(KemraEngine::Ref<KemraEngine::Transform>& cache);

    // Finds or adds the tween T on `target`, restarts it from factor 0 over
    // `seconds`, keeping its other settings; a non-positive duration jumps
    // to the end at once.
    template<class T>
    static T* Begin(KemraEngine::GameObject* target, float seconds);

private:
    static UITweener* BeginOfType(KemraEngine::GameObject* target, covane::TypeObject* type, float seconds);
};

template<class T>
T* UITweener::Begin(KemraEngine::GameObject* target, float seconds)
{
    return static_cast<T*>(BeginOfType(target, KemraEngine::TypeOf<T>(), seconds));
}
