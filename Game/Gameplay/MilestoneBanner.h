#pragma once

#include "Game/GameAssembly.h"
#include "Platform/ScriptRuntime/Coroutine.h"
#include "ScriptAPI/math/MathValueTypes.h"

struct TweenPosition;
struct UILabel;

// One line of the milestone banner and how long it stays.
struct BannerLine : covane::Object
{
    static constexpr const char* kScriptTypeName = "BannerLine";

    covane::String* text;
    float duration;

    static BannerLine* New(covane::String* text);
};

// The banner that slides in with the distance milestones of a run: every
// 250 m up to 1000 m, then every 500 m. Banners wait in a queue and show one
// after the other.
struct MilestoneBanner : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "MilestoneBanner";
    static constexpr const char* kMilestoneTextKey = "MILESTONE_TEXT";
    static constexpr float kSlideSeconds = 0.25f;
    // The last distance that still steps by 250 (1250 itself is never announced).
    static constexpr int32_t kShortStepsEnd = 1248;

    int32_t nextMilestone;
    KemraEngine::Vector3 hiddenPosition;
    KemraEngine::Vector3 shownPosition;
    // List`1<BannerLine>: one line a batch, in the order they were shown.
    covane::ListObject* queue;
    KemraEngine::Ref<UILabel> label;
    KemraEngine::Ref<TweenPosition> slideTween;

    static MilestoneBanner* Instance;

    void Construct();
    void Awake() { Instance = this; }
    void Start() { Instance = this; }
    void Update();
    // The milestone the distance `metres` announces this frame (moving
    // `next` on to it), or 0.
    static int32_t StepMilestone(int32_t& next, int32_t metres);
    void Show(covane::String* text);
    void Reset();
    // Shows the queued banners one after the other until the queue is empty.
    covane::CoroutineEnumerator* DisplayRoutine();

private:
    void Slide(KemraEngine::Vector3 to);
};
