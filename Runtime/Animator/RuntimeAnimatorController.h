#pragma once

#include <algorithm>
#include <cstdint>
#include <new>

#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/StateMachineBehaviourDispatcher.h"
#include "Runtime/Animator/StateMachineEvaluation.h"
#include "Runtime/Animator/kinetra/BlendTree.h"
#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Animator/kinetra/ControllerConstant.h"
#include "Runtime/Animator/kinetra/OneBlockRead.h"
#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class Object;
struct ClipBindingSet;
namespace kinetra
{
struct AnimationSet;
}

// The objects that use an asset, told when it changes.
class UserList
{
public:
    // Adds `users` to this list once each.
    void Connect(const dynamic_array<Object*>& users);
    void Disconnect(Object* user);
    const dynamic_array<Object*>& GetUsers() const { return m_Users; }

private:
    dynamic_array<Object*> m_Users{kMemAnimation};
};

// A compiled animator controller as its playables use it: the controller
// constant, the animation set its state machines play (clip entries with
// their bindings and the parameter map), the clips it references with
// their overrides, its state machine behaviours with their range table,
// and the objects that use it. Loaded from player data it owns its
// constant (read into its own arena and validated: a damaged one is
// dropped with one error naming the controller) and builds the clip
// binding set of its clips on first use; made in code it borrows a
// constant and a set, which must outlive it and every playable running it.
// Stored form: the name, "m_ControllerSize" (the constant's bytes),
// "m_Controller", "m_AnimationClips", "m_StateMachineBehaviours" (the
// behaviour objects), "m_StateMachineBehaviourRanges" (four words a range:
// key0, key1, first, count) and "m_StateMachineBehaviourIndices".
// Thread safety: main thread; read by a playable's update and evaluation
// while no one changes it.
class RuntimeAnimatorController : public NamedObject
{
public:
    static constexpr int kClassID = 93;
    static constexpr bool kIsAbstract = false;
    typedef NamedObject Super;
    static const char* GetClassStringStatic() { return "RuntimeAnimatorController"; }

