/*
 * Measures what a ScriptingInvocation adds to a very small script method, with a C++ virtual call
 * to an equal body as the baseline. MakeTarget starts the runtime and returns one long-lived
 * script object, Method finds the method to call, and MakeCallee gives the native counterpart. The
 * pairs cover a call without arguments and one with three. Lookups happen before the loops, so
 * only building and making the calls is timed.
 */
#include <benchmark/benchmark.h>

#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"

// Calls into script code through ScriptingInvocation (built for each call, as
// native callers do) beside the same body reached by a C++ virtual call.
namespace
{
struct Target : covane::Object
{
    int32_t total;
    static constexpr const char* kScriptTypeName = "Bench.Target";
    void Tick() { ++total; }
    // Uses each argument, so none can be ignored: the values passed below, 1, 2.0 and a non-null
    // object, add 1 + 2 + 1 = 4 a call.
    void Take3(int32_t a, float b, covane::Object* c) { total += a + static_cast<int32_t>(b) + (c != nullptr); }
};

constexpr covane::MethodDef kTargetMethods[] = {
    COVANE_METHOD(Target, Tick, covane::kMethodPublic),
    COVANE_METHOD(Target, Take3, covane::kMethodPublic),
};
constexpr covane::ClassDef kTarget = covane::WithMethods(
    covane::DeclareClass("MonoBench.dll", "Bench", "Target", "System.Object", covane::kTypePublic, sizeof(Target)),
    kTargetMethods);
COVANE_REGISTER_CLASS(Target, kTarget)

// The reference: the same bodies behind a virtual call.
class Callee
{
public:
    virtual ~Callee() {}
    virtual void Tick() = 0;
    virtual void Take3(int32_t a, float b, void* c) = 0;
};

class CalleeImpl : public Callee
{
public:
    // Out of line, as a call into another module's object would be.
    __attribute__((noinline)) void Tick() override { ++total; }
    __attribute__((noinline)) void Take3(int32_t a, float b, void* c) override
    {
        total += a + static_cast<int32_t>(b) + (c != nullptr);
    }
    int32_t total = 0;
};

Target* MakeTarget()
{
    // A static initialiser runs the start-up once, though both invocation cases call this
    // function. It must come before the static below, which needs a running runtime to find the
    // class and create the object.
    static bool started = [] {
        GetMemoryManager().ThreadInitialize();
        return covane::Initialize("COVANE Root Domain");
    }();
    (void)started;
    // The handle keeps the one object alive for the whole process, since no script reference holds
    // it. Each call reads the object back through the handle.
    static covane::GCHandle kept = covane::GCHandleNew(covane::NewObject(covane::ClassFromFullName("Bench.Target")));
    return static_cast<Target*>(covane::GCHandleGetTarget(kept));
}

// Looks up a class in the running runtime, so MakeTarget has to be called first, as both callers
// do.
ScriptingMethod Method(const char* name)
{
    ScriptingMethod method;
    ScriptingMethodLookup(method, covane::ClassFromFullName("Bench.Target"), name, -1);
    return method;
}

// Kept out of line and returning the base type, so the caller cannot see which class it gets and
// turn the virtual call into a direct one.
__attribute__((noinline)) Callee* MakeCallee()
{
    static CalleeImpl callee;
    return &callee;
}

void BM_VirtualCallNoArgs(benchmark::State& state)
{
    Callee* callee = MakeCallee();
    for (auto _ : state)
    {
        // Makes the pointer's value unknown to the compiler in each iteration, so the virtual
        // dispatch is done again every time.
        benchmark::DoNotOptimize(callee);
        callee->Tick();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VirtualCallNoArgs);

void BM_InvocationNoArgs(benchmark::State& state)
{
    Target* target = MakeTarget();
    ScriptingMethod tick = Method("Tick");
    for (auto _ : state)
    {
        ScriptingInvocation invocation(tick);
        invocation.object = target;
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(invocation.Invoke(&exception, false));
    }
}
// Target: ratio <= 8 against BM_VirtualCallNoArgs.
BENCHMARK(BM_InvocationNoArgs);

void BM_VirtualCallThreeArgs(benchmark::State& state)
{
    Callee* callee = MakeCallee();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(callee);
        // Passes the callee itself as the non-null pointer, matching the target object passed in
        // the script case, so both bodies do the same sum.
        callee->Take3(1, 2.0f, callee);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VirtualCallThreeArgs);

void BM_InvocationThreeArgs(benchmark::State& state)
{
    Target* target = MakeTarget();
    ScriptingMethod take3 = Method("Take3");
    for (auto _ : state)
    {
        ScriptingInvocation invocation(take3);
        invocation.object = target;
        // Arguments are added in the order of Take3's parameters: int, float, object. As the
        // invocation is new in each iteration, packing them is part of the measured cost.
        invocation.arguments.AddInt(1);
        invocation.arguments.AddFloat(2.0f);
        invocation.arguments.AddObject(target);
        ScriptingObjectPtr exception = nullptr;
        benchmark::DoNotOptimize(invocation.Invoke(&exception, false));
    }
}
// Target: ratio <= 12 against BM_VirtualCallThreeArgs.
BENCHMARK(BM_InvocationThreeArgs);
}
