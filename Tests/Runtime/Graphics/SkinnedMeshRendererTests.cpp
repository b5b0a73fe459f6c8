/*
 * Checks a skinned mesh renderer from its settings to its deformed vertices, with meshes whose
 * results can be worked out by hand. PrepareSkin turns a renderer's mesh and bones into a
 * SkinMeshInfo that DeformSkinnedMesh runs, while UpdateAllSkinnedMeshes skins the renderers that
 * OnVisible put in a shared list. That list and the hook table are global, so tests count from a
 * baseline, restore the table or take their renderers out again. The storage tests write one
 * renderer and read it back into fresh ones.
 */
#include "Runtime/Graphics/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/SkinnedMeshRendererHooks.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/CRC32.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/StreamedSwapReader.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"
#include "Tests/Runtime/Graphics/MaterialFixture.h"
#include "Tests/Runtime/Graphics/SkinnedMeshFixture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A stand-in animator: a game object component found by the hooks, whose
// skeleton maps a hash to (hash % 100) and fails for hash 7.
struct StandInAnimation
{
    // The hooks get no context argument, so what they return and count lives in statics. A test
    // sets these before it installs the hooks, as values from an earlier test would otherwise
    // remain.
    static inline Object* s_Animator = nullptr;
    static inline Kemra::GameObject* s_Owner = nullptr;
    static inline int s_MapCalls = 0;

    static Object* Find(Kemra::GameObject& gameObject) { return &gameObject == s_Owner ? s_Animator : nullptr; }
    // Ignores the animator and works on the hashes alone. On hash 7 it returns false with the
    // entries before it already written, so a caller must discard the output on failure.
    static bool Map(Object&, const uint32_t* hashes, int count, uint16_t* out)
    {
        ++s_MapCalls;
        for (int i = 0; i < count; ++i)
        {
            if (hashes[i] == 7)
                return false;
            out[i] = uint16_t(hashes[i] % 100);
        }
        return true;
    }
    // Puts each bone's skeleton index into its x translation, so a matrix shows which index
    // reached this hook: index 12 gives (12, 0, 0).
    static void Compute(AnimatorSkinningRecord& record)
    {
        for (int i = 0; i < record.boneCount; ++i)
            record.output[i].SetTranslate(Vector3f(float(record.skeletonIndices[i]), 0, 0));
    }
};

// Lists the references a remapping visits, in order.
struct ListingFunctor : GenerateIDFunctor
{
    // Returning the ID it was given leaves the visited object's references unchanged.
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID;
    }
    std::vector<int32_t> seen;
};

// Compares the fields through their getters. Floats are compared exactly, so a reader may not
// round them.
void ExpectSameStoredFields(const SkinnedMeshRenderer& stored, const SkinnedMeshRenderer& read, const char* reader)
{
    SCOPED_TRACE(reader);
    EXPECT_EQ(stored.GetQuality(), read.GetQuality());
    EXPECT_EQ(stored.GetUpdateWhenOffscreen(), read.GetUpdateWhenOffscreen());
    EXPECT_EQ(stored.GetMesh(), read.GetMesh());
    // The sizes must agree before the loop indexes both arrays. On a mismatch ASSERT leaves this
    // helper but not the calling test.
    ASSERT_EQ(stored.GetBones().size(), read.GetBones().size());
    for (size_t i = 0; i < stored.GetBones().size(); ++i)
        EXPECT_EQ(stored.GetBones()[i].GetInstanceID(), read.GetBones()[i].GetInstanceID());
    // Copied into vectors so that one comparison covers both the length and the values.
    EXPECT_EQ(std::vector<float>(stored.GetBlendShapeWeights().begin(), stored.GetBlendShapeWeights().end()),
        std::vector<float>(read.GetBlendShapeWeights().begin(), read.GetBlendShapeWeights().end()));
    EXPECT_EQ(stored.GetRootBone(), read.GetRootBone());
    EXPECT_EQ(stored.GetLocalBounds().m_Center, read.GetLocalBounds().m_Center);
    EXPECT_EQ(stored.GetLocalBounds().m_Extent, read.GetLocalBounds().m_Extent);
    EXPECT_EQ(stored.IsAABBDirty(), read.IsAABBDirty());
}
} // namespace

