/*
 * Checks how Animator, RuntimeAnimatorController and Avatar objects are stored and read back, and
 * how an Animator's settings steer its reset, its director phases and its clock. The storage tests
 * write an object to bytes, read those into a fresh object through a plain, byte-swapped or
 * type-tree reader, and compare the result with the source. Controllers and avatars also need
 * AwakeFromLoad after the read, before their constants are looked at. Objects are created by class
 * ID and belong to the test, which deletes them by hand at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AvatarAsset.h"
#include "Runtime/Animator/kinetra/Avatar.h"
#include "Runtime/Animator/kinetra/ControllerConstantBuilder.h"
#include "Runtime/Animator/kinetra/Skeleton.h"
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"
#include "Tests/Runtime/Animator/kinetra/SampleControllers.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialize/Transfer/StreamedSwapReader.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"

namespace
{
// The stored form of older Animators: no update mode, whether it animated
// physics after the linear velocity blending.
struct StoredAnimatorWithPhysicsFlag
{
    // Gives the generated tree the type name of the real component, so the record can be read into
    // an Animator.
    static const char* GetTypeString() { return "Animator"; }
    // Transfer hands this to SetVersion, so a test must set it before it generates the tree or
    // writes the bytes.
    int version = 2;
    PPtr<Kemra::GameObject> gameObject;
    uint8_t enabled = 1;
    PPtr<Avatar> avatar;
    PPtr<RuntimeAnimatorController> controller;
    int32_t cullingMode = 1;
    bool applyRootMotion = true;
    bool linearVelocityBlending = false;
    bool animatePhysics = true;
    bool hasTransformHierarchy = false;
    bool allowConstantClipSamplingOptimization = false;
    // The order of the calls is the stored layout. The animate-physics flag stands among the flags
    // here, and no update mode follows the culling mode.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        // Pads the single enabled byte, so the avatar reference starts on a four-byte boundary: a
        // 12-byte PPtr puts the flag at 12 and the avatar at 16.
        transfer.Align();
        transfer.Transfer(avatar, "m_Avatar");
        transfer.Transfer(controller, "m_Controller");
        transfer.Transfer(cullingMode, "m_CullingMode");
        transfer.Transfer(applyRootMotion, "m_ApplyRootMotion");
        transfer.Transfer(linearVelocityBlending, "m_LinearVelocityBlending");
        transfer.Transfer(animatePhysics, "m_AnimatePhysics");
        // Three flag bytes stand before this, so one byte of padding follows them and the last two
        // flags start a new group of four.
        transfer.Align();
        transfer.Transfer(hasTransformHierarchy, "m_HasTransformHierarchy");
        transfer.Transfer(allowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization");
        transfer.Align();
    }
};

// Resets the object after creating it, so a test starts from the reset values. The caller owns the
// result and passes it to DeleteObject.
Animator* NewAnimator()
{
    auto* animator = static_cast<Animator*>(CreateObjectFromClassID(Animator::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    animator->Reset();
    return animator;
}
}

TEST(AnimatorComponentTests, ADefaultAnimatorStoresFiftySixBytesWithItsThreeSetFlags)
{
    Animator* animator = NewAnimator();
    const std::vector<uint8_t> bytes = WriteObjectBytes(*animator);
    // Three PPtrs of 12 bytes, two 4-byte modes and three flag groups padded to 4 bytes each: 36 +
    // 8 + 12 = 56. The assertion also stops the test before the loop reports bytes of a different
    // layout.
    ASSERT_EQ(56u, bytes.size());
    // Byte 12 is the enabled flag; 52 and 53 are the transform hierarchy and clip sampling flags.
    // The rest is null references, zero modes, cleared flags and padding, so stray padding bytes
    // would fail here too.
    for (size_t i = 0; i < bytes.size(); ++i)
        EXPECT_EQ(i == 12 || i == 52 || i == 53 ? 1 : 0, bytes[i]) << "byte " << i;
    DeleteObject(animator);
}

TEST(AnimatorComponentTests, StoredFieldsRoundTripThroughTheStreamAndTheTypeTree)
{
    Animator* animator = NewAnimator();
    // The six values set here differ from what a new Animator holds, so a field that a reader
    // drops keeps its default and shows up as a byte difference.
    animator->SetCullingMode(Animator::kCullCompletely);
    animator->SetUpdateMode(Animator::kUpdateUnscaledTime);
    animator->SetApplyRootMotion(true);
    animator->SetLinearVelocityBlending(true);
    animator->SetHasTransformHierarchy(false);
    animator->SetAllowConstantClipSamplingOptimization(false);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*animator);
    Animator* streamed = NewAnimator();
    ReadObjectBytes<StreamedReader>(*streamed, bytes);
    // Writing the copy again and comparing bytes covers the stored fields at once, references and
    // padding included, without a getter for each.
    EXPECT_EQ(bytes, WriteObjectBytes(*streamed));
    // Big-endian: the two file IDs and modes as words, the path IDs as
    // 64-bit values, the bytes as they are.
    std::vector<uint8_t> big = bytes;
    // Offsets 0, 16 and 28 start the PPtrs, 40 and 44 hold the culling and update modes. The flags
    // at 12, 48, 49, 52 and 53 are single bytes and stay put.
    for (size_t at : {0, 16, 28, 40, 44})
        std::reverse(big.begin() + at, big.begin() + at + 4);
    // A path ID follows its 4-byte file ID, hence 0 + 4, 16 + 4 and 28 + 4. Reversing it as two
    // words instead of one 64-bit value would swap its halves.
    for (size_t at : {4, 20, 32})
        std::reverse(big.begin() + at, big.begin() + at + 8);
    Animator* swapped = NewAnimator();
    ReadObjectBytes<StreamedSwapReader>(*swapped, big);
    // The swapped copy is written in native order again, so it must match the original bytes and
    // not the reversed ones.
    EXPECT_EQ(bytes, WriteObjectBytes(*swapped));
    TypeTree tree;
    GenerateTypeTree(*animator, tree, 0);
    Animator* typed = NewAnimator();
    ReadObjectWithTypeTree(tree, bytes, *typed);
    EXPECT_EQ(bytes, WriteObjectBytes(*typed));
    for (Animator* object : {animator, streamed, swapped, typed})
        DeleteObject(object);
}

TEST(AnimatorComponentTests, OnlyOlderDataTakeTheUpdateModeFromThePhysicsFlag)
{
    struct Case
    {
        int version;
        bool animatePhysics;
        int updateMode;
    };
    // Version 2 turns the flag into mode 1 or 0. Version 3 carries the same set flag but must stay
    // at mode 0, which shows that the version decides and not the mere presence of the field.
    for (const Case& c : {Case{2, true, 1}, Case{2, false, 0}, Case{3, true, 0}})
    {
        StoredAnimatorWithPhysicsFlag stored;
        stored.version = c.version;
        stored.animatePhysics = c.animatePhysics;
        TypeTree tree;
        // The tree takes its version from the record, so it is made anew for each case, after the
        // version is set.
        GenerateRecordTree(stored, tree);
        Animator* animator = NewAnimator();
        ReadObjectWithTypeTree(tree, WriteBytes(stored), *animator);
        EXPECT_EQ(c.updateMode, animator->GetUpdateMode()) << "version " << c.version;
        // These fields surround the physics flag and differ from the reset values, so they show
        // that the older layout is still read in step on both sides of it.
        EXPECT_EQ(Animator::kCullUpdateTransforms, animator->GetCullingMode());
        EXPECT_TRUE(animator->GetApplyRootMotion());
        EXPECT_FALSE(animator->GetHasTransformHierarchy());
        DeleteObject(animator);
    }
}

TEST(AnimatorComponentTests, ResetKeepsTheOptimisationAndBlendingFlags)
{
    Animator* animator = NewAnimator();
    // NewAnimator has already called Reset once. The sampling flag's true comes from construction,
    // as the second Reset below leaves that flag alone.
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    EXPECT_TRUE(animator->GetAllowConstantClipSamplingOptimization());
    EXPECT_FALSE(animator->GetApplyRootMotion());
    animator->SetCullingMode(Animator::kCullCompletely);
    animator->SetUpdateMode(Animator::kUpdateAnimatePhysics);
    animator->SetApplyRootMotion(true);
    animator->SetHasTransformHierarchy(false);
    animator->SetAllowConstantClipSamplingOptimization(false);
    animator->SetLinearVelocityBlending(true);
    // Culling mode, update mode, root motion and transform hierarchy go back to their defaults;
    // the sampling and blending flags keep what was set above.
    animator->Reset();
    EXPECT_EQ(Animator::kAlwaysAnimate, animator->GetCullingMode());
    EXPECT_EQ(Animator::kUpdateNormal, animator->GetUpdateMode());
    EXPECT_FALSE(animator->GetApplyRootMotion());
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    EXPECT_FALSE(animator->GetAllowConstantClipSamplingOptimization());
    EXPECT_TRUE(animator->GetLinearVelocityBlending());
    DeleteObject(animator);
}

TEST(AnimatorComponentTests, TheUpdateModeChoosesThePhasesAndTheClock)
{
    struct Case
    {
        int updateMode;
        int updatePhase;
        int evaluatePhase;
        int timeUpdateMode;
    };
    // Physics mode moves both phases, from 3 and 4 to 0 and 1, but keeps the game clock. Unscaled
    // mode keeps the phases and changes the clock.
    const Case cases[] = {
        {Animator::kUpdateNormal, 3, 4, kDirectorTimeUpdateGameTimeDefault},
        {Animator::kUpdateAnimatePhysics, 0, 1, kDirectorTimeUpdateGameTimeDefault},
        {Animator::kUpdateUnscaledTime, 3, 4, kDirectorTimeUpdateUnscaledGameTime},
    };
    for (const Case& c : cases)
    {
        Animator* animator = NewAnimator();
        animator->SetUpdateMode(c.updateMode);
        dynamic_array<DirectorPhaseCallback> callbacks(kMemTempAlloc);
        animator->GetPhaseCallbacks(callbacks);
        // Update comes before evaluate in the list, and the count is asserted first because both
        // entries are indexed below.
        ASSERT_EQ(2u, callbacks.size());
        EXPECT_EQ(&Animator::UpdatePhaseCallback, callbacks[0].callback);
        EXPECT_EQ(c.updatePhase, callbacks[0].phase) << "mode " << c.updateMode;
        EXPECT_EQ(&Animator::EvaluatePhaseCallback, callbacks[1].callback);
        EXPECT_EQ(c.evaluatePhase, callbacks[1].phase) << "mode " << c.updateMode;
        EXPECT_EQ(c.timeUpdateMode, animator->GetTimeUpdateMode());
        DeleteObject(animator);
    }
}

TEST(AnimatorComponentTests, AnEmptyBatchDoesNothing)
{
    dynamic_array<DirectorPlayerEntry> entries(kMemTempAlloc);
    // With no entries there is no first player to take anything from, so the call has to return
    // before it looks at one.
    Animator::RunPhaseBatch(entries, true, true, false);
    EXPECT_TRUE(entries.empty());
}

TEST(AnimatorComponentTests, AStoredControllerReadsItsLayersWithAllItsRecordsInOneBlock)
{
    auto* controller = static_cast<RuntimeAnimatorController*>(
        CreateObjectFromClassID(RuntimeAnimatorController::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    controller->SetName("Old");
    // The constant is built in the controller's own allocator, so its memory stays with the object
    // that adopts it.
    controller->AdoptControllerConstant(
        kinetra::ControllerConstantBuilder::Build(kinetra::samples::TwoStateController(), controller->GetConstantAllocator()));
    ASSERT_NE(nullptr, controller->GetControllerConstant());
    // A behaviour on state B (any object stands for it here).
    const uint32_t pathB = kinetra::StatePathID("Base", "B");
    controller->GetBehaviourReferences().push_back(PPtr<Object>(controller));
    // Ranges hold indices into the behaviour list, not behaviours: index 0 is the reference pushed
    // just above.
    dynamic_array<uint32_t> first(kMemTempAlloc);
    first.push_back(0);
    controller->AddBehaviourRange(pathB, 0, first);
    // The built block is tight; the reader aligns its records and fills in
    // the ones the builder left out, and the stored size says what it takes.
    const std::vector<uint8_t> bytes = WriteObjectBytes(*controller);
    TypeTree formerNames;
    GenerateTypeTree(*controller, formerNames, 0);
    // A rename changes the tree and leaves the bytes alone. Exactly one field must be hit each
    // time, or the second case would read under the current names and prove nothing.
    ASSERT_EQ(1, RenameTreeFields(formerNames, "m_LayerCount", "m_HumanLayerCount"));
    ASSERT_EQ(1, RenameTreeFields(formerNames, "m_LayerArray", "m_HumanLayerArray"));
    const struct
    {
        const char* reader;
        // Both readers share one signature, so the streamed one takes the tree and ignores it.
        void (*read)(const TypeTree&, const std::vector<uint8_t>&, Object&);
    } cases[] = {
        {"streamed", [](const TypeTree&, const std::vector<uint8_t>& data, Object& o) { ReadObjectBytes<StreamedReader>(o, data); }},
        {"former names", [](const TypeTree& tree, const std::vector<uint8_t>& data, Object& o) {
             ReadObjectWithTypeTree(tree, data, o);
         }},
    };
    for (const auto& c : cases)
    {
        auto* read = static_cast<RuntimeAnimatorController*>(
            CreateObjectFromClassID(RuntimeAnimatorController::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        c.read(formerNames, bytes, *read);
        read->AwakeFromLoad(kDefaultAwakeFromLoad);
        // The records link through 32-bit offsets, which cannot reach across
        // blocks the heap placed apart.
        const kinetra::memory::ChainedAllocator& arena = read->GetConstantAllocator();
        // Checked first, since two null pointers would also satisfy the equality below.
        EXPECT_NE(nullptr, arena.GetFirstBlock()) << c.reader;
        EXPECT_EQ(arena.GetFirstBlock(), arena.GetLastBlock()) << c.reader;
        // Read once: the stored size was what the read took.
        EXPECT_EQ(controller->GetStoredConstantSize(), read->GetStoredConstantSize()) << c.reader;
        const kinetra::ControllerConstant* constant = read->GetControllerConstant();
        EXPECT_NE(nullptr, constant) << c.reader;
        // The check above does not end the test, so a null constant must not be followed here.
        if (constant != nullptr)
        {
            EXPECT_EQ(1u, constant->m_Layers.m_Count) << c.reader;
            EXPECT_EQ(2u, constant->m_StateMachines[0]->m_States.size()) << c.reader;
        }
        ASSERT_EQ(1u, read->GetBehaviours().size()) << c.reader;
        // The stored reference comes back as an instance ID, here that of the source controller,
        // which must therefore still exist.
        EXPECT_EQ(controller->GetInstanceID(), read->GetBehaviours()[0]) << c.reader;
        // Looks up the range by state path and layer; its first entry must lead back to index 0 of
        // the behaviour list.
        const kinetra::BehaviourRange range = kinetra::FindBehaviourRange(read->GetBehaviourRanges(), pathB, 0);
        EXPECT_EQ(1u, range.count) << c.reader << ": the range of B's behaviours on layer 0";
        EXPECT_EQ(0u, read->GetBehaviourRanges().indices[range.first]) << c.reader;
        DeleteObject(read);
    }
    DeleteObject(controller);
}

TEST(AnimatorComponentTests, AStoredAvatarReadsWithAllItsRecordsInOneBlock)
{
    auto* avatar = static_cast<Avatar*>(CreateObjectFromClassID(Avatar::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    avatar->SetName("Rig");
    // Everything below is allocated from the avatar's own allocator, so the adopted constant and
    // its parts live as long as the avatar.
    kinetra::memory::Allocator& built = avatar->GetConstantAllocator();
    auto* skeleton = new (built.Allocate(sizeof(kinetra::Skeleton), 16)) kinetra::Skeleton();
    auto* nodes = static_cast<kinetra::SkeletonNode*>(built.Allocate(2 * sizeof(kinetra::SkeletonNode), 16));
    auto* ids = static_cast<uint32_t*>(built.Allocate(2 * sizeof(uint32_t), 16));
    nodes[0] = kinetra::SkeletonNode{-1, -1};
    nodes[1] = kinetra::SkeletonNode{0, -1};
    // The IDs run parallel to the nodes: entry 1 names node 1, which the last check looks up
    // again.
    ids[0] = 0;
    ids[1] = kinetra::ValueNameHash("Body");
    skeleton->m_NodeCount = 2;
    skeleton->m_NodeArray.Set(nodes);
    skeleton->m_IDArray.Set(ids);
    // The pose is made from the skeleton, so the node count and arrays have to be set before this
    // call.
    kinetra::SkeletonPose* pose = kinetra::AllocateIdentityPose(*skeleton, built);
    // A generic avatar: the reader makes the zero-filled human its stored
    // size leaves out.
    avatar->AdoptAvatarConstant(
        kinetra::CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, kinetra::xform(), built));
    const std::vector<uint8_t> bytes = WriteObjectBytes(*avatar);

    auto* read = static_cast<Avatar*>(CreateObjectFromClassID(Avatar::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ReadObjectBytes<StreamedReader>(*read, bytes);
    read->AwakeFromLoad(kDefaultAwakeFromLoad);
    const kinetra::memory::ChainedAllocator& arena = read->GetConstantAllocator();
    EXPECT_NE(nullptr, arena.GetFirstBlock());
    // A first block that is also the last means the chain holds one block, so the offsets between
    // the records stay within it.
    EXPECT_EQ(arena.GetFirstBlock(), arena.GetLastBlock());
    EXPECT_EQ(avatar->GetStoredConstantSize(), read->GetStoredConstantSize());
    const kinetra::AvatarConstant* constant = read->GetAvatarConstant();
    ASSERT_NE(nullptr, constant);
    ASSERT_NE(nullptr, constant->m_AvatarSkeleton.Get());
    EXPECT_EQ(2u, constant->m_AvatarSkeleton.Get()->m_NodeCount);
    // Goes through the constant's skeleton and ID array, so it also shows that the links between
    // the records were read correctly.
    EXPECT_EQ(kinetra::ValueNameHash("Body"), constant->m_AvatarSkeleton.Get()->m_IDArray.Get()[1]);
    DeleteObject(read);
    DeleteObject(avatar);
}
