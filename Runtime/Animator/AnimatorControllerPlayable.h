#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Runtime/Animator/AnimationLayerMixerPlayable.h"
#include "Runtime/Animator/AnimationPlayable.h"
#include "Runtime/Animator/StateMachineBehaviourDispatcher.h"
#include "Runtime/Animator/StateMachineEvaluation.h"
#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Animator/kinetra/ControllerMemory.h"

class RuntimeAnimatorController;

// Runs one animator controller: owns its run-time records (input, memory,
// workspace), builds the tree the state machines fill (a layer mixer with
// one transition mixer per layer), steps the machines once per frame, sets
// the layers' weights and modes, copies curve-driven parameters back from
// the evaluated values, answers parameter and state queries, and makes the
// controller's behaviours for its Animator.
// Thread safety: stepped and evaluated by one job at a time; behaviours,
// parameter calls and queries on the main thread while no job runs.
class AnimatorControllerPlayable : public AnimationPlayable, public kinetra::BehaviourSender
{
public:
    // What parameter operations answer.
    enum Result : int
    {
        kParameterDone = 1,
        kParameterWrongType = 2,
        kParameterMissing = 4,
        kNoControllerMemory = 8,
        kParameterCurveDriven = 16,
    };

    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;

    void SetController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const { return m_Controller; }
    // Frees the records and, with a compiled controller, makes them anew;
    // then rebuilds the tree.
    void ResetController();
    void RebuildIfChanged();
    void BuildGraph();

    // Whether the step keeps each tree's weighted leaves for the parameter
    // values they came from (the default), or weights every tree anew each
    // step; both give the same leaves.
    void SetKeepsTreeWeights(bool keep);
    // Whether a machine's step, while no transition runs and nothing it
    // reads changes, only advances the current state's time and clip times
    // (the default), or runs in full every time; both give the same results.
    void SetRunsSteadySteps(bool run);
    // The steps, over every machine, that only advanced.
    uint32_t CountSteadySteps() const;
    // The records of a steady step made, over every machine.
    uint32_t CountSteadyRecords() const;
    // The evaluations made from the layer plan the steps write.
    uint32_t CountPlannedEvaluations() const { return m_LayerPlan.evaluations; }

    void PrepareFrame(const DirectorFrameData& frame) override;
    // `force` steps even a controller whose memory is being played back.
    void PrepareFrame(const DirectorFrameData& frame, bool force);
    void UpdateStateMachines(float deltaTime);
    void MarkFirstUpdateDone();
    // The memory as one block of `allocator`, for recording.
    void FlattenMemory(kinetra::memory::Allocator& allocator);
    // Plays back a recorded memory block of `size` bytes: copied over the
    // current (flattened) block when it fits, else into a new block of
    // `allocator`; marked as in playback, so prepare frame no longer steps
    // the machines; the state trees are dropped for the next step to rebuild
    // from the restored states.
    void RestoreMemory(const kinetra::ControllerMemory& block, size_t size, kinetra::memory::Allocator& allocator);

