#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/ClipSampling.h"
#include "Runtime/Animator/kinetra/ControllerConstant.h"
#include "Runtime/Animator/kinetra/PlayableEvaluation.h"

class BlobBuilder;

// What changes while a controller runs, apart from its constant: the
// memory (state machine memories, layer weights, parameter values), the
// scratch space of one step (workspace), the clip list its state machines
// play (animation set) and the per-clip sampling memory of a set.
// Thread safety: the records belong to one controller playable, stepped by
// one thread at a time.
namespace kinetra
{
struct StateMachineMemory
{
    uint32_t m_MotionSetCount = 0;
    // Per motion set, 1 when the playing state plays a clip there.
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    int32_t m_CurrentStateIndex = 0;
    int32_t m_NextStateIndex = 0;
    int32_t m_ExitStateIndex = 0;
    int32_t m_TransitionIndex = -1;
    int32_t m_TransitionSourceStateIndex = -1;
    int32_t m_TransitionType = 1;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    // Run time only, never stored: a completed transition's destination
    // moves into the current slot on the next step.
    bool m_PendingStateSwap = false;
};
static_assert(sizeof(StateMachineMemory) == 88, "the stored state machine memory");

struct ControllerMemory
{
    PointerArray<StateMachineMemory> m_StateMachineMemory;
    BlobArray<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    uint32_t m_FirstEval = 0;
    bool m_InPlayback = false;
};

struct BlendTreeInput
{
    const ValueArrayConstant* m_Values = nullptr;
    const ValueArray* m_Parameters = nullptr;
};
static_assert(sizeof(BlendTreeInput) == 16, "two pointers");

// One weighted leaf of an evaluated blend tree; clip ID -1 ends the list.
struct LeafInfo
{
    float weight = 0.0f;
    int32_t clipID = -1;
    float timeScale = 1.0f;
    bool mirror = false;
    float cycleOffset = 0.0f;
    int32_t inputIndex = 0;
};

struct BlendTreeOutput
{
    LeafInfo* m_Leaves = nullptr;
    uint32_t m_LeafCapacity = 0;
    float m_Duration = 0.0f;
};

struct BlendTreeWorkspace
{
    float* m_NodeWeights = nullptr;
    float* m_ChildWeights = nullptr;
    float* m_NodeScratch = nullptr;
    float2* m_ChildVectors = nullptr;
};

// Per motion set one blend tree input, output and workspace.
struct MotionSetBlending
{
    uint32_t m_MotionSetCount = 0;
    BlendTreeInput* m_Inputs = nullptr;
    BlendTreeOutput* m_Outputs = nullptr;
    BlendTreeWorkspace* m_Workspaces = nullptr;
};

struct StateMachineOutput
{
    MotionSetBlending* m_Blending = nullptr;
    const ValueArrayConstant* m_Values = nullptr;
    uint8_t* const* m_TriggerConsumed = nullptr;
};

// The event code of a state that reports nothing.
constexpr int32_t kNoStateEvent = 128;

struct StateMachineWorkspace
{
    bool m_StateFlag = false;
    int32_t m_CurrentStateEvent = kNoStateEvent;
    int32_t m_NextStateEvent = kNoStateEvent;
    // The controller playable's list of this machine's transition mixers.
    void* m_TransitionMixers = nullptr;
    // The steady-step record that list holds, named here too so that a
    // steady step reads it without the list.
    void* m_SteadyStep = nullptr;
    bool m_Interrupted = false;
};

struct ControllerWorkspace
{
    StateMachineOutput** m_StateMachineOutput = nullptr;
    StateMachineWorkspace** m_StateMachineWorkspace = nullptr;
    // One byte per bool or trigger parameter; null without any.
    uint8_t* m_TriggerConsumed = nullptr;
    uint32_t m_StateMachineCount = 0;
    // As many as the largest motion-set count.
    float* m_MotionSetWeights = nullptr;
    uint32_t m_MotionSetWeightCount = 0;
    bool m_StateFlag = false;
};

struct GotoStateInfo
{
    // The requested state, 0 when none.
    uint32_t stateID = 0;
    float offset = 0.0f;
    float duration = 0.0f;
    float time = 0.0f;
    float overshoot = 0.0f;
    bool fixed = false;
};

struct ControllerInput
{
    float m_Speed = 1.0f;
    uint32_t m_Reserved[2] = {};
    // One per layer.
    GotoStateInfo* m_GotoStateInfos = nullptr;
};
static_assert(sizeof(ControllerInput) == 24, "speed, two words, a pointer");

// The clips a controller's state machines play, with their bindings.
struct AnimationSet
{
    uint32_t m_LayerCount = 0;
    uint32_t m_ClipCount = 0;
    AnimationSetClip* m_ClipArray = nullptr;
    uint32_t m_IndexCount = 0;
    int32_t* m_IndexArray = nullptr;
    // Per layer, the values the layer animates.
    ValueArrayMask** m_LayerMaskArray = nullptr;
    ValueArrayConstant* m_Values = nullptr;
    int32_t m_GravityWeightIndex = -1;
    int32_t m_IntegerRemapIndex = -1;
    // Bytes of one entry of a clip binding's object-reference table.
    int32_t m_ObjectReferenceEntrySize = 0;
    bool m_HasRootMotion = false;
};

// Per clip entry of a set, the sampling memory of clips that have a
// runtime clip (null otherwise), and one output for the largest of them.
struct AnimationSetMemory
{
    uint32_t m_ClipCount = 0;
    ClipMemory** m_ClipMemory = nullptr;
    ClipOutput* m_ClipOutput = nullptr;
};

// The runtime clip of an entry's clip, null when it has none.
typedef const ClipMuscleConstant* (*RuntimeClipOf)(const AnimationClip* clip);

// A `step` allocator, when given, makes the records an advancing step
// touches (the controller's memory, input and workspace records, the layer
// weights and parameter values, each machine's memory, auto weights and
// workspace record, the motion-set weights and trigger bytes),
// and `allocator` the rest: a caller that gives them one small block has a
// step read a few lines rather than a line of each record. A record is
// destroyed with the pair it was made with.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, memory::Allocator& allocator,
    memory::Allocator* step = nullptr);
