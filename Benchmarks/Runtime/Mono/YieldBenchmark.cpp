/*
 * Compares resuming script coroutines through the delayed-call manager with invoking MoveNext
 * directly on enumerators of the same method. Both benchmarks share one world, built on first use,
 * that starts or reuses the scripting runtime, installs its own clock and delayed-call manager,
 * and creates a single component. The coroutine benchmark advances the clock by a frame before
 * each manager pass, while the direct one resolves MoveNext once and calls it on each enumerator
 * in turn. Both check a shared step counter after timing and report an error if the work done does
 * not match the iterations.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "Platform/ScriptRuntime/Coroutine.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingStartup.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/TimeSeam.h"
#include "ScriptAPI/core/Behaviours.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

// 1,000 coroutines that yield null, resumed by one after-Update pass of the
// delayed-call manager, beside 1,000 ScriptingInvocation calls of the same
// enumerators' MoveNext: what the coroutine machinery adds to the step itself.
namespace
{
constexpr int kCoroutines = 1000;
constexpr const char* kAssembly = "MonoBench.dll";

struct Spinner : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "Bench.Spinner";
    // One counter for every enumerator and both benchmarks. It is not reset between runs, so each
    // benchmark takes a snapshot and compares the difference.
    static inline int64_t steps = 0;
    covane::CoroutineEnumerator* Spin()
    {
        // The loop has no exit, so an enumerator can be stepped for as many iterations as the
        // benchmark asks. Each resume continues after the yield, adds one to steps and yields
        // again, which gives exactly one count per step.
        for (;;)
        {
            ++steps;
            co_yield nullptr;
        }
    }
};

constexpr covane::MethodDef kSpinnerMethods[] = {COVANE_METHOD(Spinner, Spin, covane::kMethodPublic)};
constexpr covane::ClassDef kSpinner = covane::WithMethods(covane::DeclareClass(kAssembly, "Bench", "Spinner",
                                                              "KemraEngine.MonoBehaviour", covane::kTypePublic,
                                                              sizeof(Spinner)),
    kSpinnerMethods);
COVANE_REGISTER_CLASS(BenchSpinner, kSpinner)

// The frame clock of the passes: each pass is a new frame, so continuations
// that wait for the next frame are due.
class BenchClock : public ITimeSource
{
public:
    // Time stands still at zero; only the frame count moves, and the benchmark advances it by
    // hand.
    double GetFixedTime() const override { return 0.0; }
    double GetFrameTime() const override { return 0.0; }
    double GetCurTime() const override { return 0.0; }
    int32_t GetFrameCount() const override { return frame; }
    int32_t frame = 0;
};

// The engine with scripting, shared with the other benchmarks of this
// program: whatever another world already started is reused (the runtime and
// the object model start once per process). The script class lives in the
// benchmarks' common assembly, which the script manager opens.
struct World
{
    World()
    {
        GetMemoryManager().ThreadInitialize();
        if (GetRegisteredClassCount() == 0)
            StartObjectModel();
        // Either condition alone calls for the setup: the runtime may be up while no script
        // manager exists yet.
        if (!IsScriptingInitialized() || GetMonoManagerIfAsset() == nullptr)
        {
            const char* argv[] = {"bench_mono"};
            InitializeScripting("Managed", "Managed", 1, argv, &RegisterAllInternalCalls);
            MonoManager* manager = static_cast<MonoManager*>(
                CreateObjectFromClassID(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            // The names have to be in place before AwakeFromLoad, because the class lookup further
            // down relies on this assembly being loaded.
            manager->GetAssemblyNames() = {"KemraEngine.dll", kAssembly};
            manager->AwakeFromLoad(kDidLoadFromDisk);
        }
        SetWorldPlaying(true);
        previousClock = &GetTimeSource();
        // The clock is installed by address, so this object must stay where it is while the clock
        // is in use. The static in GetWorld ensures that.
        SetTimeSource(&clock);
        previousCalls = GetManagerPtrFromContext(kDelayedCallManager);
        calls = static_cast<DelayedCallManager*>(
            CreateObjectFromClassID(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // Installed before the component is created, so that its queued Start lands in this
        // manager, which the Update call below runs.
        SetManagerInContext(kDelayedCallManager, calls);

        ScriptingClassPtr klass = covane::ClassFromFullName("Bench.Spinner");
        MonoScript* script = MonoScript::CreateForClass(klass);
        Kemra::GameObject* gameObject = CreateGameObjectWithTransform("Spinner");
        behaviour = static_cast<MonoBehaviour*>(
            CreateObjectFromClassID(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetScript(PPtr<MonoScript>(script));
        gameObject->AddComponentAndAwake(behaviour);
        // Looked up once and reused for every enumerator. The result can be null, so both
        // benchmarks test it before use.
        spin = behaviour->FindMethod("Spin");
        // Start is queued for the first pass; run it now, outside the measurement.
        calls->Update(DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kRunStartupFrame);
    }

    // A fresh enumerator of Spin, not started as a coroutine.
    ScriptingObjectPtr NewEnumerator()
    {
        // Each invocation yields a separate enumerator with its own position, though all of them
        // run on the one component instance. The caller gets a bare pointer and must keep the
        // object alive itself.
        ScriptingInvocation call(spin);
        call.object = behaviour->GetInstance();
        return call.Invoke(nullptr);
    }

    BenchClock clock;
    ITimeSource* previousClock = nullptr;
    Object* previousCalls = nullptr;
    DelayedCallManager* calls = nullptr;
    MonoBehaviour* behaviour = nullptr;
    ScriptingMethod spin;
};

World& GetWorld()
{
    static World world;
    return world;
}

void BM_CoroutinesYieldingNullResumedByTheAfterUpdatePass(benchmark::State& state)
{
    World& world = GetWorld();
    if (world.behaviour == nullptr || world.spin.IsNull())
    {
        state.SkipWithError("no script component");
        return;
    }
    for (int i = 0; i < kCoroutines; ++i)
        world.behaviour->StartCoroutineManaged("Spin", nullptr);
    // Taken after the coroutines are started, so a step made while starting one is not counted as
    // part of a pass.
    const int64_t before = Spinner::steps;
    for (auto _ : state)
    {
        // The frame must advance before the pass, or the continuations would not be due and the
        // check below would fail.
        ++world.clock.frame;
        world.calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    // With 10 iterations, for example, steps must have grown by exactly 10,000; a coroutine that
    // was missed or resumed twice shows up as a difference.
    if (Spinner::steps - before != int64_t(state.iterations()) * kCoroutines)
        state.SkipWithError("not every coroutine stepped once per pass");
    // The library may call this function several times with different iteration counts. Endless
    // coroutines left over from one run would step again in the next, giving 2,000 steps per pass
    // instead of 1,000.
    world.behaviour->StopAllCoroutines();
    state.SetItemsProcessed(int64_t(state.iterations()) * kCoroutines);
}
BENCHMARK(BM_CoroutinesYieldingNullResumedByTheAfterUpdatePass);

void BM_MoveNextThroughScriptingInvocation(benchmark::State& state)
{
    World& world = GetWorld();
    if (world.behaviour == nullptr || world.spin.IsNull())
    {
        state.SkipWithError("no script component");
        return;
    }
    std::vector<ScriptingGCHandle> handles;
    std::vector<ScriptingObjectPtr> enumerators;
    for (int i = 0; i < kCoroutines; ++i)
    {
        enumerators.push_back(world.NewEnumerator());
        // The handle is taken right after creation, before the next enumerator is allocated, so a
        // collection cannot reclaim an object known only through the vector.
        handles.push_back(ScriptingGCHandleNew(enumerators.back()));
    }
    const CoreScriptingClasses& core = GetScriptingManager()->GetCoreClasses();
    ScriptingMethod moveNext;
    // All the enumerators come from the same method, so the MoveNext resolved on the first one
    // serves for the rest, and the lookup stays out of the timing.
    ScriptingMethodFromVirtual(moveNext, enumerators.front(), core.iEnumeratorMoveNext);
    const int64_t before = Spinner::steps;
    for (auto _ : state)
    {
        for (ScriptingObjectPtr enumerator : enumerators)
        {
            // Built anew for each call, so the measured cost includes setting up the invocation as
            // well as the step.
            ScriptingInvocation invocation(moveNext);
            invocation.object = enumerator;
            ScriptingObjectPtr exception = nullptr;
            benchmark::DoNotOptimize(invocation.InvokeReturnsBool(&exception, false));
        }
    }
    if (Spinner::steps - before != int64_t(state.iterations()) * kCoroutines)
        state.SkipWithError("not every enumerator stepped once per round");
    // Reached even when the check above reports an error, since SkipWithError does not return from
    // the function; each handle would otherwise keep its enumerator alive.
    for (ScriptingGCHandle handle : handles)
        ScriptingGCHandleFree(handle);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCoroutines);
}
BENCHMARK(BM_MoveNextThroughScriptingInvocation);
}
