// 100 two-layer controllers (eight states, per layer a 1D tree of three
// 20-curve clips, two of them weighted) stepped and evaluated on one thread,
// against the same sampling and blending kernels called in a flat loop over
// the same clips and weights.
#include <map>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Animation/IAnimation.h"
#include "Runtime/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Animator/DirectorGraph.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animator/kinetra/ClipValues.h"
#include "Runtime/Animator/kinetra/ValueArrayBlend.h"
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Tests/Runtime/Animator/kinetra/SampleControllers.h"
#include "Tests/Runtime/Animator/kinetra/TestClip.h"
#include "Tests/Support/ObjectModelStartup.h"

using namespace kinetra;

namespace
{
constexpr int kControllers = 100;
constexpr uint32_t kCurves = 20;
constexpr uint32_t kClips = 6;
constexpr float kDelta = 1.0f / 60.0f;

struct BenchAnimation : IAnimation
{
    bool GetSkeletonBoneIndices(Object&, const uint32_t*, int, uint16_t*) override { return false; }
    void RegisterBinding(int, int, IAnimationBinding*) override {}
    const void* GetAnimatorPoseData(Object&) override { return nullptr; }
    AnimationClipFacts DescribeClip(const AnimationClip& clip) override
    {
        AnimationClipFacts facts;
        auto found = clips.find(&clip);
        if (found != clips.end())
            facts.runtimeClip = found->second;
        return facts;
    }
    std::map<const AnimationClip*, const ClipMuscleConstant*> clips;
};

// The clips, values and controller both cases share.
struct Scene
{
    Scene()
    {
        GetMemoryManager().ThreadInitialize();
        StartObjectModel();
        std::vector<ValueConstant> records;
        for (uint32_t i = 0; i < kCurves; ++i)
        {
            records.push_back(ValueConstant{1000 + i, 0, kFloatType, i});
            curveSlots[i] = (int16_t)i;
        }
        values = CopyValueArrayConstant(records.data(), kCurves, heap);
        defaults = AllocateValueArray(values, heap);
        set = CreateAnimationSet(kClips, 2, 1, heap);
        for (uint32_t c = 0; c < kClips; ++c)
        {
            clips.emplace_back(new fixture::TestClip());
            std::vector<float> samples;
            for (int frame = 0; frame < 2; ++frame)
                for (uint32_t i = 0; i < kCurves; ++i)
                    samples.push_back((float)(c + i) * (float)(frame + 1));
            clips[c]->SetDense(2, kCurves, 1.0f, 0.0f, samples);
            clips[c]->Constant().m_LoopTime = true;
            AnimationClip* clip = reinterpret_cast<AnimationClip*>(clips[c].get());
            animation.clips[clip] = &clips[c]->Constant();
            set->m_ClipArray[c].m_Clip = clip;
            set->m_ClipArray[c].m_Bindings.m_CurveCount = kCurves;
            set->m_ClipArray[c].m_Bindings.m_FloatCurves = curveSlots;
        }
        SetIAnimation(&animation);
        controller.SetInstanceID(1);

        ControllerDescription description;
        description.parameters = {samples::Parameter("Speed", kFloatType)};
        description.parameters[0].defaultFloat = 0.5f;
        ControllerDescription::StateMachine machine;
        machine.name = "Base";
        machine.motionSetCount = 2;
        for (int s = 0; s < 8; ++s)
        {
            ControllerDescription::State state = samples::ClipState(("S" + std::to_string(s)).c_str(), -1);
            state.motions = {samples::Tree1d("Speed", {0, 1, 2}), samples::Tree1d("Speed", {3, 4, 5})};
            machine.states.push_back(state);
        }
        description.stateMachines.push_back(machine);
        ControllerDescription::Layer base;
        ControllerDescription::Layer upper;
        upper.motionSet = 1;
        upper.defaultWeight = 0.5f;
        description.layers = {base, upper};
        constant = ControllerConstantBuilder::Build(description, heap);
        controller.SetControllerConstant(constant);
        controller.SetAnimationSet(set);
        evaluation.m_Values = values;
        evaluation.m_DefaultValues = defaults;
        evaluation.m_ClipBindings = set->m_ClipArray;
        evaluation.m_ClipBindingCount = kClips;
    }

