/*
 * Holds the records that make up a controller and the templates that read and write them. Each
 * record's Transfer serves both directions, so the order of its calls and the names it passes are
 * the stored format, even where a name differs from the member. Control runs from
 * ControllerConstant down through layers and state machines to states, transitions and blend
 * trees. On reading, child records are made in the transfer's allocator and then linked by offset.
 * Without an allocator the pointer arrays end up empty, though their data is still consumed.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Animator/kinetra/HumanPose.h"
#include "Runtime/Animator/kinetra/OffsetPtr.h"
#include "Runtime/Animator/kinetra/RecordAllocation.h"
#include "Runtime/Animator/kinetra/ValueArray.h"

// An animator controller as one relocatable constant: layers, state
// machines with their states, transitions and conditions, blend trees, and
// the parameters' description and defaults. Identifiers are CRC-32 hashes
// of names; every pointer is an offset pointer and every record 4-byte
// aligned.
// Thread safety: read-only once built; shared by every Animator of the
// controller.
namespace kinetra
{
// A count and an offset pointer to that many offset pointers to records.
template<class T>
struct PointerArray
{
    uint32_t m_Count = 0;
    OffsetPtr<OffsetPtr<T>> m_Data;

    uint32_t size() const { return m_Count; }
    // Takes two hops, through the table's offset pointer and then the entry's own. Nothing is
    // checked, so i must be below m_Count; an empty array has no table to index.
    T* operator[](uint32_t i) const { return m_Data.Get()[i].Get(); }
};

// One element of a stored pointer array: the record it points at, made in
// the transfer's allocator while reading.
template<class T>
struct PointerSlot
{
    // Filled by TransferPointerArray when writing; null when reading, until Transfer makes the
    // record.
    T* target = nullptr;

    static const char* GetTypeString() { return "OffsetPtr"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // A record is made just when none is set and the transfer carries an allocator. The
        // alignment is raised to at least 4, which keeps records on the 4-byte rule even for a T
        // that needs less.
        if (target == nullptr && transfer.GetAllocator() != nullptr)
            if (void* storage = transfer.GetAllocator()->Allocate(sizeof(T), alignof(T) < 4 ? 4 : alignof(T)))
            {
                // Clears the whole storage before construction, so that padding between members
                // does not start out as leftover allocator contents.
                std::memset(storage, 0, sizeof(T));
                target = new (storage) T();
            }
        if (target != nullptr)
        {
            transfer.Transfer(*target, "data");
            return;
        }
        // With no target the record is still transferred, into a local, so that the fields stored
        // after it are read from the right place.
        T discarded;
        transfer.Transfer(discarded, "data");
    }
};

// Stored as the count under `countName`, then a vector of the records.
template<class T, class TransferFunction>
void TransferPointerArray(PointerArray<T>& array, const char* countName, const char* name, TransferFunction& transfer)
{
    // On reading, this value is replaced further down by the number of slots that really arrived.
    transfer.Transfer(array.m_Count, countName);
    // A temporary list: the stored vector holds the records themselves, while the array in memory
    // holds offsets to them.
    std::vector<PointerSlot<T>, stl_allocator<PointerSlot<T>, kMemAnimation>> slots;
    // Decided at compile time, so the reading instantiation starts from an empty list and the
    // writing one gathers the existing records in index order.
    if constexpr (!TransferFunction::kIsReading)
        for (uint32_t i = 0; i < array.m_Count; ++i)
            slots.push_back(PointerSlot<T>{array[i]});
    transfer.Transfer(slots, name);
    if constexpr (TransferFunction::kIsReading)
    {
        // Emptied before anything can fail, so each early return below leaves a valid empty array
        // rather than a stored count with no table behind it.
        array.m_Count = 0;
        array.m_Data.Set(nullptr);
        memory::Allocator* allocator = transfer.GetAllocator();
        if (slots.empty() || allocator == nullptr)
            return;
        // The records were allocated while the slots were transferred, so this table comes after
        // them in allocation order.
        OffsetPtr<T>* pointers = NewRecordArray<OffsetPtr<T>>((uint32_t)slots.size(), *allocator);
        if (pointers == nullptr)
            return;
        // The offsets are set in the table's final place; the temporary slots hold plain pointers
        // and go away on return.
        for (size_t i = 0; i < slots.size(); ++i)
            pointers[i].Set(slots[i].target);
        // The count is published last, once the table is linked, so a non-zero count implies a
        // table.
        if (array.m_Data.Set(pointers))
            array.m_Count = (uint32_t)slots.size();
    }
}

// Stored as the count under `countName`, then the vector of elements.
template<class T, class TransferFunction>
void TransferCountedArray(BlobArray<T>& array, const char* countName, const char* name, TransferFunction& transfer)
{
    // The count passes through a local, so a stored value read here does not reach m_Count; the
    // array's length is left to TransferBlobArray.
    uint32_t count = array.m_Count;
    transfer.Transfer(count, countName);
    TransferBlobArray(array, name, transfer);
}

// Two floats stored x first; the element of the two-dimensional blend's positions and pair
// vectors.
struct float2
{
    float x = 0.0f;
    float y = 0.0f;

    static const char* GetTypeString() { return "float2"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

// One test of a parameter. A transition refers to its conditions through a PointerArray, so each
// is a record of its own.
struct ConditionConstant
{
    // 1 if, 2 if not, 3 greater, 4 less, 6 equals, 7 not equal.
    uint32_t m_ConditionMode = 0;
    // Hash of the tested parameter's name, matched against the controller's value description; the
    // builder gives 0 for an empty name.
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;

    static const char* GetTypeString() { return "ConditionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ConditionMode, "m_ConditionMode");
        transfer.Transfer(m_EventID, "m_EventID");
        transfer.Transfer(m_EventThreshold, "m_EventThreshold");
    }
};

// A way out of a state, or out of any state when held by the machine's m_AnyStateTransitions. Both
// uses share this record and the same stored form.
struct TransitionConstant
{
    PointerArray<ConditionConstant> m_Conditions;
    // A state index, or 30000 + i for selector state i.
    uint32_t m_DestinationState = 0;
    // Hash of the machine name, a dot and the transition name, while m_ID hashes the transition
    // name alone. The builder gives 0 for both when the transition has no name.
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    float m_ExitTime = 0.0f;
    bool m_HasExitTime = false;
    bool m_FixedDuration = false;
    uint32_t m_InterruptionSource = 0;
    bool m_OrderedInterruption = false;
    bool m_CanTransitionToSelf = false;

    static const char* GetTypeString() { return "TransitionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPointerArray(m_Conditions, "m_ConditionConstantCount", "m_ConditionConstantArray", transfer);
        transfer.Transfer(m_DestinationState, "m_DestinationState");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_UserID, "m_UserID");
        transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(m_ExitTime, "m_ExitTime");
        transfer.Transfer(m_HasExitTime, "m_HasExitTime");
        // Stored as m_HasFixedDuration, not under the member's name; renaming either side must not
        // change the stored string.
        transfer.Transfer(m_FixedDuration, "m_HasFixedDuration");
        // Closes the run of two bools so that the 32-bit interruption source after it starts
        // aligned. The call has to stay between them, as moving it shifts each later field.
        transfer.Align();
        transfer.Transfer(m_InterruptionSource, "m_InterruptionSource");
        transfer.Transfer(m_OrderedInterruption, "m_OrderedInterruption");
        transfer.Transfer(m_CanTransitionToSelf, "m_CanTransitionToSelf");
        transfer.Align();
    }
};

// A transition out of a selector state. It carries just a destination and conditions, with no
// duration, offset or exit time.
struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    PointerArray<ConditionConstant> m_Conditions;

    static const char* GetTypeString() { return "SelectorTransitionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Destination, "m_Destination");
        TransferPointerArray(m_Conditions, "m_ConditionConstantCount", "m_ConditionConstantArray", transfer);
    }
};

// A node that routes to a destination through its transitions. Transitions address selector i as
// 30000 + i, so selector 2 is destination 30002, and reordering the machine's selectors changes
// what those numbers mean.
struct SelectorStateConstant
{
    PointerArray<SelectorTransitionConstant> m_Transitions;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;

    static const char* GetTypeString() { return "SelectorStateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPointerArray(m_Transitions, "m_TransitionConstantCount", "m_TransitionConstantArray", transfer);
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        // The stored name starts with a lower-case letter after the prefix, unlike the member.
        transfer.Transfer(m_IsEntry, "m_isEntry");
        transfer.Align();
    }
};

// Data of a one-dimensional node. The length is stored as m_ChildCount, so the thresholds run
// parallel to the node's children.
struct Blend1dDataConstant
{
    BlobArray<float> m_ChildThresholds;

    static const char* GetTypeString() { return "Blend1dDataConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferCountedArray(m_ChildThresholds, "m_ChildCount", "m_ChildThresholdArray", transfer);
    }
};

// Wraps one child's neighbour indices in a record of its own, so that lists of different lengths
// can sit in one PointerArray.
struct MotionNeighborList
{
    BlobArray<uint32_t> m_Neighbors;

    static const char* GetTypeString() { return "MotionNeighborList"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferCountedArray(m_Neighbors, "m_Count", "m_NeighborArray", transfer);
    }
};

// Data of the two-dimensional blend types. The builder has FillBlend2dData produce it from the
// child positions and the blend type alone, so a changed position means filling the whole record
// again.
struct Blend2dDataConstant
{
    BlobArray<float2> m_ChildPositions;
    BlobArray<float> m_ChildMagnitudes;
    BlobArray<float2> m_ChildPairVectors;
    BlobArray<float> m_ChildPairAvgMagInvs;
    // Counted arrays of neighbour lists are copied element by element: their
    // elements hold offsets of their own.
    PointerArray<MotionNeighborList> m_ChildNeighborLists;

    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferCountedArray(m_ChildPositions, "m_ChildCount", "m_ChildPositionArray", transfer);
        TransferCountedArray(m_ChildMagnitudes, "m_ChildMagnitudeCount", "m_ChildMagnitudeArray", transfer);
        TransferCountedArray(m_ChildPairVectors, "m_ChildPairVectorCount", "m_ChildPairVectorArray", transfer);
        TransferCountedArray(m_ChildPairAvgMagInvs, "m_ChildPairAvgMagInvCount", "m_ChildPairAvgMagInvArray", transfer);
        TransferPointerArray(m_ChildNeighborLists, "m_ChildNeighborListCount", "m_ChildNeighborListArray", transfer);
    }
};

// Data of a direct node: a parameter hash for each child in place of a threshold or position.
struct BlendDirectDataConstant
{
    BlobArray<uint32_t> m_ChildBlendEventIDs;
    bool m_NormalizeBlendValues = false;

    static const char* GetTypeString() { return "BlendDirectDataConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferCountedArray(m_ChildBlendEventIDs, "m_ChildCount", "m_ChildBlendEventIDArray", transfer);
        // Stored as m_NormalizedBlendValues, which differs from the member's name.
        transfer.Transfer(m_NormalizeBlendValues, "m_NormalizedBlendValues");
        transfer.Align();
    }
};

// One node of a blend tree, either an inner node with children or a leaf with a clip. The builder
// links at most one of the three data records, the one m_BlendType selects, and none for a node
// without children.
struct BlendTreeNodeConstant
{
    // 0 one-dimensional, 1 to 3 two-dimensional, 4 direct.
    uint32_t m_BlendType = 0;
    // Hashes of the parameters that drive the blend, with m_BlendEventYID for the second axis; 0
    // when the description names none.
    uint32_t m_BlendEventID = 0;
    uint32_t m_BlendEventYID = 0;
    // Positions in the owning tree's m_Nodes, not offsets. A root with two leaves has the indices
    // 1 and 2.
    BlobArray<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    // The leaf's clip in the controller's animation set, -1 for inner nodes.
    int32_t m_ClipID = -1;
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;

    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_BlendType, "m_BlendType");
        transfer.Transfer(m_BlendEventID, "m_BlendEventID");
        transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
        TransferCountedArray(m_ChildIndices, "m_ChildCount", "m_ChildIndices", transfer);
        // The three data pointers are transferred in turn whatever the type, so the stored layout
        // does not depend on m_BlendType.
        transfer.Transfer(m_Blend1dData, "m_Blend1dData");
        transfer.Transfer(m_Blend2dData, "m_Blend2dData");
        transfer.Transfer(m_BlendDirectData, "m_BlendDirectData");
        transfer.Transfer(m_ClipID, "m_ClipID");
        transfer.Transfer(m_Duration, "m_Duration");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Align();
    }
};

// One motion as a flat list of nodes. Parents come first, so a single forward pass meets a node
// before its children.
struct BlendTreeConstant
{
    // Node 0 is the root; children come after their parent.
    PointerArray<BlendTreeNodeConstant> m_Nodes;

    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPointerArray(m_Nodes, "m_NodeCount", "m_NodeArray", transfer);
    }
};

// A state with its outgoing transitions and its motion for each motion set. A motion is found in
// two steps, first m_BlendTreeIndices by motion set, then m_BlendTrees by the index found there.
struct StateConstant
{
    PointerArray<TransitionConstant> m_Transitions;
    // Per motion set, the state's blend tree, -1 when it plays nothing there.
    BlobArray<int32_t> m_BlendTreeIndices;
    // Holds the trees that exist and no gaps, so it can be shorter than m_BlendTreeIndices and
    // must not be indexed by motion set.
    PointerArray<BlendTreeConstant> m_BlendTrees;
    // Four hashes: the bare state name, the path twice (the builder gives both path fields the
    // same value) and the tag, which is 0 when empty.
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    // Hashes of parameters that go with speed, mirroring and cycle offset; the builder stores 0
    // where the description names none.
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_StateFlag = false;
    bool m_UseDefaultValues = false;
    bool m_ClipFlag = false;
    bool m_Mirror = false;

    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPointerArray(m_Transitions, "m_TransitionConstantCount", "m_TransitionConstantArray", transfer);
        // The stored m_BlendTreeCount counts these indices, one per motion set. The number of
        // trees is m_BlendTreeConstantCount on the next call.
        TransferCountedArray(m_BlendTreeIndices, "m_BlendTreeCount", "m_BlendTreeConstantIndexArray", transfer);
        TransferPointerArray(m_BlendTrees, "m_BlendTreeConstantCount", "m_BlendTreeConstantArray", transfer);
        transfer.Transfer(m_NameID, "m_NameID");
        transfer.Transfer(m_PathID, "m_PathID");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_TagID, "m_TagID");
        transfer.Transfer(m_SpeedParamID, "m_SpeedParamID");
        transfer.Transfer(m_MirrorParamID, "m_MirrorParamID");
        transfer.Transfer(m_CycleOffsetParamID, "m_CycleOffsetParamID");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        // This flag and the two after it are stored as m_IKOnFeet, m_WriteDefaultValues and
        // m_Loop. The stored names must stay as they are when the members are renamed.
        transfer.Transfer(m_StateFlag, "m_IKOnFeet");
        transfer.Transfer(m_UseDefaultValues, "m_WriteDefaultValues");
        transfer.Transfer(m_ClipFlag, "m_Loop");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Align();
    }
};

// States, any-state transitions and selector states of one machine. Transitions refer to states
// and selectors by position in these arrays, so their order is part of the data.
struct StateMachineConstant
{
    PointerArray<StateConstant> m_States;
    PointerArray<TransitionConstant> m_AnyStateTransitions;
    PointerArray<SelectorStateConstant> m_SelectorStates;
    uint32_t m_DefaultState = 0;
    // How many motion sets share this machine; 1 when it serves just the layer that owns it.
    uint32_t m_MotionSetCount = 1;

    static const char* GetTypeString() { return "StateMachineConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPointerArray(m_States, "m_StateConstantCount", "m_StateConstantArray", transfer);
        TransferPointerArray(m_AnyStateTransitions, "m_AnyStateTransitionConstantCount", "m_AnyStateTransitionConstantArray", transfer);
        TransferPointerArray(m_SelectorStates, "m_SelectorStateConstantCount", "m_SelectorStateConstantArray", transfer);
        transfer.Transfer(m_DefaultState, "m_DefaultState");
        transfer.Transfer(m_MotionSetCount, "m_MotionSetCount");
    }
};

// One node of a layer's skeleton mask: the node's path hash and its weight.
struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;

    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PathHash, "m_PathHash");
        transfer.Transfer(m_Weight, "m_Weight");
    }
};

// A layer points at its machine by index instead of owning it, so synchronised layers can share
// one machine and differ in the motion set they play.
struct LayerConstant
{
    // Index into ControllerConstant::m_StateMachines.
    uint32_t m_StateMachineIndex = 0;
    // 0 for the layer owning its state machine, 1 and up for synchronised
    // layers.
    uint32_t m_MotionSetIndex = 0;
    HumanPoseMask m_BodyMask;
    // The transforms the layer animates, by node, with their weights; what
    // the Animator's value bindings mask a layer's generic values with.
    BlobArray<SkeletonMaskElement> m_SkeletonMask;
    // 0 override, 1 additive.
    uint32_t m_BlendingMode = 0;
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = false;
    bool m_AffectsTiming = false;

    static const char* GetTypeString() { return "LayerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
        transfer.Transfer(m_MotionSetIndex, "m_StateMachineMotionSetIndex");
        transfer.Transfer(m_BodyMask, "m_BodyMask");
        // Goes through TransferBlobArray directly, with no separate count stored before it as
        // TransferCountedArray would add.
        TransferBlobArray(m_SkeletonMask, "m_SkeletonMask", transfer);
        transfer.Transfer(m_BlendingMode, "m_LayerBlendingMode");
        transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
        transfer.Transfer(m_IKPass, "m_IKPass");
        transfer.Transfer(m_AffectsTiming, "m_SyncedLayerAffectsTiming");
        transfer.Align();
    }
};
// 4 + 4 for the indices, 12 for the three mask words, 8 for the skeleton mask, 4 + 4 for mode and
// weight, and two bools padded to 4 make 40. A new member has to update this.
static_assert(sizeof(LayerConstant) == 40, "the layer record");

// The root record. Layers, machines and parameters are all reached from here by offsets.
struct ControllerConstant
{
    PointerArray<LayerConstant> m_Layers;
    PointerArray<StateMachineConstant> m_StateMachines;
    // The parameters' names, types and slots. m_DefaultValues is laid out by this description, so
    // the two have to be replaced together.
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;

    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPointerArray(m_Layers, "m_LayerCount", "m_LayerArray", transfer);
        TransferPointerArray(m_StateMachines, "m_StateMachineCount", "m_StateMachineArray", transfer);
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_DefaultValues, "m_DefaultValues");
    }
};
// Two pointer arrays of 8 bytes each and two offset pointers of 4 bytes each.
static_assert(sizeof(ControllerConstant) == 24, "six 32-bit fields");
}