    void ReleaseScriptHandle() override;
    void Evaluate(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::PlayableEvaluationOutput** output) override;
    void CollectClips(dynamic_array<AnimationClip*>& clips) override;
    void PrepareEvaluation(const kinetra::PlayableEvaluationConstant& constant, kinetra::PlayableEvaluationOutput* previous) override;
    void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& controllers) override;
    void AttachToAnimator(Object* animator) override;
    void DetachFromAnimator() override;
    void Unbind() override;
    void RegisterAssetConnections(dynamic_array<Object*>& connections) override;
    void DestroySelf(kinetra::memory::Allocator& allocator) override;

    // Parameters by the hash of their name; getters write 0 when they fail.
    virtual int GetFloat(uint32_t id, float& value) const;
    virtual int SetFloat(uint32_t id, float value);
    virtual int GetInteger(uint32_t id, int32_t& value) const;
    virtual int SetInteger(uint32_t id, int32_t value);
    // Bools and triggers.
    virtual int GetBool(uint32_t id, bool& value) const;
    virtual int SetBool(uint32_t id, bool value);
    virtual int ResetTrigger(uint32_t id) { return SetBool(id, false); }
    virtual int SetTrigger(uint32_t id) { return SetBool(id, true); }
    int HasBehaviours() const override;
    kinetra::BehaviourList GetBehaviours() const override;
    kinetra::BehaviourRangeTable GetBehaviourRanges() const override;
    // 1 while the controller memory exists.
    int IsValid() const override;

    // Warns "Invalid Layer Index '%d'" for an index outside the layers.
    bool ValidateLayerIndex(int layer) const;
    int GetLayerCount() const;
    // The layer asks for an IK pass (false outside the layers).
    bool LayerHasIKPass(int layer) const;
    bool IsInTransition(int layer) const;
    const kinetra::StateMachineMemory* GetStateMachineMemory(int layer) const;
    bool GetStateInfo(int layer, int state, kinetra::StateInfoRecord& info) const;
    // `which`: 0 the current state, 1 the destination, 2 the state left last.
    bool GetAnimatorStateInfo(int layer, int which, kinetra::StateInfoRecord& info) const;

    kinetra::StateMachineBehaviourDispatcher& GetDispatcher() { return m_Dispatcher; }
    AnimationLayerMixerPlayable* GetLayerMixer() const;
    kinetra::ControllerInput* GetControllerInput() const { return m_Memory.input; }
    kinetra::ControllerMemory* GetControllerMemory() const { return m_Memory.memory; }
    kinetra::ControllerWorkspace* GetControllerWorkspace() const { return m_Memory.workspace; }
    uint32_t GetFlattenedSize() const { return m_Memory.flattenedSize; }
    const dynamic_array<int32_t>& GetBehaviourInstanceIDs() const { return m_Behaviours; }

    // What the behaviours of a layer's states hear from the last step, one
    // record per state in order: a left state's exit first, then the
    // current and the next state (entered when they were not playing at the
    // step before, else updated; moved and IK while playing).
    struct StateMessage
    {
        int32_t layer;
        int32_t state;
        uint32_t kinds;
    };
    const dynamic_array<StateMessage>& GetStateMessages() const { return m_StateMessages; }
    // Sends record `index`'s kinds in `mask` (lowest code first) to the
    // behaviours of its state; enter, exit and update are sent once. True
    // when a behaviour ran.
    bool SendStateMessages(size_t index, uint32_t mask);

