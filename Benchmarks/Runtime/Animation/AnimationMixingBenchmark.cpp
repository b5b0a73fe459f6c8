// The legacy component's sampling pass over 100 components, each with two
// states over ten transforms (position, rotation and scale), against a plain
// loop that evaluates the same curves, blends them with the same weights and
// stores the results into the same transforms.
#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
constexpr int kComponents = 100;
constexpr int kTransforms = 10;
// Samples alternate between two times, so every pass changes every value.
constexpr float kSampleTimes[2] = {0.37f, 0.61f};
// Two states of one layer: each value's weights normalise to these.
constexpr float kWeightA = 0.75f;
// Must add up to 1 with kWeightA, since the plain loop uses both as they are and does not divide
// by their sum.
constexpr float kWeightB = 0.25f;

// Builds an active object with a transform, as a root when parent is null. The transform component
// is added before the parenting step, which reads it from both objects.
Kemra::GameObject& NewGameObject(const char* name, Kemra::GameObject* parent)
{
    Kemra::GameObject* gameObject =
        static_cast<Kemra::GameObject*>(CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->Reset();
    gameObject->SetName(name);
    AddComponent(*gameObject, 4, nullptr, nullptr);
    if (parent != nullptr)
        gameObject->GetTransformComponent()->SetParent(parent->GetTransformComponent(), 0);
    gameObject->Activate();
    return *gameObject;
}

// Makes a one-second clip that moves, turns and scales all ten children. The end rotation (0,
// sin(turn), 0, cos(turn)) is a unit quaternion for an angle of twice turn about y, so 0.5 gives 1
// radian and 1.0 gives 2. Positions and scales do not depend on turn, so two clips made here
// differ only in name and rotation.
AnimationClip& NewClip(const char* name, float turn)
{
    AnimationClip& clip =
        *static_cast<AnimationClip*>(CreateObjectFromClassID(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip.SetName(name);
    clip.SetLegacy(true);
    for (int i = 0; i < kTransforms; ++i)
    {
        // Has to match the child names given in BenchScene, "T0" to "T9", for the curves to refer
        // to those transforms.
        const std::string path = "T" + std::to_string(i);
        Vector3Curve position;
        position.path = path.c_str();
        // The slopes equal the whole change over one second, so the position runs in a straight
        // line: at 0.37 it is (0.37, 0.74, 1.11).
        position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0), Vector3f(1, 2, 3), Vector3f(1, 2, 3)));
        position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1, 2, 3), Vector3f(1, 2, 3), Vector3f(1, 2, 3)));
        clip.GetPositionCurves().push_back(position);
        QuaternionCurve rotation;
        rotation.path = path.c_str();
        rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf::identity()));
        rotation.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, std::sin(turn), 0, std::cos(turn))));
        clip.GetRotationCurves().push_back(rotation);
        Vector3Curve scale;
        scale.path = path.c_str();
        scale.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 1, 1)));
        scale.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(2, 2, 2)));
        clip.GetScaleCurves().push_back(scale);
    }
    clip.SetWrapMode(StateWrap::kClampForever);
    // Comes after the curves and wrap mode are filled in, so that the clip wakes with its complete
    // data.
    clip.AwakeFromLoad(kDefaultAwakeFromLoad);
    return clip;
}

// What both benchmarks work on. The two clips are shared by all components, and states holds A
// then B for each component. The transforms lie in component order, ten to a component, so child 4
// of component 3 is at 3 * 10 + 4 = 34.
struct Scene
{
    std::vector<Animation*> animations;
    std::vector<AnimationState*> states;
    std::vector<Transform*> transforms;
    AnimationClip* clipA = nullptr;
    AnimationClip* clipB = nullptr;
};

// Sets a state up for sampling at chosen times. Speed 0 leaves the time to the explicit SetTime
// calls. The state is dereferenced without a null check, so the name must already be in the
// component's state list.
AnimationState* Drive(Animation& animation, const char* name, float weight)
{
    AnimationState& state = *animation.GetState(name);
    state.SetEnabled(true);
    state.SetWeight(weight);
    state.SetSpeed(0.0f);
    state.SetTime(kSampleTimes[0]);
    return &state;
}