TEST_F(SkinnedMeshRendererTest, BlendShapeWeightsGrowToTheChannelCountAndRefuseIndicesOutside)
{
    Mesh& mesh = NewSkinnedMesh(3);
    SkinnedMeshRenderer& renderer = AddRenderer(NewGameObject());
    renderer.SetMesh(&mesh);
    ASSERT_EQ(3u, renderer.GetBlendShapeCount());
    EXPECT_EQ(0.0f, renderer.GetBlendShapeWeight(1));
    // Writing the last index first makes the array grow to 3 in one step, with the skipped
    // channels filled with 0.
    renderer.SetBlendShapeWeight(2, 50.0f);
    ASSERT_EQ(3u, renderer.GetBlendShapeWeights().size());
    EXPECT_EQ(0.0f, renderer.GetBlendShapeWeights()[0]);
    EXPECT_EQ(50.0f, renderer.GetBlendShapeWeight(2));
    renderer.SetBlendShapeWeight(1, 150.0f);
    EXPECT_EQ(150.0f, renderer.GetBlendShapeWeight(1)) << "weights are stored unclamped";

    struct Row
    {
        int index;
        const char* message;
    } rows[] = {{3, "Array index (3) is out of bounds (size=3)"}, {-1, "Array index (-1) is out of bounds (size=3)"},
        {-5, "Array index (-5) is out of bounds (size=3)"}};
    // Index 3 is the first past the end, and the message must print the negative ones as signed
    // numbers. The log is checked before the read, so the message comes from the setter; reading
    // with the same index gives 0.
    for (const Row& row : rows)
    {
        LogCapture log;
        renderer.SetBlendShapeWeight(row.index, 5.0f);
        EXPECT_TRUE(log.Contains(row.message)) << row.index;
        EXPECT_EQ(0.0f, renderer.GetBlendShapeWeight(row.index));
    }
    // A refused write must neither grow the array nor disturb the weights already there.
    EXPECT_EQ(3u, renderer.GetBlendShapeWeights().size());
    EXPECT_EQ(50.0f, renderer.GetBlendShapeWeight(2));
}

TEST_F(SkinnedMeshRendererTest, TheSkinListHoldsVisibleEnabledActiveRenderersOnly)
{
    Mesh& mesh = NewSkinnedMesh();
    SkinnedMeshRenderer& renderer = NewSkinnedRenderer(mesh);
    // The list is shared by all renderers, so the test measures against the count it finds rather
    // than against 0.
    const int before = SkinnedMeshRenderer::CountRenderersToSkin();
    EXPECT_FALSE(renderer.IsInSkinList());
    renderer.OnVisible();
    EXPECT_TRUE(renderer.IsInSkinList());
    EXPECT_TRUE(renderer.NeedsSkinning());
    EXPECT_EQ(before + 1, SkinnedMeshRenderer::CountRenderersToSkin());
    // UpdateSceneMembership works out membership from the renderer's current state. Visibility
    // does not change here, so enabling again is enough to return to the list without another
    // OnVisible.
    renderer.SetEnabled(false);
    renderer.UpdateSceneMembership();
    EXPECT_FALSE(renderer.IsInSkinList());
    renderer.SetEnabled(true);
    renderer.UpdateSceneMembership();
    EXPECT_TRUE(renderer.IsInSkinList());
    renderer.GetGameObject().Activate();
    // Deactivate takes the renderer out by itself while its game object stays active. The next
    // membership update therefore finds the conditions met and puts it back.
    renderer.Deactivate(0);
    EXPECT_FALSE(renderer.IsInSkinList());
    renderer.UpdateSceneMembership();
    EXPECT_TRUE(renderer.IsInSkinList());
    renderer.OnInvisible();
    EXPECT_FALSE(renderer.IsInSkinList());
    EXPECT_EQ(before, SkinnedMeshRenderer::CountRenderersToSkin());
}

