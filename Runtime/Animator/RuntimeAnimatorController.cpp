/*
 * Carries an animator controller from load to cleanup. A loaded constant is published to playables
 * only after validation, and the binding set of the stored clips is built on first request and
 * linked to those clips. When a clip changes or is deleted, a message drops that set, moves the
 * tree generation and tells the controller's users, so the next request builds afresh. Constant
 * and animation set may be owned or borrowed, and the release paths tell the two apart.
 */
#include "Runtime/Animator/RuntimeAnimatorController.h"

#include <algorithm>

#include "Runtime/Animation/ClipBindingSet.h"
#include "Runtime/Animator/AvatarAsset.h"
#include "Runtime/Animator/Playable.h"
#include "Runtime/Animator/StoredConstantSize.h"
#include "Runtime/Animator/kinetra/ControllerConstant.h"
#include "Runtime/Animator/kinetra/ControllerMemory.h"
#include "Runtime/Animator/kinetra/ControllerValidation.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

void UserList::Connect(const dynamic_array<Object*>& users)
{
    // Each user is appended before the next is looked up, so a duplicate inside `users` is dropped
    // too.
    for (Object* user : users)
        if (std::find(m_Users.begin(), m_Users.end(), user) == m_Users.end())
            m_Users.push_back(user);
}

void UserList::Disconnect(Object* user)
{
    auto found = std::find(m_Users.begin(), m_Users.end(), user);
    if (found == m_Users.end())
        return;
    // Keeps the order of the others: removing B from A, B, C, D gives A, C, D, B, then the last
    // entry is popped.
    std::rotate(found, found + 1, m_Users.end());
    m_Users.pop_back();
}

RuntimeAnimatorController::RuntimeAnimatorController(MemoryLabel label) : NamedObject(label)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController()
{
    ReleaseOwnedData();
}

namespace
{
void HandleClipChanged(void* receiver, int, MessageData&)
{
    // The void pointer is taken as an Object first, then cast down; going straight to the derived
    // type would skip any base offset.
    static_cast<RuntimeAnimatorController*>(static_cast<Object*>(receiver))->OnClipChanged();
}
}

void RuntimeAnimatorController::InitializeClass()
{
    MessageRegistry::RegisterMessageCallback(kClassID, kDidModifyMotion, &HandleClipChanged, 0);
    MessageRegistry::RegisterMessageCallback(kClassID, kDidDeleteMotion, &HandleClipChanged, 0);
}

void RuntimeAnimatorController::MainThreadCleanup()
{
    ReleaseSetBindings();
    Super::MainThreadCleanup();
}

void RuntimeAnimatorController::ReleaseSetBindings()
{
    // Without a built set nothing is touched, so a borrowed animation set and its clip list
    // survive.
    if (m_SetBindings == nullptr)
        return;
    // Unlinking needs the clip list, so it comes before the clear below.
    for (AnimationClip* clip : m_Clips)
        if (clip != nullptr)
            clip->UnlinkUser(*this);
    DestroyBoundValues(m_SetBindings, m_SetAllocator);
    m_SetBindings = nullptr;
    // The animation set was the destroyed bindings' clip table; replacing it also moves the
    // serial, which tells players to drop what they kept of it.
    ReplaceAnimationSet(nullptr);
    m_Clips.clear();
}

// Marked hot: run for every animated object every frame, it is kept with
// the rest of a frame's path, apart from cold code, so that the path stays
// in the instruction cache.
[[gnu::hot]]
kinetra::ClipLengthCache* RuntimeAnimatorController::GetClipLengths()
{
    const kinetra::AnimationSet* set = m_AnimationSet;
    if (set == nullptr)
        return nullptr;
    const uint32_t generation = Playable::GetTreeGeneration();
    // Starts the cache over when it was emptied, the clip count differs or the tree generation
    // moved; otherwise the lengths already looked up stay.
    if (m_LengthCache.clips == nullptr || m_LengthCache.count != set->m_ClipCount || generation != m_LengthGeneration)
    {
        m_LengthClips.resize_initialized(set->m_ClipCount, nullptr);
        m_Lengths.resize_uninitialized(set->m_ClipCount);
        // Resizing fills only added entries, so those left from an earlier round are cleared here.
        for (const AnimationClip*& clip : m_LengthClips)
            clip = nullptr;
        m_LengthCache.clips = m_LengthClips.data();
        m_LengthCache.lengths = m_Lengths.data();
        m_LengthCache.count = (uint32_t)m_LengthClips.size();
        m_LengthGeneration = generation;
    }
    return &m_LengthCache;
}

void RuntimeAnimatorController::OnClipChanged()
{
    // Forces a restart of the length cache even if a later set has the same clip count.
    m_LengthCache.clips = nullptr;
    // What the players' steps kept (leaf lengths, state durations) stands
    // only while the tree generation does.
    Playable::NoteTreeChange();
    ReleaseSetBindings();
    // Users may unlink themselves while they are told.
    const dynamic_array<Object*> users(m_Users.GetUsers());
    // Walks a copy from last to first, so a user that disconnects meanwhile does not shift the
    // entries still to be told.
    MessageData none;
    if (MessageRegistry* registry = GetMessageRegistry())
        for (size_t i = users.size(); i-- > 0;)
            registry->HandleMessage(users[i], kDidModifyAnimatorController, none);
}