Scene& BenchScene()
{
    // Built once by whichever benchmark asks first and kept for the rest of the process. The
    // memory manager and object model are started before the first object is created.
    static Scene* scene = [] {
        GetMemoryManager().ThreadInitialize();
        StartObjectModel();
        Scene* made = new Scene();
        made->clipA = &NewClip("A", 0.5f);
        made->clipB = &NewClip("B", 1.0f);
        for (int c = 0; c < kComponents; ++c)
        {
            Kemra::GameObject& root = NewGameObject("Root", nullptr);
            for (int i = 0; i < kTransforms; ++i)
                made->transforms.push_back(
                    NewGameObject(("T" + std::to_string(i)).c_str(), &root).GetTransformComponent());
            Animation& animation = *static_cast<Animation*>(AddComponent(root, Animation::kClassID, nullptr, nullptr));
            animation.GetClipReferences().push_back(PPtr<AnimationClip>(made->clipA));
            animation.GetClipReferences().push_back(PPtr<AnimationClip>(made->clipB));
            animation.SetPlayAutomatically(false);
            // Needs the clip references added above, and has to run before Drive looks the states
            // up by name.
            animation.EnsureStateList();
            // The raw weights are 2.25 and 0.75, which sum to 3, so the component has to normalise
            // them: 2.25 / 3 = 0.75 and 0.75 / 3 = 0.25, the values the plain loop uses directly.
            made->states.push_back(Drive(animation, "A", 3.0f * kWeightA));
            made->states.push_back(Drive(animation, "B", 3.0f * kWeightB));
            // One pass before any timing, so that work done on a first sample falls outside the
            // measured loops.
            animation.Sample();
            made->animations.push_back(&animation);
        }
        return made;
    }();
    return *scene;
}

void BM_LegacySampleAndApply100(benchmark::State& state)
{
    Scene& scene = BenchScene();
    int pass = 0;
    for (auto _ : state)
    {
        // The increment comes first, so the first pass samples at 0.61, which already differs from
        // the 0.37 set by Drive, and later passes alternate.
        const float time = kSampleTimes[++pass & 1];
        for (AnimationState* animationState : scene.states)
            animationState->SetTime(time);
        for (Animation* animation : scene.animations)
            animation->Sample();
    }
    benchmark::DoNotOptimize(scene.transforms[0]->GetLocalPosition());
}
BENCHMARK(BM_LegacySampleAndApply100);

void BM_LegacySampleAndApply100ReferenceNaiveLoop(benchmark::State& state)
{
    Scene& scene = BenchScene();
    int pass = 0;
    for (auto _ : state)
    {
        const float time = kSampleTimes[++pass & 1];
        for (int c = 0; c < kComponents; ++c)
            for (int i = 0; i < kTransforms; ++i)
            {
                // Curves are picked by index, which works because NewClip adds one curve of each
                // type per child in child order. The component's own pass is given paths instead.
                Vector3Curve& positionA = scene.clipA->GetPositionCurves()[i];
                Vector3Curve& positionB = scene.clipB->GetPositionCurves()[i];
                QuaternionCurve& rotationA = scene.clipA->GetRotationCurves()[i];
                QuaternionCurve& rotationB = scene.clipB->GetRotationCurves()[i];
                Vector3Curve& scaleA = scene.clipA->GetScaleCurves()[i];
                Vector3Curve& scaleB = scene.clipB->GetScaleCurves()[i];
                Transform& transform = *scene.transforms[c * kTransforms + i];
                // Both clips hold the same position curve, so the blend returns that curve's
                // value: at 0.61 it is (0.61, 1.22, 1.83).
                transform.SetLocalPosition(positionA.curve.EvaluateClamp(time) * kWeightA +
                    positionB.curve.EvaluateClamp(time) * kWeightB);
                Quaternionf a = rotationA.curve.EvaluateClamp(time);
                Quaternionf b = rotationB.curve.EvaluateClamp(time);
                // A quaternion and its negative stand for the same rotation. Flipping b when the
                // two point apart keeps the sum from cancelling out and blends along the shorter
                // way.
                if (Dot(a, b) < 0.0f)
                    b = b * -1.0f;
                // A weighted sum of two different unit quaternions is shorter than one, so it is
                // normalised to be a valid rotation again.
                transform.SetLocalRotation(Normalize(a * kWeightA + b * kWeightB));
                transform.SetLocalScale(scaleA.curve.EvaluateClamp(time) * kWeightA +
                    scaleB.curve.EvaluateClamp(time) * kWeightB);
            }
    }
    benchmark::DoNotOptimize(scene.transforms[0]->GetLocalPosition());
}
BENCHMARK(BM_LegacySampleAndApply100ReferenceNaiveLoop);
}