TEST_F(SkinnedMeshRendererTest, TwoBonesAQuarterAndThreeQuartersMoveTheOriginToOneSix)
{
    Mesh& mesh = NewSkinnedMesh();
    SkinnedMeshRenderer& renderer = NewSkinnedRenderer(mesh);
    // Quality 2 becomes two bones per vertex, enough for both weights of vertex 0.
    renderer.SetQuality(2);
    SkinMeshInfo* info = SkinnedMeshRenderer::PrepareSkin(renderer, kSkinKeepDeviceBuffer | kSkinCPUOutput);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(2, info->boneCount);
    EXPECT_EQ(2, info->bonesPerVertex);
    EXPECT_EQ(0, info->skinOnGPU);
    DeformSkinnedMesh(*info);
    // The caller frees the info. This can happen before the result is read, as the deformed
    // vertices belong to the renderer and outlive the info.
    DeleteSkinMeshInfo(info);
    const Vector3f p = OutputPosition(renderer, 0, 12);
    // Bone A stands at x 4 with weight 0.25 and bone B at y 8 with weight 0.75, so the origin
    // moves to 0.25 * 4 = 1 and 0.75 * 8 = 6.
    EXPECT_FLOAT_EQ(1.0f, p.x);
    EXPECT_FLOAT_EQ(6.0f, p.y);
    EXPECT_FLOAT_EQ(0.0f, p.z);
    const Vector3f q = OutputPosition(renderer, 1, 12);
    EXPECT_FLOAT_EQ(1.0f, q.x);
    EXPECT_FLOAT_EQ(9.0f, q.y);
}

TEST_F(SkinnedMeshRendererTest, TrailingWeightsThatDoNothingAreTrimmed)
{
    // Trimming works from the end. {0.5, 0, 0} keeps 1 weight, and 0.00005 is small enough to
    // count as nothing. {0, 0, 2} keeps all 3, because a weight's position names its channel and
    // the leading zeros must stay.
    struct Row
    {
        std::vector<float> weights;
        int expected;
    } rows[] = {{{0.5f, 0.0f, 0.0f}, 1}, {{0.0f, 0.00005f}, 0}, {{0.0f, 0.0f, 2.0f}, 3}, {{}, 0}};
    for (const Row& row : rows)
    {
        Mesh& mesh = NewSkinnedMesh(3);
        SkinnedMeshRenderer& renderer = NewSkinnedRenderer(mesh);
        for (size_t i = 0; i < row.weights.size(); ++i)
            renderer.SetBlendShapeWeight(int(i), row.weights[i]);
        SkinMeshInfo* info = SkinnedMeshRenderer::PrepareSkin(renderer, kSkinKeepDeviceBuffer);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(row.expected, info->blendWeightCount) << row.weights.size();
        // With no weight left the pointer must be null, so the count and the pointer agree on
        // whether there are blend shapes to apply.
        EXPECT_EQ(row.expected > 0, info->blendShapes != nullptr);
        DeleteSkinMeshInfo(info);
    }
}

TEST_F(SkinnedMeshRendererTest, InfluencesNamingABoneWithoutABindPoseAreRefused)
{
    Mesh& mesh = NewSkinnedMesh();
    // Each entry holds four weights, then four bone indices. Vertex 0 puts its full weight on bone
    // 5 of a mesh with two bones. The other vertices name bone 0, so a single bad index is enough
    // to refuse the mesh.
    const BoneInfluence skin[3] = {{{1, 0, 0, 0}, {5, 0, 0, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 0}},
        {{1, 0, 0, 0}, {0, 0, 0, 0}}};
    mesh.SetSkin(skin, 3);
    SkinnedMeshRenderer& renderer = NewSkinnedRenderer(mesh);
    LogCapture log;
    EXPECT_EQ(nullptr, SkinnedMeshRenderer::PrepareSkin(renderer, kSkinKeepDeviceBuffer));
    EXPECT_TRUE(log.Contains("Bone influences do not match bones."));
}

namespace
{
// The cloth the skin pass last handed vertices to: the renderer's cloth in the
// test below is a marker, not a cloth the physics module's pass could update.
void* s_ClothHandedVertices = nullptr;

// Keeps the cloth pointer without dereferencing it, so the address of a plain int can serve as a
// cloth.
void RecordClothPass(void* cloth, const float*, const float*, const float*, int, bool)
{
    s_ClothHandedVertices = cloth;
}
}

