/*
 * Turns an editable controller description into one relocatable constant held in a single memory
 * block. Build runs the same Assembly twice: first against an allocator that adds up the requests,
 * then against a block of that size. The finished constant is validated before it is returned. The
 * root record has to be the first allocation, because the block is later released through the
 * constant's own address. Steps that fail just report it and free nothing, as the block goes as a
 * whole.
 */
#include "Runtime/Animator/kinetra/ControllerConstantBuilder.h"

#include <algorithm>

#include "Runtime/Animator/kinetra/BlendTree.h"
#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Animator/kinetra/ControllerValidation.h"
#include "Runtime/Animator/kinetra/RecordAllocation.h"
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"

namespace kinetra
{
namespace
{
typedef ControllerDescription Description;

// Counts what a build takes, handing out memory from a chain, so that the
// real build fits one block exactly.
class MeasuringAllocator : public memory::Allocator
{
public:
    // Hands out real memory, since the dry run writes its records just as the final build does.
    void* Allocate(size_t size, size_t alignment) override
    {
        // Charges the full alignment on top of the size to cover any padding. A request of 24
        // bytes aligned to 16 counts as 40, while its padding can be at most 15.
        m_Bytes += size + alignment;
        return m_Chain.Allocate(size, alignment);
    }
    // Does nothing and leaves m_Bytes alone, so the total is of all requests made, not of memory
    // still in use.
    void Deallocate(void*) override {}
    size_t Bytes() const { return m_Bytes; }

private:
    memory::ChainedAllocator m_Chain{1u << 16};
    size_t m_Bytes = 0;
};

// An empty name gives 0 instead of a hash, which is how an absent parameter, tag or name is
// stored.
uint32_t NameID(const std::string& name)
{
    return name.empty() ? 0 : ValueNameHash(name.c_str(), name.size());
}

// Makes the pointer table, then count separate records, and links each one. On success the records
// are ready to be filled in by index; a count of 0 succeeds without allocating.
template<class T>
bool PointAt(PointerArray<T>& array, uint32_t count, memory::Allocator& allocator)
{
    // Stays 0 until each record is linked, so a failure part way leaves an array that reads as
    // empty.
    array.m_Count = 0;
    if (count == 0)
        return true;
    OffsetPtr<T>* pointers = NewRecordArray<OffsetPtr<T>>(count, allocator);
    if (pointers == nullptr || !array.m_Data.Set(pointers))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        T* record = NewRecord<T>(allocator, 4);
        if (record == nullptr || !pointers[i].Set(record))
            return false;
    }
    array.m_Count = count;
    return true;
}

// Makes one record and points the offset pointer at it. The plain pointer comes back through
// record and may be used just when the result is true.
template<class T>
bool Link(OffsetPtr<T>& pointer, memory::Allocator& allocator, T*& record)
{
    record = NewRecord<T>(allocator, 4);
    return record != nullptr && pointer.Set(record);
}

// Walks the description once and writes it through one allocator. It keeps references to both, so
// they must outlive it. Apart from what it allocates it has no state, so two runs over the same
// description make the same requests in the same order, which the measured size depends on.
class Assembly
{
public:
    Assembly(const Description& description, memory::Allocator& allocator) : m_Description(description), m_Allocator(allocator) {}

