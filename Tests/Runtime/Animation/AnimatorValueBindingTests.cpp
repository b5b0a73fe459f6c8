/*
 * Checks how the curves of a clip are bound to a scene hierarchy for an Animator, and how values
 * are written back to it. A test builds objects and a small clip, makes the clip's binding set,
 * binds it to the root, and then reads the bound targets and their default values. Bindings are
 * ordered by path hash, so several tests first find out which slot an object landed in. Some add
 * an avatar or a controller laid out in a local arena. The later ones destroy targets or carry a
 * sampled clip through to the scene.
 */
#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimatedValueWriters.h"
#include "Runtime/Animation/AnimatorValueBindings.h"
#include "Runtime/Animator/kinetra/Avatar.h"
#include "Runtime/Animator/kinetra/ClipSampling.h"
#include "Runtime/Animator/kinetra/ClipValues.h"
#include "Runtime/Animator/kinetra/ControllerMemory.h"
#include "Runtime/Graphics/SkinnedMeshRenderer.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Animator/kinetra/ControllerConstant.h"
#include "Tests/Runtime/Animation/ClipBindingTestSupport.h"
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"

using namespace clipbinding;
using kinetra::float4;

namespace
{
// An avatar skeleton of named nodes (paths from the root, parents by
// index), its path-hash table equal to its node IDs, an optional human
// whose bones are the listed nodes, and a default pose.
struct TestAvatar
{
    // The root has parent -1; other parents are indexes in the same list.
    struct Node
    {
        const char* path;
        int32_t parent;
    };

    // Everything made here lies in the arena and goes with the object, so nothing is freed one by
    // one.
    TestAvatar(const std::vector<Node>& nodes, const std::vector<int32_t>& humanBones)
    {
        using namespace kinetra;
        skeleton = new (allocator.Allocate(sizeof(Skeleton), 16)) Skeleton();
        const uint32_t count = (uint32_t)nodes.size();
        SkeletonNode* array = static_cast<SkeletonNode*>(allocator.Allocate(sizeof(SkeletonNode) * count, 4));
        uint32_t* ids = static_cast<uint32_t*>(allocator.Allocate(sizeof(uint32_t) * count, 4));
        uint32_t* table = static_cast<uint32_t*>(allocator.Allocate(sizeof(uint32_t) * count, 4));
        for (uint32_t i = 0; i < count; ++i)
        {
            new (&array[i]) SkeletonNode();
            array[i].m_ParentID = nodes[i].parent;
            // Both tables hold the same hashes. A node with an empty path gets 0, which is also
            // the path the clip bindings use for the root object.
            ids[i] = table[i] = nodes[i].path[0] == 0 ? 0 : Crc(nodes[i].path);
        }
        skeleton->m_NodeCount = count;
        skeleton->m_NodeArray.Set(array);
        skeleton->m_IDArray.Set(ids);
        defaultPose = AllocateIdentityPose(*skeleton, allocator);
        Human* human = nullptr;
        // An empty list leaves the avatar without a human. Otherwise the human shares the skeleton
        // above and the listed node indexes fill its first bone slots; later slots keep what the
        // constructor gave them.
        if (!humanBones.empty())
        {
            human = new (allocator.Allocate(sizeof(Human), 16)) Human();
            human->m_Skeleton.Set(skeleton);
            for (size_t b = 0; b < humanBones.size(); ++b)
                human->m_HumanBoneIndex[b] = humanBones[b];
        }
        avatar = CreateAvatarConstant(skeleton, nullptr, defaultPose, human, nullptr, -1, xform(), allocator);
        // The hash table is attached after the avatar is made. It runs parallel to the nodes, so
        // table index i and skeleton node i mean the same node.
        avatar->m_SkeletonNameIDCount = count;
        avatar->m_SkeletonNameIDArray.Set(table);
    }

