#pragma once

#include "Game/GameAssembly.h"
#include "Game/UIKit/IgnoreTimeScale.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"

// The widget kit's tween: a factor running from 0 to 1 over `duration` real
// seconds on the real-time base's clock (menus keep moving while the game's
// time scale is 0), after `delay`, once, looping or back and forth, shaped
// by an easing curve and written to its target by the subclass's virtual
// ApplyFactor. A Once tween that ends sends `finishMessage` to
// `finishReceiver` and disables itself unless the receiver restarted it.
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
    enum Style : int32_t
    {
        kOnce = 0,
        kLoop = 1,
        kPingPong = 2,
    };
    // Shared with the buttons and the active animation.
    enum Direction : int32_t
    {
        kReverse = -1,
        kToggle = 0,
        kForward = 1,
    };

    int32_t easing;
    int32_t style;
    float delay;
    float duration;
    bool squaredCurve;
    int32_t group;
    KemraEngine::Ref<KemraEngine::GameObject> finishReceiver;
    covane::String* finishMessage;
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
    float GetFactor() { return factor; }
    int32_t GetDirection() { return amountPerSecond < 0.0f ? kReverse : kForward; }
    void Play(bool forward);
    void PlayForward() { Play(true); }
    void Reset();
    void Toggle();
    void Pause() { paused = true; }
    void Resume() { paused = false; }
    void Sample(float at, bool finished);
    // The names the run-halted screens call.
    void SetActiveFlag() { Pause(); }
    void ClearActiveFlag() { Resume(); }

    // The value of the easing curve `easing` at v in 0..1.
    static float Ease(int32_t easing, bool squared, float v);
    static float BounceCurve(float x);
    // from x (1 - at) + to x at, component by component.
    static KemraEngine::Vector3 Blend(KemraEngine::Vector3 from, KemraEngine::Vector3 to, float at);
    // The tween's own transform, kept in `cache` after the first look-up.
    KemraEngine::Transform* OwnTransform(KemraEngine::Ref<KemraEngine::Transform>& cache);

    // Finds or adds the tween T on `target`, restarts it from factor 0 over
    // `seconds` as a Once tween, keeping its other settings; a non-positive
    // duration jumps to the end at once.
    template<class T>
    static T* Begin(KemraEngine::GameObject* target, float seconds);

protected:
    // Begin without the jump: the starters set both ends first, then call
    // JumpIfInstant.
    template<class T>
    static T* Prepare(KemraEngine::GameObject* target, float seconds)
    {
        return static_cast<T*>(PrepareOfType(target, KemraEngine::TypeOf<T>(), seconds));
    }
    // A tween of no duration ends at once: sampled at 1, then disabled.
    void JumpIfInstant();

private:
    static UITweener* PrepareOfType(KemraEngine::GameObject* target, covane::TypeObject* type, float seconds);
};

template<class T>
T* UITweener::Begin(KemraEngine::GameObject* target, float seconds)
{
    T* tween = Prepare<T>(target, seconds);
    tween->JumpIfInstant();
    return tween;
}
