#pragma once

#include "Game/Gameplay/GameEntity.h"
#include "ScriptAPI/rendering/Camera.h"

struct PlayerCharacter;
struct ScreenBase;

// The camera that follows the run. Before a run it flies its intro path
// from the start position to the run view; during a run it keeps its pivot
// on the target, tracks the target's ground height smoothly, places itself
// behind and above the pivot (on the ground, in the air or under the
// override), moves no faster than the target, looks at the pivot and adds
// its shake. A shake request with a delay only records itself as pending:
// nothing starts it later.
struct RunCamera : GameEntity
{
    static constexpr const char* kScriptTypeName = "RunCamera";
    // The height the pivot eases from while the run's intro counts down.
    static constexpr float kIntroPivotHeight = 10.0f;
    static constexpr float kHeightTrackingSpeed = 50.0f;
    static constexpr float kGridStep = 200.0f;

    KemraEngine::Ref<KemraEngine::Component> pivot;
    KemraEngine::Ref<GameEntity> target;
    KemraEngine::Ref<PlayerCharacter> player;
    KemraEngine::Ref<KemraEngine::Transform> gridFollower;
    // KemraEngine.Renderer[]: the renderers under the camera, inactive ones too.
    covane::Array* childComponents;
    KemraEngine::Ref<KemraEngine::Camera> cameraComponent;
    float trackedHeight;
    float upOffset;
    float backDistance;
    float heightOffset;
    float groundUp;
    float airUp;
    float overrideUp;
    float groundBack;
    float airBack;
    float overrideBack;
    float groundHeight;
    float airHeight;
    float overrideHeight;
    bool useOverride;
    float introDuration;
    KemraEngine::Vector3 startPosition;
    KemraEngine::Vector3 runViewPosition;
    // Where the camera wants to be this frame.
    KemraEngine::Vector3 desiredPosition;
    bool shaking;
    bool shakePending;
    float pendingDelay;
    float pendingAmplitude;
    float pendingDuration;
    float pendingFrequency;
    float shakeTime;
    float shakeDecay;
    float shakeAmplitude;
    float shakeDuration;
    float shakeFrequency;
    KemraEngine::Ref<ScreenBase> fadeScreen;
    bool introActive;
    bool snapToDesired;
    // Set while an obstacle ahead is marked as a guide.
    bool guideFlag;
    bool menuView;
    int32_t resets;
    // The game time (KemraEngine.Time::get_time) the last requested shake starts at.
    float shakeStartTime;

    static RunCamera* Instance;

    void Construct();
    void Awake();
    void Start();
    void Update();
    KemraEngine::Camera* GetCamera();
    void Reset();
    void SetMenuView(bool menu) { menuView = menu; }
    void StartIntro(bool skip);
    void EndIntro();
    // Nothing unless amplitude and duration are above 0. With a delay above
    // 0 the shake waits as the pending one; otherwise it starts now.
    void Shake(float amplitude, float duration, float frequency, float delay);
    // The run's crash: a one-second shake at full strength.
    void StartCrashReaction();
    void SnapGridFollower();
    // The grid coordinate of `value`: truncated towards zero to a multiple of 200.
    static float GridSnap(float value);

private:
    KemraEngine::Transform* PivotTransform();
    void LookAtPivot();
    void PlacePivotOnTarget();
    void UpdateIntro();
    // Steps 6-11 of the follow: the placement case, the height and the move.
    void Follow(KemraEngine::Vector3 speedReference, bool airborne);
    void StepShake();
};

// Copies a source camera's pose and lens onto the camera of its own object
// every frame.
struct CameraClipSetup : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "CameraClipSetup";

    KemraEngine::Ref<KemraEngine::Camera> source;
    KemraEngine::Ref<KemraEngine::Transform> ownTransform;
    KemraEngine::Ref<KemraEngine::Camera> ownCamera;

    void Awake();
    void Start() {}
    void Update();
    void LateUpdate() {}
};