TEST_F(SkinnedMeshRendererTest, ThePassSkinsTheListIntoTheRenderersBufferAndLeavesClothsToTheirOwnPass)
{
    // A copy of the whole table, put back at the end. The test's own table changes one entry and
    // keeps the others.
    const SkinnedMeshRendererHooks saved = GetSkinnedMeshRendererHooks();
    SkinnedMeshRendererHooks hooks = saved;
    hooks.passVerticesToCloth = &RecordClothPass;
    SetSkinnedMeshRendererHooks(&hooks);
    s_ClothHandedVertices = nullptr;
    Mesh& mesh = NewSkinnedMesh();
    SkinnedMeshRenderer& renderer = NewSkinnedRenderer(mesh);
    SkinnedMeshRenderer& clothed = NewSkinnedRenderer(mesh);
    renderer.SetQuality(2);
    int cloth = 0;
    clothed.SetCloth(&cloth);
    renderer.OnVisible();
    clothed.OnVisible();
    dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
    // The first argument picks the pass: true skins renderers without a cloth, false those with
    // one. Both renderers are in the list, and each call must take just its own.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true, &skinned);
    ASSERT_EQ(1u, skinned.size());
    EXPECT_EQ(&renderer, skinned[0]);
    EXPECT_EQ(nullptr, s_ClothHandedVertices);
    const Vector3f first = FirstSkinnedPosition(renderer);
    EXPECT_FLOAT_EQ(1.0f, first.x);
    EXPECT_FLOAT_EQ(6.0f, first.y);
    // The array still holds the first pass's renderer. A size of 1 afterwards shows that the call
    // replaces the contents instead of appending.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(false, &skinned);
    ASSERT_EQ(1u, skinned.size());
    EXPECT_EQ(&clothed, skinned[0]);
    EXPECT_FALSE(clothed.GetCPUSkinnedVertices().empty());
    EXPECT_EQ(static_cast<void*>(&cloth), s_ClothHandedVertices);
    // Both leave the shared list before the test ends. A later pass would otherwise find them
    // there, one with a pointer to a local that is gone.
    renderer.OnInvisible();
    clothed.OnInvisible();
    SetSkinnedMeshRendererHooks(&saved);
}

TEST_F(SkinnedMeshRendererTest, ARigidMeshKeepsItsRootsScaleAndASkinnedOneOnlyPositionAndRotation)
{
    Mesh& rigid = NewMesh();
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    rigid.SetVertices(positions, 3);
    rigid.RecalculateBounds();
    Kemra::GameObject& owner = NewGameObject();
    owner.QueryTransform()->SetLocalScale(Vector3f(2, 2, 2));
    owner.QueryTransform()->SetPosition(Vector3f(1, 2, 3));
    SkinnedMeshRenderer& plain = AddRenderer(owner);
    plain.SetMesh(&rigid);
    plain.SetQuality(1);
    plain.UpdateTransformInfo();
    // Element 0 of the matrix is the x scale while the root has no rotation, so the root's 2 must
    // show here.
    EXPECT_FLOAT_EQ(2.0f, plain.GetWorldMatrix().GetPtr()[0]);
    EXPECT_EQ(1, plain.GetTransformType());
    EXPECT_FALSE(plain.IsAABBDirty());
    // The mesh's half width 0.5, scaled by 2.
    EXPECT_FLOAT_EQ(1.0f, plain.GetWorldAABB().m_Extent.x);

    Mesh& skinnedMesh = NewSkinnedMesh();
    SkinnedMeshRenderer& skinned = NewSkinnedRenderer(skinnedMesh);
    // This scale of 3 must not reach the world matrix: its first element stays 1 at each quality
    // below.
    skinned.GetGameObject().QueryTransform()->SetLocalScale(Vector3f(3, 3, 3));
    struct Row
    {
        int quality;
        bool blendBit;
    } rows[] = {{1, false}, {2, true}, {4, true}};
    // Bit 0x2 of the transform type is set for two and four bones per vertex and clear for one.
    for (const Row& row : rows)
    {
        skinned.SetQuality(row.quality);
        skinned.UpdateTransformInfo();
        EXPECT_FLOAT_EQ(1.0f, skinned.GetWorldMatrix().GetPtr()[0]) << row.quality;
        EXPECT_EQ(row.blendBit, (skinned.GetTransformType() & 0x2) != 0) << row.quality;
    }
}

