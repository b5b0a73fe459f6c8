#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/ControllerMemory.h"
#include "Runtime/Animator/kinetra/StateMachineConditions.h"

class AnimationClip;
class AnimationClipPlayable;
class AnimationMixerPlayable;
class AnimationPlayable;
struct PlayableInput;

// One frame of a state machine: the current state's time, the choice of a
// transition (exit times, conditions, interruptions, entry and exit nodes,
// jump requests), the transition's progress and completion, and the
// playables that follow: per motion set a transition mixer whose input 0
// holds the current state's mixer and input 1 the destination's, with one
// clip playable per blend-tree leaf under each.
// Thread safety: one controller at a time, on the thread that prepares its
// frame; behaviour scripts on entry and exit nodes run from inside the step,
// so that is the main thread whenever the controller has behaviours.
namespace kinetra
{
struct StateMachineBehaviourDispatcher;
struct ClipLengthCache;
struct KeptBlendTree;

// A clip replaced for one controller: the replaced clip's instance ID and
// the replacement, null when it no longer resolves.
struct ClipOverride
{
    int32_t clipInstanceID = 0;
    AnimationClip* replacement = nullptr;
};

struct ClipOverrideList
{
    const ClipOverride* entries = nullptr;
    uint32_t count = 0;
};

// What a machine's step comes to while no transition runs and nothing it
// reads changes: the current state's time advances and its weighted clips
// take their new times; every weight, code and other clip field stays as
// the step before left it. Made after a full step that ends in such a
// state; a step that finds its key standing runs only the advance, any
// other runs in full and makes the record anew.
struct SteadyStep
{
    static constexpr uint32_t kSets = 8;
    static constexpr uint32_t kClips = 16;
    static constexpr uint32_t kExitTimes = 8;
    static constexpr uint32_t kWatches = 24;

    // Laid out in the order the advance reads it: the counts and scalars on
    // the first line, then the lists packed one after the other, each only
    // as long as counted, so that the advance of a machine of a few sets,
    // clips and watches reads two lines of the record, not a line or two
    // of every list.
    bool ready = false;
    // Set by the current state's full evaluation: its speed and divisor
    // below are this step's.
    bool evaluated = false;
    bool stateFlag = false;
    bool readsMotionSetWeights = false;
    // The key: what the full step read that the advance takes as standing.
    int32_t stateIndex = -1;
    int32_t transitionType = 0;
    uint32_t treeGeneration = 0;
    uint32_t inputSpeedBits = 0;
    // What the advance writes.
    int32_t runningCode = 0;
    float speed = 0.0f;
    float divisor = 1.0f;
    float duration = 0.0f;
    float speedModifier = 1.0f;
    // Steps that ran only the advance.
    uint32_t steadySteps = 0;
    // Each at most its array's size, kept in a byte so that they share the
    // first line with the scalars.
    uint8_t motionSetWeightCount = 0;
    // The state mixers of the current side, counted in `sets`.
    uint8_t mixerCount = 0;
    uint8_t autoWeightCount = 0;
    uint8_t exitTimeCount = 0;
    uint8_t watchCount = 0;
    uint8_t clipCount = 0;
    // The count of weights written from outside the steps when the mixers'
    // weights were last found as the record has them: while it stands no
    // weight of any mixer changed but by the steps, so the advance need
    // not look at the mixers.
    uint32_t outsideWrites = 0;
    // The step input's serial of the records the machine reads besides its
    // own (the values, the parameter constant, the blending records, the
    // animation set and its clip lengths): the key holds them all by it.
    uint32_t recordsStand = 0;
    // Where each packed list below starts, in words from its start: the
    // advance reads none of the counts to find a list.
    uint8_t watchesAt = 0;
    uint8_t motionSetWeightsAt = 0;
    uint8_t autoWeightsAt = 0;
    uint8_t exitTimesAt = 0;