void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator, memory::Allocator* step = nullptr);
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator,
    memory::Allocator* step = nullptr);
void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator, memory::Allocator* step = nullptr);

// The most nodes of any blend tree of any state of the machine.
uint32_t LargestBlendTreeNodeCount(const StateMachineConstant& constant);
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, memory::Allocator& allocator,
    memory::Allocator* step = nullptr);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator, memory::Allocator* step = nullptr);
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& constant, uint32_t largestNodeCount, memory::Allocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator);
StateMachineWorkspace* CreateStateMachineWorkspace(memory::Allocator& allocator, memory::Allocator* step = nullptr);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator, memory::Allocator* step = nullptr);
MotionSetBlending* CreateMotionSetBlending(uint32_t motionSetCount, uint32_t largestNodeCount, uint32_t largestLeafCount,
    memory::Allocator& allocator);
void DestroyMotionSetBlending(MotionSetBlending* blending, memory::Allocator& allocator);

ControllerInput* CreateControllerInput(const ControllerConstant& constant, memory::Allocator& allocator, memory::Allocator* step = nullptr);
void DestroyControllerInput(ControllerInput* input, memory::Allocator& allocator, memory::Allocator* step = nullptr);

AnimationSet* CreateAnimationSet(uint32_t clipCount, uint32_t layerCount, uint32_t indexCount, memory::Allocator& allocator);
// Frees the layer masks, each clip entry's binding arrays (each a separate
// allocation of the same allocator), the arrays, the value constant and
// the record.
void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator);
AnimationSetMemory* CreateAnimationSetMemory(const AnimationSet& set, bool useStoredCurveCounts, RuntimeClipOf runtimeClip,
    memory::Allocator& allocator);
void DestroyAnimationSetMemory(AnimationSetMemory* memory, memory::Allocator& allocator);

// Piecewise releases of constants assembled at run time from separate
// allocations (a controller the Animator builds for a single clip).
void DestroyBlendTreeConstant(BlendTreeConstant* constant, memory::Allocator& allocator);
void DestroyStateConstant(StateConstant* constant, memory::Allocator& allocator);
void DestroyStateMachineConstant(StateMachineConstant* constant, memory::Allocator& allocator);
void DestroyControllerConstant(ControllerConstant* constant, memory::Allocator& allocator);
// The constant the Animator assembles for a single clip (one layer, one
// machine, one state, one tree), every piece of it; null does nothing.
inline void DestroyDefaultControllerConstant(ControllerConstant* constant, memory::Allocator& allocator)
{
    DestroyControllerConstant(constant, allocator);
}

// The memory in one relocatable block (16-byte aligned, from `allocator`),
// every record behind offsets; the run-time swap flag is not kept.
void BlobWriteControllerMemory(BlobBuilder& builder, const ControllerMemory& memory);
// `size`, when given, receives the block's bytes.
ControllerMemory* FlattenControllerMemory(const ControllerMemory& memory, memory::Allocator& allocator, size_t* size = nullptr);
// A flat copy for playback, marked as in playback.
ControllerMemory* CopyControllerMemoryForPlayback(const ControllerMemory& memory, memory::Allocator& allocator);
void DestroyFlatControllerMemory(ControllerMemory* memory, memory::Allocator& allocator);
}
