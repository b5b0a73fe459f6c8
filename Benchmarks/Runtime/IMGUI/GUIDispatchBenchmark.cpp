/*
 * Measures what the GUI module adds to calling a script callback. Both cases share one World,
 * built on first use and kept for the rest of the program, and both end up in CountOnGUI through
 * the same hook table. In the engine case RepaintDisplay reaches DoBehaviourGUI, which finds the
 * behaviour by instance ID and hands its state to DoGUI, and that calls back into CountOnGUI.
 * StartWorld has to run before either loop and StopWorld after it, so that the behaviours do not
 * stay listed in the module for other cases.
 */
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "Runtime/IMGUI/GUIDisplayState.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/IMGUIScriptingHooks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Tests/Support/RecordingGfxDevice.h"

#include "Benchmarks/Runtime/IMGUI/IMGUIBenchmarkEngine.h"

// One display repaint (a layout and a repaint pass) over 100 behaviours
// whose OnGUI does nothing but count, beside a plain loop making the same 200
// look-ups and calls through the same function pointers: the dispatch's own
// cost per behaviour and pass (candidate list, depth sort, GUI state, clip
// passes).

namespace
{
constexpr int kBehaviourCount = 100;

// The node is linked into the module's list in place, so a Behaviour must not move while listed.
// That is why the world holds pointers to separately allocated ones.
struct Behaviour
{
    Object* object = nullptr;
    ListNode<Object> node;
    BehaviourGUIState state;
    explicit Behaviour(Object* owner) : object(owner), node(owner) {}
};

struct World
{
    RecordingGfxDevice device;
    std::vector<Behaviour*> behaviours;
    std::unordered_map<int32_t, Behaviour*> byID;
    uint64_t calls = 0;
};

World* s_World = nullptr;

// The benchmark's own look-up, as a script runtime's object table would be.
Behaviour* Find(int32_t id)
{
    auto found = s_World->byID.find(id);
    return found != s_World->byID.end() ? found->second : nullptr;
}

ScriptingObjectPtr CountOnGUI(const ScriptingMethod&, int32_t)
{
    ++s_World->calls;
    return nullptr;
}

// An instance ID missing from the table gives false without entering DoGUI. The method passed on
// is empty because CountOnGUI ignores its arguments.
bool DoBehaviourGUI(Object& object, int layoutType, int skinMode, int display)
{
    Behaviour* behaviour = Find(object.GetInstanceID());
    return behaviour != nullptr && GetIIMGUI()->DoGUI(display, behaviour->state, layoutType, skinMode,
                                       ScriptingMethod{}, object.GetInstanceID());
}

bool UsesLayout(Object&) { return true; }
int Displays(Object&) { return 1; }
bool NoExitSignal(ScriptingObjectPtr) { return false; }
void NoLog(ScriptingObjectPtr, int32_t) {}
void NoMouse() {}

// The entries are positional, so their order must follow the fields of IMGUIScriptingHooks.
constexpr IMGUIScriptingHooks kHooks = {nullptr, nullptr, nullptr, &NoExitSignal, &CountOnGUI, &NoLog, &NoMouse,
    &DoBehaviourGUI, &UsesLayout, &Displays, nullptr, nullptr, nullptr, nullptr, nullptr};

void StartWorld()
{
    if (s_World == nullptr)
    {
        StartIMGUIBenchmarkEngine();
        s_World = new World();
        if (GetIIMGUI() == nullptr)
            CreateIMGUIModule();
        for (int i = 0; i < kBehaviourCount; ++i)
        {
            Kemra::GameObject* object = static_cast<Kemra::GameObject*>(
                CreateObjectFromClassID(Kemra::GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            object->Reset();
            Behaviour* behaviour = new Behaviour(object);
            s_World->behaviours.push_back(behaviour);
            s_World->byID[object->GetInstanceID()] = behaviour;
        }
    }
    // The program's other cases use the module with a world of their own.
    SetGfxDevice(&s_World->device);
    SetIMGUIScriptingHooks(&kHooks);
    // The benchmark library may call a case several times to settle its iteration count, and
    // StopWorld empties the list each time. The check keeps a node that is still linked from being
    // added again.
    for (Behaviour* behaviour : s_World->behaviours)
        if (!behaviour->node.IsInList())
            GetIIMGUI()->AddGUIScript(behaviour->node);
}

void StopWorld()
{
    for (Behaviour* behaviour : s_World->behaviours)
        behaviour->node.RemoveFromList();
}

void BM_GUIRepaint100Behaviours(benchmark::State& state)
{
    StartWorld();
    for (auto _ : state)
        RepaintDisplay(0);
    benchmark::DoNotOptimize(s_World->calls);
    StopWorld();
    // One repaint counts as 100 * 2 = 200 items, the same as a round of the plain loop, so the two
    // rates compare directly.
    state.SetItemsProcessed(state.iterations() * kBehaviourCount * 2);
}
BENCHMARK(BM_GUIRepaint100Behaviours);

void BM_GUIRepaint100BehavioursReferencePlainLoop(benchmark::State& state)
{
    StartWorld();
    // The pointer itself is volatile, so it is loaded anew for each call and the compiler cannot
    // inline CountOnGUI into the loop.
    ScriptingObjectPtr (*volatile invoke)(const ScriptingMethod&, int32_t) = kHooks.invokeOnGUI;
    const ScriptingMethod method{};
    for (auto _ : state)
    {
        for (int pass = 0; pass < 2; ++pass)
            for (Behaviour* behaviour : s_World->behaviours)
            {
                const int32_t id = behaviour->object->GetInstanceID();
                benchmark::DoNotOptimize(Find(id));
                benchmark::DoNotOptimize(invoke(method, id));
            }
    }
    benchmark::DoNotOptimize(s_World->calls);
    StopWorld();
    state.SetItemsProcessed(state.iterations() * kBehaviourCount * 2);
}
BENCHMARK(BM_GUIRepaint100BehavioursReferencePlainLoop);
}