    // The parameter values the state, its trees and the transitions tried
    // read, each slot with its bits (a bool's in the low byte).
    struct Watch
    {
        const void* slot;
        uint32_t bits;
        uint32_t size;
    };
    // The lists below as the advance reads them, from the second line on:
    // the clips, the watches, the layers' and the auto weights, the exit
    // times (written when the record is made).
    static constexpr size_t kPackedBytes =
        kClips * sizeof(AnimationClipPlayable*) + kWatches * sizeof(Watch) + (2 * kSets + kExitTimes) * sizeof(float);
    alignas(64) unsigned char packed[kPackedBytes];
    static constexpr size_t kWord = sizeof(float);
    AnimationClipPlayable* const* PackedClips() const { return reinterpret_cast<AnimationClipPlayable* const*>(packed); }
    const Watch* PackedWatches() const { return reinterpret_cast<const Watch*>(packed + kWord * watchesAt); }
    const float* PackedMotionSetWeights() const { return reinterpret_cast<const float*>(packed + kWord * motionSetWeightsAt); }
    const float* PackedAutoWeights() const { return reinterpret_cast<const float*>(packed + kWord * autoWeightsAt); }
    const float* PackedExitTimes() const { return reinterpret_cast<const float*>(packed + kWord * exitTimesAt); }