private:
    struct Memory
    {
        const kinetra::ControllerConstant* constant = nullptr;
        kinetra::ControllerInput* input = nullptr;
        kinetra::ControllerMemory* memory = nullptr;
        kinetra::ControllerWorkspace* workspace = nullptr;
        uint32_t flattenedSize = 0;
    };

    void FreeRecords();
    // Every record made, and linked within reach.
    bool RecordsComplete() const;
    void FreeMixerTable();
    // After each step: the records above, from the states playing now and
    // at the step before.
    void CollectStateMessages();
    void KeepUnheardEntriesAndExits(const dynamic_array<StateMessage>& unheard);
    // The parameter record of `id` and its checks, in the operations' order.
    int FindParameter(uint32_t id, uint32_t typeA, uint32_t typeB, bool setting, const kinetra::ValueConstant** parameter) const;
    const kinetra::LayerConstant* Layer(int layer) const;

    // What each step reads of the records, looked up once: per machine its
    // records and the layers that weight its motion sets, per layer where
    // its weight and mode come from. Made again after any change of records
    // or graph.
    struct MachinePlan
    {
        const kinetra::StateMachineConstant* constant;
        kinetra::StateMachineOutput* output;
        kinetra::StateMachineWorkspace* workspace;
        kinetra::StateMachineMemory* memory;
        kinetra::MotionSetMixers* mixers;
        // Null: no layer plays the machine's first motion set.
        kinetra::GotoStateInfo* gotoState;
        int32_t layerIndex;
        // The machine's layers of the other motion sets, in layer order.
        uint32_t firstUpperLayer;
        uint32_t upperLayerCount;
    };
    struct UpperLayerPlan
    {
        uint32_t motionSet;
        // Null: the layer does not affect timing.
        const float* weight;
    };
    struct LayerPlan
    {
        // Null: the layer's machine or motion set is out of range.
        const float* autoWeight;
        const float* weight;
        uint8_t additive;
    };
    // The plans in one block (machines, then upper layers, then layers), so
    // that a step of a small controller reads them from a line or two.
    struct StepPlan
    {
        const MachinePlan* machines = nullptr;
        const UpperLayerPlan* upperLayers = nullptr;
        const LayerPlan* layers = nullptr;
        uint32_t machineCount = 0;
        uint32_t layerCount = 0;
        // The controller had behaviours when the plan was made; attaching
        // and detaching, which alone change them, drop the plan.
        bool hasBehaviours = false;
        // Moved whenever the records the machines read besides their own
        // may have changed (a change of records or graph, a flattened or
        // restored memory); added to the controller's animation-set serial,
        // the serial of the records the steps read. Both only grow while
        // the steady records live (a new controller makes them anew), so the
        // sum moves with either. Outlives the plan.
        uint32_t recordsSerial = 0;
    };

    // What every step and evaluation reads comes first: the playable's
    // second line holds what both read, the third what only the step reads
    // besides, so that a step touches no line of the playable beyond these,
    // the first and the layer plan's. What only changes of controller,
    // stored memories and behaviour messages use follows.
    RuntimeAnimatorController* m_Controller = nullptr;
    Memory m_Memory;
    // The tree generation the last walk over the layers' trees left: while
    // it stands, every inputs-changed flag is clear and every held pose
    // that can capture has, so the walk is not made again.
    uint32_t m_PreparedGeneration = 0;
    bool m_Prepared = false;
    bool m_StepPlanReady = false;
    // Set by a step that only advanced while no plan stood.
    bool m_LayerPlanWanted = false;
    StepPlan m_StepPlan;
    kinetra::StateMachineBehaviourDispatcher m_Dispatcher;
    kinetra::MotionSetMixers* m_MixerTable = nullptr;
    uint32_t m_StateMachineCount = 0;
    bool m_KeepsTreeWeights = true;
    bool m_RunsSteadySteps = true;
    dynamic_array<int32_t> m_Behaviours;
    dynamic_array<StateMessage> m_StateMessages{kMemAnimation};
    // The records link by 32-bit offsets: kept in one chain of blocks so that
    // every offset stays within reach.
    std::unique_ptr<kinetra::memory::ChainedAllocator> m_Records;
    // The records an advancing step touches, made first in one block at the
    // head of the chain, line aligned: a small controller's step reads them
    // from a few lines, not from a line of each. A larger one's spill into
    // the chain.
    static constexpr size_t kStepRecordBytes = 8 * 64;
    std::optional<kinetra::memory::SpillingAllocator> m_StepRecords;
    kinetra::memory::Allocator* StepRecords() { return m_StepRecords ? &*m_StepRecords : nullptr; }
    // Where a flattened memory's block came from.
    kinetra::memory::Allocator* m_FlatAllocator = nullptr;
    struct PlayingStates
    {
        int32_t current = -1;
        int32_t next = -1;
    };
    // Per layer, as of the last step.
    dynamic_array<PlayingStates> m_PlayingStates{kMemAnimation};
    void MakeStepPlan();
    // Copies the plans into m_StepPlanBlock and points m_StepPlan at them.
    void PlaceStepPlan(const dynamic_array<MachinePlan>& machines, const dynamic_array<UpperLayerPlan>& upperLayers,
        const dynamic_array<LayerPlan>& layers);
    // After the records or the graph changed: the next step looks its
    // records up again and runs every machine in full.
    void ForgetPreparedSteps();
    // The storage of m_StepPlan's arrays.
    dynamic_array<uint64_t> m_StepPlanBlock{kMemAnimation};
    // The goto record of machines no layer owns.
    kinetra::GotoStateInfo m_UnownedGotoState;
    // Evaluates from m_LayerPlan when it serves, making it first when the
    // last step asked for it; false leaves the output to the tree's walk.
    bool EvaluatePlanned(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::PlayableEvaluationOutput& output);
    // After a step: the plan's times and weights written anew where every
    // machine only advanced, else the plan dropped, to be made again by the
    // evaluation after a step that only advanced.
    void FollowStepInPlan(AnimationLayerMixerPlayable* layerMixer, bool advancedOnly);
    // The weight the step gives layer `layer` of the layer mixer.
    float LayerWeight(uint32_t layer) const;
    // Whether the layer mixer holds, as the standing layer plan does, every
    // weight and mode the step gives the layers.
    bool LayersStandInPlan() const;
    // What the evaluation of a controller whose layers play mixers over
    // clips reads, the step writes: one block for the controller's turn.
    alignas(64) ClipLayerPlan m_LayerPlan;
};
