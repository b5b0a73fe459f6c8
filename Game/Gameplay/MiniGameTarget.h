#pragma once

#include "Game/GameAssembly.h"
#include "Platform/ScriptRuntime/Coroutine.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/math/MathValueTypes.h"
#include "ScriptAPI/rendering/Camera.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

struct MiniGameTargetLabel;
struct UIWidget;

// The projectile thrown at a target: the value the controller gives it and
// whether it flies.
struct MiniGameProjectile : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "MiniGameProjectile";

    int32_t value;
    bool flying;
};

// One of the mini-game's six targets: a small state machine driven by a
// timer and by per-frame motion, telling its controller about each finished
// phase. Idle → thrown (0.25 s) → hit (until the hit clip ends) → done, then
// centred for a second and, for points and multipliers, flown to the counter.
struct MiniGameTarget : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "MiniGameTarget";
    static constexpr const char* kIdleClip = "idle";
    static constexpr const char* kRestClip = "rest";
    static constexpr const char* kHitClip = "hit";

    enum State : int32_t
    {
        Idle = 0,
        Waiting = 1,
        Thrown = 2,
        Hit = 3,
        Done = 4,
        Centering = 5,
        ToCounter = 6,
        None = 7,
    };

    int32_t state;
    float timer;
    int32_t pendingState;
    float centerHoldTime;
    KemraEngine::Ref<KemraEngine::GameObject> body;
    KemraEngine::Ref<KemraEngine::GameObject> labelAnchor;
    KemraEngine::Ref<KemraEngine::Component> hitEffect;
    KemraEngine::Ref<KemraEngine::GameObject> projectile;
    KemraEngine::Ref<KemraEngine::Renderer> projectileRenderer;
    KemraEngine::Ref<MiniGameProjectile> projectileState;
    MiniGameTargetLabel* prizeSlot;
    KemraEngine::Ref<KemraEngine::GameObject> prizeHolder;
    KemraEngine::Ref<UIWidget> prizeWidget;
    KemraEngine::Vector3 baseScale;
    float scaleFactor;
    // baseScale was read off the body (the controller scales a target before
    // its Start).
    bool baseScaleRead;
    bool opened;
    bool applied;
    KemraEngine::Vector3 hitOffset;
    KemraEngine::Vector3 throwStart;
    float throwProgress;
    KemraEngine::Ref<KemraEngine::Behaviour> animation;
    covane::Object* collectRoutine;
    KemraEngine::Vector3 flightGoal;
    // The four events, each with the target as its argument.
    struct TargetEvent1 : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "MiniGameTarget/TargetEvent1";
    };
    struct TargetEvent2 : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "MiniGameTarget/TargetEvent2";
    };
    struct TargetEvent3 : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "MiniGameTarget/TargetEvent3";
    };
    struct TargetEvent4 : covane::Delegate
    {
        static constexpr const char* kScriptTypeName = "MiniGameTarget/TargetEvent4";
    };
    TargetEvent1* Pressed;
    TargetEvent3* HitFinished;
    TargetEvent4* CenterFinished;
    TargetEvent2* CounterReached;

    void add_Pressed(TargetEvent1* handler);
    void remove_Pressed(TargetEvent1* handler);
    void add_HitFinished(TargetEvent3* handler);
    void remove_HitFinished(TargetEvent3* handler);
    void add_CenterFinished(TargetEvent4* handler);
    void remove_CenterFinished(TargetEvent4* handler);
    void add_CounterReached(TargetEvent2* handler);
    void remove_CounterReached(TargetEvent2* handler);
    // Subscribes `listener`'s one-argument methods of those names to the four events.
    void Subscribe(KemraEngine::MonoBehaviour* listener, const char* pressed, const char* hitFinished,
        const char* centerFinished, const char* counterReached);

    void Construct();
    void Start();
    void Update();

    void SetState(int32_t s);
    void Throw() { SetState(Thrown); }
    void ScheduleState(int32_t next, float seconds)
    {
        timer = seconds;
        pendingState = next;
    }
    void HitAfter(float delay);
    void FlyToCenter(KemraEngine::Vector3 point);
    void FlyToCounter(KemraEngine::Vector3 point);
    void StartCollect(KemraEngine::Vector3 point, float duration);
    covane::CoroutineEnumerator* CollectRoutine(KemraEngine::Vector3 point, float duration);
    void Finish();
    bool IsBusy() { return state != Idle; }
    void PlayRestAnimation();
    void SetScaleFactor(float f);
    float GetScaleFactor() { return scaleFactor; }
    void SetProjectileValue(int32_t v);
    int32_t PrizeKind();
    float PrizeAmount();
    // The UI kit's click: raises Pressed unless waiting or hit.
    void OnPressed();
    void OnClick() { OnPressed(); }

private:
    void Raise(covane::Delegate* event);
    void OnStateChanged(int32_t from, int32_t to);
    void SpawnPrizePicture();
    void PlayClip(const char* name);
    void ReadBaseScale();
    void SetPrizeAlpha(float alpha);
};

// Fits the mini-game's orthographic camera: half the design pixel height,
// widened so that the design width always fits across a narrow screen.
struct MiniGameCameraFitter : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "MiniGameCameraFitter";

    KemraEngine::Ref<KemraEngine::Camera> camera;
    float pixelHeight;
    float designWidth;

    void Awake();
    void Start() { Fit(); }
    void Fit();
    // The size for a screen of `height` over `width` from `current`.
    static float FittedSize(float current, float pixelHeight, float designWidth, float height, float width);
};