    explicit RuntimeAnimatorController(MemoryLabel label = kMemAnimation);
    ~RuntimeAnimatorController() override;
    int GetClassID() const override { return kClassID; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    DECLARE_OBJECT_SERIALIZE()

    // Registers the answers to its clips' change and deletion messages.
    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass() {}
    void MainThreadCleanup() override;

    // A clip of the set changed or went: the set is built again on next use
    // and the controller's users are told "OnDidModifyAnimatorController".
    void OnClipChanged();

    // The arena a builder makes an owned constant in, then adopts it with
    // AdoptControllerConstant.
    kinetra::memory::ChainedAllocator& GetConstantAllocator() { return m_ConstantAllocator; }
    // Declares as the stored size what reading the constant back takes.
    void AdoptControllerConstant(kinetra::ControllerConstant* constant);
    // The constant's bytes as stored: the one block a reader reserves.
    uint32_t GetStoredConstantSize() const { return m_ControllerSize; }
    std::vector<PPtr<AnimationClip>>& GetClipReferences() { return m_ClipReferences; }
    // The clip binding set of the stored clips (built on first use, main
    // thread) and its animation set made the controller's; null without a
    // constant or clips.
    ClipBindingSet* GetAnimationSetBindings();

    // A new constant makes every playable running the controller rebuild.
    void SetControllerConstant(const kinetra::ControllerConstant* constant) { m_Constant = constant; }
    const kinetra::ControllerConstant* GetControllerConstant() const { return m_Constant; }
    void SetAnimationSet(const kinetra::AnimationSet* set)
    {
        ReplaceAnimationSet(set);
        m_LengthCache.clips = nullptr;
    }
    const kinetra::AnimationSet* GetAnimationSet() const { return m_AnimationSet; }
    // Moves with every change of the animation set (and so of whether
    // there are clip lengths): what a player kept of the set stands while
    // this does.
    uint32_t GetAnimationSetSerial() const { return m_AnimationSetSerial; }
    // The lengths of the set's clips as the blend trees last looked them up,
    // one cache for every playable running the controller (main thread, in
    // their updates); emptied when a clip changes and whenever the tree
    // generation moves, since a clip's runtime data changes only with a
    // rebind. Null without a set.
    kinetra::ClipLengthCache* GetClipLengths();
    // Per parameter, the animated value that drives it, or -1: the set's
    // index array when it has one entry per parameter.
    const int32_t* GetParameterMap() const;

    dynamic_array<AnimationClip*>& GetClips() { return m_Clips; }
    const dynamic_array<AnimationClip*>& GetClips() const { return m_Clips; }
    // Replacements of clips by instance ID.
    void AddOverride(int32_t clipInstanceID, AnimationClip* replacement);
    const kinetra::ClipOverrideList* GetOverrides() const { return m_Overrides.empty() ? nullptr : &m_OverrideList; }

    // The stored behaviour objects; on load they become the list below.
    std::vector<PPtr<Object>>& GetBehaviourReferences() { return m_BehaviourReferences; }
    // The behaviours by instance ID, in the order the range table indexes.
    dynamic_array<int32_t>& GetBehaviours() { return m_Behaviours; }
    const dynamic_array<int32_t>& GetBehaviours() const { return m_Behaviours; }
    // Ranges are kept sorted by (key0 unsigned, key1 signed).
    void AddBehaviourRange(uint32_t key0, int32_t key1, const dynamic_array<uint32_t>& behaviourIndices);
    kinetra::BehaviourRangeTable GetBehaviourRanges() const;

    UserList& GetUserList() { return m_Users; }

private:
    template<class TransferFunction>
    static void TransferConstant(kinetra::ControllerConstant* constant, TransferFunction& transfer);
    void ReleaseOwnedData();
    void ReleaseSetBindings();
    void ReplaceAnimationSet(const kinetra::AnimationSet* set)
    {
        m_AnimationSet = set;
        ++m_AnimationSetSerial;
    }

    const kinetra::ControllerConstant* m_Constant = nullptr;
    const kinetra::AnimationSet* m_AnimationSet = nullptr;
    uint32_t m_AnimationSetSerial = 0;
    dynamic_array<const AnimationClip*> m_LengthClips{kMemAnimation};
    dynamic_array<float> m_Lengths{kMemAnimation};
    kinetra::ClipLengthCache m_LengthCache;
    uint32_t m_LengthGeneration = 0;
    dynamic_array<AnimationClip*> m_Clips{kMemAnimation};
    dynamic_array<kinetra::ClipOverride> m_Overrides{kMemAnimation};
    kinetra::ClipOverrideList m_OverrideList;
    dynamic_array<int32_t> m_Behaviours{kMemAnimation};
    dynamic_array<kinetra::BehaviourRange> m_Ranges{kMemAnimation};
    dynamic_array<uint32_t> m_RangeIndices{kMemAnimation};
    UserList m_Users;
    kinetra::memory::ChainedAllocator m_ConstantAllocator{1 << 16};
    kinetra::ControllerConstant* m_OwnedConstant = nullptr;
    uint32_t m_ControllerSize = 0;
    std::vector<PPtr<AnimationClip>> m_ClipReferences;
    std::vector<PPtr<Object>> m_BehaviourReferences;
    kinetra::memory::KinetraAllocator m_SetAllocator{kMemAnimation};
    ClipBindingSet* m_SetBindings = nullptr;
};

template<class TransferFunction>
void RuntimeAnimatorController::TransferConstant(kinetra::ControllerConstant* constant, TransferFunction& transfer)
{
    kinetra::ControllerConstant empty;
    transfer.Transfer(constant != nullptr ? *constant : empty, "m_Controller");
}

template<class TransferFunction>
void RuntimeAnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ControllerSize, "m_ControllerSize");
    if constexpr (!TransferFunction::kIsRemapPPtrTransfer)
    {
        kinetra::memory::Allocator* previous = transfer.GetAllocator();
        transfer.SetAllocator(&m_ConstantAllocator);
        if constexpr (TransferFunction::kIsReading)
        {
            ReleaseOwnedData();
            const size_t read = kinetra::memory::ReadInOneBlock(transfer, m_ConstantAllocator, m_ControllerSize, [&] {
                void* storage = m_ConstantAllocator.Allocate(sizeof(kinetra::ControllerConstant), 16);
                m_OwnedConstant = storage != nullptr ? new (storage) kinetra::ControllerConstant() : nullptr;
                TransferConstant(m_OwnedConstant, transfer);
            });
            // What a later write stores is then what reading it takes.
            m_ControllerSize = (uint32_t)read;
        }
        else
            TransferConstant(const_cast<kinetra::ControllerConstant*>(m_Constant), transfer);
        transfer.SetAllocator(previous);
    }
    transfer.Transfer(m_ClipReferences, "m_AnimationClips");
    transfer.Transfer(m_BehaviourReferences, "m_StateMachineBehaviours");
    if constexpr (!TransferFunction::kIsRemapPPtrTransfer)
    {
        std::vector<uint32_t> ranges;
        std::vector<uint32_t> indices(m_RangeIndices.begin(), m_RangeIndices.end());
        for (const kinetra::BehaviourRange& range : m_Ranges)
            ranges.insert(ranges.end(), {range.key0, (uint32_t)range.key1, range.first, range.count});
        transfer.Transfer(ranges, "m_StateMachineBehaviourRanges");
        transfer.Transfer(indices, "m_StateMachineBehaviourIndices");
        if constexpr (TransferFunction::kIsReading)
        {
            m_Ranges.clear();
            for (size_t i = 0; i + 4 <= ranges.size(); i += 4)
                m_Ranges.push_back(kinetra::BehaviourRange{ranges[i], (int32_t)ranges[i + 1], ranges[i + 2], ranges[i + 3]});
            // Lookups search the ranges in key order.
            std::stable_sort(m_Ranges.begin(), m_Ranges.end(), [](const kinetra::BehaviourRange& a, const kinetra::BehaviourRange& b) {
                return a.key0 != b.key0 ? a.key0 < b.key0 : a.key1 < b.key1;
            });
            m_RangeIndices.assign(indices.data(), indices.data() + indices.size());
        }
    }
}
