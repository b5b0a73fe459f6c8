#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <unordered_map>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Player/Managers/InputManager.h"

// The input manager's per-frame and per-query costs over the 18 default
// axes: GetAxis("Horizontal") beside a find of the same name in a standard
// hash map of 18 names, and ProcessInput beside a plain loop doing the same
// arithmetic on 18 floats plus the 12 x 28 joystick maximum.

namespace
{
InputManager& Input()
{
    static InputManager* input = [] {
        GetMemoryManager().ThreadInitialize();
        InputManager::InitializeClass();
        InputManager* made = new InputManager(kMemBaseObject);
        // Keys held and sticks moved, so every kind of axis has work to do.
        made->SetKeyState(StringToKeyCode("right"), 1);
        made->SetKeyState(StringToKeyCode("space"), 1);
        for (int joystick = 1; joystick < InputManager::kJoystickRows; ++joystick)
            for (int axis = 0; axis < InputManager::kJoystickAxes; ++axis)
                made->SetJoystickAxis(joystick, axis, std::sin((float)(joystick * 31 + axis)) * 0.9f);
        return made;
    }();
    return *input;
}

void BM_InputGetAxis(benchmark::State& state)
{
    InputManager& input = Input();
    const char* name = "Horizontal";
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(input.GetAxis(name));
    }
}
BENCHMARK(BM_InputGetAxis);

void BM_InputGetAxisReferenceUnorderedMap(benchmark::State& state)
{
    std::unordered_map<std::string, float> axes;
    for (const InputAxis& axis : Input().GetAxes())
        axes[axis.GetName().c_str()] = axis.GetValue();
    const std::string name = "Horizontal";
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&name);
        benchmark::DoNotOptimize(axes.find(name)->second);
    }
}
BENCHMARK(BM_InputGetAxisReferenceUnorderedMap);

void BM_InputProcessInput(benchmark::State& state)
{
    InputManager& input = Input();
    for (auto _ : state)
    {
        input.ProcessInput(1.0f / 60.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InputProcessInput);

// The same work with nothing in the way: row 0 as the largest magnitude of
// rows 1-11, then one glide step per axis value.
void BM_InputProcessInputReferencePlainLoop(benchmark::State& state)
{
    float joysticks[InputManager::kJoystickRows][InputManager::kJoystickAxes];
    for (int row = 0; row < InputManager::kJoystickRows; ++row)
        for (int axis = 0; axis < InputManager::kJoystickAxes; ++axis)
            joysticks[row][axis] = std::sin((float)(row * 31 + axis)) * 0.9f;
    float values[18] = {};
    const float step = 3.0f / 60.0f;
    for (auto _ : state)
    {
        // The table escapes, so the maxima are computed every time.
        benchmark::DoNotOptimize(joysticks);
        for (int axis = 0; axis < InputManager::kJoystickAxes; ++axis)
        {
            float best = 0.0f;
            for (int row = 1; row < InputManager::kJoystickRows; ++row)
                if (std::fabs(joysticks[row][axis]) > std::fabs(best))
                    best = joysticks[row][axis];
            joysticks[0][axis] = best;
        }
        for (float& value : values)
            value = std::fmin(value + step, 1.0f);
        benchmark::DoNotOptimize(values);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InputProcessInputReferencePlainLoop);
}
