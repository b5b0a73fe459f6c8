// Both stages of the Animators' phase batch over 200 generic Animators (ten
// child transforms each, one looping clip moving all ten), against the same
// per-animator steps run in a plain loop on the calling thread: the cost or
// gain of the job groups and the batch's bookkeeping. Beside them, for the
// record: the same batch with a worker for every processor, and 200 legacy
// Animation components playing the same motion.
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/KinetraAnimation.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Animator/StateMachineBehaviourDispatcher.h"
#include "Runtime/Animator/kinetra/ControllerConstantBuilder.h"
#include "Runtime/Core/CRC32.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
constexpr int kAnimators = 200;
constexpr int kTransforms = 10;
constexpr float kDelta = 1.0f / 60.0f;

Kemra::GameObject& NewGameObject(const char* name, Kemra::GameObject* parent)
{
    auto* gameObject = static_cast<Kemra::GameObject*>(CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->Reset();
    gameObject->SetName(name);
    AddComponent(*gameObject, 4, nullptr, nullptr);
    if (parent != nullptr)
        gameObject->GetTransformComponent()->SetParent(parent->GetTransformComponent(), 0);
    gameObject->Activate();
    return *gameObject;
}

// A root with the ten children "T0" to "T9" the clips animate, the children
// appended to `children`.
Kemra::GameObject& NewAnimatedHierarchy(std::vector<Transform*>& children)
{
    Kemra::GameObject& root = NewGameObject("Root", nullptr);
    for (int i = 0; i < kTransforms; ++i)
        children.push_back(NewGameObject(("T" + std::to_string(i)).c_str(), &root).GetTransformComponent());
    return root;
}

// One second over two dense frames: each child's position from 0 to (i, 1, 2).
AnimationClip& NewClip()
{
    auto* clip = static_cast<AnimationClip*>(CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    clip->SetName("Move");
    clip->SetLegacy(false);
    kinetra::memory::ChainedAllocator& arena = clip->GetMuscleClipAllocator();
    auto* constant = new (arena.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    auto* curves = new (arena.Allocate(sizeof(Clip), 16)) Clip();
    constant->m_Clip.Set(curves);
    std::vector<float> samples(2 * 3 * kTransforms, 0.0f);
    std::vector<ValueDelta> deltas;
    for (int i = 0; i < kTransforms; ++i)
    {
        const float stop[3] = {(float)i, 1.0f, 2.0f};
        for (int axis = 0; axis < 3; ++axis)
        {
            samples[3 * kTransforms + 3 * i + axis] = stop[axis];
            deltas.push_back({0.0f, stop[axis]});
        }
        GenericBinding position;
        const std::string path = "T" + std::to_string(i);
        position.path = CRC32::Finalize(CRC32::Update(CRC32::Init(), path.data(), path.size()));
        position.classID = 4;
        position.attribute = 1;
        clip->GetBindingConstant().genericBindings.push_back(position);
    }
    curves->m_DenseClip.m_FrameCount = 2;
    curves->m_DenseClip.m_CurveCount = 3 * kTransforms;
    curves->m_DenseClip.m_SampleRate = 1.0f;
    curves->m_DenseClip.m_SampleArray.Assign(samples.data(), (uint32_t)samples.size(), &arena);
    constant->m_ValueArrayDelta.Assign(deltas.data(), (uint32_t)deltas.size(), &arena);
    constant->m_LoopTime = true;
    constant->m_KeepOriginalPositionY = false;
    clip->SetMuscleClip(constant, 1 << 16);
    return *clip;
}

struct Scene
{
    kinetra::memory::ChainedAllocator constantArena;
    std::vector<Animator*> animators;
    std::vector<Transform*> children;
};

Scene& BenchScene()
{
    static Scene* scene = [] {
        GetMemoryManager().ThreadInitialize();
        StartObjectModel();
        KinetraAnimation::Create();
        Scene* made = new Scene();
        kinetra::ControllerDescription description;
        kinetra::ControllerDescription::StateMachine machine;
        machine.name = "Base";
        kinetra::ControllerDescription::State play;
        play.name = "Play";
        play.loop = true;
        play.motions.resize(1);
        play.motions[0].push_back(kinetra::ClipMotion(0));
        machine.states.push_back(play);
        description.stateMachines.push_back(machine);
        description.layers.resize(1);
        auto* controller = static_cast<RuntimeAnimatorController*>(
            CreateObjectFromClassID(RuntimeAnimatorController::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        controller->SetControllerConstant(kinetra::ControllerConstantBuilder::Build(description, made->constantArena));
        controller->GetClipReferences().push_back(PPtr<AnimationClip>(&NewClip()));
        for (int a = 0; a < kAnimators; ++a)
        {
            Kemra::GameObject& root = NewAnimatedHierarchy(made->children);
            auto* animator = static_cast<Animator*>(AddComponent(root, Animator::kClassID, nullptr, nullptr));
            animator->GetControllerReference() = PPtr<RuntimeAnimatorController>(controller);
            animator->AwakeFromLoad(kDefaultAwakeFromLoad);
            animator->AddToManager();
            made->animators.push_back(animator);
        }
        return made;
    }();
    return *scene;
}

// The director's part of a frame for every animator: the clock and the
// controller's step.
void PrepareFrame(Scene& scene, dynamic_array<DirectorPlayerEntry>& entries)
{
    entries.clear();
    for (Animator* animator : scene.animators)
    {
        DirectorGraph& graph = *animator->GetGraph();
        graph.frame.frameId++;
        graph.frame.previousTime = graph.frame.time;
        graph.frame.time += kDelta;
        animator->GetControllerPlayable()->PrepareFrame(graph.frame);
        entries.push_back(DirectorPlayerEntry{&graph, animator, 0, animator->GetRootPlayable(), 0, 0});
    }
}

// Both stages of the batch, a frame an iteration.
void RunBatchFrames(benchmark::State& state)
{
    Scene& scene = BenchScene();
    dynamic_array<DirectorPlayerEntry> entries(kMemTempAlloc);
    for (auto _ : state)
    {
        PrepareFrame(scene, entries);
        Animator::RunPhaseBatch(entries, true, false, false);
        Animator::RunPhaseBatch(entries, false, true, false);
    }
    benchmark::DoNotOptimize(scene.children[0]->GetLocalPosition());
}

void BM_Animators200PhaseBatch(benchmark::State& state)
{
    RunBatchFrames(state);
}
BENCHMARK(BM_Animators200PhaseBatch)->Unit(benchmark::kMicrosecond);

// The same batch with the job system's workers, one for each processor: the
// update and write jobs run beside the main thread, which helps while it waits.
void BM_Animators200PhaseBatchAllWorkers(benchmark::State& state)
{
    BenchScene();
    const bool ownsJobSystem = GetJobQueue() == nullptr;
    if (ownsJobSystem)
        CreateJobSystem();
    state.counters["workers"] = GetJobQueueThreadCount();
    RunBatchFrames(state);
    if (ownsJobSystem)
        DestroyJobSystem();
}
BENCHMARK(BM_Animators200PhaseBatchAllWorkers)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same per-animator steps, one animator after the other on this thread:
// its time, evaluation, events and state-machine messages, root motion, the
// write-back into its transforms and properties, the change notification and
// the recorder's frame.
void BM_Animators200ReferenceStepLoop(benchmark::State& state)
{
    Scene& scene = BenchScene();
    dynamic_array<DirectorPlayerEntry> entries(kMemTempAlloc);
    for (auto _ : state)
    {
        PrepareFrame(scene, entries);
        for (Animator* animator : scene.animators)
        {
            if (!animator->IsActiveForUpdate())
                continue;
            animator->UpdateTime(kDelta);
            WaitForJobFence(animator->GetPendingFence());
            animator->GetAvatarMemory()->m_SkeletonPoseOutputReady = false;
            Animator::UpdateJob(*animator);
            animator->FireAnimationEvents();
            animator->SendStateMachineBehaviourMessages(kinetra::kOnStateEnter | kinetra::kOnStateExit | kinetra::kOnStateUpdate);
            animator->ApplyRootMotion();
            animator->GetControllerPlayable()->MarkFirstUpdateDone();
            Animator::WriteAnimatedTransforms(*animator);
            animator->WriteBoundPropertyValues();
            animator->GetGameObject().GetTransformComponent()->SendTransformChangedRecursive();
            animator->RecordFrame(kDelta);
            animator->GetAvatarMemory()->m_FirstEval = false;
        }
    }
    benchmark::DoNotOptimize(scene.children[0]->GetLocalPosition());
}
BENCHMARK(BM_Animators200ReferenceStepLoop)->Unit(benchmark::kMicrosecond);

// The Animators' motion as a legacy clip: each child's position from 0 to
// (i, 1, 2) over one second, looping.
AnimationClip& NewLegacyClip()
{
    auto* clip = static_cast<AnimationClip*>(CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    clip->SetName("Move");
    clip->SetLegacy(true);
    for (int i = 0; i < kTransforms; ++i)
    {
        const Vector3f stop((float)i, 1.0f, 2.0f);
        const std::string path = "T" + std::to_string(i);
        Vector3Curve position;
        position.path = path.c_str();
        position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0), stop, stop));
        position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, stop, stop, stop));
        clip->GetPositionCurves().push_back(position);
    }
    clip->SetWrapMode(StateWrap::kLoop);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    return *clip;
}

struct LegacyScene
{
    std::vector<Animation*> animations;
    std::vector<Transform*> children;
};

LegacyScene& BenchLegacyScene()
{
    static LegacyScene* scene = [] {
        BenchScene();
        LegacyScene* made = new LegacyScene();
        AnimationClip& clip = NewLegacyClip();
        for (int a = 0; a < kAnimators; ++a)
        {
            Kemra::GameObject& root = NewAnimatedHierarchy(made->children);
            auto* animation = static_cast<Animation*>(AddComponent(root, Animation::kClassID, nullptr, nullptr));
            animation->GetClipReferences().push_back(PPtr<AnimationClip>(&clip));
            animation->GetClipReference() = PPtr<AnimationClip>(&clip);
            animation->SetPlayAutomatically(false);
            animation->EnsureStateList();
            animation->PlayByName("Move", Animation::kStopSameLayer);
            made->animations.push_back(animation);
        }
        return made;
    }();
    return *scene;
}

// 200 legacy Animation components on the same motion, each ticked once a frame
// on this thread: what the Animators' batch costs against the older component.
void BM_Animations200LegacyTick(benchmark::State& state)
{
    LegacyScene& scene = BenchLegacyScene();
    double time = 0.0;
    for (auto _ : state)
    {
        time += kDelta;
        for (Animation* animation : scene.animations)
            animation->Tick(time);
    }
    benchmark::DoNotOptimize(scene.children[0]->GetLocalPosition());
}
BENCHMARK(BM_Animations200LegacyTick)->Unit(benchmark::kMicrosecond);
}
