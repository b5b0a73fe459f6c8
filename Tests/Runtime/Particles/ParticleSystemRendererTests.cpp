/*
 * Tests the particle renderer's stored settings, the raycast budget in the quality settings, and
 * how sub-emitter references resolve. The renderer tests create a bare object through NewRenderer,
 * change fields directly, then reset, serialize or clamp it and compare. Objects are made without
 * a game object, so each test deletes its own with DeleteObject. All of this needs the object
 * model, which a global environment starts before the first test and stops after the last.
 */
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/SubModule.h"

#include <gtest/gtest.h>

#include "Runtime/Objects/ObjectTransfer.h"
#include "Tests/Runtime/Particles/ParticleTransferSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
class ObjectModelEnvironment : public testing::Environment
{
public:
    void SetUp() override { StartObjectModel(); }
    void TearDown() override { StopObjectModel(); }
};
// GoogleTest owns the registered environment and deletes it; the pointer is there so that the
// registration runs during static initialization.
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new ObjectModelEnvironment());

// Reset runs right after creation, so callers start from the default settings. The caller owns the
// result and must pass it to DeleteObject.
ParticleSystemRenderer* NewRenderer()
{
    Object* object = CreateObjectFromClassID(ParticleSystemRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    object->Reset();
    return static_cast<ParticleSystemRenderer*>(object);
}

// Moves the settings away from their defaults, for example a maximum size of 0.75 against 0.5 and
// a length scale of 3 against 2. A reader that skipped such a field would leave the default behind
// and fail the comparison.
void SetNonDefaults(ParticleSystemRenderer& r)
{
    r.m_RenderMode = kParticleRenderMesh;
    r.m_SortMode = kParticleSortYoungestLast;
    r.m_MinParticleSize = 0.125f;
    r.m_MaxParticleSize = 0.75f;
    r.m_CameraVelocityScale = 0.5f;
    r.m_VelocityScale = 1.5f;
    r.m_LengthScale = 3.0f;
    r.m_SortingFudge = -2.0f;
    r.m_NormalDirection = 0.25f;
    r.m_RenderAlignment = kParticleAlignLocal;
    r.m_Pivot = Vector3f(0.5f, -1.0f, 2.0f);
    r.m_Meshes[0] = PPtr<Mesh>::FromInstanceID(0x2222);
    r.m_Meshes[3] = PPtr<Mesh>::FromInstanceID(0x4444);
}

// Compares floats exactly, because serialization copies their bits. The loop covers empty mesh
// slots too, so an ID read into the wrong slot fails twice.
void ExpectSameSettings(const ParticleSystemRenderer& a, const ParticleSystemRenderer& b)
{
    EXPECT_EQ(a.m_RenderMode, b.m_RenderMode);
    EXPECT_EQ(a.m_SortMode, b.m_SortMode);
    EXPECT_EQ(a.m_MinParticleSize, b.m_MinParticleSize);
    EXPECT_EQ(a.m_MaxParticleSize, b.m_MaxParticleSize);
    EXPECT_EQ(a.m_CameraVelocityScale, b.m_CameraVelocityScale);
    EXPECT_EQ(a.m_VelocityScale, b.m_VelocityScale);
    EXPECT_EQ(a.m_LengthScale, b.m_LengthScale);
    EXPECT_EQ(a.m_SortingFudge, b.m_SortingFudge);
    EXPECT_EQ(a.m_NormalDirection, b.m_NormalDirection);
    EXPECT_EQ(a.m_RenderAlignment, b.m_RenderAlignment);
    EXPECT_EQ(a.m_Pivot, b.m_Pivot);
    for (int i = 0; i < ParticleSystemRenderer::kMaxMeshes; ++i)
        EXPECT_EQ(a.m_Meshes[i], b.m_Meshes[i]) << i;
}
}