TEST_F(SkinnedMeshRendererTest, BoundsFollowTheBonesBoxesFromTheRootsSpace)
{
    Mesh& mesh = NewSkinnedMesh();
    SkinnedMeshRenderer& renderer = NewSkinnedRenderer(mesh);
    renderer.UpdateTransformInfo();
    EXPECT_FALSE(renderer.IsAABBDirty());
    // Bone 0 weights vertex 0 and 2, bone 1 vertices 0 and 1: each box in
    // its bone's space, placed by the bone.
    const AABB& box = renderer.GetLocalBounds();
    // The box spans both bones' boxes. Its high x of 4 is where bone 0 stands, and its high y of 9
    // is where skinning puts vertex 1.
    const Vector3f low = box.GetMin(), high = box.GetMax();
    EXPECT_FLOAT_EQ(0.0f, low.x);
    EXPECT_FLOAT_EQ(0.0f, low.y);
    EXPECT_FLOAT_EQ(4.0f, high.x);
    EXPECT_FLOAT_EQ(9.0f, high.y);

    // Without a resolving bone the cached box is kept and stays dirty.
    SkinnedMeshRenderer& boneless = AddRenderer(NewGameObject());
    // This renderer has a mesh but no bones, so there is no box to place. Clearing the dirty flag
    // would let the zero extent pass for a computed box.
    boneless.SetMesh(&mesh);
    boneless.UpdateTransformInfo();
    EXPECT_TRUE(boneless.IsAABBDirty());
    EXPECT_EQ(Vector3f(0, 0, 0), boneless.GetLocalBounds().m_Extent);
}

TEST_F(SkinnedMeshRendererTest, AnAnimatorOnTheSameGameObjectGivesRootIndexZeroAndMismatchedBonesAreRefused)
{
    Mesh& mesh = NewSkinnedMesh();
    const uint32_t hashes[2] = {112, 205};
    mesh.SetBoneNameHashes(hashes, 2);
    Kemra::GameObject& owner = NewGameObject();
    SkinnedMeshRenderer& renderer = AddRenderer(owner);
    renderer.SetMesh(&mesh);
    // The test compares the animator by address alone, so the renderer can play that part itself.
    StandInAnimation::s_Animator = &renderer;
    StandInAnimation::s_Owner = &owner;
    StandInAnimation::s_MapCalls = 0;
    SkinnedMeshRendererHooks hooks = {};
    hooks.findAnimator = &StandInAnimation::Find;
    hooks.mapBoneHashes = &StandInAnimation::Map;
    hooks.computeSkinningMatrices = &StandInAnimation::Compute;
    SetSkinnedMeshRendererHooks(&hooks);

    renderer.BindAnimator();
    EXPECT_EQ(&renderer, renderer.GetBoundAnimator());
    EXPECT_EQ(0, renderer.GetRootSkeletonIndex());
    // The single call maps the two bones. The animator sits on the renderer's own game object, so
    // the root needs no lookup to get index 0.
    EXPECT_EQ(1, StandInAnimation::s_MapCalls) << "no hash lookup for the root";
    ASSERT_EQ(2u, renderer.GetSkeletonIndices().size());
    EXPECT_EQ(12, renderer.GetSkeletonIndices()[0]);
    EXPECT_EQ(5, renderer.GetSkeletonIndices()[1]);
    Matrix4x4f world[2];
    // Runs Compute with the mapped indices. Matrix element 12 is the x translation; its value is
    // also 12 because that is the index hash 112 maps to.
    ASSERT_TRUE(renderer.GetBoneWorldMatrices(world, 2));
    EXPECT_FLOAT_EQ(12.0f, world[0].GetPtr()[12]);

    // Map fails at the second hash after writing the first. The indices must end up empty, neither
    // half filled nor left over from the earlier binding.
    const uint32_t failing[2] = {112, 7};
    mesh.SetBoneNameHashes(failing, 2);
    renderer.BindAnimator();
    EXPECT_TRUE(renderer.GetSkeletonIndices().empty());

    // One hash against two bind poses is a mismatch, which must also drop the animator bound
    // before.
    const uint32_t one[1] = {112};
    mesh.SetBoneNameHashes(one, 1);
    LogCapture log;
    renderer.BindAnimator();
    EXPECT_TRUE(log.Contains("Bones do not match bindpose."));
    EXPECT_EQ(nullptr, renderer.GetBoundAnimator());
}