    // Aligned to 16, the largest alignment asked for above, and declared before the allocator that
    // uses it. The pointers below lead into this array, so a copied TestAvatar would still point
    // into the first one.
    alignas(16) uint8_t arena[1 << 14];
    kinetra::memory::InPlaceAllocator allocator{arena, sizeof(arena)};
    kinetra::Skeleton* skeleton = nullptr;
    kinetra::SkeletonPose* defaultPose = nullptr;
    kinetra::AvatarConstant* avatar = nullptr;
};

class AnimatorValueBindingTest : public LegacyAnimationTest
{
protected:
    void TearDown() override
    {
        // Bindings are destroyed before the clip set they were built from, and both before the
        // base class teardown runs.
        for (AnimatorValueBindings* bindings : m_Bindings)
            DestroyAnimatorValueBindings(bindings, heap);
        DestroyAvatarTransformBindings(m_AvatarBindings, heap);
        DestroyBoundValues(m_Set, heap);
        LegacyAnimationTest::TearDown();
    }

    // Overwrites the held pointer without releasing it, so a test that calls this again must
    // destroy the old set first.
    ClipBindingSet& Set(SourceClip& clip, const kinetra::ValueArrayConstant* controllerValues = nullptr)
    {
        ClipBindingSource source = clip.Source();
        m_Set = CreateClipBindingSet(&source, 1, 1, controllerValues, heap);
        return *m_Set;
    }
    // Reads the set made by Set, so that call comes first. Each result is kept for TearDown, which
    // lets a test bind several times.
    AnimatorValueBindings& Bind(Kemra::GameObject& root, bool trim = false, const kinetra::AvatarConstant* avatar = nullptr,
        const kinetra::ControllerConstant* controller = nullptr)
    {
        AnimatorValueBindings* bindings =
            BindAnimatorHierarchyValues(*m_Set, *root.GetTransformComponent(), avatar, controller, trim, heap);
        m_Bindings.push_back(bindings);
        return *bindings;
    }
    static Transform& T(Kemra::GameObject& gameObject) { return *gameObject.GetTransformComponent(); }
    uint32_t SpeedID() const { return Crc("m_Speed"); }