TEST(ParticleSystemRendererTests, DefaultsAfterReset)
{
    ParticleSystemRenderer* r = NewRenderer();
    SetNonDefaults(*r);
    // The second Reset is the one under test: it has to undo SetNonDefaults, not just fill a fresh
    // object.
    r->Reset();
    EXPECT_EQ(r->GetRenderMode(), kParticleRenderBillboard);
    EXPECT_EQ(r->GetSortMode(), kParticleSortNone);
    EXPECT_EQ(r->GetMaxParticleSize(), 0.5f);
    EXPECT_EQ(r->GetLengthScale(), 2.0f);
    EXPECT_EQ(r->GetNormalDirection(), 1.0f);
    EXPECT_EQ(r->GetPivot(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(r->m_Meshes[0].GetInstanceID(), 0);
    EXPECT_EQ(r->GetMaxMeshExtent(), 0.0f);
    DeleteObject(r);
}

// The same bytes are read three ways: directly, through the type tree, and byte-swapped. The last
// two need the tree, so it is generated before either.
TEST(ParticleSystemRendererTests, RoundTripsThroughEveryReader)
{
    ParticleSystemRenderer* source = NewRenderer();
    SetNonDefaults(*source);
    std::vector<uint8_t> bytes = WriteObjectBytes(*source);

    ParticleSystemRenderer* streamed = NewRenderer();
    ReadObjectBytes<StreamedReader>(*streamed, bytes);
    ExpectSameSettings(*source, *streamed);
    // Writing the copy again also covers fields that ExpectSameSettings does not compare.
    EXPECT_EQ(WriteObjectBytes(*streamed), bytes);

    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    ParticleSystemRenderer* viaTree = NewRenderer();
    ReadObjectWithTypeTree(tree, bytes, *viaTree);
    ExpectSameSettings(*source, *viaTree);

    std::vector<uint8_t> swapped = bytes;
    // The swap works in place and uses the tree to find where each value starts and how wide it
    // is, so it runs on a copy and leaves the original bytes intact.
    ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), swapped.data(), swapped.size(), false));
    ParticleSystemRenderer* viaSwap = NewRenderer();
    ReadObjectBytes<StreamedSwapReader>(*viaSwap, swapped);
    ExpectSameSettings(*source, *viaSwap);

    for (ParticleSystemRenderer* r : {source, streamed, viaTree, viaSwap})
        DeleteObject(r);
}

TEST(ParticleSystemRendererTests, StoredTreeNamesTheFieldsInOrder)
{
    ParticleSystemRenderer* r = NewRenderer();
    TypeTree tree;
    GenerateTypeTree(*r, tree, 0);
    TypeTreeIterator root(tree);
    EXPECT_STREQ(root.GetTypeName(), "ParticleSystemRenderer");
    TypeTreeIterator pivot = FindTreeChild(root, "m_Pivot");
    ASSERT_FALSE(pivot.IsNull());
    EXPECT_STREQ(pivot.GetTypeName(), "Vector3f");
    EXPECT_NE(pivot.GetNode().m_MetaFlag & 0x200000u, 0u);
    TypeTreeIterator mode = FindTreeChild(root, "m_RenderMode");
    ASSERT_FALSE(mode.IsNull());
    // The render mode is stored as a 16-bit value; a wider type would shift the fields that follow
    // it.
    EXPECT_STREQ(mode.GetTypeName(), "UInt16");
    EXPECT_STREQ(mode.NextSibling().GetName(), "m_SortMode");
    // A mesh slot is a named field directly under the root, not an element of an array.
    EXPECT_STREQ(FindTreeChild(root, "m_Mesh3").GetTypeName(), "PPtr<Mesh>");
    DeleteObject(r);
}

