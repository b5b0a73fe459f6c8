// Reads arbitrary bytes as a stored controller constant (stream or type
// tree), then runs the validator and, when the constant passes, ten steps and
// evaluations of a controller playable over it. A constant that passes must
// never make the state machines, blend trees or layers read or write outside
// its arrays.
#include "Tests/fuzz/ControllerConstantFuzzSupport.h"

#include <cstdarg>

#include "Runtime/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Animator/DirectorGraph.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animator/kinetra/ControllerValidation.h"
#include "Runtime/Core/LogAssert.h"

using namespace kinetra;

namespace
{
void Run(const ControllerConstant& constant, memory::ChainedAllocator& allocator)
{
    const ValueConstant records[] = {{1, 0, kFloatType, 0}};
    ValueArrayConstant* values = CopyValueArrayConstant(records, 1, allocator);
    ValueArray* defaults = AllocateValueArray(values, allocator);
    PlayableEvaluationOutput* output = CreateEvaluationOutput(values, false, false, true, allocator);
    // No clip entries: every leaf plays a clip playable without a clip.
    AnimationSet* set = CreateAnimationSet(0, constant.m_Layers.size(), 0, allocator);
    if (values == nullptr || defaults == nullptr || output == nullptr || set == nullptr)
        return;
    RuntimeAnimatorController controller;
    controller.SetInstanceID(1);
    controller.SetControllerConstant(&constant);
    controller.SetAnimationSet(set);
    PlayableEvaluationConstant evaluation;
    evaluation.m_Values = values;
    evaluation.m_DefaultValues = defaults;
    PlayableEvaluationInput input;
    memory::KinetraAllocator playables(kMemAnimation);
    AnimatorControllerPlayable* playable = AnimationPlayable::Create<AnimatorControllerPlayable>(playables);
    playable->SetController(&controller);
    for (int frame = 1; frame <= 10; ++frame)
    {
        DirectorFrameData data;
        data.frameId = frame;
        data.previousTime = 0.1 * (frame - 1);
        data.time = 0.1 * frame;
        playable->PrepareFrame(data);
        AnimationPlayable::BindTree(playable, evaluation);
        playable->PrepareEvaluation(evaluation, nullptr);
        playable->Evaluate(evaluation, input, &output);
    }
    AnimationPlayable::ReleaseTree(playable);
    playable->DestroyTree(playables);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        GetMemoryManager().ThreadInitialize();
        // The readers' corruption messages would drown the fuzzer's output.
        SetConsolePrintHook([](int, const char*, va_list) { return 0; });
        return true;
    }();
    (void)started;
    if (size == 0)
        return 0;
    memory::ChainedAllocator allocator;
    ControllerConstant* constant = controllerfuzz::NewConstant(allocator);
    controllerfuzz::ReadSelected(*constant, allocator, data[0], data + 1, size - 1);
    if (!ValidateControllerConstant(*constant))
        return 0;
    Run(*constant, allocator);
    return 0;
}