TEST_F(SkinnedMeshRendererTest, DeletingTheMeshClearsTheCacheNotTheReference)
{
    Mesh& mesh = NewSkinnedMesh(2);
    SkinnedMeshRenderer& renderer = NewSkinnedRenderer(mesh);
    // This sends the notification alone. The mesh object stays alive, so the reference still
    // resolves afterwards.
    renderer.OnMeshDeleted();
    EXPECT_EQ(nullptr, renderer.GetCachedMesh());
    EXPECT_EQ(&mesh, renderer.GetMesh());
    // The mesh has two channels, so a count of 0 shows that it comes from the cached mesh and not
    // through the reference.
    EXPECT_EQ(0u, renderer.GetBlendShapeCount());
    EXPECT_EQ(nullptr, SkinnedMeshRenderer::PrepareSkin(renderer, 0));
}

TEST_F(SkinnedMeshRendererTest, TheStoredFieldsReadBackThroughTheFourReadersAndTheRemapperVisitsTheReferencesInOrder)
{
    Mesh& mesh = NewSkinnedMesh(2);
    SkinnedMeshRenderer& stored = NewSkinnedRenderer(mesh);
    stored.SetQuality(2);
    stored.SetUpdateWhenOffscreen(true);
    stored.SetBlendShapeWeight(0, 10.0f);
    stored.SetBlendShapeWeight(1, -20.5f);
    // The root bone is bone 1 again, so its ID must appear twice at the end of the remapper's
    // list.
    stored.SetRootBone(stored.GetBones()[1]);
    stored.SetLocalBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));

    TypeTree tree;
    GenerateTypeTree(stored, tree, 0);
    EXPECT_EQ(2, tree.Nodes()[0].m_Version);
    std::vector<std::string> names;
    for (TypeTreeIterator child = TypeTreeIterator(tree).FirstChild(); !child.IsNull(); child = child.NextSibling())
        names.push_back(child.GetName());
    // The base class's fields come first in the tree, which makes the renderer's own the last
    // eight. Their order matters because the stream readers take the bytes in sequence, without
    // names.
    const std::vector<std::string> own(names.end() - 8, names.end());
    EXPECT_EQ((std::vector<std::string>{"m_Quality", "m_UpdateWhenOffscreen", "m_Mesh", "m_Bones",
                  "m_BlendShapeWeights", "m_RootBone", "m_AABB", "m_DirtyAABB"}),
        own);

    const std::vector<uint8_t> bytes = WriteObjectBytes(stored);
    std::vector<uint8_t> swapped = bytes;
    // The swap needs the tree to know where each value lies and how wide it is, so the tree must
    // describe the same layout as the bytes.
    ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), swapped.data(), swapped.size(), false));
    // With equal buffers the two swapped readers could pass without swapping anything.
    ASSERT_NE(bytes, swapped);
    for (int reader = 0; reader < 4; ++reader)
    {
        // A new renderer for each reader, so a field that one reader misses can't be hidden by a
        // value read earlier.
        SkinnedMeshRenderer& read = AddRenderer(NewGameObject("Read"));
        switch (reader)
        {
            // The stream readers return the number of bytes consumed. The full size shows that
            // reading and writing agree on the layout to the end.
            case 0: EXPECT_EQ(bytes.size(), ReadObjectBytes<StreamedReader>(read, bytes)); break;
            case 1: EXPECT_EQ(bytes.size(), ReadObjectBytes<StreamedSwapReader>(read, swapped)); break;
            // The type-tree reader stops after the last field, before its padding.
            case 2: ReadObjectWithTypeTree(tree, bytes, read); break;
            default: ReadObjectWithTypeTree(tree, swapped, read, kSwapEndianess); break;
        }
        const char* const kReaders[] = {"stream", "swapped stream", "type tree", "swapped type tree"};
        ExpectSameStoredFields(stored, read, kReaders[reader]);
    }

    // A quality no kernel takes reads as automatic.
    stored.SetQuality(3);
    SkinnedMeshRenderer& three = AddRenderer(NewGameObject("Three"));
    ReadObjectBytes<StreamedReader>(three, WriteObjectBytes(stored));
    EXPECT_EQ(0, three.GetQuality());

    // The remapper: the renderer's references, then mesh, bones, root bone.
    ListingFunctor functor;
    PPtrRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    stored.VirtualRedirectTransfer(remap);
    // The base class's references come before these and their number is left open. The check keeps
    // end() - 4 inside the vector.
    ASSERT_GE(functor.seen.size(), 4u);
    const std::vector<int32_t> last(functor.seen.end() - 4, functor.seen.end());
    EXPECT_EQ((std::vector<int32_t>{mesh.GetInstanceID(), stored.GetBones()[0].GetInstanceID(),
                  stored.GetBones()[1].GetInstanceID(), stored.GetBones()[1].GetInstanceID()}),
        last);
}