    ControllerConstant* Run()
    {
        // Must remain the first allocation: DestroyBuiltControllerConstant passes this address to
        // Deallocate as the address of the block.
        ControllerConstant* constant = NewRecord<ControllerConstant>(m_Allocator, 16);
        if (constant == nullptr || !Parameters(*constant))
            return nullptr;
        const uint32_t machines = (uint32_t)m_Description.stateMachines.size();
        if (!PointAt(constant->m_StateMachines, machines, m_Allocator))
            return nullptr;
        for (uint32_t i = 0; i < machines; ++i)
            if (!Machine(m_Description.stateMachines[i], *constant->m_StateMachines[i]))
                return nullptr;
        const uint32_t layers = (uint32_t)m_Description.layers.size();
        if (!PointAt(constant->m_Layers, layers, m_Allocator))
            return nullptr;
        for (uint32_t i = 0; i < layers; ++i)
            if (!Layer(m_Description.layers[i], *constant->m_Layers[i]))
                return nullptr;
        return constant;
    }

private:
    // Gives each parameter a slot in the array of its type, then writes the defaults into those
    // slots. A float, a bool, a trigger and an int in that order get the slots 0, 0, 1 and 0.
    bool Parameters(ControllerConstant& constant)
    {
        std::vector<ValueConstant> records;
        // The next free slot for each type, indexed by the type value itself.
        uint32_t slots[10] = {};
        for (const Description::Parameter& parameter : m_Description.parameters)
        {
            // Triggers share the bool array.
            const uint32_t kind = parameter.type == kTriggerType ? (uint32_t)kBoolType : parameter.type;
            // Has to come before the slot counter is used, since it also keeps an unknown type
            // from indexing past the table.
            if (kind != kFloatType && kind != kInt32Type && kind != kBoolType)
                return false;
            // The record keeps the parameter's own type, so a trigger can still be told from a
            // bool although both draw slots from the same counter.
            records.push_back(ValueConstant{NameID(parameter.name), 0, parameter.type, slots[kind]++});
        }
        ValueArrayConstant* values = CopyValueArrayConstant(records.data(), (uint32_t)records.size(), m_Allocator);
        if (values == nullptr || !constant.m_Values.Set(values))
            return false;
        // Sized from the description just stored, so the slots must all have been handed out by
        // now.
        ValueArray* defaults = AllocateValueArray(values, m_Allocator);
        if (defaults == nullptr || !constant.m_DefaultValues.Set(defaults))
            return false;
        // Relies on records and parameters having the same order and length, which the loop above
        // ensures by adding one record per parameter.
        for (size_t i = 0; i < records.size(); ++i)
        {
            const Description::Parameter& parameter = m_Description.parameters[i];
            const uint32_t slot = records[i].m_Index;
            if (parameter.type == kFloatType)
                defaults->m_FloatValues.Get()[slot] = parameter.defaultFloat;
            else if (parameter.type == kInt32Type)
                defaults->m_IntValues.Get()[slot] = parameter.defaultInt;
            else
                defaults->m_BoolValues.Get()[slot] = parameter.defaultBool ? 1 : 0;
        }
        return true;
    }

    // Fills one condition record per source entry. It serves both state and selector transitions.
    bool Conditions(const std::vector<Description::Condition>& source, PointerArray<ConditionConstant>& conditions)
    {
        if (!PointAt(conditions, (uint32_t)source.size(), m_Allocator))
            return false;
        for (uint32_t i = 0; i < conditions.size(); ++i)
        {
            conditions[i]->m_ConditionMode = source[i].mode;
            conditions[i]->m_EventID = NameID(source[i].parameter);
            conditions[i]->m_EventThreshold = source[i].threshold;
        }
        return true;
    }

    // Serves a state's transitions and a machine's any-state transitions alike; the machine name
    // is needed just for the path hash.
    bool Transitions(const std::vector<Description::Transition>& source, PointerArray<TransitionConstant>& transitions,
        const std::string& machine)
    {
        if (!PointAt(transitions, (uint32_t)source.size(), m_Allocator))
            return false;
        for (uint32_t i = 0; i < transitions.size(); ++i)
        {
            const Description::Transition& from = source[i];
            TransitionConstant& to = *transitions[i];
            if (!Conditions(from.conditions, to.m_Conditions))
                return false;
            to.m_DestinationState = from.destination;
            to.m_ID = NameID(from.name);
            // The empty name is tested here because StatePathID would hash the machine name and
            // the dot, giving an unnamed transition a path.
            to.m_FullPathID = from.name.empty() ? 0 : StatePathID(machine, from.name);
            to.m_TransitionDuration = from.duration;
            to.m_TransitionOffset = from.offset;
            to.m_ExitTime = from.exitTime;
            to.m_HasExitTime = from.hasExitTime;
            to.m_FixedDuration = from.fixedDuration;
            to.m_InterruptionSource = from.interruptionSource;
            to.m_OrderedInterruption = from.orderedInterruption;
            to.m_CanTransitionToSelf = from.canTransitionToSelf;
        }
        return true;
    }

