/*
 * Times a HUD's update and the stepping of 50 moving sprites, each beside a reference that does
 * the bare work. The cases reach their objects through World(), which starts scripting and builds
 * the scene on its first call, so they can run in any order or alone. Because that call stands
 * before the timed loop, the set-up is not measured. The scripted animators keep their motion from
 * one pass to the next, while the plain records are built afresh whenever their case is entered.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/HudScreen.h"
#include "Game/Screens/TransformAnimator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/EventManager.h"
#include "Tests/Support/ScriptingWorld.h"

// The HUD's per-frame costs against references in the same run:
// - HudScreen::Update on a frame where no counter changed, beside reading
//   the player's three counters directly (the same live test and getters);
// - one frame of 50 moving TransformAnimators, beside the same arithmetic in
//   a plain C++ loop over 50 records.
namespace
{
constexpr int kAnimatorCount = 50;
// A power of two, so the step of 0.015625 is exact in a float.
constexpr float kFrameSeconds = 1.0f / 64.0f;

KemraEngine::GameObject* NewObject(const char* name)
{
    return KemraEngine::GameObject::New(covane::StringNew(name));
}

KemraEngine::Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<KemraEngine::Transform*>(component->get_transform());
}

struct ScreensWorld
{
    HudScreen* hud = nullptr;
    PlayerCharacter* player = nullptr;
    std::array<TransformAnimator*, kAnimatorCount> animators{};

    ScreensWorld()
    {
        // The thread's memory set-up comes first, then the scripting world, since the objects
        // below need a running runtime.
        GetMemoryManager().ThreadInitialize();
        StartScriptingWorld("Game.dll", "bench_screens");
        SetWorldPlaying(true);
        // The run's state only: its loop stays off.
        RunController* run = NewObject("Run")->AddComponent<RunController>();
        run->set_enabled(false);
        run->running = true;
        player = NewObject("Player")->AddComponent<PlayerCharacter>();
        // Set before the HUD's first Update, so that call takes these values up and the measured
        // ones find the same numbers.
        player->statScore = 1250;
        player->runValueB = 3;
        player->statCoinsCollected = 42;
        KemraEngine::GameObject* hudObject = NewObject("Hud");
        hud = hudObject->AddComponent<HudScreen>();
        hud->scoreLabel = NewObject("Score")->AddComponent<UILabel>();
        hud->secondLabel = NewObject("Second")->AddComponent<UILabel>();
        hud->coinsLabel = NewObject("Coins")->AddComponent<UILabel>();
        hud->tintMode = HudScreen::kTintStay;
        // The first update writes the counters; the measured ones change nothing.
        hud->Update();
        for (int i = 0; i < kAnimatorCount; ++i)
            animators[static_cast<size_t>(i)] = MakeAnimator(i);
    }

    static TransformAnimator* MakeAnimator(int index)
    {
        KemraEngine::GameObject* holder = NewObject("Sprite");
        KemraEngine::GameObject* image = NewObject("Image");
        TransformOf(image->AddComponent<UISprite>())->set_parent(static_cast<KemraEngine::Transform*>(holder->get_transform()));
        TransformAnimator* animator = holder->AddComponent<TransformAnimator>();
        animator->Init();
        animator->Reset();
        // Written after Init and Reset, so nothing those two set can replace the values, and
        // before Play. The plain records repeat the numbers by hand, so a change here belongs
        // there too.
        animator->velocity = KemraEngine::Vector3(static_cast<float>(index), 800.0f, 0.0f);
        animator->gravityOn = true;
        animator->spin = 1000.0f;
        animator->targetScale = KemraEngine::Vector3(0.6f, 0.6f, 1.0f);
        // Long enough never to end while measured.
        animator->duration = 1.0e9f;
        animator->Play();
        return animator;
    }
};

ScreensWorld& World()
{
    static ScreensWorld world;
    return world;
}

void BM_HudUpdateNoChange(benchmark::State& state)
{
    HudScreen* hud = World().hud;
    for (auto _ : state)
        hud->Update();
    benchmark::DoNotOptimize(hud->shownScore);
}
BENCHMARK(BM_HudUpdateNoChange);

void BM_HudUpdateNoChangeReferenceDirectRead(benchmark::State& state)
{
    // Called for its set-up alone: the loop takes the player from PlayerCharacter::Instance, again
    // in each pass, so that the static read and the live test count in the cost.
    World();
    int32_t sum = 0;
    for (auto _ : state)
    {
        PlayerCharacter* player = PlayerCharacter::Instance;
        if (Game::IsLive(player))
            sum += player->GetRunScore() + player->GetRunValueB() + player->GetRunCoins();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_HudUpdateNoChangeReferenceDirectRead);

void BM_Animators50(benchmark::State& state)
{
    ScreensWorld& world = World();
    for (auto _ : state)
        for (TransformAnimator* animator : world.animators)
            animator->StepBy(kFrameSeconds);
    state.SetItemsProcessed(int64_t(state.iterations()) * kAnimatorCount);
}
BENCHMARK(BM_Animators50);

// The same per-frame arithmetic on plain records.
struct MotionRecord
{
    float position[3];
    float velocity[3];
    float angle;
    float scale[3];
    float startScale[3];
    float targetScale[3];
    float elapsed;
    float duration;
    float spin;
    float gravity;
};

// Kept out of line so that each record costs a real call and the work of several records is not
// merged. The duration must not be zero, as the progress divides by it; the clamp on elapsed keeps
// the progress at 1 or below.
__attribute__((noinline)) void StepRecord(MotionRecord& record, float dt)
{
    record.elapsed = std::fmin(record.elapsed + dt, record.duration);
    const float t = record.elapsed / record.duration;
    for (int axis = 0; axis < 3; ++axis)
        record.position[axis] += record.velocity[axis] * dt;
    // Gravity comes after the move, so a step travels at the speed it began with: at 800 up and
    // 1/64 s the record rises 12.5, then its speed falls by 1500 / 64 to 776.5625.
    record.velocity[1] -= record.gravity * dt;
    record.angle += record.spin * dt;
    for (int axis = 0; axis < 3; ++axis)
        record.scale[axis] = record.startScale[axis] + (record.targetScale[axis] - record.startScale[axis]) * t;
}

void BM_Animators50ReferencePlainLoop(benchmark::State& state)
{
    std::array<MotionRecord, kAnimatorCount> records{};
    // The values are matched to MotionRecord's fields by position, ending in elapsed, duration,
    // spin and gravity, so the struct's order and this list must change together.
    for (int i = 0; i < kAnimatorCount; ++i)
        records[static_cast<size_t>(i)] = MotionRecord{{0, 0, 0}, {static_cast<float>(i), 800.0f, 0}, 0.0f, {1, 1, 1},
            {1, 1, 1}, {0.6f, 0.6f, 1.0f}, 0.0f, 1.0e9f, 1000.0f, 1500.0f};
    for (auto _ : state)
    {
        for (MotionRecord& record : records)
            StepRecord(record, kFrameSeconds);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAnimatorCount);
}
BENCHMARK(BM_Animators50ReferencePlainLoop);
}
