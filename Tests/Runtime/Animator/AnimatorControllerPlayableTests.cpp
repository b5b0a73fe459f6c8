/*
 * Drives AnimatorControllerPlayable through small two-clip controllers and checks states, times,
 * weights, parameters, evaluated values and behaviour messages. The fixture prepares clips and a
 * description; a test edits the description, calls Start to build the constant and the playable,
 * then steps frames of a shared clock. Edits made after Start have no effect until a constant is
 * built again. Many later tests run a second playable on the same controller with its shortcuts
 * switched off and require both to give the same bits. The animation module and the scripting
 * hooks are global, so they are set for a test and cleared after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Animation/IAnimation.h"
#include "Runtime/Animator/AnimationClipPlayable.h"
#include "Runtime/Animator/AnimationLayerMixerPlayable.h"
#include "Runtime/Animator/AnimationMixerPlayable.h"
#include "Runtime/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Animator/DirectorGraph.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animator/PlayableScriptingHooks.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Animator/kinetra/ControllerConstantBuilder.h"
#include "Runtime/Animator/kinetra/ControllerValidation.h"
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Tests/Support/LogCapture.h"
#include "kinetra/SampleControllers.h"
#include "kinetra/TestClip.h"

using namespace kinetra;
using namespace kinetra::samples;
typedef ControllerDescription Description;

namespace
{
// Takes the place of the animation module and answers clip descriptions alone; the other calls
// refuse, do nothing or give null.
struct FakeAnimation : IAnimation
{
    bool GetSkeletonBoneIndices(Object&, const uint32_t*, int, uint16_t*) override { return false; }
    void RegisterBinding(int, int, IAnimationBinding*) override {}
    const void* GetAnimatorPoseData(Object&) override { return nullptr; }
    // Finds the clip by its address without looking inside it. A clip that is not in the map gets
    // default facts.
    AnimationClipFacts DescribeClip(const AnimationClip& clip) override
    {
        AnimationClipFacts facts;
        auto found = clips.find(&clip);
        if (found != clips.end())
        {
            facts.runtimeClip = found->second;
            // The position in the map makes the ID distinct: two clips get 7000 and 7001, in the
            // order of their addresses.
            facts.instanceID = 7000 + (int32_t)std::distance(clips.begin(), found);
        }
        return facts;
    }
    // Neither side is owned, so the constants must outlive their entries here.
    std::map<const AnimationClip*, const ClipMuscleConstant*> clips;
};

uint32_t Hash(const char* name)
{
    return ValueNameHash(name);
}

// Clip 0 moves x from 0 to 1 over a looping second; clip 1 holds x at 5.
// The controller's first machine has A (clip 0) and B (clip 1), A going to
// B on trigger "Go" in a fixed quarter second.
struct ControllerFixture : ::testing::Test
{
    // Can be called again by hand within a test, as the clip length test does: it assigns the
    // description anew instead of adding to what is left.
    void SetUp() override
    {
        controller.SetInstanceID(4321);
        // Two samples one second apart, so x equals the state's time in seconds during the first
        // loop. The expected values in the tests rest on this.
        rising.SetDense(2, 1, 1.0f, 0.0f, {0.0f, 1.0f});
        rising.Constant().m_LoopTime = true;
        // A constant 5 lies far from the 0 to 1 of the other clip, so a blended x tells the
        // weights of the two.
        holding.SetDense(2, 1, 1.0f, 0.0f, {5.0f, 5.0f});
        holding.Constant().m_LoopTime = true;
        animation.clips[ClipA()] = &rising.Constant();
        animation.clips[ClipB()] = &holding.Constant();
        // Registers a member of the fixture globally; TearDown has to take it back before the
        // fixture is gone.
        SetIAnimation(&animation);

        const ValueConstant records[] = {{Hash("x"), 0, kFloatType, 0}};
        // The value set is x alone, so index 0 of the float values is x wherever a test reads an
        // output of this shape.
        values = CopyValueArrayConstant(records, 1, heap);
        defaults = AllocateValueArray(values, heap);
        output = CreateEvaluationOutput(values, false, false, true, heap);

        description = TwoStateController();
        // "Go" is parameter 0, so these become 1 to 5: Other, Speed, Count, Flag and x. Start and
        // the next lines use these numbers, so the order matters.
        description.parameters.push_back(Parameter("Other", kTriggerType));
        description.parameters.push_back(Parameter("Speed", kFloatType));
        description.parameters.push_back(Parameter("Count", kInt32Type));
        description.parameters.push_back(Parameter("Flag", kBoolType));
        description.parameters.push_back(Parameter("x", kFloatType));
        // Speed defaults to 1, which picks the middle child of the trees the tests build on it and
        // leaves a state's speed unchanged.
        description.parameters[2].defaultFloat = 1.0f;
    }

    // Builds from the description as it stands now. It overwrites the playable pointer, so a test
    // that starts twice has to release and destroy the former playable first.
    void Start()
    {
        const char* reason = nullptr;
        built = ControllerConstantBuilder::Build(description, heap, &reason);
        // A failed assertion leaves this helper, not the calling test; the builder's reason is
        // printed to explain the failure.
        ASSERT_NE(nullptr, built) << reason;
        // The set is sized by the layers and parameters of the description, so it is made after a
        // test's edits as well.
        set = CreateAnimationSet(2, (uint32_t)description.layers.size(), (uint32_t)description.parameters.size(), heap);
        for (uint32_t i = 0; i < 2; ++i)
        {
            // The position is the clip number the description uses: 0 for the rising clip, 1 for
            // the holding one.
            set->m_ClipArray[i].m_Clip = i == 0 ? ClipA() : ClipB();
            set->m_ClipArray[i].m_Bindings.m_CurveCount = 1;
            set->m_ClipArray[i].m_Bindings.m_FloatCurves = kFloatCurves;
        }
        // "x" is driven by the animated value x.
        set->m_IndexArray[5] = 0;
        // The controller gets its constant and set before the playable is given the controller,
        // which needs both for its records and graph.
        controller.SetControllerConstant(built);
        controller.SetAnimationSet(set);
        constant.m_Values = values;
        constant.m_DefaultValues = defaults;
        constant.m_ClipBindings = set->m_ClipArray;
        constant.m_ClipBindingCount = 2;
        // Allocated from the fixture's playable allocator, so the same allocator has to be given
        // to DestroyTree.
        playable = AnimationPlayable::Create<AnimatorControllerPlayable>(playables);
        playable->SetController(&controller);
    }

    void TearDown() override
    {
        // Null when a test did not start a playable or has already torn it down itself.
        if (playable != nullptr)
        {
            // The tree is released before it is destroyed; the tests keep this order wherever they
            // drop a playable.
            AnimationPlayable::ReleaseTree(playable);
            playable->DestroyTree(playables);
        }
        SetIAnimation(nullptr);
    }

    // One frame of `delta` seconds: the machines step, then the tree is
    // bound, prepared and evaluated; x as evaluated.
    // The next frame of the fixture's clock, `delta` seconds on.
    DirectorFrameData NextFrame(double delta = 0.05)
    {
        // Advances the shared clock and frame number. A test that drives two playables calls this
        // once a frame and hands both the same data, as a second call would move the clock again.
        DirectorFrameData frame;
        frame.frameId = ++frameNumber;
        frame.previousTime = clock;
        clock += delta;
        frame.time = clock;
        return frame;
    }

    // Runs the four stages in the order they depend on each other and returns value 0, which is x.
    float Step(double delta = 0.05)
    {
        const DirectorFrameData frame = NextFrame(delta);
        playable->PrepareFrame(frame);
        // Binding comes after PrepareFrame because a step can connect new state trees, and those
        // need their bindings before they are evaluated.
        AnimationPlayable::BindTree(playable, constant);
        playable->PrepareEvaluation(constant, nullptr);
        playable->Evaluate(constant, input, &output);
        return output->m_Values->m_FloatValues.Get()[0];
    }

    int CurrentState(int layer = 0) const { return playable->GetStateMachineMemory(layer)->m_CurrentStateIndex; }
    bool Trigger(const char* name) const
    {
        // Starts at true, and GetBool must answer 1, so a trigger that cannot be read is reported
        // instead of passing for a consumed one.
        bool value = true;
        EXPECT_EQ(1, playable->GetBool(Hash(name), value));
        return value;
    }
    // The first clip playable of the current (0) or destination (1) state.
    AnimationClipPlayable* StateClip(int side, int layer = 0) const
    {
        // The graph runs from the layer mixer to a transition mixer for each layer, then to a
        // state mixer on side 0 or 1, then to the clips.
        AnimationPlayable* transition = playable->GetLayerMixer()->GetAnimationInput(layer);
        AnimationPlayable* state = transition != nullptr ? transition->GetAnimationInput(side) : nullptr;
        // An empty side gives null, and so does a state whose first input is not a clip, thanks to
        // the cast.
        return state != nullptr ? dynamic_cast<AnimationClipPlayable*>(state->GetAnimationInput(0)) : nullptr;
    }

    // The first clip playable of `p`'s current state in `layer`.
    static AnimationClipPlayable* StateClipOf(AnimatorControllerPlayable* p, int layer)
    {
        // The same walk as in StateClip for a playable other than the fixture's, on the current
        // side.
        AnimationPlayable* transition = p->GetLayerMixer()->GetAnimationInput(layer);
        AnimationPlayable* state = transition != nullptr ? transition->GetAnimationInput(0) : nullptr;
        return state != nullptr ? dynamic_cast<AnimationClipPlayable*>(state->GetAnimationInput(0)) : nullptr;
    }

    // The address serves as the clip's identity: FakeAnimation looks it up in its map and does not
    // read through the pointer.
    AnimationClip* ClipA() { return reinterpret_cast<AnimationClip*>(&rising); }
    AnimationClip* ClipB() { return reinterpret_cast<AnimationClip*>(&holding); }

    // One entry per value, naming the curve that drives it: value 0 takes curve 0. The wider
    // tables further down use -1 for a value without a curve.
    static constexpr int16_t kFloatCurves[1] = {0};
    fixture::TestClip rising;
    fixture::TestClip holding;
    FakeAnimation animation;
    // Constants, value arrays and outputs come from here and are not freed one by one.
    memory::ChainedAllocator heap;
    // Kept apart from the heap because playables are destroyed singly, while a test is still
    // running.
    memory::KinetraAllocator playables{kMemAnimation};
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
    PlayableEvaluationConstant constant;
    PlayableEvaluationInput input;
    PlayableEvaluationOutput* output = nullptr;
    Description description;
    ControllerConstant* built = nullptr;
    AnimationSet* set = nullptr;
    RuntimeAnimatorController controller;
    AnimatorControllerPlayable* playable = nullptr;
    // Frame number and clock move together in NextFrame. Step and tests that rebuild a frame by
    // hand rely on both.
    int frameNumber = 0;
    double clock = 0.0;
};

TEST_F(ControllerFixture, ATriggeredTransitionBlendsIntoTheNextStateAndCompletes)
{
    Start();
    ASSERT_NE(nullptr, playable->GetLayerMixer());
    for (int i = 1; i <= 6; ++i)
        EXPECT_NEAR(0.05f * (float)i, Step(), 1e-5f) << "step " << i;
    ASSERT_EQ(1, playable->SetTrigger(Hash("Go")));
    // The blend grows by 0.05 / 0.25 = 0.2 a step, from 0 in the step that takes the transition.
    // Step 8: A is at 0.4, so 0.8 * 0.4 + 0.2 * 5 = 1.32. Step 9: 0.6 * 0.45 + 0.4 * 5 = 2.27.
    // Step 12 reaches weight 1 and gives 5.
    const float expected[] = {0.35f, 1.32f, 2.27f, 3.2f, 4.11f, 5.0f};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(expected[i], Step(), 1e-5f) << "step " << 7 + i;
        if (i == 0)
        {
            // The trigger is taken in the step that starts the blend, not when the blend ends.
            EXPECT_FALSE(Trigger("Go")) << "consumed by the transition";
            EXPECT_TRUE(playable->IsInTransition(0));
        }
    }
    EXPECT_EQ(1, CurrentState()) << "B plays after step 12";
    EXPECT_FALSE(playable->IsInTransition(0));
    EXPECT_NEAR(5.0f, Step(), 1e-5f) << "the destination's tree moved to the current slot";
    // Once the transition is complete, side 1 is empty and the clip that was the destination's
    // stands on side 0.
    EXPECT_EQ(nullptr, StateClip(1));
    ASSERT_NE(nullptr, StateClip(0));
    EXPECT_EQ(ClipB(), StateClip(0)->GetClip());
}

TEST_F(ControllerFixture, ParameterOperationsAnswerWithTheirCodes)
{
    Start();
    float f = 3.0f;
    // Count is an integer, so a float is refused and not converted; the read below finds the old
    // value.
    EXPECT_EQ(AnimatorControllerPlayable::kParameterWrongType, playable->SetFloat(Hash("Count"), 2.5f));
    // Starts at a value the parameter does not have, so the 0 shows that the call wrote its
    // result.
    int32_t count = 9;
    EXPECT_EQ(1, playable->GetInteger(Hash("Count"), count));
    EXPECT_EQ(0, count) << "unchanged";
    EXPECT_EQ(AnimatorControllerPlayable::kParameterMissing, playable->GetFloat(Hash("Nothing"), f));
    // A failed read still writes its output: the 3 set above becomes 0.
    EXPECT_EQ(0.0f, f);
    EXPECT_EQ(1, playable->GetFloat(Hash("Speed"), f));
    EXPECT_EQ(1.0f, f) << "the default";
    // The refusal follows from the index array entry that Start sets for x.
    EXPECT_EQ(AnimatorControllerPlayable::kParameterCurveDriven, playable->SetFloat(Hash("x"), 1.0f));
    EXPECT_EQ(1, playable->SetBool(Hash("Flag"), true));
    bool flag = false;
    EXPECT_EQ(1, playable->GetBool(Hash("Flag"), flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(1, playable->SetInteger(Hash("Count"), 3));

    Step();
    EXPECT_EQ(1, playable->GetFloat(Hash("x"), f));
    // One step of 0.05 seconds puts x at 0.05, and the parameter follows the evaluated value.
    EXPECT_NEAR(0.05f, f, 1e-6f) << "copied from the evaluated values";

    // Without a controller the parameter memory is gone, so a read answers with its own code and
    // clears the output.
    playable->SetController(nullptr);
    flag = true;
    EXPECT_EQ(AnimatorControllerPlayable::kNoControllerMemory, playable->GetBool(Hash("Flag"), flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(0, playable->GetLayerCount());
    EXPECT_EQ(nullptr, playable->GetAnimationInput(0)) << "no controller, no tree";
}

TEST_F(ControllerFixture, OnlyTheTriggersATransitionTookAreReset)
{
    Start();
    Step();
    playable->SetTrigger(Hash("Go"));
    // No transition in this description tests "Other", so it must outlive the step that consumes
    // "Go".
    playable->SetTrigger(Hash("Other"));
    Step();
    EXPECT_FALSE(Trigger("Go"));
    EXPECT_TRUE(Trigger("Other")) << "no transition used it";
}

TEST_F(ControllerFixture, AnIfNotConditionLeavesItsTriggerSet)
{
    Description::Transition unless;
    // Leads from B back to A. Condition's mode 1 means "if set"; mode 2 below turns it into "if
    // not set".
    unless.destination = 0;
    Description::Condition condition = Condition(1, "Other");
    condition.mode = 2;
    unless.conditions = {condition};
    description.stateMachines[0].states[1].transitions.push_back(unless);
    Start();
    playable->SetTrigger(Hash("Go"));
    playable->SetTrigger(Hash("Other"));
    // The blend takes five steps after the one that starts it, so B is current well within eight
    // steps and the way back gets a chance to fire.
    for (int i = 0; i < 8; ++i)
        Step();
    EXPECT_EQ(1, CurrentState());
    EXPECT_FALSE(playable->IsInTransition(0)) << "the trigger is set, so 'if not' fails";
    EXPECT_TRUE(Trigger("Other")) << "not consumed";
}

TEST_F(ControllerFixture, LayerWeightsFollowTheLayerAndItsMachine)
{
    // Layer 1 plays a machine whose only state plays nothing.
    Description::StateMachine idle;
    idle.name = "Upper";
    // Clip number -1 stands for no clip, which gives the state, and with it the layer, an auto
    // weight of 0.
    idle.states = {ClipState("Empty", -1)};
    description.stateMachines.push_back(idle);
    Description::Layer upper;
    upper.stateMachine = 1;
    upper.defaultWeight = 0.5f;
    description.layers.push_back(upper);
    // Stored as 0 on purpose, so that the 1 expected from the mixer below cannot come from the
    // description.
    description.layers[0].defaultWeight = 0.0f;
    Start();
    ASSERT_EQ(2, playable->GetLayerCount());
    Step();
    AnimationLayerMixerPlayable* layers = playable->GetLayerMixer();
    ASSERT_EQ(2, layers->GetInputCount());
    EXPECT_EQ(1.0f, Playable::GetInputWeight(layers, 0)) << "layer 0 ignores its stored weight";
    EXPECT_EQ(0.0f, Playable::GetInputWeight(layers, 1)) << "weight 0.5 times auto weight 0";
}

// Two machines of two motion sets each, played by four layers: each layer
// gets its own weight times its set's auto weight, and each machine steps
// with the weights of its own upper layers.
TEST_F(ControllerFixture, SeveralMachinesStepWithTheWeightsOfTheirOwnLayers)
{
    Description::StateMachine& first = description.stateMachines[0];
    // Each state now needs one motion per set, which the two trees below provide.
    first.motionSetCount = 2;
    for (Description::State& state : first.states)
    {
        state.motions = {Tree1d("Speed", {0, 1, 0}), Tree1d("Speed", {1, 0, 1})};
        // Without ways out the machines stay in their first state, so the weights do not change
        // during the run.
        state.transitions.clear();
    }
    first.anyStateTransitions.clear();
    // The push can move the vector's storage, which would leave `first` dangling; the code after
    // it goes by index instead.
    description.stateMachines.push_back(first);
    description.stateMachines[1].name = "Second";
    const float weights[] = {0.0f, 0.5f, 0.7f, 0.4f};
    description.layers.resize(4);
    for (uint32_t j = 0; j < 4; ++j)
    {
        // Layers 0 and 1 play sets 0 and 1 of the first machine, layers 2 and 3 those of the
        // second.
        description.layers[j].stateMachine = j / 2;
        description.layers[j].motionSet = j % 2;
        description.layers[j].defaultWeight = weights[j];
        // Marks the upper set of each machine, layers 1 and 3, as affecting its timing.
        description.layers[j].affectsTiming = j % 2 == 1;
    }
    Start();
    for (int i = 0; i < 3; ++i)
        Step();
    AnimationLayerMixerPlayable* layers = playable->GetLayerMixer();
    ASSERT_EQ(4, layers->GetInputCount());
    EXPECT_EQ(1.0f, Playable::GetInputWeight(layers, 0)) << "layer 0 ignores its stored weight";
    // Layer 2 keeps its 0.7 although it plays the base set of its machine: of these layers, only
    // layer 0 has its stored weight ignored.
    for (int j = 1; j < 4; ++j)
        EXPECT_FLOAT_EQ(weights[j], Playable::GetInputWeight(layers, j)) << "layer " << j << ": its weight times auto weight 1";
    // The machine stepped last, the second, weighted its motion sets with
    // its own layers (2 and 3).
    const ControllerWorkspace* workspace = playable->GetControllerWorkspace();
    ASSERT_GE(workspace->m_MotionSetWeightCount, 2u);
    // The base motion set counts fully in the machine's step, whatever the 0.7 of layer 2 says.
    EXPECT_EQ(1.0f, workspace->m_MotionSetWeights[0]);
    // Layer 3 has 0.4 and layer 1 has 0.5, so the value shows which machine's layers were used.
    EXPECT_EQ(weights[3], workspace->m_MotionSetWeights[1]);
}

// A small controller's step reads its records from a few lines: they are
// made in one line-aligned block, the input first.
TEST_F(ControllerFixture, TheRecordsAStepTouchesShareOneBlock)
{
    Start();
    Step();
    // The controller input marks the start of the block; the other records are measured from it.
    const uintptr_t block = reinterpret_cast<uintptr_t>(playable->GetControllerInput());
    EXPECT_EQ(0u, block % 64);
    const ControllerWorkspace* workspace = playable->GetControllerWorkspace();
    const ControllerMemory* memory = playable->GetControllerMemory();
    const std::vector<const void*> records = {workspace, workspace->m_MotionSetWeights, workspace->m_StateMachineWorkspace[0], memory, memory->m_LayerWeights.begin(), memory->m_StateMachineMemory[0],
        memory->m_StateMachineMemory[0]->m_MotionSetAutoWeightArray.Get()};
    for (const void* record : records)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(record);
        // 8 * 64 = 512 bytes, so the records must lie behind the input and within eight lines of
        // 64 bytes.
        EXPECT_TRUE(address > block && address - block < 8 * 64) << record;
    }
}

// Steady steps switched off and on again in the middle of a run: the new
// records take over, and the state's time runs on as in full steps.
TEST_F(ControllerFixture, SteadyStepsSwitchedOffAndOnRunOn)
{
    Start();
    // The first steps run in full and make the record; later ones can then merely advance it,
    // which the count shows.
    for (int i = 0; i < 4; ++i)
        Step();
    EXPECT_GT(playable->CountSteadySteps(), 0u);
    playable->SetRunsSteadySteps(false);
    for (int i = 0; i < 2; ++i)
        Step();
    // Switching off drops the records together with their counts, so the count starts from 0 when
    // steady steps return.
    EXPECT_EQ(0u, playable->CountSteadySteps());
    playable->SetRunsSteadySteps(true);
    for (int i = 0; i < 6; ++i)
        Step();
    // Up to two of the six steps may go into making the new record.
    EXPECT_GE(playable->CountSteadySteps(), 4u) << "the new records advance";
    EXPECT_EQ(0, CurrentState());
    // 4 + 2 + 6 = 12 steps of 0.05 seconds give 0.6 of the one-second clip, whichever way the
    // steps ran.
    EXPECT_NEAR(0.6f, playable->GetStateMachineMemory(0)->m_CurrentStatePreviousTime, 1e-5f);
}

// Outside transitions a step gives the current side of the transition mixer
// weight 1: one written from outside between steady steps is written back
// by the next step, the state's time runs on, and the steps after it
// advance again.
TEST_F(ControllerFixture, ASteadyStepWritesBackTheCurrentSideWeight)
{
    Start();
    for (int i = 0; i < 4; ++i)
        Step();
    AnimationPlayable* transition = playable->GetLayerMixer()->GetAnimationInput(0);
    ASSERT_NE(nullptr, transition);
    ASSERT_EQ(1.0f, Playable::GetInputWeight(transition, 0));
    const uint32_t advanced = playable->CountSteadySteps();
    // Makes sure that a steady record exists before the weight is disturbed; otherwise a full step
    // would write it back anyway.
    ASSERT_GT(advanced, 0u);
    // 0.25 is a value the step does not write outside a transition, so finding 1 again proves that
    // the step noticed it.
    Playable::SetInputWeight(transition, 0, 0.25f);
    const float time = playable->GetStateMachineMemory(0)->m_CurrentStatePreviousTime;
    Step();
    EXPECT_EQ(1.0f, Playable::GetInputWeight(transition, 0));
    EXPECT_NEAR(time + 0.05f, playable->GetStateMachineMemory(0)->m_CurrentStatePreviousTime, 1e-5f);
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_GT(playable->CountSteadySteps(), advanced) << "the record made after it advances";
    EXPECT_EQ(1.0f, Playable::GetInputWeight(transition, 0));
}

// A steady record holds the controller's animation set by its serial: the
// step after the set is given anew runs in full (its clip lengths may have
// changed), and the record that step makes advances again.
TEST_F(ControllerFixture, TheStepAfterANewAnimationSetRunsInFull)
{
    Start();
    for (int i = 0; i < 4; ++i)
        Step();
    const uint32_t advanced = playable->CountSteadySteps();
    ASSERT_GT(advanced, 0u);
    // The set is the same object as before. Giving it again is enough to make the record stale.
    controller.SetAnimationSet(set);
    const float time = playable->GetStateMachineMemory(0)->m_CurrentStatePreviousTime;
    Step();
    // An unchanged count shows that this step did not merely advance, while the time below shows
    // that it still ran.
    EXPECT_EQ(advanced, playable->CountSteadySteps());
    EXPECT_GT(playable->GetStateMachineMemory(0)->m_CurrentStatePreviousTime, time);
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_GT(playable->CountSteadySteps(), advanced);
}

TEST_F(ControllerFixture, StateQueriesAndLayerIndices)
{
    Start();
    Step();
    StateInfoRecord info;
    // The second argument picks the side: 0 for the current state, 1 for the destination.
    EXPECT_FALSE(playable->GetAnimatorStateInfo(0, 1, info)) << "no destination outside a transition";
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, info));
    EXPECT_EQ((int32_t)StatePathID("Base", "A"), info.m_FullPath);
    EXPECT_EQ((int32_t)StateNameID("A"), info.m_Name);
    // Normalized time is in units of the state's length: 0.05 seconds of a one-second clip.
    EXPECT_NEAR(0.05f, info.m_NormalizedTime, 1e-6f);
    EXPECT_FLOAT_EQ(1.0f, info.m_Length);
    EXPECT_EQ(1, info.m_Loop);

    // Capturing starts after the valid queries, so the count of 1 belongs to the bad layer index
    // alone.
    LogCapture log;
    // The controller has one layer, so index 1 is the first one out of range.
    EXPECT_FALSE(playable->GetAnimatorStateInfo(1, 0, info));
    EXPECT_TRUE(log.Contains("Invalid Layer Index '1'"));
    EXPECT_EQ(1u, log.Count());
}

TEST_F(ControllerFixture, AZeroDurationTransitionCompletesInItsFirstStep)
{
    description.stateMachines[0].states[0].transitions[0].duration = 0.0f;
    Start();
    Step();
    playable->SetTrigger(Hash("Go"));
    // The step that takes the trigger already evaluates B at full weight, with no blended frame
    // between.
    EXPECT_NEAR(5.0f, Step(), 1e-5f);
    EXPECT_EQ(1, CurrentState());
    EXPECT_FALSE(playable->IsInTransition(0));
}

TEST_F(ControllerFixture, ASpeedParameterOfZeroStopsTheState)
{
    description.stateMachines[0].states[0].speedParameter = "Speed";
    Start();
    // Overrides the default of 1. At speed 0 a state takes forever, hence the infinite duration,
    // and its time must stay at 0 instead of turning into a NaN.
    ASSERT_EQ(1, playable->SetFloat(Hash("Speed"), 0.0f));
    Step();
    Step();
    const StateMachineMemory& memory = *playable->GetStateMachineMemory(0);
    EXPECT_TRUE(std::isinf(memory.m_CurrentStateDuration));
    EXPECT_EQ(0.0f, memory.m_CurrentStatePreviousTime);
}

TEST_F(ControllerFixture, AStateDurationFollowsAClipsNewLengthOnceTheClipChangesOrTheTreeIsBoundAgain)
{
    // The module answers a two-second clip for clip 0 from now on; the
    // controller hears it as a clip change, or the tree under it is released
    // and bound again.
    for (int way = 0; way < 2; ++way)
    {
        // Runs on top of the framework's own SetUp, so that each way starts with a fresh clip map,
        // description and playable.
        SetUp();
        Start();
        Step();
        const StateMachineMemory& memory = *playable->GetStateMachineMemory(0);
        EXPECT_FLOAT_EQ(1.0f, memory.m_CurrentStateDuration) << "way " << way;
        fixture::TestClip longer;
        // Three samples a second apart make a two-second clip that still rises by 1 a second; the
        // stop time is set to match.
        longer.SetDense(3, 1, 1.0f, 0.0f, {0.0f, 1.0f, 2.0f});
        longer.Constant().m_StopTime = 2.0f;
        longer.Constant().m_LoopTime = true;
        // Changing the module's answer tells nobody. The state keeps its duration of 1 until one
        // of the two ways below makes the controller ask again.
        animation.clips[ClipA()] = &longer.Constant();
        if (way == 0)
            controller.OnClipChanged();
        else
            AnimationPlayable::ReleaseTree(playable->GetLayerMixer());
        Step();
        // The state machine memory is fetched again after the step, not read through the earlier
        // reference.
        EXPECT_FLOAT_EQ(2.0f, playable->GetStateMachineMemory(0)->m_CurrentStateDuration) << "way " << way;
        TearDown();
        // Keeps the framework's TearDown, which runs once more at the end, from releasing the same
        // playable twice.
        playable = nullptr;
    }
}

TEST_F(ControllerFixture, MirroringAStateShiftsItsClipsByHalfACycle)
{
    description.stateMachines[0].states[0].mirror = true;
    description.stateMachines[0].states[0].cycleOffset = 0.25f;
    Start();
    Step();
    ASSERT_NE(nullptr, StateClip(0));
    // The state's own offset of 0.25 plus half a cycle for the mirroring gives 0.75.
    EXPECT_FLOAT_EQ(0.75f, StateClip(0)->m_CycleOffset);
    EXPECT_EQ(1, StateClip(0)->m_Mirror);
}

TEST_F(ControllerFixture, ALeafOutOfWeightHoldsNoEventCodeAndPlaysAtTheStatesTimeOnceWeightedAgain)
{
    // Speed 1 weights only the middle leaf (x held at 5), speed 2 only the
    // last one (x rising with the state's time).
    description.stateMachines[0].states[0].motions = {Tree1d("Speed", {0, 1, 0})};
    Start();
    // Reaches leaf i of the current state on layer 0 without null checks, so it needs at least one
    // step to have filled that side.
    auto leaf = [this](int i) {
        AnimationPlayable* state = playable->GetLayerMixer()->GetAnimationInput(0)->GetAnimationInput(0);
        return dynamic_cast<AnimationClipPlayable*>(state->GetAnimationInput(i));
    };
    const uint32_t speed = Hash("Speed");
    ASSERT_EQ(AnimatorControllerPlayable::kParameterDone, playable->SetFloat(speed, 2.0f));
    EXPECT_NEAR(0.05f, Step(), 1e-5f);
    EXPECT_NEAR(0.1f, Step(), 1e-5f);
    ASSERT_NE(nullptr, leaf(2));
    EXPECT_NE(kNoStateEvent, leaf(2)->m_EventMode) << "a playing leaf has its state's code";
    // Speed 1 moves the weight to the middle leaf, while the state's time runs on from 0.1.
    playable->SetFloat(speed, 1.0f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(5.0f, Step());
        // Leaf 0 has had no weight at any time, leaf 2 has just lost it; both must hold no event
        // code.
        for (int idle : {0, 2})
            EXPECT_EQ(kNoStateEvent, leaf(idle)->m_EventMode) << "a leaf out of weight, step " << i;
        EXPECT_NE(kNoStateEvent, leaf(1)->m_EventMode);
    }
    playable->SetFloat(speed, 2.0f);
    // Two steps, then four at speed 1, then this one: 7 * 0.05 = 0.35. Going on from where the
    // leaf last played would give 0.15.
    EXPECT_NEAR(0.35f, Step(), 1e-5f) << "at the state's time, not where the leaf last played";
    EXPECT_NEAR(0.35f, leaf(2)->m_Time, 1e-5f);
    EXPECT_NE(kNoStateEvent, leaf(2)->m_EventMode);
    EXPECT_EQ(kNoStateEvent, leaf(1)->m_EventMode) << "the leaf that lost its weight";
}

TEST_F(ControllerFixture, AnExitTimeFiresOnTheStepThatCrossesIt)
{
    Description::Transition exit;
    exit.destination = 1;
    exit.hasExitTime = true;
    // Lies between two steps, so the crossing cannot coincide with a step: step 14 ends at 0.70
    // and step 15 at 0.75.
    exit.exitTime = 0.725f;
    exit.duration = 0.5f;
    description.stateMachines[0].states[0].transitions = {exit};
    Start();
    for (int i = 0; i < 14; ++i)
        Step();
    EXPECT_FALSE(playable->IsInTransition(0));
    Step();
    EXPECT_TRUE(playable->IsInTransition(0));
    // The destination also lasts one second, so the 0.025 seconds past the exit time are 0.025 in
    // its normalized time.
    EXPECT_NEAR(0.75f - 0.725f, playable->GetStateMachineMemory(0)->m_NextStatePreviousTime, 1e-5f)
        << "the destination starts at the overshoot";
}

TEST_F(ControllerFixture, InterruptionFollowsTheActiveTransitionsSource)
{
    // A goes to B on "Go" over a second; A also goes to A2 on "Other".
    description.stateMachines[0].states.push_back(ClipState("A2", 1));
    Description::Transition other;
    other.destination = 2;
    other.conditions = {Condition(1, "Other")};
    other.duration = 1.0f;
    // A full second keeps the first transition running while "Other" arrives two steps into it.
    description.stateMachines[0].states[0].transitions[0].duration = 1.0f;
    description.stateMachines[0].states[0].transitions.push_back(other);
    // Source 0 lets nothing interrupt. Source 1 lets the transitions of the state being left do
    // so, which "Other" to A2 is one of.
    for (uint32_t source : {0u, 1u})
    {
        SCOPED_TRACE(source);
        description.stateMachines[0].states[0].transitions[0].interruptionSource = source;
        // Start would overwrite the pointer, so the playable of the former pass is dropped here.
        if (playable != nullptr)
        {
            AnimationPlayable::ReleaseTree(playable);
            playable->DestroyTree(playables);
        }
        Start();
        Step();
        playable->SetTrigger(Hash("Go"));
        Step();
        ASSERT_TRUE(playable->IsInTransition(0));
        playable->SetTrigger(Hash("Other"));
        Step();
        const StateMachineMemory& memory = *playable->GetStateMachineMemory(0);
        // Uninterrupted, the destination stays B and "Other" stays set; interrupted, it becomes A2
        // and the trigger is consumed.
        EXPECT_EQ(source == 0 ? 1 : 2, memory.m_NextStateIndex);
        EXPECT_EQ(source == 0, Trigger("Other"));
        EXPECT_EQ(source != 0, memory.m_InInterruptedTransition);
    }
}

TEST_F(ControllerFixture, OrderedInterruptionLetsOnlyEarlierTransitionsOfTheList)
{
    // A's list: "Go" to B (interruption source 3, ordered) and "Other" to A2,
    // in either order.
    description.stateMachines[0].states.push_back(ClipState("A2", 1));
    // A copy, so the list can be put together in either order below without touching the
    // transition's other settings.
    Description::Transition go = description.stateMachines[0].states[0].transitions[0];
    go.duration = 1.0f;
    go.interruptionSource = 3;
    go.orderedInterruption = true;
    Description::Transition other;
    other.destination = 2;
    other.conditions = {Condition(1, "Other")};
    other.duration = 1.0f;
    // With "Go" first, "Other" comes later in the list and must wait. With "Other" first, it
    // precedes the active transition and takes over.
    for (bool goFirst : {true, false})
    {
        SCOPED_TRACE(goFirst);
        description.stateMachines[0].states[0].transitions = goFirst ? std::vector<Description::Transition>{go, other} :
                                                                       std::vector<Description::Transition>{other, go};
        if (playable != nullptr)
        {
            AnimationPlayable::ReleaseTree(playable);
            playable->DestroyTree(playables);
        }
        Start();
        Step();
        playable->SetTrigger(Hash("Go"));
        Step();
        ASSERT_TRUE(playable->IsInTransition(0));
        playable->SetTrigger(Hash("Other"));
        Step();
        const StateMachineMemory& memory = *playable->GetStateMachineMemory(0);
        EXPECT_EQ(goFirst ? 1 : 2, memory.m_NextStateIndex) << "only a transition before the active one interrupts";
        EXPECT_EQ(goFirst, Trigger("Other"));
    }
}

TEST_F(ControllerFixture, FirstEvaluationAndPlaybackGateTheStep)
{
    Start();
    // The counter goes from 0 to 1 in a step whose time moved, and from 1 to 2 when the first
    // update is marked done. Neither stage can be skipped.
    ControllerMemory& memory = *playable->GetControllerMemory();
    EXPECT_EQ(0u, memory.m_FirstEval);
    playable->MarkFirstUpdateDone();
    EXPECT_EQ(0u, memory.m_FirstEval) << "not before a frame moved";
    // A frame of zero length leaves the counter at 0 even though the step ran.
    Step(0.0);
    EXPECT_EQ(0u, memory.m_FirstEval) << "a frame that did not move";
    Step();
    EXPECT_EQ(1u, memory.m_FirstEval);
    playable->MarkFirstUpdateDone();
    EXPECT_EQ(2u, memory.m_FirstEval);

    const float time = playable->GetStateMachineMemory(0)->m_CurrentStatePreviousTime;
    // During playback an ordinary step leaves the state's time alone, so the recorded time is not
    // advanced twice.
    memory.m_InPlayback = true;
    Step();
    EXPECT_EQ(time, playable->GetStateMachineMemory(0)->m_CurrentStatePreviousTime) << "a recording plays back";
    DirectorFrameData frame;
    // Made by hand with times of its own; the machine moves by their difference, 0.05, and not by
    // where the fixture's clock stands.
    frame.frameId = 99;
    frame.previousTime = 0.0;
    frame.time = 0.05;
    // The second argument forces the step in spite of playback.
    playable->PrepareFrame(frame, true);
    EXPECT_NEAR(time + 0.05f, playable->GetStateMachineMemory(0)->m_CurrentStatePreviousTime, 1e-6f) << "forced";
}

// Frames without changes skip the walk over the layers' trees; a connection
// made between two frames (as a script's) is prepared on the next one.
TEST_F(ControllerFixture, AConnectionMadeBetweenFramesIsPreparedOnTheNextOne)
{
    Start();
    Step();
    // The second step makes no changes to the graph, so a later walk must come from the connection
    // made below.
    Step();
    AnimationPlayable* state = playable->GetLayerMixer()->GetAnimationInput(0)->GetAnimationInput(0);
    ASSERT_NE(nullptr, state);
    AnimationPlayable* clip = state->GetAnimationInput(0);
    ASSERT_NE(nullptr, clip);
    // The clip goes back into the same slot, so the tree looks as before and the change flag alone
    // tells of the new connection.
    Playable::DisconnectInput(state, 0);
    ASSERT_TRUE(Playable::Connect(clip, state, 0, 0));
    ASSERT_TRUE(state->InputsChanged());
    // Third step, 3 * 0.05: the reconnected clip plays on as if it had not been taken out.
    EXPECT_NEAR(0.15f, Step(), 1e-5f);
    EXPECT_FALSE(state->InputsChanged()) << "the frame after a change walks the trees";
    EXPECT_FALSE(playable->HasInputChanges());
}

TEST_F(ControllerFixture, TheGraphHasOneTransitionMixerPerLayerWithTwoSlots)
{
    Start();
    AnimationLayerMixerPlayable* layers = playable->GetLayerMixer();
    ASSERT_NE(nullptr, layers);
    ASSERT_EQ(1, layers->GetInputCount());
    AnimationPlayable* transition = layers->GetAnimationInput(0);
    ASSERT_NE(nullptr, transition);
    EXPECT_EQ(2, transition->GetInputCount());
    // The graph stands as soon as the controller is set, but a state's tree is connected when the
    // machine first steps.
    EXPECT_EQ(nullptr, transition->GetAnimationInput(0)) << "filled by the first step";
    EXPECT_EQ(1.0f, Playable::GetInputWeight(transition, 1));
    EXPECT_FALSE(transition->InputsChanged());
    Step();
    EXPECT_NE(nullptr, transition->GetAnimationInput(0));

    Step();
    // Changes a parameter from its default, so the rebuild below can be seen to have made new
    // memory.
    ASSERT_EQ(1, playable->SetInteger(Hash("Count"), 3));

    // A new constant rebuilds the records and the graph on the next frame.
    ControllerConstant* again = ControllerConstantBuilder::Build(description, heap);
    controller.SetControllerConstant(again);
    Step();
    int32_t count = -1;
    EXPECT_EQ(1, playable->GetInteger(Hash("Count"), count));
    EXPECT_EQ(0, count) << "fresh parameters";
    // Three steps have run, yet the time is that of one, so the machine started over.
    EXPECT_NEAR(0.05f, playable->GetStateMachineMemory(0)->m_CurrentStatePreviousTime, 1e-6f) << "a fresh machine";
}

TEST_F(ControllerFixture, FlattenedMemoryKeepsRunning)
{
    Start();
    Step();
    // Lives in this test alone, so the playable must give up its flattened memory before the test
    // ends.
    memory::KinetraAllocator flat(kMemAnimation);
    playable->FlattenMemory(flat);
    EXPECT_GT(playable->GetFlattenedSize(), 0u);
    EXPECT_NEAR(0.10f, Step(), 1e-5f);
    // Dropping the controller frees the flattened records while their allocator still exists; the
    // size of 0 confirms it.
    playable->SetController(nullptr);
    EXPECT_EQ(0u, playable->GetFlattenedSize());
}

bool SameBits(float a, float b)
{
    // Stricter than ==: it tells 0.0 from -0.0, and accepts a NaN when both sides hold the same
    // one.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Two trees side by side, input by input: weights, and every clip's times,
// codes and state information, bit for bit.
void ExpectSameTrees(AnimationPlayable* expected, AnimationPlayable* actual, const std::string& where)
{
    // Either both sides are empty or neither is. After this, checking one pointer is enough for
    // both.
    ASSERT_EQ(expected == nullptr, actual == nullptr) << where;
    if (expected == nullptr)
        return;
    // The casts below are unchecked, so both sides must be known to be of the same kind first.
    ASSERT_EQ(expected->IsClipPlayable(), actual->IsClipPlayable()) << where;
    if (expected->IsClipPlayable())
    {
        const AnimationClipPlayable& a = *static_cast<AnimationClipPlayable*>(expected);
        const AnimationClipPlayable& b = *static_cast<AnimationClipPlayable*>(actual);
        EXPECT_TRUE(SameBits(a.m_Time, b.m_Time)) << where << ": time " << a.m_Time << " vs " << b.m_Time;
        EXPECT_TRUE(SameBits(a.m_PreviousTime, b.m_PreviousTime)) << where;
        EXPECT_TRUE(SameBits(a.m_Direction, b.m_Direction)) << where;
        EXPECT_TRUE(SameBits(a.m_CycleOffset, b.m_CycleOffset)) << where;
        EXPECT_EQ(a.m_EventMode, b.m_EventMode) << where << ": event code";
        EXPECT_EQ(a.m_Mirror, b.m_Mirror) << where;
        EXPECT_TRUE(SameBits(a.m_StateInfo.m_NormalizedTime, b.m_StateInfo.m_NormalizedTime)) << where;
        EXPECT_TRUE(SameBits(a.m_StateInfo.m_Length, b.m_StateInfo.m_Length)) << where;
        EXPECT_EQ(a.m_StateInfo.m_FullPath, b.m_StateInfo.m_FullPath) << where;
    }
    // Equal counts are asserted, as the loop indexes both sides by the first one's count.
    ASSERT_EQ(expected->GetInputCount(), actual->GetInputCount()) << where;
    for (int i = 0; i < expected->GetInputCount(); ++i)
    {
        // Extends the path in the message, so a failure reads like "step 3/0/1": layer 0, side 1.
        const std::string input = where + "/" + std::to_string(i);
        EXPECT_TRUE(SameBits(Playable::GetInputWeight(expected, i), Playable::GetInputWeight(actual, i))) << input << ": weight";
        // A failed assertion below returns from that level alone; the siblings are still compared.
        ExpectSameTrees(expected->GetAnimationInput(i), actual->GetAnimationInput(i), input);
    }
}

// A controller that keeps its trees' weights and advances its steady
// states alone, and one that weights every tree anew and steps in full each
// step, driven alike through transitions (triggered, exit-time, interrupted,
// from any state), entry nodes, parameter and layer-weight changes and a
// weight written from outside in the middle of a run, hold the same states,
// times, weights and codes each step and evaluate to the same values.
TEST_F(ControllerFixture, KeptTreeWeightsStepAsTreesWeightedEachStep)
{
    struct Case
    {
        const char* name;
        Description description;
        // At least this many steps of the run only advance.
        uint32_t steadySteps;
        // Speed written anew each step until this step.
        int movingUntil = 0;
    };
    // The fixture's parameters (the sixth, "x", driven by the clips' x).
    Description trees = description;
    for (Description::State& state : trees.stateMachines[0].states)
        state.motions = {Tree1d("Speed", {0, 1, 0})};
    // Source 2 lets the destination's transitions interrupt, which brings in those given to B
    // below.
    trees.stateMachines[0].states[0].transitions[0].interruptionSource = 2;
    // Leaves B at 0.6 of its length without a condition, so the machine keeps moving between its
    // states.
    Description::Transition back;
    back.destination = 0;
    back.hasExitTime = true;
    back.exitTime = 0.6f;
    back.duration = 0.3f;
    trees.stateMachines[0].states[1].transitions.push_back(back);
    Description::Transition fast;
    // This transition belongs to state 1, so on "Other" B blends into itself, with one tree on
    // each side.
    fast.destination = 1;
    fast.conditions = {Condition(1, "Other")};
    fast.duration = 0.2f;
    trees.stateMachines[0].states[1].transitions.push_back(fast);
    // Two motion sets played by two layers (the upper one affecting timing),
    // a state speed parameter, an exit time whose condition holds only late
    // in the run, and a triggered way back.
    Description layered = description;
    layered.stateMachines[0].motionSetCount = 2;
    for (Description::State& state : layered.stateMachines[0].states)
    {
        state.motions = {Tree1d("Speed", {0, 1, 0}), Tree1d("Speed", {1, 0, 1})};
        state.transitions.clear();
    }
    // Ties B's speed to the same parameter that weights its trees, so one write changes both the
    // weights and the timing.
    layered.stateMachines[0].states[1].speedParameter = "Speed";
    Description::Transition late;
    late.destination = 1;
    late.hasExitTime = true;
    late.exitTime = 0.75f;
    // Flag is set at step 66, so earlier crossings of 0.75 must pass without a transition.
    late.conditions = {Condition(1, "Flag")};
    late.duration = 0.2f;
    layered.stateMachines[0].states[0].transitions.push_back(late);
    // Copies the trigger and duration but leads to A.
    Description::Transition away = fast;
    away.destination = 0;
    layered.stateMachines[0].states[1].transitions.push_back(away);
    layered.layers.resize(2);
    layered.layers[1].motionSet = 1;
    layered.layers[1].defaultWeight = 0.5f;
    layered.layers[1].affectsTiming = true;
    // A second machine like the first, played by two more layers, so that
    // the step's plans hold several machines, upper layers and layers.
    Description twoMachines = layered;
    twoMachines.stateMachines.push_back(layered.stateMachines[0]);
    twoMachines.stateMachines[1].name = "Second";
    for (int motionSet = 0; motionSet < 2; ++motionSet)
    {
        // Takes the motion set and timing flag from the first machine's layers, and changes the
        // machine and the weight.
        Description::Layer layer = layered.layers[(size_t)motionSet];
        layer.stateMachine = 1;
        layer.defaultWeight = motionSet == 0 ? 0.7f : 0.4f;
        twoMachines.layers.push_back(layer);
    }
    // The last numbers are the fewest steps that must merely advance, so the comparison cannot
    // pass by running in full. The fourth case also writes Speed anew in its first 60 steps.
    const Case cases[] = {{"every kind of tree", BlendingController(), 40}, {"one-dimensional trees", trees, 20}, {"two layers", layered, 40},
        {"a tree parameter written every step", trees, 10, 60}, {"two machines of two layers each", twoMachines, 80}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (playable != nullptr)
        {
            AnimationPlayable::ReleaseTree(playable);
            playable->DestroyTree(playables);
        }
        description = c.description;
        Start();
        AnimatorControllerPlayable* general = AnimationPlayable::Create<AnimatorControllerPlayable>(playables);
        // Both playables share one controller, so clip and constant changes reach both.
        general->SetController(&controller);
        general->SetKeepsTreeWeights(false);
        general->SetRunsSteadySteps(false);
        // Has an output of its own, so both results are still there when they are compared.
        PlayableEvaluationOutput* generalOutput = CreateEvaluationOutput(values, false, false, true, heap);
        // The run must go through transitions and states, not sit in one.
        int transitionSteps = 0;
        uint32_t statesSeen = 0;
        uint32_t movingRecords = 0;
        for (int i = 0; i < 90; ++i)
        {
            // Speed holds, ramps, holds and drops; X crosses 0.5 and back;
            // triggers come mid-run, some inside a running transition.
            float speed = i < 10 ? 0.5f : i < 20 ? 0.5f + 0.05f * (float)(i - 10) : i < 60 ? 1.0f : 0.25f;
            if (i < c.movingUntil)
                speed = 0.3f + 0.01f * (float)(i % 9);
            if (i == c.movingUntil)
                movingRecords = playable->CountSteadyRecords();
            const float x = i >= 25 && i < 32 ? 0.8f : i >= 70 ? -0.3f : 0.0f;
            for (AnimatorControllerPlayable* p : {playable, general})
            {
                // A controller without one of these parameters answers with a code and ignores the
                // write, so the same script fits all the cases.
                p->SetFloat(Hash("Speed"), speed);
                p->SetFloat(Hash("X"), x);
                p->SetFloat(Hash("Y"), i >= 40 ? 0.4f : 0.0f);
                p->SetInteger(Hash("Mode"), i >= 50 ? 2 : 0);
                // Step 37 triggers again right after 36, while the transition taken then may still
                // be running.
                if (i == 5 || i == 36 || i == 37 || i == 55)
                    p->SetTrigger(Hash("Go"));
                if (i == 52 || i == 80)
                    p->SetTrigger(Hash("Jump"));
                if (i == 20 || i == 21 || i == 62)
                    p->SetTrigger(Hash("Other"));
                if (i == 66)
                    p->SetBool(Hash("Flag"), true);
                // Layer weights, and a state mixer's weight from outside.
                if (i == 44 && p->GetLayerCount() > 1)
                    p->GetControllerMemory()->m_LayerWeights[1] = 0.8f;
                // A clip made longer while its state plays.
                if (i == 57 && p == playable)
                {
                    rising.Constant().m_StopTime = 1.5f;
                    controller.OnClipChanged();
                }
                AnimationPlayable* transition = p->GetLayerMixer()->GetAnimationInput(0);
                if (i == 47 && transition != nullptr && transition->GetAnimationInput(0) != nullptr)
                    Playable::SetInputWeight(transition->GetAnimationInput(0), 0, 0.3f);
            }
            // Advances the shared clock, so the frame for the second playable is put together from
            // the clock afterwards instead of by another NextFrame.
            const float kept = Step();
            DirectorFrameData frame;
            frame.frameId = frameNumber;
            frame.previousTime = clock - 0.05;
            frame.time = clock;
            general->PrepareFrame(frame);
            AnimationPlayable::BindTree(general, constant);
            general->PrepareEvaluation(constant, nullptr);
            general->Evaluate(constant, input, &generalOutput);
            const std::string step = "step " + std::to_string(i);
            EXPECT_TRUE(SameBits(generalOutput->m_Values->m_FloatValues.Get()[0], kept)) << step;
            for (int layer = 0; layer < playable->GetLayerCount(); ++layer)
            {
                const StateMachineMemory& a = *general->GetStateMachineMemory(layer);
                const StateMachineMemory& b = *playable->GetStateMachineMemory(layer);
                EXPECT_EQ(a.m_CurrentStateIndex, b.m_CurrentStateIndex) << step;
                EXPECT_EQ(a.m_NextStateIndex, b.m_NextStateIndex) << step;
                EXPECT_EQ(a.m_InTransition, b.m_InTransition) << step;
                EXPECT_EQ(a.m_InInterruptedTransition, b.m_InInterruptedTransition) << step;
                EXPECT_TRUE(SameBits(a.m_CurrentStatePreviousTime, b.m_CurrentStatePreviousTime)) << step;
                EXPECT_TRUE(SameBits(a.m_NextStatePreviousTime, b.m_NextStatePreviousTime)) << step;
                EXPECT_TRUE(SameBits(a.m_CurrentStateDuration, b.m_CurrentStateDuration)) << step;
                EXPECT_TRUE(SameBits(a.m_TransitionTime, b.m_TransitionTime)) << step;
                transitionSteps += layer == 0 && b.m_InTransition ? 1 : 0;
                // Gathers the visited states as bits; the mask keeps the shift within the 32 bits.
                statesSeen |= layer == 0 ? 1u << (b.m_CurrentStateIndex & 31) : 0u;
            }
            ExpectSameTrees(general->GetLayerMixer(), playable->GetLayerMixer(), step);
            // Two runs that have parted stay apart, so the first differing step is the useful one
            // and the rest is skipped.
            if (HasFailure())
                break;
        }
        // The clip is shared by the cases, so the length changed at step 57 is put back before the
        // next one starts.
        rising.Constant().m_StopTime = 1.0f;
        EXPECT_GT(transitionSteps, 2);
        // At least two bits set means that layer 0 was in two different states.
        EXPECT_GE(__builtin_popcount(statesSeen), 2);
        EXPECT_GE(playable->CountSteadySteps(), c.steadySteps);
        // A record the moving parameter breaks before its first use is not
        // made anew each step.
        if (c.movingUntil > 0)
        {
            // 60 / 4 = 15: at most one new record in four steps while Speed keeps changing.
            EXPECT_LE(movingRecords, (uint32_t)c.movingUntil / 4);
        }
        EXPECT_EQ(0u, general->CountSteadySteps());
        AnimationPlayable::ReleaseTree(general);
        general->DestroyTree(playables);
    }
}

TEST_F(ControllerFixture, APlannedEvaluationSeesWeightsAndTimesWrittenAfterTheStep)
{
    // Two layers, each a tree of two weighted clips: what the steps' plan
    // holds. The same controller without steady steps walks its tree.
    description.stateMachines[0].motionSetCount = 2;
    for (Description::State& state : description.stateMachines[0].states)
    {
        state.motions = {Tree1d("Speed", {0, 1, 0}), Tree1d("Speed", {1, 0, 1})};
        // No transitions means no change of state, so the steps turn steady after the first few
        // and a plan can form.
        state.transitions.clear();
    }
    description.layers.resize(2);
    description.layers[1].motionSet = 1;
    description.layers[1].defaultWeight = 0.5f;
    Start();
    AnimatorControllerPlayable* general = AnimationPlayable::Create<AnimatorControllerPlayable>(playables);
    general->SetController(&controller);
    // Without steady steps there is no plan, so this playable's results come from walking the
    // tree.
    general->SetRunsSteadySteps(false);
    PlayableEvaluationOutput* generalOutput = CreateEvaluationOutput(values, false, false, true, heap);
    // A clip of no controller: what it is set to is no write any plan holds.
    AnimationClipPlayable* loose = AnimationPlayable::Create<AnimationClipPlayable>(playables);
    for (int i = 0; i < 12; ++i)
    {
        const DirectorFrameData frame = NextFrame();
        for (AnimatorControllerPlayable* p : {playable, general})
        {
            // The same value each frame, so the write does not disturb the steady record. At 0.3
            // the weight is shared between the first two leaves.
            p->SetFloat(Hash("Speed"), 0.3f);
            p->PrepareFrame(frame);
            AnimationPlayable::BindTree(p, constant);
            p->PrepareEvaluation(constant, nullptr);
            // Between the step and the evaluation: the upper layer's
            // weight, then a clip's time, from outside the step.
            if (i == 6)
                Playable::SetInputWeight(p->GetLayerMixer(), 1, 0.9f);
            if (i == 9)
                StateClipOf(p, 0)->SetTime(0.4);
        }
        if (i == 4)
            loose->SetTime(0.25);
        // Read before evaluating, so the difference tells which way this one evaluation went.
        const uint32_t planned = playable->CountPlannedEvaluations();
        playable->Evaluate(constant, input, &output);
        general->Evaluate(constant, input, &generalOutput);
        const std::string step = "step " + std::to_string(i);
        EXPECT_TRUE(SameBits(generalOutput->m_Values->m_FloatValues.Get()[0], output->m_Values->m_FloatValues.Get()[0])) << step;
        if (i == 6 || i == 9)
        {
            // An unchanged count means that the plan was passed over, while the equal bits above
            // show that the new weight or time was used.
            EXPECT_EQ(planned, playable->CountPlannedEvaluations()) << step << ": the walk sees the outside write";
        }
        if (i == 4 || i == 11)
        {
            // Step 4 comes before the outside writes and step 11 two steps after the last, so the
            // plan is in use again by then.
            EXPECT_EQ(planned + 1, playable->CountPlannedEvaluations()) << step << ": steps that only advance write the plan";
        }
    }
    EXPECT_EQ(0u, general->CountPlannedEvaluations());
    // It was not connected to a tree, so it is destroyed alone.
    loose->DestroyTree(playables);
    AnimationPlayable::ReleaseTree(general);
    general->DestroyTree(playables);
}

TEST_F(ControllerFixture, PlannedEvaluationsOfValueSetsOfTwoShapesInTurnsMatchTheirWalks)
{
    // Two layers of trees: each controller evaluates from its plan. One
    // pair is bound to x alone, the other to x among more floats; the same
    // thread evaluates them in turns, so the sums each plan blends in must
    // serve both shapes.
    description.stateMachines[0].motionSetCount = 2;
    for (Description::State& state : description.stateMachines[0].states)
    {
        state.motions = {Tree1d("Speed", {0, 1, 0}), Tree1d("Speed", {1, 0, 1})};
        state.transitions.clear();
    }
    description.layers.resize(2);
    description.layers[1].motionSet = 1;
    description.layers[1].defaultWeight = 0.5f;
    Start();
    const ValueConstant wideRecords[] = {{Hash("x"), 0, kFloatType, 0}, {Hash("y"), 0, kFloatType, 1}, {Hash("z"), 0, kFloatType, 2}};
    ValueArrayConstant* wideValues = CopyValueArrayConstant(wideRecords, 3, heap);
    ValueArray* wideDefaults = AllocateValueArray(wideValues, heap);
    // Each clip's curve drives x; y and z no curve.
    static const int16_t kWideCurves[3] = {0, -1, -1};
    // Serves for its clip bindings alone; the controller keeps the set that Start gave it.
    AnimationSet* wideSet = CreateAnimationSet(2, 2, (uint32_t)description.parameters.size(), heap);
    for (uint32_t c = 0; c < 2; ++c)
    {
        wideSet->m_ClipArray[c].m_Clip = set->m_ClipArray[c].m_Clip;
        wideSet->m_ClipArray[c].m_Bindings.m_CurveCount = 1;
        wideSet->m_ClipArray[c].m_Bindings.m_FloatCurves = kWideCurves;
    }
    // Starts as a copy, so that just the values, defaults and bindings differ between the two
    // shapes.
    PlayableEvaluationConstant wide = constant;
    wide.m_Values = wideValues;
    wide.m_DefaultValues = wideDefaults;
    wide.m_ClipBindings = wideSet->m_ClipArray;
    struct Pair
    {
        AnimatorControllerPlayable* planned;
        AnimatorControllerPlayable* walked;
        const PlayableEvaluationConstant* constant;
        PlayableEvaluationOutput* plannedOutput;
        PlayableEvaluationOutput* walkedOutput;
    };
    std::vector<Pair> pairs;
    // Narrow, wide, narrow: the thread changes shape twice a frame, growing and shrinking the sums
    // it blends in.
    for (const PlayableEvaluationConstant* shape : {&constant, &wide, &constant})
    {
        Pair pair{AnimationPlayable::Create<AnimatorControllerPlayable>(playables), AnimationPlayable::Create<AnimatorControllerPlayable>(playables),
            shape, CreateEvaluationOutput(shape->m_Values, false, false, true, heap),
            CreateEvaluationOutput(shape->m_Values, false, false, true, heap)};
        pair.planned->SetController(&controller);
        pair.walked->SetController(&controller);
        pair.walked->SetRunsSteadySteps(false);
        pairs.push_back(pair);
    }
    for (int i = 0; i < 8; ++i)
    {
        const DirectorFrameData frame = NextFrame();
        // All pairs are prepared before one is evaluated, so each plan has to hold while the
        // others' plans are made.
        for (Pair& pair : pairs)
            for (AnimatorControllerPlayable* p : {pair.planned, pair.walked})
            {
                p->SetFloat(Hash("Speed"), 0.3f);
                p->PrepareFrame(frame);
                AnimationPlayable::BindTree(p, *pair.constant);
                p->PrepareEvaluation(*pair.constant, nullptr);
            }
        for (size_t k = 0; k < pairs.size(); ++k)
        {
            Pair& pair = pairs[k];
            // The planned playable goes first, so it meets the sums as the pair before it, of
            // another shape, left them.
            pair.planned->Evaluate(*pair.constant, input, &pair.plannedOutput);
            pair.walked->Evaluate(*pair.constant, input, &pair.walkedOutput);
            const ValueArray& planned = *pair.plannedOutput->m_Values;
            const ValueArray& walked = *pair.walkedOutput->m_Values;
            const std::string where = "step " + std::to_string(i) + ", pair " + std::to_string(k);
            // Asserted because the loop reads both arrays up to the planned one's count.
            ASSERT_EQ(walked.m_FloatCount, planned.m_FloatCount) << where;
            for (uint32_t f = 0; f < planned.m_FloatCount; ++f)
                EXPECT_TRUE(SameBits(walked.m_FloatValues.Get()[f], planned.m_FloatValues.Get()[f])) << where << ", float " << f;
        }
    }
    for (Pair& pair : pairs)
    {
        // More than half of the eight frames, which leaves the first ones for making the record.
        EXPECT_GT(pair.planned->CountPlannedEvaluations(), 4u) << "the steady steps evaluate from the plan";
        EXPECT_EQ(0u, pair.walked->CountPlannedEvaluations());
        for (AnimatorControllerPlayable* p : {pair.planned, pair.walked})
        {
            AnimationPlayable::ReleaseTree(p);
            p->DestroyTree(playables);
        }
    }
}

// States that do not leave unanimated values alone: their clips write the
// defaults of the values no curve binds. Evaluated from the plan, those
// values and the mask come out as the tree's walk gives them.
TEST_F(ControllerFixture, APlannedEvaluationWritesTheDefaultsOfUnboundValuesAsTheWalkDoes)
{
    description.stateMachines[0].motionSetCount = 2;
    for (Description::State& state : description.stateMachines[0].states)
    {
        state.motions = {Tree1d("Speed", {0, 1, 0}), Tree1d("Speed", {1, 0, 1})};
        state.transitions.clear();
        state.writeDefaultValues = false;
    }
    description.layers.resize(2);
    description.layers[1].motionSet = 1;
    description.layers[1].defaultWeight = 0.5f;
    Start();
    const ValueConstant wideRecords[] = {{Hash("x"), 0, kFloatType, 0}, {Hash("y"), 0, kFloatType, 1}, {Hash("z"), 0, kFloatType, 2}};
    ValueArrayConstant* wideValues = CopyValueArrayConstant(wideRecords, 3, heap);
    ValueArray* wideDefaults = AllocateValueArray(wideValues, heap);
    // Defaults other than 0 tell a value that was written from one that was left at zero.
    wideDefaults->m_FloatValues.Get()[1] = 7.0f;
    wideDefaults->m_FloatValues.Get()[2] = -3.0f;
    // Each clip's curve drives x; y and z no curve.
    static const int16_t kWideCurves[3] = {0, -1, -1};
    AnimationSet* wideSet = CreateAnimationSet(2, 2, (uint32_t)description.parameters.size(), heap);
    for (uint32_t c = 0; c < 2; ++c)
    {
        wideSet->m_ClipArray[c].m_Clip = set->m_ClipArray[c].m_Clip;
        wideSet->m_ClipArray[c].m_Bindings.m_CurveCount = 1;
        wideSet->m_ClipArray[c].m_Bindings.m_FloatCurves = kWideCurves;
    }
    PlayableEvaluationConstant wide = constant;
    wide.m_Values = wideValues;
    wide.m_DefaultValues = wideDefaults;
    wide.m_ClipBindings = wideSet->m_ClipArray;
    // The reference for the comparison. The fixture's playable, bound to the wide shape here, is
    // the planned one.
    AnimatorControllerPlayable* walked = AnimationPlayable::Create<AnimatorControllerPlayable>(playables);
    walked->SetController(&controller);
    walked->SetRunsSteadySteps(false);
    PlayableEvaluationOutput* plannedOutput = CreateEvaluationOutput(wideValues, false, false, true, heap);
    PlayableEvaluationOutput* walkedOutput = CreateEvaluationOutput(wideValues, false, false, true, heap);
    for (int i = 0; i < 8; ++i)
    {
        const DirectorFrameData frame = NextFrame();
        for (AnimatorControllerPlayable* p : {playable, walked})
        {
            p->SetFloat(Hash("Speed"), 0.3f);
            p->PrepareFrame(frame);
            AnimationPlayable::BindTree(p, wide);
            p->PrepareEvaluation(wide, nullptr);
        }
        playable->Evaluate(wide, input, &plannedOutput);
        walked->Evaluate(wide, input, &walkedOutput);
        const std::string where = "step " + std::to_string(i);
        // Guards the comparison: if the walk left y alone, equal masks would say nothing about
        // writing defaults.
        EXPECT_EQ(1, walkedOutput->m_Mask->m_FloatValues.Get()[1]) << where << ": the walk writes y's default";
        for (uint32_t f = 0; f < 3; ++f)
        {
            EXPECT_TRUE(SameBits(walkedOutput->m_Values->m_FloatValues.Get()[f], plannedOutput->m_Values->m_FloatValues.Get()[f]))
                << where << ", float " << f;
            // The mask tells which values were written, so a plan with the right numbers but a
            // wrong mask fails here.
            EXPECT_EQ(walkedOutput->m_Mask->m_FloatValues.Get()[f], plannedOutput->m_Mask->m_FloatValues.Get()[f]) << where << ", mask " << f;
        }
    }
    EXPECT_GT(playable->CountPlannedEvaluations(), 4u) << "the steady steps evaluate from the plan";
    EXPECT_EQ(0u, walked->CountPlannedEvaluations());
    AnimationPlayable::ReleaseTree(walked);
    walked->DestroyTree(playables);
}

// Two layers of trees that only advance: a layer weight written into the
// layer mixer from outside after an evaluation, and a layer weight of the
// controller changed, are both the layer mixer's after the next step, which
// evaluates as the same controller without steady steps does.
TEST_F(ControllerFixture, AStepAfterAnEvaluationWritesTheLayerWeightsAgain)
{
    description.stateMachines[0].motionSetCount = 2;
    for (Description::State& state : description.stateMachines[0].states)
    {
        state.motions = {Tree1d("Speed", {0, 1, 0}), Tree1d("Speed", {1, 0, 1})};
        state.transitions.clear();
    }
    description.layers.resize(2);
    description.layers[1].motionSet = 1;
    description.layers[1].defaultWeight = 0.5f;
    Start();
    AnimatorControllerPlayable* general = AnimationPlayable::Create<AnimatorControllerPlayable>(playables);
    general->SetController(&controller);
    general->SetRunsSteadySteps(false);
    PlayableEvaluationOutput* generalOutput = CreateEvaluationOutput(values, false, false, true, heap);
    for (int i = 0; i < 14; ++i)
    {
        const DirectorFrameData frame = NextFrame();
        for (AnimatorControllerPlayable* p : {playable, general})
        {
            p->SetFloat(Hash("Speed"), 0.3f);
            // Changes the controller's own layer weight in both playables before the step, so the
            // step has to carry it to the mixer.
            if (i == 9)
                p->GetControllerMemory()->m_LayerWeights[1] = 0.75f;
            p->PrepareFrame(frame);
            AnimationPlayable::BindTree(p, constant);
            p->PrepareEvaluation(constant, nullptr);
        }
        // Step 6 expects 0.5 again although 0.9 was written after step 5; from step 9 on, the
        // controller's new 0.75 holds.
        const float expected = i < 9 ? 0.5f : 0.75f;
        EXPECT_EQ(expected, Playable::GetInputWeight(playable->GetLayerMixer(), 1)) << "step " << i;
        playable->Evaluate(constant, input, &output);
        general->Evaluate(constant, input, &generalOutput);
        EXPECT_TRUE(SameBits(generalOutput->m_Values->m_FloatValues.Get()[0], output->m_Values->m_FloatValues.Get()[0])) << "step " << i;
        // After the evaluation, before the next step.
        if (i == 5)
            Playable::SetInputWeight(playable->GetLayerMixer(), 1, 0.9f);
    }
    // More than 8 of 14 steps, so the run stays steady in spite of the two disturbances.
    EXPECT_GT(playable->CountSteadySteps(), 8u);
    EXPECT_GT(playable->CountPlannedEvaluations(), 8u);
    AnimationPlayable::ReleaseTree(general);
    general->DestroyTree(playables);
}

// Controllers without behaviours: prepared on the main thread, evaluated in
// one job each into outputs of their own.
struct ControllerJob
{
    AnimatorControllerPlayable* playable;
    // One output for each job, so jobs running side by side do not write to the same values.
    PlayableEvaluationOutput* output;
    const PlayableEvaluationConstant* constant;
};

void EvaluateControllerJob(void* data, unsigned index)
{
    // The data is the whole array; the index picks the element this call works on.
    ControllerJob& job = static_cast<ControllerJob*>(data)[index];
    // Local to the job, so no input is shared between threads.
    PlayableEvaluationInput input;
    job.playable->Evaluate(*job.constant, input, &job.output);
}

TEST_F(ControllerFixture, HundredControllersEvaluateInJobsOfTheirOwn)
{
    Start();
    // Started for this test and destroyed before the results are checked.
    CreateJobSystem(3);
    constexpr int kControllers = 100;
    std::vector<ControllerJob> jobs;
    for (int i = 0; i < kControllers; ++i)
    {
        AnimatorControllerPlayable* controllerPlayable = AnimationPlayable::Create<AnimatorControllerPlayable>(playables);
        controllerPlayable->SetController(&controller);
        jobs.push_back(ControllerJob{controllerPlayable, CreateEvaluationOutput(values, false, false, true, heap), &constant});
    }
    for (int frame = 1; frame <= 200; ++frame)
    {
        DirectorFrameData data;
        // Uses its own clock with frames of 0.01 seconds, so the quarter-second transition takes
        // 25 of them.
        data.frameId = frame;
        data.previousTime = 0.01 * (frame - 1);
        data.time = 0.01 * frame;
        for (int i = 0; i < kControllers; ++i)
        {
            // Staggers the triggers: controller 0 leaves at frame 20, controller 99 at frame 119,
            // so a frame's jobs mix playing, blending and finished controllers.
            if (frame == 20 + i)
                jobs[i].playable->SetTrigger(Hash("Go"));
            jobs[i].playable->PrepareFrame(data);
            AnimationPlayable::BindTree(jobs[i].playable, constant);
            jobs[i].playable->PrepareEvaluation(constant, nullptr);
        }
        JobFence fence;
        ScheduleJobForEach(fence, &EvaluateControllerJob, jobs.data(), kControllers, nullptr);
        // The next pass writes to the same playables on this thread, so the jobs must be done
        // first.
        WaitForJobFence(fence);
    }
    DestroyJobSystem();
    for (int i = 0; i < kControllers; ++i)
    {
        // Controller i left for B at frame 20 + i, a quarter second long.
        const int state = jobs[i].playable->GetStateMachineMemory(0)->m_CurrentStateIndex;
        // Allows 30 frames for the 25 of the blend. Controller 99 is due at 20 + 99 + 30 = 149,
        // well before frame 200.
        if (20 + i + 30 <= 200)
        {
            EXPECT_EQ(1, state) << i;
            EXPECT_NEAR(5.0f, jobs[i].output->m_Values->m_FloatValues.Get()[0], 1e-5f) << i;
        }
        else if (20 + i > 200)
        {
            EXPECT_EQ(0, state) << i;
        }
        AnimationPlayable::ReleaseTree(jobs[i].playable);
        jobs[i].playable->DestroyTree(playables);
    }
}

// The behaviour of the tests below: instance ID 555, with a two-parameter
// "OnStateMachineEnter"; what it received, and on which thread.
struct EntryDelivery
{
    uint32_t pathID;
    int32_t layerIndex;
    // Taken down inside the call, since the thread cannot be told afterwards.
    bool mainThread;
    bool withPlayable;
};
std::vector<EntryDelivery> s_EntryDeliveries;
// Plays two parts: its value is the parameter count, and its address stands for both the method
// and the behaviour object.
int s_EntryParameterCount = 2;

ScriptingObjectPtr FindEntryBehaviour(int32_t instanceID, int32_t slot, ScriptingMethod* method)
{
    // Other IDs name no behaviour, so no message can reach them.
    if (instanceID != 555)
        return nullptr;
    const bool entry = slot == BehaviourMessageSlot(kOnStateMachineEnter);
    // For the other message slots the behaviour is found but has no method, so a delivery can come
    // from the state machine entry alone.
    method->method = entry ? reinterpret_cast<const covane::Method*>(&s_EntryParameterCount) : nullptr;
    return reinterpret_cast<ScriptingObjectPtr>(&s_EntryParameterCount);
}

int EntryParameterCount(const ScriptingMethod& method)
{
    // Reads the count through the address that FindEntryBehaviour put into the method.
    return *reinterpret_cast<const int*>(method.method);
}

bool InvokeEntry(const ScriptingMethod&, ScriptingObjectPtr, const BehaviourMessageArguments& arguments, ScriptingObjectPtr playable,
    int32_t)
{
    // The playable is noted as present or absent: a method of two parameters is not given one.
    s_EntryDeliveries.push_back(EntryDelivery{arguments.pathID, arguments.layerIndex, CurrentThreadIsMainThread(), playable != nullptr});
    return true;
}

TEST_F(ControllerFixture, AnEntryNodeTellsItsBehavioursFromTheStep)
{
    // A goes to B through the entry node "Entry".
    Description::Selector entry;
    entry.name = "Entry";
    Description::SelectorTransition toB;
    toB.destination = 1;
    entry.transitions = {toB};
    description.stateMachines[0].selectors.push_back(entry);
    // As a destination, kSelectorStateBase leads to the first selector, "Entry", which passes on
    // to B without a condition.
    description.stateMachines[0].states[0].transitions[0].destination = kSelectorStateBase;
    Start();
    controller.GetBehaviours().push_back(555);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    indices.push_back(0);
    // Ties index 0 of the behaviour list, ID 555, to the entry node on layer 0.
    controller.AddBehaviourRange(StatePathID("Base", "Entry"), 0, indices);
    // Zeroed first, so the hooks that are not set below are null.
    PlayableScriptingHooks hooks = {};
    hooks.findBehaviourMethod = &FindEntryBehaviour;
    hooks.methodParameterCount = &EntryParameterCount;
    hooks.invokeBehaviourMessage = &InvokeEntry;
    SetPlayableScriptingHooks(&hooks);
    // The list is global and may hold deliveries from an earlier run.
    s_EntryDeliveries.clear();

    playable->AttachToAnimator(nullptr);
    ASSERT_EQ(1, playable->HasBehaviours());
    EXPECT_EQ(555, playable->GetBehaviourInstanceIDs()[0]) << "an ID that names no object is listed as it is";
    Step();
    // Playing A does not pass the entry node, so the message must wait for the transition.
    EXPECT_TRUE(s_EntryDeliveries.empty());
    playable->SetTrigger(Hash("Go"));
    Step();
    // Cleared before the assertions: a failing one leaves the test at once, and the global pointer
    // would then outlive the local hooks.
    SetPlayableScriptingHooks(nullptr);
    ASSERT_EQ(1u, s_EntryDeliveries.size());
    EXPECT_EQ(StatePathID("Base", "Entry"), s_EntryDeliveries[0].pathID);
    EXPECT_EQ(0, s_EntryDeliveries[0].layerIndex);
    EXPECT_TRUE(s_EntryDeliveries[0].mainThread);
    EXPECT_FALSE(s_EntryDeliveries[0].withPlayable) << "a two-parameter method";
    // The transition's destination is the state behind the entry node, not the node itself.
    EXPECT_EQ(1, playable->GetStateMachineMemory(0)->m_NextStateIndex);
    EXPECT_NE(0, playable->GetStateMachineMemory(0)->m_TransitionType & 2) << "through an entry node";
    playable->DetachFromAnimator();
    EXPECT_EQ(0, playable->HasBehaviours());
}

// The hook is a plain function without a context argument, so the ID it compares with has to be
// global.
int32_t s_SharedBehaviour = 0;

bool IsSharedBehaviour(int32_t instanceID)
{
    return instanceID == s_SharedBehaviour;
}

TEST_F(ControllerFixture, BehavioursAreClonedPerAnimatorUnlessShared)
{
    Start();
    Object* own = CreateObjectFromClassID(kMonoBehaviourClassID, 0, kMemBaseObject, kCreateObjectDefault);
    Object* shared = CreateObjectFromClassID(kMonoBehaviourClassID, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, own);
    ASSERT_NE(nullptr, shared);
    s_SharedBehaviour = shared->GetInstanceID();
    PlayableScriptingHooks hooks = {};
    hooks.isSharedBetweenAnimators = &IsSharedBehaviour;
    SetPlayableScriptingHooks(&hooks);
    controller.GetBehaviours().push_back(own->GetInstanceID());
    // The order fixes the list checked below: entry 0 is to be cloned, entry 1 to be shared.
    controller.GetBehaviours().push_back(shared->GetInstanceID());

    playable->AttachToAnimator(nullptr);
    const dynamic_array<int32_t>& listed = playable->GetBehaviourInstanceIDs();
    ASSERT_EQ(2u, listed.size());
    EXPECT_NE(own->GetInstanceID(), listed[0]) << "a clone of its own";
    Object* clone = Object::IDToPointer(listed[0]);
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(61, clone->GetHideFlags());
    EXPECT_EQ(shared->GetInstanceID(), listed[1]) << "the shared instance itself";
    // Copied out because `listed` refers to the playable's own array, which detaching empties.
    const int32_t cloneID = listed[0];
    // Attaching again must find the list already made and not clone the first behaviour once more.
    playable->AttachToAnimator(nullptr);
    EXPECT_EQ(2u, playable->GetBehaviourInstanceIDs().size()) << "made once";

    playable->DetachFromAnimator();
    // Looking the ID up shows the clone's fate without touching a pointer to a destroyed object.
    EXPECT_EQ(nullptr, Object::IDToPointer(cloneID)) << "the clone is destroyed";
    EXPECT_EQ(shared, Object::IDToPointer(s_SharedBehaviour)) << "the shared one is kept";
    EXPECT_EQ(0, playable->HasBehaviours());
    SetPlayableScriptingHooks(nullptr);
    // The originals belong to the test; detaching destroyed the clone alone.
    DestroyObjectImmediate(own, false);
    DestroyObjectImmediate(shared, false);
}
}