void RuntimeAnimatorController::ReleaseOwnedData()
{
    ReleaseSetBindings();
    // A borrowed constant set after the owned one stays in place.
    if (m_OwnedConstant != nullptr && m_Constant == m_OwnedConstant)
        m_Constant = nullptr;
    if (m_AnimationSet != nullptr && m_OwnedConstant != nullptr)
        ReplaceAnimationSet(nullptr);
    // The arena frees the constant with itself; a read replaces it.
    m_OwnedConstant = nullptr;
}

void RuntimeAnimatorController::AdoptControllerConstant(kinetra::ControllerConstant* constant)
{
    // Takes the constant as it is, without the validation a loaded one gets; null leaves a stored
    // size of 0.
    m_OwnedConstant = constant;
    m_Constant = constant;
    m_ControllerSize = constant != nullptr ? MeasureStoredConstantSize(*constant) : 0;
}

void RuntimeAnimatorController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!m_BehaviourReferences.empty())
    {
        m_Behaviours.clear();
        // Takes only the instance IDs, so no behaviour object is looked up here.
        for (const PPtr<Object>& behaviour : m_BehaviourReferences)
            m_Behaviours.push_back(behaviour.GetInstanceID());
    }
    // A controller made in code has no owned constant and keeps its borrowed one.
    if (m_OwnedConstant == nullptr)
        return;
    const char* reason = nullptr;
    if (!kinetra::ValidateControllerConstant(*m_OwnedConstant, &reason))
    {
        LogError(FormatString("The animator controller '%s' is damaged (%s); it plays nothing.", GetName(),
            reason != nullptr ? reason : "invalid"));
        // Only the pointers are dropped; the constant's memory stays with the arena.
        m_OwnedConstant = nullptr;
        m_Constant = nullptr;
        return;
    }
    m_Constant = m_OwnedConstant;
}

ClipBindingSet* RuntimeAnimatorController::GetAnimationSetBindings()
{
    if (m_SetBindings != nullptr || m_Constant == nullptr || m_ClipReferences.empty())
        return m_SetBindings;
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    // A reference that finds no clip still adds its null, so positions match the stored list.
    for (PPtr<AnimationClip>& reference : m_ClipReferences)
        clips.push_back(reference.Dereference());
    const uint32_t count = (uint32_t)clips.size();
    m_SetBindings = CreateClipBindingSet(clips.data(), count, count, m_Constant->m_Values.Get(), m_SetAllocator);
    // After a failure the member stays null and the next call tries again.
    if (m_SetBindings == nullptr)
        return nullptr;
    ReplaceAnimationSet(m_SetBindings->clipTable);
    m_Clips.assign(clips.begin(), clips.end());
    // The links are what ReleaseSetBindings undoes, clip by clip, from this same list.
    for (AnimationClip* clip : m_Clips)
        if (clip != nullptr)
            clip->LinkUser(*this);
    return m_SetBindings;
}

[[gnu::hot]]
const int32_t* RuntimeAnimatorController::GetParameterMap() const
{
    if (m_AnimationSet == nullptr || m_Constant == nullptr || m_AnimationSet->m_IndexArray == nullptr)
        return nullptr;
    const kinetra::ValueArrayConstant* parameters = m_Constant->m_Values.Get();
    const uint32_t count = parameters != nullptr ? parameters->m_ValueArray.size() : 0;
    // A map shorter than the parameter list is refused: with 3 parameters, 2 entries give null
    // while 3 or more give the array.
    return m_AnimationSet->m_IndexCount >= count ? m_AnimationSet->m_IndexArray : nullptr;
}

void RuntimeAnimatorController::AddOverride(int32_t clipInstanceID, AnimationClip* replacement)
{
    m_Overrides.push_back(kinetra::ClipOverride{clipInstanceID, replacement});
    // The push may have moved the storage, so the list's pointer and count are taken again.
    m_OverrideList.entries = m_Overrides.data();
    m_OverrideList.count = (uint32_t)m_Overrides.size();
}

void RuntimeAnimatorController::AddBehaviourRange(uint32_t key0, int32_t key1, const dynamic_array<uint32_t>& behaviourIndices)
{
    // `first` is read before the indices are appended: with 5 stored and 2 added, the range is
    // first 5, count 2.
    const kinetra::BehaviourRange range{key0, key1, (uint32_t)m_RangeIndices.size(), (uint32_t)behaviourIndices.size()};
    for (uint32_t index : behaviourIndices)
        m_RangeIndices.push_back(index);
    auto before = [](const kinetra::BehaviourRange& a, const kinetra::BehaviourRange& b) {
        // key1 compares signed, so (7, -1) comes before (7, 0).
        return a.key0 != b.key0 ? a.key0 < b.key0 : a.key1 < b.key1;
    };
    m_Ranges.push_back(range);
    // Sorting moves only the ranges; their indices stay where `first` points. Equal keys keep the
    // order they were added in.
    std::stable_sort(m_Ranges.begin(), m_Ranges.end(), before);
}

kinetra::BehaviourRangeTable RuntimeAnimatorController::GetBehaviourRanges() const
{
    // The table borrows both arrays, so adding a range can leave an earlier table pointing at old
    // storage.
    kinetra::BehaviourRangeTable table;
    table.ranges = m_Ranges.data();
    table.rangeCount = (uint32_t)m_Ranges.size();
    table.indices = m_RangeIndices.data();
    table.indexCount = (uint32_t)m_RangeIndices.size();
    return table;
}

// The body of Transfer is a template in the header, where it branches at compile time on reading
// and on reference remapping.
IMPLEMENT_OBJECT_SERIALIZE(RuntimeAnimatorController)