TEST_F(SkinnedMeshRendererTest, AFileWithTheFormerMeshFieldNameReadsItsMesh)
{
    Mesh& mesh = NewSkinnedMesh();
    SkinnedMeshRenderer& stored = NewSkinnedRenderer(mesh);
    TypeTree tree;
    GenerateTypeTree(stored, tree, 0);
    // Renaming changes the tree and not the bytes, so the reader meets the mesh's data under the
    // former name. A count of 1 confirms that a field was renamed, without which the test would
    // prove nothing.
    ASSERT_EQ(1, RenameTreeFields(tree, "m_Mesh", "m_LodMesh"));
    const std::vector<uint8_t> bytes = WriteObjectBytes(stored);
    SkinnedMeshRenderer& read = AddRenderer(NewGameObject("Read"));
    ReadObjectWithTypeTree(tree, bytes, read);
    EXPECT_EQ(&mesh, read.GetMesh());
}

TEST_F(SkinnedMeshRendererTest, ThePassSkinsAsManyRenderersAsFitOnTheStackAndFortyFromTheTemporaryAllocator)
{
    // The instructions of the stack limit fit below 2,000 bytes with their alignment slack.
    const int limit = SkinnedMeshRenderer::GetStackInstructionLimit();
    // The two checks together pin the limit to the largest count that fits. If a task took 64
    // bytes, it would be 31: 31 * 64 + 15 = 1999, while 32 * 64 + 15 = 2063.
    EXPECT_LT(size_t(limit) * sizeof(GeometryJobTask) + 15, 2000u);
    EXPECT_GE(size_t(limit + 1) * sizeof(GeometryJobTask) + 15, 2000u);
    Mesh& mesh = NewSkinnedMesh();
    // One batch is exactly at the limit and the other has 40; the skinned positions must be the
    // same for both.
    for (const int count : {limit, 40})
    {
        SCOPED_TRACE(count);
        std::vector<SkinnedMeshRenderer*> renderers;
        for (int i = 0; i < count; ++i)
        {
            SkinnedMeshRenderer& renderer = NewSkinnedRenderer(mesh);
            renderer.SetQuality(2);
            renderer.OnVisible();
            renderers.push_back(&renderer);
        }
        dynamic_array<SkinnedMeshRenderer*> skinned(kMemTempAlloc);
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true, &skinned);
        ASSERT_EQ(size_t(count), skinned.size());
        for (SkinnedMeshRenderer* renderer : renderers)
        {
            const Vector3f first = FirstSkinnedPosition(*renderer);
            EXPECT_FLOAT_EQ(1.0f, first.x);
            EXPECT_FLOAT_EQ(6.0f, first.y);
            // Leaving the list here keeps this batch out of the next, which would otherwise return
            // limit + 40 renderers.
            renderer->OnInvisible();
        }
    }
}