    kinetra::memory::KinetraAllocator heap{kMemAnimation};
    ClipBindingSet* m_Set = nullptr;
    AvatarTransformBindings* m_AvatarBindings = nullptr;
    std::vector<AnimatorValueBindings*> m_Bindings;
};

TEST_F(AnimatorValueBindingTest, BindsByPathTheFirstOfEqualNamesAndTakesDefaultsFromTheScene)
{
    Kemra::GameObject& root = NewGameObject("Rig");
    Kemra::GameObject& first = NewGameObject("A", &root);
    Kemra::GameObject& second = NewGameObject("A", &root);
    Kemra::GameObject& leaf = NewGameObject("B", &first);
    BindingFixture& fixture = Add<BindingFixture>(first);
    Add<BindingFixture>(second);
    fixture.m_Speed = 2.5f;
    T(root).SetLocalPosition(Vector3f(1, 2, 3));
    T(first).SetLocalPosition(Vector3f(4, 5, 6));
    T(leaf).SetLocalScale(Vector3f(2, 2, 2));
    // The 11 counts the curves that are not constant: three each for two positions and a scale,
    // one each for two floats. The bindings are listed out of order and the set sorts them.
    SourceClip clip(11, {},
        {TransformBinding(Crc("A"), 1), TransformBinding(0, 1), TransformBinding(Crc("A/B"), 3), FloatBinding(Crc("A"), SpeedID(), 325),
            FloatBinding(Crc("Nobody"), SpeedID(), 325)});
    Set(clip);
    AnimatorValueBindings& b = Bind(root);

    ASSERT_EQ(3u, b.transformCount);
    EXPECT_EQ(&T(root), b.transforms[0].transform) << "path 0 sorts first";
    EXPECT_EQ(&T(first), b.transforms[1].transform) << "the first A in child order";
    EXPECT_EQ(&T(leaf), b.transforms[2].transform);
    // The root's position is the first bound position; -1 says that the clip does not animate its
    // rotation or scale.
    EXPECT_EQ(0, b.rootPositionIndex);
    EXPECT_EQ(-1, b.rootRotationIndex);
    EXPECT_EQ(-1, b.rootScaleIndex);
    EXPECT_EQ(11u, b.transformChangeMask);
    EXPECT_EQ(0, b.hasRectTransform);
    ASSERT_EQ(2u, b.floatCount);
    // The order of the two float bindings depends on their hashes, so the slot of A is looked up.
    const uint32_t bound = m_Set->floatBindings[0].path == Crc("A") ? 0 : 1;
    EXPECT_EQ(kBoundFloat, b.floatTargets[bound].kind);
    EXPECT_EQ(&fixture, b.floatTargets[bound].targetObject);
    // A path that matches no object keeps its slot, marked unbound, so the slot numbers still fit
    // the value array.
    EXPECT_EQ(kUnboundValue, b.floatTargets[1 - bound].kind);

    const kinetra::ValueArray& values = *b.evaluation.values;
    // Before any sampling the values are those of the scene: z = 3 from the root, x = 4 from the
    // first A, scale 2 from B with w filled as 1, and speed 2.5 from the fixture.
    ASSERT_EQ(2u, values.m_PositionCount);
    EXPECT_EQ(3.0f, values.m_PositionValues.Get()[0].z);
    EXPECT_EQ(4.0f, values.m_PositionValues.Get()[1].x);
    EXPECT_EQ(2.0f, values.m_ScaleValues.Get()[0].y);
    EXPECT_EQ(1.0f, values.m_ScaleValues.Get()[0].w);
    EXPECT_EQ(2.5f, values.m_FloatValues.Get()[bound]);
}

TEST_F(AnimatorValueBindingTest, TrimmingDropsTrailingConstantsEqualToTheSceneWithinATolerance)
{
    Kemra::GameObject& root = NewGameObject("Rig");
    Kemra::GameObject& moving = NewGameObject("M", &root);
    Kemra::GameObject& p = NewGameObject("P", &root);
    Kemra::GameObject& q = NewGameObject("Q", &root);
    (void)moving;
    T(p).SetLocalPosition(Vector3f(1, 2, 3));
    T(q).SetLocalPosition(Vector3f(4, 5, 6));
    struct Row
    {
        float pz, qz;
        uint32_t written;
    };
    // Constants sort by path hash; which of P and Q comes first decides the row.
    const bool pFirst = Crc("P") < Crc("Q");
    // Trimming works from the end of the sorted constants and stops at the first that differs.
    // Both equal leaves just M, 1; the earlier one different leaves 2; the last one different
    // leaves 3, even though the earlier one equals the scene. 3.000001f and 6.000001f are floats
    // distinct from 3 and 6, so an exact comparison would drop neither.
    const Row rows[] = {
        {3.000001f, 6.000001f, 1},
        {pFirst ? 3.5f : 3.0f, pFirst ? 6.0f : 6.5f, 2},
        {pFirst ? 3.0f : 3.5f, pFirst ? 6.5f : 6.0f, 3},
    };
    for (const Row& row : rows)
    {
        // Three moving curves for M, then six constants for P and Q. Their x and y equal the
        // scene, so z alone decides.
        SourceClip clip(3, {1, 2, row.pz, 4, 5, row.qz},
            {TransformBinding(Crc("M"), 1), TransformBinding(Crc("P"), 1), TransformBinding(Crc("Q"), 1)});
        // Frees the set of the row before, since Set overwrites the pointer.
        DestroyBoundValues(m_Set, heap);
        Set(clip);
        AnimatorValueBindings& b = Bind(root, true);
        EXPECT_EQ(row.written, b.transformCount) << row.pz << " " << row.qz;
        // Holds when no constant binding is left, that is, when M alone remains.
        EXPECT_EQ(row.written == 1, b.allTransformsAnimated != 0);
        EXPECT_EQ(row.written, b.evaluation.values->m_PositionCount);
        EXPECT_EQ(3u, Bind(root, false).transformCount) << "without trimming";
    }
}

TEST_F(AnimatorValueBindingTest, HumanBonesAreLeftToTheHumanPoseAndBoundAsAvatarTransforms)
{
    // Node 1, Hips, is the one human bone; Hips/Spine below it and Prop beside it are plain nodes.
    TestAvatar avatar({{"", -1}, {"Hips", 0}, {"Hips/Spine", 1}, {"Prop", 0}}, {1});
    Kemra::GameObject& root = NewGameObject("Rig");
    Kemra::GameObject& hips = NewGameObject("Hips", &root);
    Kemra::GameObject& spine = NewGameObject("Spine", &hips);
    NewGameObject("Prop", &root);
    T(hips).SetLocalPosition(Vector3f(0, 1, 0));
    T(hips).SetLocalScale(Vector3f(3, 3, 3));
    SourceClip clip(6, {}, {TransformBinding(Crc("Hips"), 1), TransformBinding(Crc("Hips/Spine"), 1)});
    Set(clip);
    AnimatorValueBindings& b = Bind(root, false, avatar.avatar);
    ASSERT_EQ(2u, b.transformCount);
    const uint32_t hipsAt = m_Set->transformBindings[0].path == Crc("Hips") ? 0 : 1;
    // Hips exists in the scene and its binding still takes a slot, but with a null transform.
    EXPECT_EQ(nullptr, b.transforms[hipsAt].transform) << "a human bone";
    EXPECT_EQ(&T(spine), b.transforms[1 - hipsAt].transform);
    ASSERT_NE(nullptr, b.evaluation.nodeMap);
    // The node map is indexed by skeleton node and answers a value slot; node 2 is Hips/Spine.
    EXPECT_EQ((int32_t)(1 - hipsAt), b.evaluation.nodeMap[2].positionIndex);
    EXPECT_EQ(-1, b.evaluation.nodeMap[1].positionIndex) << "an unbound binding maps no node";

    m_AvatarBindings = BindAvatarTransforms(T(root), avatar.avatar, heap);
    // There is one entry per skeleton node, null where the node is neither a human bone nor above
    // one, as with Spine and Prop.
    ASSERT_EQ(4u, m_AvatarBindings->nodeCount);
    EXPECT_EQ(3u, m_AvatarBindings->bindFlags);
    EXPECT_EQ(&T(root), m_AvatarBindings->transforms[0]) << "an ancestor of a human bone";
    EXPECT_EQ(&T(hips), m_AvatarBindings->transforms[1]);
    EXPECT_EQ(nullptr, m_AvatarBindings->transforms[2]);
    EXPECT_EQ(nullptr, m_AvatarBindings->transforms[3]);
    // The position comes from the scene, while the scene's scale of 3 is not taken over.
    const kinetra::xform& x = (*m_AvatarBindings->pose)[1];
    EXPECT_EQ(1.0f, x.t.y);
    EXPECT_EQ(0.0f, x.t.w);
    EXPECT_EQ(1.0f, x.s.x) << "the pose keeps scale 1";
}

TEST_F(AnimatorValueBindingTest, AnOptimisedAnimatorKeepsAnExposedChildByItsSkinnedMeshRootBone)
{
    TestAvatar avatar({{"", -1}, {"Hips", 0}, {"Hips/Spine", 1}}, {});
    Kemra::GameObject& root = NewGameObject("Rig");
    Kemra::GameObject& hips = NewGameObject("Hips", &root);
    Kemra::GameObject& body = NewGameObject("Body", &root);
    NewGameObject("Other", &root);
    Mesh& mesh = static_cast<Mesh&>(NewObject(Mesh::kClassID));
    // Body matches no avatar path by its name. It is reached because its mesh names Hips/Spine as
    // root bone by hash, although no object of that name exists in the scene.
    mesh.m_RootBoneNameHash = Crc("Hips/Spine");
    Add<SkinnedMeshRenderer>(body).SetMesh(&mesh);
    m_AvatarBindings = BindExposedTransforms(T(root), avatar.avatar, heap);
    // Other matches neither way and is left out, so two of the three children are exposed. Body
    // has no table index, hence -1, and gets skeleton node 2 through its mesh.
    ASSERT_EQ(2u, m_AvatarBindings->exposedCount);
    EXPECT_EQ(&T(hips), m_AvatarBindings->exposed[0].transform);
    EXPECT_EQ(1, m_AvatarBindings->exposed[0].tableIndex);
    EXPECT_EQ(1, m_AvatarBindings->exposed[0].skeletonIndex);
    EXPECT_EQ(&T(body), m_AvatarBindings->exposed[1].transform);
    EXPECT_EQ(-1, m_AvatarBindings->exposed[1].tableIndex);
    EXPECT_EQ(2, m_AvatarBindings->exposed[1].skeletonIndex);

    // A scale on Hips marks it and Spine below it; the exposed records take
    // their table index's mark.
    SourceClip clip(3, {}, {TransformBinding(Crc("Hips"), 3)});
    Set(clip);
    AnimatorValueBindings* b =
        BindAnimatorValues(*m_Set, T(root), avatar.avatar, nullptr, m_AvatarBindings, false, heap);
    m_Bindings.push_back(b);
    // No scene transform is bound here, yet the scale still has a value slot, reached through the
    // node map of the skeleton.
    EXPECT_EQ(0u, b->transformCount);
    EXPECT_EQ(-1, b->rootScaleIndex);
    ASSERT_EQ(2u, b->exposedCount);
    EXPECT_EQ(1, b->exposedScaleMask[0]);
    // Body's skeleton node lies below the scaled Hips, but the mark is looked up by table index,
    // and Body's is -1.
    EXPECT_EQ(0, b->exposedScaleMask[1]);
    EXPECT_EQ(1u, b->evaluation.values->m_ScaleCount);
    EXPECT_EQ(0, b->evaluation.nodeMap[1].scaleIndex);
    EXPECT_EQ(1.0f, b->evaluation.values->m_ScaleValues.Get()[0].x) << "the avatar's default pose";

    // Trimming compares constants with the avatar's default pose.
    (*avatar.defaultPose)[1].s = float4{2, 2, 2, 1};
    struct Row
    {
        float constant;
        uint32_t scales;
    };
    // The y and z constants equal the pose's 2, so x decides. 2.000001 is within the tolerance and
    // the scale is dropped; 2.5 is not, so it stays.
    for (const Row& row : {Row{2.000001f, 0}, Row{2.5f, 1}})
    {
        SourceClip constant(0, {row.constant, 2, 2}, {TransformBinding(Crc("Hips"), 3)});
        DestroyBoundValues(m_Set, heap);
        Set(constant);
        AnimatorValueBindings* trimmed = BindAnimatorValues(*m_Set, T(root), avatar.avatar, nullptr, nullptr, true, heap);
        m_Bindings.push_back(trimmed);
        ASSERT_EQ(row.scales, trimmed->evaluation.values->m_ScaleCount) << row.constant;
        if (row.scales == 1)
        {
            EXPECT_EQ(2.0f, trimmed->evaluation.values->m_ScaleValues.Get()[0].y) << "the default pose, not the constant";
        }
    }
}

TEST_F(AnimatorValueBindingTest, ARectTransformAmongTheBoundTransformsIsRecorded)
{
    Kemra::GameObject& root = NewGameObject("Rig");
    Kemra::GameObject& panel = NewGameObject("Panel", &root);
    NewGameObject("Plain", &root);
    SourceClip clip(6, {}, {TransformBinding(Crc("Plain"), 1), TransformBinding(Crc("Panel"), 1)});
    Set(clip);
    // The flag is worked out at each binding: the same clip set, bound again once Panel has a
    // RectTransform, answers 1. One such transform among the bound ones is enough.
    EXPECT_EQ(0, Bind(root).hasRectTransform);
    ASSERT_NE(nullptr, AddComponent(panel, RectTransform::kClassID, nullptr, nullptr));
    EXPECT_EQ(1, Bind(root).hasRectTransform);
}

TEST_F(AnimatorValueBindingTest, ControllerLayersAndDefaultsComeFromTheController)
{
    TestAvatar avatar({{"", -1}, {"Hips", 0}}, {});
    // Makes Hips the bone whose entry in a layer's mask decides that layer's root mask.
    avatar.avatar->m_RootMotionBoneIndex = 1;
    kinetra::memory::InPlaceAllocator& arena = avatar.allocator;
    using kinetra::LayerConstant;
    using kinetra::SkeletonMaskElement;
    // Layer by layer: an empty mask lets the root through, a weight of 0.5 counts as in, a weight
    // of 0 as out, and a mask that does not list Hips as out.
    const std::vector<std::vector<SkeletonMaskElement>> masks = {
        {}, {{Crc("Hips"), 0.5f}}, {{Crc("Hips"), 0.0f}}, {{Crc("Other"), 1.0f}}};
    const uint8_t expected[] = {1, 1, 0, 0};
    auto* controller = new (arena.Allocate(sizeof(kinetra::ControllerConstant), 16)) kinetra::ControllerConstant();
    auto* slots = static_cast<kinetra::OffsetPtr<LayerConstant>*>(arena.Allocate(sizeof(kinetra::OffsetPtr<LayerConstant>) * 4, 4));
    for (uint32_t l = 0; l < 4; ++l)
    {
        LayerConstant* layer = new (arena.Allocate(sizeof(LayerConstant), 16)) LayerConstant();
        layer->m_SkeletonMask.Assign(masks[l].data(), (uint32_t)masks[l].size(), &arena);
        // The arena hands out raw memory, so each slot is constructed before it is set.
        new (&slots[l]) kinetra::OffsetPtr<LayerConstant>();
        slots[l].Set(layer);
    }
    controller->m_Layers.m_Count = 4;
    controller->m_Layers.m_Data.Set(slots);
    kinetra::ValueArrayConstant* values = kinetra::CreateValueArrayConstant(kinetra::kFloatType, 2, arena);
    // With another value in front, Blend has index 1 in the controller, while its slot in the set
    // depends on hash order. Its default must therefore be matched by ID and not by index.
    values->m_ValueArray[0].m_ID = Crc("Unused");
    values->m_ValueArray[1].m_ID = Crc("Blend");
    kinetra::ValueArray* defaults = kinetra::AllocateValueArray(values, arena);
    defaults->m_FloatValues.Get()[1] = 0.75f;
    controller->m_Values.Set(values);
    controller->m_DefaultValues.Set(defaults);

    Kemra::GameObject& root = NewGameObject("Rig");
    NewGameObject("Hips", &root);
    SourceClip clip(2, {}, {FloatBinding(0, Crc("Speed"), 95), FloatBinding(0, Crc("Blend"), 95)});
    Set(clip, values);
    AnimatorValueBindings& b = Bind(root, false, avatar.avatar, controller);
    ASSERT_EQ(4u, b.evaluation.layerCount);
    for (uint32_t l = 0; l < 4; ++l)
        EXPECT_EQ(expected[l], b.evaluation.layerRootMask[l]) << l;
    const uint32_t blend = m_Set->floatBindings[0].attribute == Crc("Blend") ? 0 : 1;
    EXPECT_EQ(0.75f, b.evaluation.values->m_FloatValues.Get()[blend]) << "the controller's default, written last";
    // The controller has no value for Speed, so that slot stays at 0.
    EXPECT_EQ(0.0f, b.evaluation.values->m_FloatValues.Get()[1 - blend]);
}

TEST_F(AnimatorValueBindingTest, DestroyedTargetsAreClearedAndLaterWritesSkipThem)
{
    Kemra::GameObject& root = NewGameObject("Rig");
    Kemra::GameObject& x = NewGameObject("X", &root);
    Kemra::GameObject& y = NewGameObject("Y", &root);
    Kemra::GameObject& z = NewGameObject("Z", &root);
    BindingFixture& fixture = Add<BindingFixture>(x);
    SourceClip clip(10, {}, {TransformBinding(Crc("X"), 1), TransformBinding(Crc("Y"), 1), TransformBinding(Crc("Z"), 1),
        FloatBinding(Crc("X"), SpeedID(), 325)});
    Set(clip);
    // Two bindings of one set to one hierarchy; a destroyed target has to be cleared in both.
    AnimatorValueBindings& one = Bind(root);
    AnimatorValueBindings& two = Bind(root);
    uint32_t order[3];
    // Taken while the pointers are alive, because Y's slot will be null later: 0 stands for X, 1
    // for Y, 2 for Z.
    for (uint32_t i = 0; i < 3; ++i)
        order[i] = one.transforms[i].transform == &T(x) ? 0 : one.transforms[i].transform == &T(y) ? 1 : 2;

    DestroyObjectImmediate(&fixture, true);
    for (AnimatorValueBindings* b : {&one, &two})
    {
        EXPECT_EQ(kUnboundValue, b->floatTargets[0].kind) << "both binding sets are told";
        EXPECT_EQ(nullptr, b->floatTargets[0].targetObject);
    }
    DestroyObjectImmediate(&y, true);
    for (AnimatorValueBindings* b : {&one, &two})
        for (uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(kBindTransformPosition, b->transforms[i].kind) << "the kind stays";
            // Just Y's slot is cleared. The slots are not closed up, so the others keep their
            // places in the value array.
            EXPECT_EQ(order[i] == 1, b->transforms[i].transform == nullptr);
        }

    kinetra::ValueArray& values = *one.evaluation.values;
    // Each slot gets its own x, 10, 11 or 12, so values shifted by the missing Y would show.
    for (uint32_t i = 0; i < 3; ++i)
        values.m_PositionValues.Get()[i] = float4{10.0f + i, 0, 0, 0};
    // The one float target is unbound by now, so the writer must pass over this 7.
    values.m_FloatValues.Get()[0] = 7.0f;
    WriteTransformValues(one, values, nullptr);
    SetBoundFloatValues(one, values);
    for (uint32_t i = 0; i < 3; ++i)
    {
        Transform& written = order[i] == 0 ? T(x) : T(z);
        // The choice above also answers Z for Y's slot; this check leaves that slot out.
        if (order[i] != 1)
        {
            EXPECT_EQ(10.0f + i, written.GetLocalPosition().x) << "the value of its own binding";
        }
    }
}

TEST_F(AnimatorValueBindingTest, ASampledClipReachesTheSceneThroughTheSetsMapsAndTheWriters)
{
    Kemra::GameObject& root = NewGameObject("Rig");
    Kemra::GameObject& arm = NewGameObject("Arm", &root);
    BindingFixture& fixture = Add<BindingFixture>(arm);
    // Dense curves: the arm's position (3), the fixture's speed (1); a
    // constant rotation (4) of a quarter turn about y.
    const float h = std::sqrt(0.5f);
    // Four sampled curves come first, then the constants as x, y, z, w of the rotation; h is both
    // the sine and the cosine of 45 degrees.
    SourceClip clip(4, {0, h, 0, h},
        {TransformBinding(Crc("Arm"), 1), FloatBinding(Crc("Arm"), SpeedID(), 325), TransformBinding(Crc("Arm"), 2)});
    // Two frames of four curves: all 0, then 2, 4, 6 and 8. Sampling at 0.5 gives (1, 2, 3) for
    // the position and 4 for the speed.
    clip.data.SetDense(2, 4, 1.0f, 0.0f, {0, 0, 0, 0, 2, 4, 6, 8});
    Set(clip);
    AnimatorValueBindings& b = Bind(root);
    // Position and rotation are separate bindings, so Arm fills two slots.
    ASSERT_EQ(2u, b.transformCount);

    const Clip& curves = clip.data.GetClip();
    kinetra::ClipMemory* memory = kinetra::CreateClipMemory(curves, m_Set->clipTable->m_ClipArray[0].m_Bindings.m_CurveCount, heap);
    kinetra::ClipOutput* sampled = kinetra::CreateClipOutput(curves, heap);
    kinetra::ValueArray* out = kinetra::AllocateValueArray(b.evaluation.valueConstant, heap);
    kinetra::ValueArrayMask* mask = kinetra::CreateValueArrayMask(b.evaluation.valueConstant, heap);
    // The sample comes out by curve; the next call uses the clip's bindings to put each value in
    // its slot of the value array, and the two writers then carry that array to the scene.
    kinetra::SampleClip(curves, 0.5f, *memory, *sampled);
    kinetra::ClipValuesToValueArray(*b.evaluation.values, *sampled, m_Set->clipTable->m_ClipArray[0].m_Bindings,
        (uint32_t)m_Set->clipTable->m_ObjectReferenceEntrySize, *out, *mask, 0);
    WriteTransformValues(b, *out, nullptr);
    SetBoundFloatValues(b, *out);
    // The buffers can go before the checks, which read the scene objects alone.
    kinetra::DestroyValueArrayMask(mask, heap);
    kinetra::DestroyValueArray(out, heap);
    kinetra::DestroyClipOutput(sampled, heap);
    kinetra::DestroyClipMemory(memory, heap);

    EXPECT_FLOAT_EQ(1.0f, T(arm).GetLocalPosition().x);
    EXPECT_FLOAT_EQ(3.0f, T(arm).GetLocalPosition().z);
    EXPECT_NEAR(h, T(arm).GetLocalRotation().y, 1e-6f);
    EXPECT_NEAR(h, T(arm).GetLocalRotation().w, 1e-6f);
    EXPECT_FLOAT_EQ(4.0f, fixture.m_Speed);
    EXPECT_EQ(3, T(arm).GetPendingChanges());
}
}