    // Copies the common fields and the child indices, then adds the data record the blend type
    // calls for.
    bool Node(const Description::BlendNode& from, BlendTreeNodeConstant& to)
    {
        to.m_BlendType = from.type;
        to.m_BlendEventID = NameID(from.parameter);
        to.m_BlendEventYID = NameID(from.parameterY);
        to.m_ClipID = from.clip;
        to.m_Duration = from.duration;
        to.m_CycleOffset = from.cycleOffset;
        to.m_Mirror = from.mirror;
        const uint32_t children = (uint32_t)from.children.size();
        if (!to.m_ChildIndices.Assign(from.children.data(), children, &m_Allocator))
            return false;
        // A leaf is complete here. Its type is not looked at, so an unknown blend type makes the
        // build fail just on a node with children.
        if (children == 0)
            return true;
        switch (from.type)
        {
            case kBlend1d:
            {
                Blend1dDataConstant* data = nullptr;
                return Link(to.m_Blend1dData, m_Allocator, data) &&
                    data->m_ChildThresholds.Assign(from.thresholds.data(), (uint32_t)from.thresholds.size(), &m_Allocator);
            }
            case kBlend2dSimpleDirectional:
            case kBlend2dFreeformDirectional:
            case kBlend2dFreeformCartesian:
            {
                Blend2dDataConstant* data = nullptr;
                // The type is passed along because the three two-dimensional kinds share this
                // record and this call.
                return Link(to.m_Blend2dData, m_Allocator, data) &&
                    FillBlend2dData(*data, from.positions.data(), (uint32_t)from.positions.size(), from.type, m_Allocator);
            }
            case kBlendDirect:
            {
                BlendDirectDataConstant* data = nullptr;
                if (!Link(to.m_BlendDirectData, m_Allocator, data))
                    return false;
                // A temporary list of hashes; Assign puts them into the constant through the
                // allocator.
                std::vector<uint32_t> ids;
                for (const std::string& name : from.directParameters)
                    ids.push_back(NameID(name));
                data->m_NormalizeBlendValues = from.normalize;
                return data->m_ChildBlendEventIDs.Assign(ids.data(), (uint32_t)ids.size(), &m_Allocator);
            }
            default:
                return false;
        }
    }

    bool State(const Description::State& from, StateConstant& to, const std::string& machine)
    {
        if (!Transitions(from.transitions, to.m_Transitions, machine))
            return false;
        std::vector<int32_t> treeIndices;
        uint32_t trees = 0;
        // Numbers the motions that are not empty. Motions of tree, empty, tree give the indices 0,
        // -1, 1 and a tree count of 2.
        for (const std::vector<Description::BlendNode>& motion : from.motions)
            treeIndices.push_back(motion.empty() ? -1 : (int32_t)trees++);
        if (!to.m_BlendTreeIndices.Assign(treeIndices.data(), (uint32_t)treeIndices.size(), &m_Allocator) ||
            !PointAt(to.m_BlendTrees, trees, m_Allocator))
            return false;
        // Counts in step with the numbering above. Both loops must skip the same empty motions, or
        // an index would lead to another motion's tree.
        uint32_t tree = 0;
        for (const std::vector<Description::BlendNode>& motion : from.motions)
        {
            if (motion.empty())
                continue;
            BlendTreeConstant& constant = *to.m_BlendTrees[tree++];
            if (!PointAt(constant.m_Nodes, (uint32_t)motion.size(), m_Allocator))
                return false;
            for (uint32_t n = 0; n < constant.m_Nodes.size(); ++n)
                if (!Node(motion[n], *constant.m_Nodes[n]))
                    return false;
        }
        to.m_NameID = StateNameID(from.name);
        to.m_PathID = StatePathID(machine, from.name);
        // States sit directly under their machine here, so the full path equals the path.
        to.m_FullPathID = to.m_PathID;
        to.m_TagID = NameID(from.tag);
        to.m_SpeedParamID = NameID(from.speedParameter);
        to.m_MirrorParamID = NameID(from.mirrorParameter);
        to.m_CycleOffsetParamID = NameID(from.cycleOffsetParameter);
        to.m_Speed = from.speed;
        to.m_CycleOffset = from.cycleOffset;
        to.m_StateFlag = from.stateFlag;
        to.m_UseDefaultValues = from.writeDefaultValues;
        to.m_ClipFlag = from.loop;
        to.m_Mirror = from.mirror;
        return true;
    }

    // Sizes the state and selector arrays first and fills them afterwards. Destinations are plain
    // numbers, so a transition can name a state that has not been filled in yet.
    bool Machine(const Description::StateMachine& from, StateMachineConstant& to)
    {
        to.m_DefaultState = from.defaultState;
        to.m_MotionSetCount = from.motionSetCount;
        if (!PointAt(to.m_States, (uint32_t)from.states.size(), m_Allocator) ||
            !Transitions(from.anyStateTransitions, to.m_AnyStateTransitions, from.name) ||
            !PointAt(to.m_SelectorStates, (uint32_t)from.selectors.size(), m_Allocator))
            return false;
        for (uint32_t i = 0; i < to.m_States.size(); ++i)
            if (!State(from.states[i], *to.m_States[i], from.name))
                return false;
        for (uint32_t i = 0; i < to.m_SelectorStates.size(); ++i)
        {
            const Description::Selector& selector = from.selectors[i];
            SelectorStateConstant& node = *to.m_SelectorStates[i];
            // Hashed in the same form as a state's path, so a selector and a state of the same
            // name in one machine get the same value.
            node.m_FullPathID = StatePathID(from.name, selector.name);
            node.m_IsEntry = selector.isEntry;
            if (!PointAt(node.m_Transitions, (uint32_t)selector.transitions.size(), m_Allocator))
                return false;
            for (uint32_t t = 0; t < node.m_Transitions.size(); ++t)
            {
                node.m_Transitions[t]->m_Destination = selector.transitions[t].destination;
                if (!Conditions(selector.transitions[t].conditions, node.m_Transitions[t]->m_Conditions))
                    return false;
            }
        }
        return true;
    }

