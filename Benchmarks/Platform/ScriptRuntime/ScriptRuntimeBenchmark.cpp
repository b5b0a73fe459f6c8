/*
 * Times three runtime paths, each next to a native baseline: invoking a method through its
 * looked-up record, resolving internal call names, and calling a function through its resolved
 * name. The invoke pairs share one Counter object, which MakeCounter creates on first use after
 * starting the runtime if needed. The name pair shares one list of names built on first use, and
 * resolving needs the registration call that comes before its loop. Setup stays outside the timed
 * loops, and results go through DoNotOptimize so the work is not removed.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

// Each runtime path beside the plain C++ it stands for, in the same run.
namespace
{
struct Counter : covane::Object
{
    // Grows across the benchmarks, which share one object and do not reset it, so only the act of
    // updating it matters, not its value.
    int32_t total;
    static constexpr const char* kScriptTypeName = "Bench.Counter";
    void Add(int32_t v) { total += v; }
    // Mixes an integer, a float and an object argument. With 1, 2.0f and a non-null object, a call
    // adds 1 + 2 + 1 = 4.
    void Add3(int32_t a, float b, covane::Object* c) { total += a + static_cast<int32_t>(b) + (c != nullptr); }
};

constexpr covane::FieldDef kCounterFields[] = {COVANE_FIELD(Counter, total, covane::kFieldPublic)};
constexpr covane::MethodDef kCounterMethods[] = {
    COVANE_METHOD(Counter, Add, covane::kMethodPublic),
    COVANE_METHOD(Counter, Add3, covane::kMethodPublic),
};
// The counts are written by hand beside the array pointers, so a change to either array needs the
// matching count changed too. Members not assigned here stay zero from the empty braces.
constexpr covane::ClassDef kCounter = [] {
    covane::ClassDef def{};
    def.assembly = "Bench.dll";
    def.nameSpace = "Bench";
    def.name = "Counter";
    def.parent = "System.Object";
    def.instanceSize = sizeof(Counter);
    def.fields = kCounterFields;
    def.fieldCount = 1;
    def.methods = kCounterMethods;
    def.methodCount = 2;
    return def;
}();
COVANE_REGISTER_CLASS(Counter, kCounter)

Counter* MakeCounter()
{
    // Several benchmarks in one process come through here, so a running runtime is left as it is.
    // The class lookup below depends on this step.
    if (!covane::IsRunning())
        covane::Initialize("COVANE Root Domain");
    // Runs on the first call only; later calls reach the same object through the handle.
    static covane::GCHandle kept = covane::GCHandleNew(covane::NewObject(covane::ClassFromFullName("Bench.Counter")));
    return static_cast<Counter*>(covane::GCHandleGetTarget(kept));
}

// Kept out of line so that the baseline pays for a real call instead of having the addition folded
// into the loop.
__attribute__((noinline)) void DirectAdd(Counter* counter, int32_t v)
{
    counter->Add(v);
}

void BM_DirectCall(benchmark::State& state)
{
    Counter* counter = MakeCounter();
    for (auto _ : state)
    {
        DirectAdd(counter, 1);
        benchmark::DoNotOptimize(counter->total);
    }
}
BENCHMARK(BM_DirectCall);

void BM_InvokeThroughThunk(benchmark::State& state)
{
    Counter* counter = MakeCounter();
    // Looked up by name and argument count before the loop, so the search is not part of the
    // measured time.
    const covane::Method* add = covane::ClassGetMethod(counter->m_Class, "Add", 1);
    int32_t value = 1;
    void* args[] = {&value};
    int32_t kinds[] = {covane::kArgInt};
    covane::Object* exception = nullptr;
    for (auto _ : state)
    {
        covane::RuntimeInvoke(add, counter, args, 1, kinds, &exception);
        benchmark::DoNotOptimize(counter->total);
    }
}
BENCHMARK(BM_InvokeThroughThunk);

__attribute__((noinline)) void DirectAdd3(Counter* counter, int32_t a, float b, covane::Object* c)
{
    counter->Add3(a, b, c);
}

void BM_DirectCall3(benchmark::State& state)
{
    Counter* counter = MakeCounter();
    for (auto _ : state)
    {
        DirectAdd3(counter, 1, 2.0f, counter);
        benchmark::DoNotOptimize(counter->total);
    }
}
BENCHMARK(BM_DirectCall3);

void BM_InvokeThroughThunk3(benchmark::State& state)
{
    Counter* counter = MakeCounter();
    const covane::Method* add = covane::ClassGetMethod(counter->m_Class, "Add3", 3);
    int32_t a = 1;
    float b = 2.0f;
    // The integer and float go in by address, while the object goes in as its own pointer. The
    // kinds below must follow the same order.
    void* args[] = {&a, &b, counter};
    int32_t kinds[] = {covane::kArgInt, covane::kArgFloat, covane::kArgObject};
    covane::Object* exception = nullptr;
    for (auto _ : state)
    {
        covane::RuntimeInvoke(add, counter, args, 3, kinds, &exception);
        benchmark::DoNotOptimize(counter->total);
    }
}
BENCHMARK(BM_InvokeThroughThunk3);

// The engine's 661 names, requested with parameter lists as the script side
// asks for them.
struct Names
{
    std::vector<std::string> registered;
    std::vector<std::string> requested;
    Names()
    {
        char name[kMaxInternalCallNameLength];
        for (int i = 0; i < kInternalCallCount; ++i)
        {
            FormatInternalCallName(kInternalCallTable[i], name, sizeof(name));
            registered.push_back(name);
            // Parameter lists of the shapes the bindings use.
            static const char* const kLists[] = {"()", "(System.Int32)", "(KemraEngine.Vector3&)",
                "(System.String,System.Object,KemraEngine.SendMessageOptions)"};
            // Cycles through the four lists by index: entry 0 gets "()", entry 5 gets
            // "(System.Int32)". Both vectors keep the same order and length.
            requested.push_back(registered.back() + kLists[i % 4]);
        }
    }
};

const Names& GetNames()
{
    static Names names;
    return names;
}

// Supplies an address for the map's values and is not called.
void Native() {}

void BM_ResolveRequestedNames(benchmark::State& state)
{
    const Names& names = GetNames();
    // Lookups go by string views into the registry's own copies: no allocation.
    RegisterAllInternalCalls();
    for (auto _ : state)
    {
        // One iteration walks the whole list, so the reported time covers kInternalCallCount
        // lookups, not one.
        for (const std::string& name : names.requested)
        {
            covane::InternalCallEntry entry;
            benchmark::DoNotOptimize(covane::ResolveInternalCall(name.c_str(), entry));
        }
    }
}
BENCHMARK(BM_ResolveRequestedNames);

void BM_UnorderedMapFindRegisteredNames(benchmark::State& state)
{
    const Names& names = GetNames();
    std::unordered_map<std::string, void*> map;
    // Keys are the names without parameter lists, because find needs an exact match.
    for (const std::string& name : names.registered)
        map.emplace(name, reinterpret_cast<void*>(&Native));
    for (auto _ : state)
        for (const std::string& name : names.registered)
            benchmark::DoNotOptimize(map.find(name));
}
BENCHMARK(BM_UnorderedMapFindRegisteredNames);

__attribute__((noinline)) int32_t Doubled(int32_t v)
{
    return 2 * v;
}

void BM_ResolvedSlotCall(benchmark::State& state)
{
    // Registered without a parameter list, while the call below names it with one.
    RegisterInternalCall("Bench.Slots::Doubled", &Doubled);
    int32_t value = 1;
    for (auto _ : state)
    {
        // Each result feeds the next call. The mask stops the doubling from overflowing: 1, 2, 4
        // up to 32768, then 65536 & 0xFFFF gives 0, where it stays.
        value = KEMRA_INTERNAL_CALL("Bench.Slots::Doubled(System.Int32)", int32_t(int32_t))(value) & 0xFFFF;
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ResolvedSlotCall);

void BM_DirectFunctionPointerCall(benchmark::State& state)
{
    // Volatile makes the loop reload the pointer each time, so the compiler cannot turn this into
    // a direct call.
    int32_t (*volatile function)(int32_t) = &Doubled;
    int32_t value = 1;
    for (auto _ : state)
    {
        value = function(value) & 0xFFFF;
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_DirectFunctionPointerCall);
}