    // What the full step found, as it found it. Per motion set the layers'
    // weight the key holds and the auto weight the advance writes.
    float motionSetWeights[kSets];
    float autoWeights[kSets];
    // The weighted clips, which take their new times.
    AnimationClipPlayable* clips[kClips];
    // The exit times of the transitions tried each step; a crossing step
    // runs in full. Transitions without one keep their outcome while the
    // parameters stand.
    float exitTimes[kExitTimes];
    Watch watches[kWatches];
    // Per motion set: the transition mixer's input 0, the current side,
    // which keeps weight 1 outside transitions (any other weight sends the
    // step through in full, which writes it back); the weight-write count
    // of the state mixer of the current side (null without one) and its
    // value at the record (a weight written by anyone else sends the step
    // through in full). Read where they lie, in the mixers' connection
    // blocks, which stand while the tree generation does, and only after a
    // weight was written from outside the steps: last, as the advance
    // seldom reads them, and it reads neither mixer's own lines.
    struct Set
    {
        const PlayableInput* current;
        const uint32_t* weightWrites;
        uint32_t weightWritesAtRecord;
    };
    Set sets[kSets];
    const StateConstant* state = nullptr;
    // Records made, and the advances run when the last one was made.
    uint32_t records = 0;
    uint32_t stepsAtRecord = 0;
    // A machine whose record keeps breaking before it is used once (a tree
    // parameter written every frame) would pay for a record each step:
    // after kBrokenRecords such records in a row it makes one only every
    // `recordInterval` full steps in the same state, the interval doubling
    // up to kLongestInterval while they keep breaking.
    static constexpr uint32_t kBrokenRecords = 2;
    static constexpr uint32_t kFirstInterval = 4;
    static constexpr uint32_t kLongestInterval = 32;
    uint32_t brokenRecords = 0;
    uint32_t recordInterval = kFirstInterval;
    uint32_t stepsToRecord = 0;
};

// The transition mixers of one state machine, one per motion set; what the
// workspace's transition-mixer pointer names.
struct MotionSetMixers
{
    AnimationMixerPlayable** mixers = nullptr;
    uint32_t count = 0;
    // Per motion set the trees last weighted for the current state (at 2m)
    // and the destination (at 2m + 1); null keeps none.
    KeptBlendTree* keptTrees = nullptr;
    // Null runs every step in full.
    SteadyStep* steady = nullptr;
};

struct StateMachineInput
{
    float deltaTime = 0.0f;
    // Moved by the caller whenever the values, the output's parameter
    // constant or blending records, the animation set or the clip lengths
    // may differ from those of an earlier step: a steady record made under
    // another serial runs the step in full.
    uint32_t recordsStand = 0;
    const ClipOverrideList* overrides = nullptr;
    // Clip index i of a leaf names entry i of the set's clip array.
    const AnimationSet* animationSet = nullptr;
    float speed = 1.0f;
    ValueArray* values = nullptr;
    // One per motion set: the weights of the layers that play the machine.
    const float* motionSetWeights = nullptr;
    GotoStateInfo* gotoState = nullptr;
    uint32_t unused = 0;
    StateMachineBehaviourDispatcher* dispatcher = nullptr;
    int32_t layerIndex = 0;
    memory::Allocator* allocator = nullptr;
    // The controller's kept leaf clip lengths; null asks the module each time.
    ClipLengthCache* clipLengths = nullptr;
};

// True when a dispatcher is present and its controller no longer answers 1.
bool IsEvaluationAborted(const StateMachineInput& input);

void EvaluateStateMachine(const StateMachineConstant& machine, const StateMachineInput& input, StateMachineWorkspace& workspace,
    StateMachineMemory& memory, StateMachineOutput& output);

// Starts the first of `count` transitions of `list` that fires; false when
// none did. `sourceState` is -1 for the any-state list.
bool TryTransitions(const PointerArray<TransitionConstant>& list, uint32_t count, const TransitionTimes& times, TransitionResult& result,
    StateMachineOutput& output, const StateMachineConstant& machine, const StateMachineInput& input, StateMachineWorkspace& workspace,
    StateMachineMemory& memory, const ValueArrayConstant* parameters, int32_t sourceState);

// How many motion sets, and inputs of each, EvaluateStateMotions reports
// on in `weightedBefore`.
constexpr uint32_t kWeightedBeforeSets = 8;
constexpr uint32_t kWeightedBeforeInputs = 32;

// What EvaluateStateMotions found of the first kWeightedBeforeSets motion
// sets, for a walk over the same clips after it.
struct StateMotionSets
{
    // Per set whose tree weighted the mixer, a bit for each input that had a
    // weight above 0 before; the other entries are left as they were.
    uint32_t weightedBefore[kWeightedBeforeSets];
    // The sets looked at, and of those the ones with a tree; the state
    // mixer of each set with a tree.
    uint32_t looked = 0;
    uint32_t withTree = 0;
    AnimationPlayable* mixers[kWeightedBeforeSets] = {};
};

// Weights the state's clips from its blend trees; the state's duration.
// When given, `sets` gets what was found per motion set.
float EvaluateStateMotions(const StateConstant& state, StateMachineWorkspace& workspace, StateMachineOutput& output,
    const ValueArrayConstant* parameters, const StateMachineInput& input, bool isCurrent, StateMotionSets* sets = nullptr);
// Advances the current (or the destination) state's time and gives its clips
// their times and information. With `resetEvents` every clip of the side
// first takes the no-event code, as the step's start gives them.
void EvaluateState(const ValueArrayConstant* parameters, const StateConstant& state, const StateMachineInput& input,
    StateMachineMemory& memory, StateMachineWorkspace& workspace, StateMachineOutput& output, bool isCurrent, bool dynamicStart,
    bool resetEvents = false);

// A mixer with one clip playable per leaf of the state's tree in
// `motionSet`, in node order (a leaf's ordinal is its input); null when the
// allocator refuses.
AnimationMixerPlayable* BuildStateMixer(const StateConstant& state, uint32_t motionSet, const ClipOverrideList* overrides,
    const AnimationSet* set, memory::Allocator& allocator);
// The state mixers of the current (input 0) or destination (input 1) state.
void ConnectStatePlayables(const StateMachineConstant& machine, const StateMachineInput& input, StateMachineWorkspace& workspace,
    StateMachineMemory& memory, bool isCurrent);
// After a completed transition: the destination's trees move to input 0.
void PromoteNextStatePlayables(StateMachineWorkspace& workspace, StateMachineMemory& memory, memory::Allocator& allocator);
// The event mode of every clip of one side; clips of weight 0 get 128.
void SetStateEventCodes(int32_t code, StateMachineMemory& memory, StateMachineWorkspace& workspace, bool isCurrent);
uint32_t CountActiveClips(StateMachineWorkspace& workspace, const StateMachineMemory& memory, uint32_t motionSet, bool isCurrent);
// CountActiveClips(...) > 0, answered at the first weighted input.
bool HasActiveClips(StateMachineWorkspace& workspace, const StateMachineMemory& memory, uint32_t motionSet, bool isCurrent);
}