    bool Layer(const Description::Layer& from, LayerConstant& to)
    {
        to.m_StateMachineIndex = from.stateMachine;
        to.m_MotionSetIndex = from.motionSet;
        // No words at all means the whole body, not an empty mask; an empty mask has to be given
        // as explicit words.
        if (from.bodyMaskWords.empty())
            SetFullHumanPoseMask(to.m_BodyMask);
        // Copies at most the three words the mask has; further words in the description are
        // ignored.
        for (size_t w = 0; w < from.bodyMaskWords.size() && w < 3; ++w)
            to.m_BodyMask.m_Words[w] = from.bodyMaskWords[w];
        to.m_BlendingMode = from.blendingMode;
        to.m_DefaultWeight = from.defaultWeight;
        to.m_IKPass = from.ikPass;
        to.m_AffectsTiming = from.affectsTiming;
        return true;
    }

    const Description& m_Description;
    memory::Allocator& m_Allocator;
};
}

// Makes a single node that plays the given clip, with the other fields at their defaults. A motion
// of just this node is a tree whose root is a leaf.
ControllerDescription::BlendNode ClipMotion(int32_t clip)
{
    ControllerDescription::BlendNode node;
    node.clip = clip;
    return node;
}

uint32_t StateNameID(const std::string& state)
{
    return NameID(state);
}

// Hashes the two names joined by a dot, so state Run in machine Base is hashed as Base.Run.
// Because of the dot the text is not empty even when both names are.
uint32_t StatePathID(const std::string& machine, const std::string& state)
{
    return NameID(machine + "." + state);
}

// Returns the constant, or null with a reason. The reason pointer is optional and is reset to null
// at the start, so it stays null on success. The caller releases the result with
// DestroyBuiltControllerConstant and the same allocator.
ControllerConstant* ControllerConstantBuilder::Build(const ControllerDescription& description, memory::Allocator& allocator,
    const char** reason)
{
    if (reason != nullptr)
        *reason = nullptr;
    // Declared outside the scope below, so that the size outlives the measuring allocator, which
    // is gone before the real block is requested.
    size_t bytes = 0;
    {
        MeasuringAllocator measure;
        Assembly dryRun(description, measure);
        if (dryRun.Run() == nullptr)
        {
            if (reason != nullptr)
                *reason = "the description names a parameter type or blend type the constant does not have";
            return nullptr;
        }
        bytes = measure.Bytes();
    }
    // Aligned to 16 to match the root record, so that the record can sit at the very start of the
    // block.
    void* block = allocator.Allocate(bytes, 16);
    if (block == nullptr)
    {
        if (reason != nullptr)
            *reason = "out of memory";
        return nullptr;
    }
    // Places each record inside the block. This object is a local, while the records live on in
    // the block after it is gone.
    memory::InPlaceAllocator inPlace(block, bytes);
    Assembly build(description, inPlace);
    ControllerConstant* constant = build.Run();
    // The description already passed the dry run, so a failure of the second run is put down to
    // memory. A failed validation replaces this text with its own.
    const char* fault = constant == nullptr ? "out of memory" : nullptr;
    if (constant != nullptr && !ValidateControllerConstant(*constant, &fault))
        constant = nullptr;
    if (constant == nullptr)
    {
        if (reason != nullptr)
            *reason = fault;
        // One call releases all the records, since they share the block; this is why the steps of
        // Assembly do not clean up after themselves.
        allocator.Deallocate(block);
        return nullptr;
    }
    return constant;
}

// Accepts null. The constant must come from Build and the allocator must be the one given there,
// as the root's address is used as the block's. No destructors run, so records must not own memory
// outside the block.
void DestroyBuiltControllerConstant(ControllerConstant* constant, memory::Allocator& allocator)
{
    if (constant != nullptr)
        allocator.Deallocate(constant);
}
}
