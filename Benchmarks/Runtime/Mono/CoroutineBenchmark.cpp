/*
 * Measures resuming script coroutines through the delayed-call manager against calling MoveNext on
 * the same kind of enumerator directly. GetWorld builds one World on first use, holding the
 * runtime, managers, clock and a behaviour with a Spin method, and both cases share it. Control
 * goes from a frame step to DelayedCallManager::Update and on to the coroutines, or from
 * ScriptingInvocation straight to the enumerator. Either way Spin adds to Spinner::steps, and each
 * case checks that total to prove the expected work took place.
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
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/TimeSeam.h"
#include "ScriptAPI/core/Behaviours.h"
#include "Tests/Support/ObjectModelStartup.h"

// 1,000 coroutines that yield null, resumed by one after-Update pass of the
// delayed-call manager, beside 1,000 ScriptingInvocation calls of the same
// enumerators' MoveNext: what the coroutine machinery adds to the step itself.
namespace
{
constexpr int kCoroutines = 1000;
constexpr const char* kAssembly = "CoroutineBench.dll";

struct Spinner : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "Bench.Spinner";
    // Shared by the enumerators of both cases and never reset, so a case compares its growth from
    // a starting value and not the total.
    static inline int64_t steps = 0;
    covane::CoroutineEnumerator* Spin()
    {
        // Never finishes, so an enumerator can be resumed for as many iterations as the library
        // chooses. Each trip adds one step before yielding, which ties the count to the number of
        // resumptions.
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
    // The three times stay at 0; only the frame count moves, and the benchmark advances it by
    // hand.
    double GetFixedTime() const override { return 0.0; }
    double GetFrameTime() const override { return 0.0; }
    double GetCurTime() const override { return 0.0; }
    int32_t GetFrameCount() const override { return frame; }
    int32_t frame = 0;
};

class BenchScriptingManager : public ScriptingManager
{
public:
    BenchScriptingManager() : ScriptingManager(kMemScriptManager) {}
    ScriptingClassPtr FindClass(const char* nameSpace, const char* name) override
    {
        // The core library is searched first, then the images in list order, and the first match
        // wins. A name found nowhere gives null.
        if (ScriptingClassPtr core = ScriptingClassFromName(ScriptingGetCorlib(), nameSpace, name))
            return core;
        for (ScriptingImagePtr image : images)
            if (ScriptingClassPtr klass = ScriptingClassFromName(image, nameSpace, name))
                return klass;
        return nullptr;
    }
    int GetAssemblyCount() const override { return static_cast<int>(images.size()); }
    // The index must lie in 0 to GetAssemblyCount() - 1, as it goes to the vector unchecked.
    ScriptingImagePtr GetAssemblyImage(int index) const override { return images[static_cast<size_t>(index)]; }
    std::vector<ScriptingImagePtr> images;
};

// Brings up the engine parts that a script coroutine needs, in dependency order: memory, object
// model, script runtime, scripting manager, clock and delayed calls, and last the game object with
// its script. Later steps use what earlier ones install, so the order matters.
struct World
{
    World()
    {
        GetMemoryManager().ThreadInitialize();
        StartObjectModel();
        // Starts the runtime only when nothing else in the process has done so already.
        if (!covane::IsRunning())
            covane::Initialize("COVANE Root Domain");
        manager = new BenchScriptingManager();
        // FindClass searches this list, so it is filled before the class tables are rebuilt.
        manager->images = {ScriptingOpenAssemblyImage("KemraEngine.dll"), ScriptingOpenAssemblyImage(kAssembly)};
        RebuildCoreScriptingClasses(manager->GetCoreClasses());
        manager->RebuildClassIDToScriptingClass();
        // Registers the address of a member, which stays valid because the only World is a static.
        SetTimeSource(&clock);
        calls = static_cast<DelayedCallManager*>(
            CreateObjectFromClassID(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kDelayedCallManager, calls);

        // The null entry ends the list of component names.
        const char* const names[] = {"Transform", nullptr};
        Kemra::GameObject* gameObject = CreateGameObjectFromNameList("Bench", 0, 0, names);
        ScriptingClassPtr klass = ScriptingClassFromName(ScriptingOpenAssemblyImage(kAssembly), "Bench", "Spinner");
        behaviour = static_cast<MonoBehaviour*>(AddComponent(*gameObject, MonoBehaviour::kClassID, klass, nullptr));
        gameObject->Activate();
        // Stays a null method when the component could not be added. Both cases test for this and
        // skip with an error instead of calling through it.
        spin = behaviour != nullptr ? behaviour->FindMethod("Spin") : ScriptingMethod();
    }

    // A fresh enumerator of Spin, not started as a coroutine.
    ScriptingObjectPtr NewEnumerator()
    {
        ScriptingInvocation call(spin);
        call.object = behaviour->GetInstance();
        return call.Invoke(nullptr);
    }

    BenchClock clock;
    BenchScriptingManager* manager = nullptr;
    DelayedCallManager* calls = nullptr;
    MonoBehaviour* behaviour = nullptr;
    ScriptingMethod spin;
};

World& GetWorld()
{
    // Built on the first call, whichever case runs first, and kept until the process ends. Both
    // cases call this before their timed loop, so set-up is not measured.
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
    // Read after the coroutines are started, so a step taken during the start is not counted
    // against the passes.
    const int64_t before = Spinner::steps;
    for (auto _ : state)
    {
        // The frame has to advance before the pass; otherwise continuations waiting for the next
        // frame would not be due.
        ++world.clock.frame;
        world.calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    // Each pass must resume each coroutine exactly once: 50 iterations have to add 50 * 1,000 =
    // 50,000 steps. Fewer or more means the timing describes other work.
    if (Spinner::steps - before != int64_t(state.iterations()) * kCoroutines)
        state.SkipWithError("not every coroutine stepped once per pass");
    // The World outlives this run. Coroutines left over would be resumed along with the next run's
    // 1,000, and its step check would fail.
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
        // The enumerators are otherwise held only by a native vector, so a handle for each keeps
        // it from being collected during the run. The handles are freed after the loop.
        handles.push_back(ScriptingGCHandleNew(enumerators.back()));
    }
    const CoreScriptingClasses& core = world.manager->GetCoreClasses();
    ScriptingMethod moveNext;
    // Resolved once from the first enumerator and used for the rest, which is valid because they
    // all come from Spin and share its class. The lookup stays out of the timing.
    ScriptingMethodFromVirtual(moveNext, enumerators.front(), core.iEnumeratorMoveNext);
    const int64_t before = Spinner::steps;
    for (auto _ : state)
    {
        for (ScriptingObjectPtr enumerator : enumerators)
        {
            // A new invocation for each call, so the cost of building one is part of the result.
            ScriptingInvocation invocation(moveNext);
            invocation.object = enumerator;
            ScriptingObjectPtr exception = nullptr;
            benchmark::DoNotOptimize(invocation.InvokeReturnsBool(&exception, false));
        }
    }
    // The same check as in the coroutine case, here with one step for each enumerator in a round.
    if (Spinner::steps - before != int64_t(state.iterations()) * kCoroutines)
        state.SkipWithError("not every enumerator stepped once per round");
    for (ScriptingGCHandle handle : handles)
        ScriptingGCHandleFree(handle);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCoroutines);
}
BENCHMARK(BM_MoveNextThroughScriptingInvocation);
}
