/*
 * Times how long the behaviour manager takes to deliver Update to script components, with a plain
 * virtual-call loop as the baseline. Constexpr tables describe and register the script class, and
 * a world built on first use creates the components and keeps them between runs. Each measured
 * iteration is then a single manager pass. The baseline needs no world and owns its objects
 * itself. Both report iterations times the component count as items, so their per-item rates
 * compare directly.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "ScriptAPI/core/Behaviours.h"
#include "Tests/Support/ScriptingWorld.h"

// One Update pass of the behaviour manager over 1,000 script components
// (each an engine behaviour whose script's Update bumps a counter), beside
// the same body behind 1,000 direct C++ virtual calls.
namespace
{
constexpr int kComponentCount = 1000;
constexpr const char* kBenchAssembly = "MonoBench.dll";

struct Ticker : KemraEngine::MonoBehaviour
{
    int32_t ticks;
    static constexpr const char* kScriptTypeName = "Bench.Ticker";
    void Update() { ++ticks; }
};
constexpr covane::MethodDef kTickerMethods[] = {COVANE_METHOD(Ticker, Update, covane::kMethodPrivate)};
constexpr covane::FieldDef kTickerFields[] = {COVANE_FIELD(Ticker, ticks, covane::kFieldPrivate)};
// The namespace and name given here form "Bench.Ticker", the full name the world looks up, so the
// two must change together.
constexpr covane::ClassDef kTicker = covane::With(covane::DeclareClass(kBenchAssembly, "Bench", "Ticker",
                                                      "KemraEngine.MonoBehaviour", covane::kTypePublic, sizeof(Ticker)),
    kTickerFields, kTickerMethods);
COVANE_REGISTER_CLASS(Ticker, kTicker)

// The engine with scripting and the components, made once for the process.
struct ScriptWorld
{
    std::vector<MonoBehaviour*> behaviours;

    ScriptWorld()
    {
        GetMemoryManager().ThreadInitialize();
        StartScriptingWorld(kBenchAssembly, "bench_mono");
        SetWorldPlaying(true);
        MonoScript* script = MonoScript::CreateForClass(covane::ClassFromFullName("Bench.Ticker"));
        for (int i = 0; i < kComponentCount; ++i)
        {
            Kemra::GameObject* gameObject = CreateGameObjectWithTransform("Ticker");
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
                CreateObjectFromClassID(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            // The script is set before AddComponentAndAwake, so the component already has its
            // class when it awakes.
            behaviour->SetScript(PPtr<MonoScript>(script));
            gameObject->AddComponentAndAwake(behaviour);
            behaviours.push_back(behaviour);
        }
        // Start runs once, ahead of the measured passes.
        GetBehaviourManager().Update();
    }
};

ScriptWorld& GetScriptWorld()
{
    static ScriptWorld world;
    return world;
}

void BM_ScriptUpdatePass(benchmark::State& state)
{
    // Fetched before the loop, so building the world on the first call is not timed.
    ScriptWorld& world = GetScriptWorld();
    for (auto _ : state)
        GetBehaviourManager().Update();
    benchmark::DoNotOptimize(world.behaviours[0]);
    state.SetItemsProcessed(int64_t(state.iterations()) * kComponentCount);
}
BENCHMARK(BM_ScriptUpdatePass);

// The reference: the same body behind a virtual call per object.
class Updatable
{
public:
    virtual ~Updatable() {}
    virtual void Update() = 0;
};

class TickerImpl : public Updatable
{
public:
    // Kept out of line so that a real call remains even if the compiler can tell the object's
    // type.
    __attribute__((noinline)) void Update() override { ++ticks; }
    int32_t ticks = 0;
};

void BM_ScriptUpdatePassReferenceVirtual(benchmark::State& state)
{
    std::vector<std::unique_ptr<Updatable>> objects;
    for (int i = 0; i < kComponentCount; ++i)
        objects.push_back(std::make_unique<TickerImpl>());
    for (auto _ : state)
    {
        for (const std::unique_ptr<Updatable>& object : objects)
            object->Update();
        // Makes the counters count as observed after each round; otherwise the compiler could
        // merge or drop increments whose results are not read.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kComponentCount);
}
BENCHMARK(BM_ScriptUpdatePassReferenceVirtual);
}