// The first row raises a minimum of -1 to 0 and lowers a normal direction of 2 to 1. In the second
// the maximum, 0.25, lies below the minimum, 0.8, and is raised to it, while -0.5 becomes 0. The
// third is already in range and must stay unchanged.
TEST(ParticleSystemRendererTests, CheckConsistencyClampsSizesAndNormals)
{
    const struct { float minSize, maxSize, normal; float expectMin, expectMax, expectNormal; } cases[] = {
        {-1.0f, 0.5f, 2.0f, 0.0f, 0.5f, 1.0f},
        {0.8f, 0.25f, -0.5f, 0.8f, 0.8f, 0.0f},
        {0.1f, 0.9f, 0.5f, 0.1f, 0.9f, 0.5f},
    };
    for (const auto& c : cases)
    {
        ParticleSystemRenderer* r = NewRenderer();
        r->m_MinParticleSize = c.minSize;
        r->m_MaxParticleSize = c.maxSize;
        r->m_NormalDirection = c.normal;
        r->CheckConsistency();
        EXPECT_EQ(r->GetMinParticleSize(), c.expectMin);
        EXPECT_EQ(r->GetMaxParticleSize(), c.expectMax);
        EXPECT_EQ(r->GetNormalDirection(), c.expectNormal);
        DeleteObject(r);
    }
}

TEST(ParticleSystemRendererTests, KeepsTheBoundsTheSystemHandsIt)
{
    ParticleSystemRenderer* r = NewRenderer();
    EXPECT_EQ(r->GetStoredWorldAABB(), AABB::zero);
    AABB bounds(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.5f, 4.0f));
    r->SetWorldAABB(bounds);
    EXPECT_EQ(r->GetStoredWorldAABB(), bounds);
    EXPECT_TRUE(r->IsTransformDirty());
    DeleteObject(r);
}

TEST(ParticleSystemRendererTests, QualitySettingsGiveTheRaycastBudget)
{
    // No Reset follows here, so the budget of 4 checked next is what creation alone provides.
    Object* object = CreateObjectFromClassID(47, 0, kMemBaseObject, kCreateObjectDefault);
    QualitySettings* quality = static_cast<QualitySettings*>(object);
    EXPECT_EQ(quality->GetParticleRaycastBudget(), 4);
    // The budget is the current level's.
    quality->SetLevelNames({"Only"});
    quality->SetParticleRaycastBudget(16);
    EXPECT_EQ(quality->GetParticleRaycastBudget(), 16);
    DeleteObject(object);
}

// Sub-emitter references resolve to live systems only, packed in stored order.
TEST(SubModuleTests, ResolvesLiveSystemsPackedByKind)
{
    Object* first = CreateObjectFromClassID(ParticleSystem::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    Object* second = CreateObjectFromClassID(ParticleSystem::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    SubModule sub;
    sub.m_SubEmitters[1] = PPtr<ParticleSystem>::FromInstanceID(first->GetInstanceID());     // birth 1 only
    sub.m_SubEmitters[3] = PPtr<ParticleSystem>::FromInstanceID(second->GetInstanceID());    // collision 1
    sub.m_SubEmitters[4] = PPtr<ParticleSystem>::FromInstanceID(first->GetInstanceID());     // death

    // The caller supplies the array, sized for the largest number of systems one kind can have.
    ParticleSystem* birth[SubModule::kPerKind];
    // The reference sits in slot 1 and slot 0 is empty, yet the result lands in birth[0].
    ASSERT_EQ(sub.GetBirthSubEmitters(birth), 1);
    EXPECT_EQ(static_cast<Object*>(birth[0]), first);
    EXPECT_EQ(sub.GetSubEmitterCount(kSubEmitterCollision), 1);
    EXPECT_EQ(sub.GetSubEmitterCount(kSubEmitterDeath), 1);
    ParticleSystem* all[SubModule::kMaxSubEmitters];
    // The first system fills both a birth and the death slot and is counted twice: the list is
    // first, second, first, with duplicates kept.
    ASSERT_EQ(sub.GetSubEmitters(all), 3);
    EXPECT_EQ(static_cast<Object*>(all[1]), second);

    // A destroyed system drops out and the later ones move down.
    DeleteObject(second);
    // Slot 3 still stores the ID; it no longer resolves to an object, so nothing has to clear the
    // slot.
    EXPECT_EQ(sub.GetSubEmitterCount(kSubEmitterCollision), 0);
    ASSERT_EQ(sub.GetSubEmitters(all), 2);
    EXPECT_EQ(static_cast<Object*>(all[1]), first);
    DeleteObject(first);
    // Both remaining slots named the same system, so one deletion empties the list.
    EXPECT_EQ(sub.GetSubEmitters(all), 0);
}
