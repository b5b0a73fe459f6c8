/*
 * Covers the avatar constant and the run-time records built from it: creation, index maps,
 * validation, storage and release. TestHuman supplies a complete human, its avatar skeleton and an
 * allocator, and most tests alter one part of it or build a smaller avatar beside it. Records
 * refer to each other by offsets, so whatever a constant points at comes from the same allocator
 * as the constant. Storage is tested in two ways, as a flat blob and as a stream read back into
 * new memory. Validation is run both on good constants and on ones spoiled in a single way.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "Runtime/Animator/kinetra/Avatar.h"
#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Serialize/Transfer/BlobBuilder.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"
#include "TestHuman.h"

using namespace kinetra;
using kinetra::fixture::MakePose;
using kinetra::fixture::MakeSkeleton;
using kinetra::fixture::TestHuman;

// Sizes and offsets of stored records are part of the data format. Adding or reordering a field
// changes them and stops the build here, before data is read at the wrong place.
static_assert(sizeof(AvatarConstant) == 112 && alignof(AvatarConstant) == 16, "stored avatar record");
static_assert(offsetof(AvatarConstant, m_HumanSkeletonIndexArray) == 28, "forward map");
static_assert(offsetof(AvatarConstant, m_RootMotionSkeleton) == 96, "root-motion skeleton");
static_assert(sizeof(HumanPose) == 1072, "stored humanoid pose");
static_assert(offsetof(HumanPose, m_GoalArray) == 80 && offsetof(HumanPose, m_DoFArray) == 752, "humanoid pose fields");
static_assert(offsetof(AvatarMemory, m_Pivot) == 144 && offsetof(AvatarMemory, m_PivotWeight) == 160, "avatar memory");

namespace
{
// Compares bytes with a default-constructed xform, so even a -0.0 in place of 0.0 counts as
// different. That is stricter than comparing values and suits records that have only just been
// initialised.
bool IsIdentity(const xform& x)
{
    const xform identity;
    return std::memcmp(&x, &identity, sizeof(xform)) == 0;
}

// Copies the array so that it can be compared as a whole; count has to be the length the record
// states.
std::vector<int32_t> Entries(const OffsetPtr<int32_t>& array, uint32_t count)
{
    return std::vector<int32_t>(array.Get(), array.Get() + count);
}
}

TEST(AvatarTests, HumanMapsPairTheHumanAndAvatarSkeletons)
{
    TestHuman fixture;
    const AvatarConstant& avatar = fixture.Avatar();
    const uint32_t humanNodes = fixture.HumanSkeleton().m_NodeCount;
    const uint32_t avatarNodes = fixture.AvatarSkeleton().m_NodeCount;
    ASSERT_EQ(humanNodes, avatar.m_HumanSkeletonIndexCount);
    ASSERT_EQ(avatarNodes, avatar.m_HumanSkeletonReverseIndexCount);
    // The avatar has one node above the human's and a prop at the end.
    const std::vector<int32_t> forward = Entries(avatar.m_HumanSkeletonIndexArray, humanNodes);
    const std::vector<int32_t> reverse = Entries(avatar.m_HumanSkeletonReverseIndexArray, avatarNodes);
    // The extra node at the top shifts each human node by one: human node 4 is avatar node 5,
    // which is why reverse[5] is 4 below.
    for (uint32_t i = 0; i < humanNodes; ++i)
        EXPECT_EQ((int32_t)i + 1, forward[i]);
    // The node above the human and the prop have no human counterpart, and -1 marks that in the
    // map.
    EXPECT_EQ(-1, reverse.front());
    EXPECT_EQ(-1, reverse.back());
    EXPECT_EQ(4, reverse[5]);
    // The fixture names no root-motion bone. The transform is then identity and the root-motion
    // map is empty.
    EXPECT_EQ(-1, avatar.m_RootMotionBoneIndex);
    EXPECT_TRUE(IsIdentity(avatar.m_RootMotionBoneX));
    EXPECT_EQ(0u, avatar.m_RootMotionSkeletonIndexCount);
    EXPECT_TRUE(ValidateAvatarConstant(avatar));
}

TEST(AvatarTests, HumanNodeMissingFromTheAvatarMapsToNothing)
{
    TestHuman fixture;
    // The avatar loses the identifier of human node 3.
    fixture.AvatarSkeleton().m_IDArray.Get()[4] = 77;
    AvatarConstant* avatar = CreateAvatarConstant(&fixture.AvatarSkeleton(), &fixture.AvatarBindPose(), nullptr, &fixture.GetHuman(),
        nullptr, -1, xform(), fixture.Allocator());
    ASSERT_NE(nullptr, avatar);
    EXPECT_EQ(-1, avatar->m_HumanSkeletonIndexArray.Get()[3]);
    // The reverse map has to agree: if human node 3 leads nowhere, no avatar node may claim it.
    for (uint32_t i = 0; i < avatar->m_HumanSkeletonReverseIndexCount; ++i)
        EXPECT_NE(3, avatar->m_HumanSkeletonReverseIndexArray.Get()[i]) << i;
}

TEST(AvatarTests, GenericAvatarsKeepTheirIndexArraysEmpty)
{
    TestHuman fixture;
    memory::Allocator& allocator = fixture.Allocator();
    AvatarConstant* plain = CreateAvatarConstant(&fixture.AvatarSkeleton(), nullptr, nullptr, nullptr, nullptr, -1, xform(), allocator);
    ASSERT_NE(nullptr, plain);
    // The counts are unsigned, so a zero sum is a short way to say that each of them is zero.
    EXPECT_EQ(0u, plain->m_HumanSkeletonIndexCount + plain->m_HumanSkeletonReverseIndexCount + plain->m_RootMotionSkeletonIndexCount);
    EXPECT_TRUE(plain->m_HumanSkeletonIndexArray.IsNull() && plain->m_RootMotionSkeletonIndexArray.IsNull());
    EXPECT_TRUE(ValidateAvatarConstant(*plain));

    // A root-motion bone without a human maps its chain into the avatar.
    const Skeleton* chain = MakeSkeleton(allocator, {-1, 0, 1}, {1, 1000, 555});
    xform boneX;
    boneX.t = {0, 1, 0, 0};
    AvatarConstant* rooted = CreateAvatarConstant(&fixture.AvatarSkeleton(), nullptr, nullptr, nullptr, chain, 2, boneX, allocator);
    ASSERT_NE(nullptr, rooted);
    EXPECT_EQ((std::vector<int32_t>{0, 1, -1}), Entries(rooted->m_RootMotionSkeletonIndexArray, 3));
    // The bone index refers to a node of the chain and is stored as given. It stays 2 although the
    // map has -1 for that node, and the constant is still valid.
    EXPECT_EQ(2, rooted->m_RootMotionBoneIndex);
    EXPECT_EQ(1.0f, rooted->m_RootMotionBoneX.t.y);
    EXPECT_EQ(0u, rooted->m_HumanSkeletonIndexCount);
    EXPECT_TRUE(ValidateAvatarConstant(*rooted));
}

TEST(AvatarTests, RunTimeRecordsStartFromTheirInitialValues)
{
    TestHuman fixture;
    memory::Allocator& allocator = fixture.Allocator();
    const AvatarMemory* memory = CreateAvatarMemory(fixture.Avatar(), allocator);
    ASSERT_NE(nullptr, memory);
    // Memory must not start as plain zeros: the pivot weight is halfway and the first evaluation
    // is marked as still to come.
    EXPECT_EQ(0.5f, memory->m_PivotWeight);
    EXPECT_TRUE(memory->m_FirstEval);
    EXPECT_FALSE(memory->m_SkeletonPoseOutputReady);
    EXPECT_TRUE(IsIdentity(memory->m_AvatarX) && IsIdentity(memory->m_LeftFootX) && IsIdentity(memory->m_RightFootX));

    const AvatarInput* input = CreateAvatarInput(fixture.Avatar(), allocator);
    ASSERT_NE(nullptr, input);
    EXPECT_EQ(0.0f, input->m_DeltaTime);
    // -1 stands for no target, since 0 would be a usable index.
    EXPECT_EQ(-1, input->m_TargetIndex);
    EXPECT_EQ(1.0f, input->m_TargetTime);
    EXPECT_EQ(1.0f, input->m_PivotCorrectionWeight);
    EXPECT_FALSE(input->m_FootMotionLimit || input->m_AnimatorFlag1 || input->m_AnimatorFlag2 || input->m_StabilizeFeet);

    const AvatarOutput* output = CreateAvatarOutput(fixture.Avatar(), allocator);
    ASSERT_NE(nullptr, output);
    ASSERT_NE(nullptr, output->m_HumanSkeletonScratchPose);
    EXPECT_EQ(fixture.HumanSkeleton().m_NodeCount, output->m_HumanSkeletonLocalPose->m_Count);
    // Node 7 is a sample from the middle, which shows that the pose's transforms are initialised
    // and not just its count.
    EXPECT_TRUE(IsIdentity((*output->m_HumanSkeletonGlobalPose)[7]));
    EXPECT_TRUE(IsIdentity(output->m_FrameX));
}

TEST(AvatarTests, WorkspaceHoldsWhatTheAvatarNeeds)
{
    TestHuman fixture;
    memory::Allocator& allocator = fixture.Allocator();
    AvatarWorkspace* human = CreateAvatarWorkspace(fixture.Avatar(), 1, 0, allocator);
    ASSERT_NE(nullptr, human);
    ASSERT_NE(nullptr, human->m_BodySkeletonPose);
    EXPECT_EQ(fixture.AvatarSkeleton().m_NodeCount, human->m_BodySkeletonPose->m_Count);
    // The two body poses exclude each other: a human avatar gets the plain one and a generic
    // avatar the affine one, as the second half of the test shows.
    EXPECT_EQ(nullptr, human->m_BodySkeletonPoseAffine);
    ASSERT_NE(nullptr, human->m_MotionRecord);
    EXPECT_TRUE(IsIdentity(human->m_MotionRecord->m_TargetX));
    EXPECT_EQ(0.0f, human->m_MotionRecord->m_RightFootAngularSpeed);
    ASSERT_NE(nullptr, human->m_HumanPoseA);
    ASSERT_NE(nullptr, human->m_HumanPoseB);
    // Checked on the second pose, whose place depends on the size of what was allocated before it.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(human->m_HumanPoseB) % 16);

    AvatarConstant* plain = CreateAvatarConstant(&fixture.AvatarSkeleton(), nullptr, nullptr, nullptr, nullptr, -1, xform(), allocator);
    AvatarWorkspace* generic = CreateAvatarWorkspace(*plain, 0, 0, allocator);
    ASSERT_NE(nullptr, generic);
    EXPECT_EQ(nullptr, generic->m_BodySkeletonPose);
    ASSERT_NE(nullptr, generic->m_BodySkeletonPoseAffine);
    EXPECT_EQ(nullptr, generic->m_MotionRecord) << "no human, no root-motion bone, no flag";
    // Same avatar as before with only the last argument changed, so the motion record is due to
    // that flag. The human poses still need a human.
    AvatarWorkspace* flagged = CreateAvatarWorkspace(*plain, 0, 1, allocator);
    EXPECT_NE(nullptr, flagged->m_MotionRecord);
    EXPECT_EQ(nullptr, flagged->m_HumanPoseA);
    const AvatarOutput* output = CreateAvatarOutput(*plain, allocator);
    EXPECT_EQ(nullptr, output->m_HumanSkeletonLocalPose);
}

TEST(AvatarTests, WorkspaceReleaseFreesEachRecordInOrder)
{
    class Recording : public memory::Allocator
    {
    public:
        void* Allocate(size_t size, size_t alignment) override { return m_Arena.Allocate(size, alignment); }
        // Only notes the pointer. Nothing is reused or overwritten, so the order of frees is
        // exactly what the list shows.
        void Deallocate(void* pointer) override { freed.push_back(pointer); }
        std::vector<void*> freed;

    private:
        std::vector<uint8_t> m_Bytes = std::vector<uint8_t>(1 << 16);
        // Members are initialised in the order they are declared, so m_Bytes has to stand above
        // m_Arena, which takes its address and size.
        memory::InPlaceAllocator m_Arena{m_Bytes.data(), m_Bytes.size()};
    } allocator;
    TestHuman fixture;
    AvatarWorkspace* workspace = CreateAvatarWorkspace(fixture.Avatar(), 1, 0, allocator);
    ASSERT_NE(nullptr, workspace);
    // Collected before the release, since the pointers are read from the workspace itself. The
    // order goes from the inside out: the transform array before the pose that owns it, and the
    // workspace last, because its fields are needed to find the others.
    const std::vector<void*> expected = {workspace->m_BodySkeletonPose->m_X.Get(), workspace->m_BodySkeletonPose, workspace->m_MotionRecord,
        workspace->m_HumanPoseB, workspace->m_HumanPoseA, workspace};
    DestroyAvatarWorkspace(workspace, allocator);
    EXPECT_EQ(expected, allocator.freed);
}

TEST(AvatarTests, FlattenedMemoryReadsBackEqual)
{
    TestHuman fixture;
    AvatarMemory* memory = CreateAvatarMemory(fixture.Avatar(), fixture.Allocator());
    // Values that differ from the initial ones, flags included, so a field the blob writer skipped
    // would not match by chance.
    memory->m_AvatarX.t = {1, 2, 3, 0};
    memory->m_RightFootX.q = {0, 0.6f, 0, 0.8f};
    memory->m_Pivot = {0.5f, 0, -0.25f, 0};
    memory->m_PivotWeight = 0.75f;
    memory->m_FirstEval = false;
    memory->m_SkeletonPoseOutputReady = true;
    BlobData blob(kMemTempAlloc);
    BlobBuilder builder;
    builder.Init(blob, 0);
    BlobWriteAvatarMemory(builder, *memory);
    // The record contains no arrays, so its flat form is exactly as long as the struct.
    ASSERT_EQ(sizeof(AvatarMemory), blob.size());
    const AvatarMemory* flat = reinterpret_cast<const AvatarMemory*>(blob.data());
    // Stops after the last flag, which takes one byte. The padding behind it has no defined
    // content and would make the comparison unreliable.
    EXPECT_EQ(0, std::memcmp(memory, flat, offsetof(AvatarMemory, m_SkeletonPoseOutputReady) + 1));
}

TEST(AvatarTests, ValidationRefusesConstantsThatReachOutsideTheirArrays)
{
    const struct
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture and get all they
        // change through their arguments.
        void (*spoil)(TestHuman& fixture, AvatarConstant& avatar);
    } cases[] = {
        {"parent 5 at node 3", [](TestHuman& f, AvatarConstant&) { f.HumanSkeleton().m_NodeArray.Get()[3].m_ParentID = 5; }},
        {"parent cycle", [](TestHuman& f, AvatarConstant&) {
             // Nodes 2 and 3 name each other as parent. Walking up from either would not end.
             f.AvatarSkeleton().m_NodeArray.Get()[2].m_ParentID = 3;
             f.AvatarSkeleton().m_NodeArray.Get()[3].m_ParentID = 2;
         }},
        {"bone node 99", [](TestHuman& f, AvatarConstant&) { f.GetHuman().m_HumanBoneIndex[HumanNames::kLeftHand] = 99; }},
        {"reverse map 70 of 10 nodes", [](TestHuman& f, AvatarConstant& a) {
             // The skeleton and the map are cut to 10 nodes, which makes 70 a reference past the
             // end.
             f.AvatarSkeleton().m_NodeCount = 10;
             a.m_HumanSkeletonReverseIndexCount = 10;
             a.m_HumanSkeletonReverseIndexArray.Get()[4] = 70;
         }},
        {"root-motion index 12 of 10 nodes", [](TestHuman& f, AvatarConstant& a) {
             // The bind pose and the reverse map shrink together with the skeleton so that these
             // sizes still agree, while bone 12 now lies past the 10 nodes.
             f.AvatarSkeleton().m_NodeCount = 10;
             f.AvatarBindPose().m_Count = 10;
             a.m_HumanSkeletonReverseIndexCount = 10;
             a.m_RootMotionBoneIndex = 12;
         }},
        {"forward map of the wrong size", [](TestHuman&, AvatarConstant& a) { --a.m_HumanSkeletonIndexCount; }},
        {"axes index past the axes", [](TestHuman& f, AvatarConstant&) { f.HumanSkeleton().m_NodeArray.Get()[6].m_AxesID = 4000; }},
        {"finger node out of range", [](TestHuman& f, AvatarConstant&) { f.GetHuman().m_RightHand.Get()->m_HandBoneIndex[14] = 1000; }},
        {"human without a head", [](TestHuman& f, AvatarConstant&) { f.GetHuman().m_HumanBoneIndex[HumanNames::kHead] = -1; }},
        {"bind pose of another size", [](TestHuman& f, AvatarConstant&) { --f.AvatarBindPose().m_Count; }},
    };
    for (const auto& c : cases)
    {
        // Each case starts from a new fixture, because a spoiled one cannot be used again.
        TestHuman fixture;
        // The constant has to pass first, otherwise the refusal below could not be put down to the
        // change.
        ASSERT_TRUE(ValidateAvatarConstant(fixture.Avatar())) << c.name;
        c.spoil(fixture, fixture.Avatar());
        const char* reason = nullptr;
        // The reason is an optional output, left out in the call above. On a refusal it must be
        // set, but its text is not compared.
        EXPECT_FALSE(ValidateAvatarConstant(fixture.Avatar(), &reason)) << c.name;
        EXPECT_NE(nullptr, reason) << c.name;
    }
}

TEST(AvatarTests, StoredConstantReadsBackValidAndEqual)
{
    TestHuman fixture;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer(0);
    writer.GetCachedWriter().InitWrite(sink);
    fixture.Avatar().Transfer(writer);
    // Completes the buffer; its size is only meaningful to the reader after this.
    writer.GetCachedWriter().CompleteWriting();

    memory::ChainedAllocator chain;
    // The constant and the arrays read for it share one allocator, since the reader stores links
    // between them as offsets.
    AvatarConstant* read = new (chain.Allocate(sizeof(AvatarConstant), 16)) AvatarConstant();
    MemoryCacheReader source(buffer);
    StreamedReader reader(0, kMemTempAlloc);
    // Set before the transfer, because arrays are allocated while the constant is being read.
    reader.SetAllocator(&chain);
    reader.GetCachedReader().InitRead(source, 0, buffer.size());
    read->Transfer(reader);
    // Reading has to end exactly at the last byte. A field read or written by only one side would
    // shift this position.
    EXPECT_EQ(buffer.size(), reader.GetCachedReader().End());

    EXPECT_TRUE(ValidateAvatarConstant(*read));
    const Human* human = read->GetHuman();
    ASSERT_NE(nullptr, human);
    const Skeleton& skeleton = *human->m_Skeleton.Get();
    ASSERT_EQ(fixture.HumanSkeleton().m_NodeCount, skeleton.m_NodeCount);
    // From here single entries are sampled at each level of nesting: skeleton, axes, default pose,
    // bone indices and hand.
    EXPECT_EQ(fixture.HumanSkeleton().m_NodeArray.Get()[9].m_ParentID, skeleton.m_NodeArray.Get()[9].m_ParentID);
    EXPECT_EQ(fixture.HumanSkeleton().m_IDArray.Get()[9], skeleton.m_IDArray.Get()[9]);
    EXPECT_EQ(fixture.HumanSkeleton().Axes(9)->m_Type, skeleton.Axes(9)->m_Type);
    EXPECT_EQ(fixture.DefaultPose()[9].t.y, (*human->m_SkeletonPose.Get())[9].t.y);
    EXPECT_EQ(fixture.GetHuman().m_HumanBoneIndex[HumanNames::kJaw], human->m_HumanBoneIndex[HumanNames::kJaw]);
    EXPECT_EQ(fixture.GetHuman().m_RightHand.Get()->m_HandBoneIndex[7], human->m_RightHand.Get()->m_HandBoneIndex[7]);
    EXPECT_EQ(fixture.GetHuman().m_FeetSpacing, human->m_FeetSpacing);
    EXPECT_TRUE(human->m_HasLeftHand);
    EXPECT_EQ(fixture.Avatar().m_HumanSkeletonReverseIndexCount, read->m_HumanSkeletonReverseIndexCount);
    EXPECT_EQ(std::vector<int32_t>(fixture.Avatar().m_HumanSkeletonIndexArray.Get(), fixture.Avatar().m_HumanSkeletonIndexArray.Get() + 20),
        std::vector<int32_t>(read->m_HumanSkeletonIndexArray.Get(), read->m_HumanSkeletonIndexArray.Get() + 20));
}

TEST(AvatarTests, HumanWithoutNodesIsSkippedButKeepsConsistentMaps)
{
    TestHuman fixture;
    // Records the constant points at must lie within 32-bit offsets of it.
    Human& empty = *kinetra::fixture::NewRecord<Human>(fixture.Allocator());
    Skeleton* none = kinetra::fixture::NewRecord<Skeleton>(fixture.Allocator());
    AvatarConstant* avatar = nullptr;
    // Two ways to have no nodes: no skeleton at all, and a skeleton whose count is zero. The cast
    // gives both list entries the same type, which the loop needs.
    for (Skeleton* skeleton : {static_cast<Skeleton*>(nullptr), none})
    {
        empty.m_Skeleton.Set(skeleton);
        avatar = CreateAvatarConstant(&fixture.AvatarSkeleton(), &fixture.AvatarBindPose(), nullptr, &empty, nullptr, -1, xform(),
            fixture.Allocator());
        ASSERT_NE(nullptr, avatar);
        EXPECT_EQ(nullptr, avatar->GetHuman());
        // Unlike an avatar made without a human, this one keeps a reverse map as long as its
        // skeleton, with -1 for the node checked below. Validation must accept that combination.
        ASSERT_EQ(fixture.AvatarSkeleton().m_NodeCount, avatar->m_HumanSkeletonReverseIndexCount);
        EXPECT_EQ(-1, avatar->m_HumanSkeletonReverseIndexArray.Get()[0]);
        EXPECT_TRUE(ValidateAvatarConstant(*avatar));
    }
    // Uses the avatar from the last round, the one with the empty skeleton. Without a usable human
    // the output gets no human pose.
    const AvatarOutput* output = CreateAvatarOutput(*avatar, fixture.Allocator());
    EXPECT_EQ(nullptr, output->m_HumanSkeletonLocalPose);
}
