#include <benchmark/benchmark.h>

#include <gc.h>

#include <vector>

#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/IMGUI/GUIDisplayState.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "ScriptAPI/gui/GUILayout.h"

void StartScriptAPIBenchWorld();

// One automatic-layout pass of 200 fixed-size buttons in a vertical group (the
// layout event building the tree, Layout, the repaint replay handing the
// rectangles back) beside a plain loop computing the same 200 rectangles.
// The layout case reports the collected heap's bytes per pass: the new tree's
// entries, groups and lists.
namespace
{
constexpr int kButtons = 200;
constexpr float kWidth = 80.0f;
constexpr float kHeight = 20.0f;
constexpr int32_t kOwner = 7001;

struct LayoutWorld
{
    KemraEngine::GUIStyle* style = nullptr;

    LayoutWorld()
    {
        StartScriptAPIBenchWorld();
        if (GetScreenManagerPtr() == nullptr)
            InitScreenManager();
        CreateIMGUIModule();
        KemraEngine::Event::Internal_MakeMasterEventCurrent(0);
        style = KemraEngine::GUIStyle::New();
        style->get_margin()->set_top(2);
        style->get_margin()->set_bottom(2);
    }
};

LayoutWorld& Layout()
{
    static LayoutWorld* s_World = new LayoutWorld();
    return *s_World;
}

float OnePass(KemraEngine::GUIStyle* style)
{
    using KemraEngine::GUILayoutUtility;
    GUIEvent& event = GetDisplayState(0).GetEvent();
    event.type = GUIEvent::kLayout;
    GUILayoutUtility::Begin(kOwner);
    for (int i = 0; i < kButtons; ++i)
        GUILayoutUtility::GetRectSized(kWidth, kHeight, style, nullptr);
    GUILayoutUtility::Layout();
    event.type = GUIEvent::kRepaint;
    GUILayoutUtility::Begin(kOwner);
    float last = 0.0f;
    for (int i = 0; i < kButtons; ++i)
        last = GUILayoutUtility::GetRectSized(kWidth, kHeight, style, nullptr).y;
    return last;
}

void BM_GUILayoutPass200Buttons(benchmark::State& state)
{
    KemraEngine::GUIStyle* style = Layout().style;
    const size_t before = GC_get_total_bytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(OnePass(style));
    const double bytes = static_cast<double>(GC_get_total_bytes() - before);
    state.counters["heap_bytes_per_pass"] = bytes / static_cast<double>(state.iterations());
    if (OnePass(style) != (kButtons - 1) * (kHeight + 2.0f))
        state.SkipWithError("the layout placed the last button elsewhere");
}
BENCHMARK(BM_GUILayoutPass200Buttons);

// The same rectangles by hand: stacked downwards, neighbouring margins of 2
// collapsed to one.
void BM_GUILayoutPass200ButtonsReferencePlainLoop(benchmark::State& state)
{
    std::vector<KemraEngine::Rect> rects(kButtons);
    for (auto _ : state)
    {
        float y = 0.0f;
        for (int i = 0; i < kButtons; ++i)
        {
            rects[i] = KemraEngine::Rect{0.0f, y, kWidth, kHeight};
            y += kHeight + 2.0f;
        }
        benchmark::DoNotOptimize(rects.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GUILayoutPass200ButtonsReferencePlainLoop);
}