    memory::ChainedAllocator heap{1 << 20};
    std::vector<std::unique_ptr<fixture::TestClip>> clips;
    int16_t curveSlots[kCurves];
    BenchAnimation animation;
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
    AnimationSet* set = nullptr;
    ControllerConstant* constant = nullptr;
    RuntimeAnimatorController controller;
    PlayableEvaluationConstant evaluation;
};

Scene& GetScene()
{
    static Scene* scene = new Scene();
    return *scene;
}

void BM_Controllers100StepAndEvaluate(benchmark::State& state)
{
    Scene& scene = GetScene();
    memory::KinetraAllocator playables(kMemAnimation);
    std::vector<AnimatorControllerPlayable*> controllers;
    std::vector<PlayableEvaluationOutput*> outputs;
    for (int i = 0; i < kControllers; ++i)
    {
        controllers.push_back(AnimationPlayable::Create<AnimatorControllerPlayable>(playables));
        controllers.back()->SetController(&scene.controller);
        outputs.push_back(CreateEvaluationOutput(scene.values, false, false, true, scene.heap));
    }
    PlayableEvaluationInput input;
    DirectorFrameData frame;
    auto stepAndEvaluate = [&] {
        frame.frameId++;
        frame.previousTime = frame.time;
        frame.time += kDelta;
        for (int i = 0; i < kControllers; ++i)
        {
            controllers[i]->PrepareFrame(frame);
            AnimationPlayable::BindTree(controllers[i], scene.evaluation);
            controllers[i]->PrepareEvaluation(scene.evaluation, nullptr);
            controllers[i]->Evaluate(scene.evaluation, input, &outputs[i]);
        }
    };
    // A controller's start (its first three frames enter its states and
    // make its plans and the records of its steady steps: about 3 ms for
    // the 100) is paid before timing, as the reference makes its memory
    // before timing: the frames timed are those of controllers that step
    // steady. Without it a short run of frames times the starts of 100
    // controllers as much as their frames.
    std::vector<uint32_t> steadySteps(kControllers, 0);
    for (int start = 0; start < 16; ++start)
    {
        stepAndEvaluate();
        bool everyOneSteady = true;
        for (int i = 0; i < kControllers; ++i)
        {
            const uint32_t steps = controllers[i]->CountSteadySteps();
            everyOneSteady = everyOneSteady && steps > steadySteps[(size_t)i];
            steadySteps[(size_t)i] = steps;
        }
        if (everyOneSteady)
            break;
    }
    for (auto _ : state)
    {
        stepAndEvaluate();
        benchmark::DoNotOptimize(outputs[0]->m_Values->m_FloatValues.Get()[0]);
    }
    for (AnimatorControllerPlayable* controller : controllers)
    {
        AnimationPlayable::ReleaseTree(controller);
        controller->DestroyTree(playables);
    }
}
BENCHMARK(BM_Controllers100StepAndEvaluate)->Unit(benchmark::kMicrosecond);

// The two weighted leaves of each layer sampled, bound, blended into the
// layer's kept output and completed in the one call the mixers over clips
// make, then the two layers stacked and the mask completed: what the
// controllers' playables do, without the state machines and the tree.
void BM_Controllers100ReferenceFlatKernels(benchmark::State& state)
{
    Scene& scene = GetScene();
    memory::ChainedAllocator work(1 << 20);
    std::vector<ClipMemory*> memories;
    std::vector<ClipOutput*> sampled;
    for (int i = 0; i < kControllers; ++i)
        for (uint32_t c = 0; c < kClips; ++c)
        {
            const Clip& curves = *scene.clips[c]->Constant().m_Clip.Get();
            memories.push_back(CreateClipMemory(curves, kCurves, work));
            sampled.push_back(CreateClipOutput(curves, work));
        }
    std::vector<PlayableEvaluationOutput*> outputs;
    for (int i = 0; i < kControllers; ++i)
        outputs.push_back(CreateEvaluationOutput(scene.values, false, false, true, work));
    // Each controller keeps its two layers' outputs (what the next frame's
    // layers read as defaults): the layers blend into those, as the layer
    // mixer does, not into one output shared by every controller.
    std::vector<PlayableEvaluationOutput*> layerOutputs;
    for (int i = 0; i < 2 * kControllers; ++i)
        layerOutputs.push_back(CreateEvaluationOutput(scene.values, false, false, true, work));
    ValueArrayWeight* weights = CreateValueArrayWeight(scene.values, work);
    const uint32_t leaves[2][2] = {{0, 1}, {3, 4}};
    const float layerWeights[2] = {1.0f, 0.5f};
    float time = 0.0f;
    for (auto _ : state)
    {
        time += kDelta;
        for (int i = 0; i < kControllers; ++i)
        {
            PlayableEvaluationOutput& out = *outputs[i];
            SetValueArrayMask(*out.m_Mask, 1);
            for (int layer = 0; layer < 2; ++layer)
            {
                PlayableEvaluationOutput* layerOutput = layerOutputs[(size_t)(2 * i + layer)];
                // The two leaves sampled, added into the layer's sums and
                // completed in one call, as the controllers' mixers over
                // clips blend them.
                ClipBlendSource sources[2];
                uint32_t gathered = 0;
                for (uint32_t clip : leaves[layer])
                {
                    const ClipMuscleConstant& muscle = scene.clips[clip]->Constant();
                    float fraction = 0.0f;
                    float whole = 0.0f;
                    const float t = ComputeClipTime(time, muscle.m_StartTime, muscle.m_StopTime, muscle.m_CycleOffset, true, 1.0f, fraction,
                        whole, false);
                    const size_t slot = (size_t)i * kClips + clip;
                    sources[gathered++] = ClipBlendSource{muscle.m_Clip.Get(), memories[slot], sampled[slot],
                        &scene.set->m_ClipArray[clip].m_Bindings, scene.defaults, t, 0.5f, 0};
                }
                ClipValuesBlendAll(sources, gathered, 4, scene.defaults, *layerOutput->m_Values, *weights, *layerOutput->m_Mask);
                ValueArrayLayerBlend(*scene.defaults, *layerOutput->m_Values, *layerOutput->m_Mask, layerWeights[layer], false, *out.m_Values,
                    *out.m_Mask);
            }
            // During the layer pass a mask byte of 1 stands for a value no
            // layer wrote yet: the pass ends by turning it into the mask of
            // written values, as the layer mixer does.
            InvertValueArrayMask(*out.m_Mask);
        }
        benchmark::DoNotOptimize(outputs[0]->m_Values->m_FloatValues.Get()[0]);
    }
}
BENCHMARK(BM_Controllers100ReferenceFlatKernels)->Unit(benchmark::kMicrosecond);
}
