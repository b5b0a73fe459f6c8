/*
 * Checks what AddRenderer copies into a queue entry and into the byte buffer behind it, and what
 * Cleanup gives back. An entry finds its material pairs and subset indices by offsets into that
 * buffer. The queue holds a reference for each material slot and property block until Cleanup, so
 * the tests compare reference counts before, during and after.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Runtime/Camera/TestRenderer.h"

namespace
{
class RenderNodeQueueTests : public testing::Test
{
protected:
    void TearDown() override
    {
        // The queues and renderers of a test body are locals and already gone here, so no entry
        // still refers to a material being destroyed.
        for (Object* object : m_Made)
            DestroyObjectImmediate(object, false);
    }

    Material& MakeMaterial()
    {
        Material* material =
            static_cast<Material*>(CreateObjectFromClassID(Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        material->Reset();
        m_Made.push_back(material);
        return *material;
    }

    // A sheet the caller owns one reference to.
    static ShaderPropertySheet* MakeSheet()
    {
        ShaderPropertySheet* sheet = KEMRA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        sheet->SetFloat(7, 2.5f);
        // Hashed after the value is set, because the entry's propertyBlockHash is compared with
        // this hash.
        sheet->ComputeHash();
        return sheet;
    }

    std::vector<Object*> m_Made;
};

// The callback receives just the queue and the entry index, so it reports through these statics; a
// test resets the counter before it cleans up.
int s_CleanupCalls = 0;
int s_LastCleanupIndex = -1;
void CountCleanup(RenderNodeQueue&, int entryIndex)
{
    ++s_CleanupCalls;
    s_LastCleanupIndex = entryIndex;
}
}

TEST_F(RenderNodeQueueTests, AnEntryCopiesTheRendererAndHoldsOneReferencePerSlotAndBlock)
{
    Material& material = MakeMaterial();
    SharedMaterialData& data = material.GetSharedMaterialData();
    Material* fallback = Material::GetDefaultMaterial();
    ASSERT_NE(nullptr, fallback);
    EXPECT_EQ(Material::kDefaultMaterialHideFlags, fallback->GetHideFlags());
    SharedMaterialData& fallbackData = fallback->GetSharedMaterialData();
    // Others may hold the default material too, so its count is compared with this starting value
    // and not with a fixed number.
    const int fallbackRefs = fallbackData.GetRefCount();

    TestRenderer renderer(kRendererSkinnedMesh, 3);
    // The second slot is left empty; the queue fills it with the default material's data.
    renderer.materials = {PPtr<Material>(&material), PPtr<Material>()};
    renderer.subsetBase = 4;
    renderer.canBatch = true;
    renderer.SetCastShadows(2);
    renderer.SetLightmapIndex(5);
    renderer.SetLightmapST(Vector4f(0.5f, 0.5f, 0.25f, 0.0f));
    renderer.SetReflectionProbeUsage(3);
    renderer.Place(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    ShaderPropertySheet* sheet = MakeSheet();
    renderer.SetCustomProperties(sheet);
    // The renderer holds its own reference by now, so dropping the creator's leaves 1, and the
    // queue entry later makes it 2.
    sheet->Release(kMemShader);
    ASSERT_EQ(1, sheet->GetRefCount());

    RenderNodeQueue queue;
    EXPECT_EQ(0, queue.AddRenderer(renderer, 1, 9, 0));
    const RenderNodeQueueEntry& entry = queue.GetEntry(0);
    EXPECT_EQ(1, entry.sceneListIndex);
    EXPECT_EQ(9, entry.sceneNodeIndex);
    EXPECT_EQ(2, entry.materialCount);
    EXPECT_EQ(kRendererSkinnedMesh, entry.rendererType);
    EXPECT_EQ(&renderer, entry.renderer);
    EXPECT_EQ(AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)), entry.worldBounds);
    // Row 2, column 3 of the matrix is the z translation, 3 from the placement (1, 2, 3).
    EXPECT_EQ(3.0f, entry.worldMatrix.Get(2, 3));
    EXPECT_EQ(5, entry.lightmapIndices[0]);
    EXPECT_EQ(0xFFFF, entry.lightmapIndices[1]);
    EXPECT_EQ(Vector4f(0.5f, 0.5f, 0.25f, 0.0f), entry.lightmapST);
    EXPECT_EQ(3, entry.reflectionProbeUsage);
    EXPECT_EQ(-1, entry.anchorProbeValueA);
    EXPECT_EQ(-1, entry.anchorProbeValueB);
    EXPECT_EQ(kRenderNodeCanDynamicBatch | kRenderNodeTwoSidedShadows | kRenderNodeReceivesShadows, entry.flags);
    EXPECT_EQ(-1, entry.customDataOffset);
    EXPECT_EQ(nullptr, entry.drawCallback);
    EXPECT_EQ(0, entry.meshKey);
    EXPECT_EQ(int32_t(sheet->GetHash()), entry.propertyBlockHash);
    EXPECT_EQ(sheet, entry.propertyBlock);
    EXPECT_EQ(2, sheet->GetRefCount());

    // Pairs first, then the subsets; both 8-aligned.
    EXPECT_EQ(0, entry.materialsOffset % 8);
    EXPECT_EQ(entry.materialsOffset + 2 * int(sizeof(RenderNodeMaterial)), entry.subsetsOffset);
    const RenderNodeMaterial* materials = queue.GetMaterials(entry);
    EXPECT_EQ(&data, materials[0].materialData);
    EXPECT_EQ(-1, materials[0].tagValue);
    EXPECT_EQ(&fallbackData, materials[1].materialData);
    EXPECT_EQ(-1, materials[1].tagValue);
    // Subsets count up from subsetBase: slot 0 gives 4 and slot 1 gives 5.
    EXPECT_EQ(4, queue.GetSubsets(entry)[0]);
    EXPECT_EQ(5, queue.GetSubsets(entry)[1]);
    EXPECT_EQ(2, data.GetRefCount());
    EXPECT_EQ(fallbackRefs + 1, fallbackData.GetRefCount());

    queue.Cleanup();
    EXPECT_EQ(0u, queue.GetEntryCount());
    EXPECT_EQ(0u, queue.GetByteCount());
    EXPECT_EQ(1, data.GetRefCount());
    EXPECT_EQ(fallbackRefs, fallbackData.GetRefCount());
    EXPECT_EQ(1, sheet->GetRefCount());
}

TEST_F(RenderNodeQueueTests, ARendererWithoutSlotsPointsBothTablesAtTheBufferEnd)
{
    Material& material = MakeMaterial();
    TestRenderer first;
    first.materials = {PPtr<Material>(&material)};
    TestRenderer empty;
    RenderNodeQueue queue;
    queue.AddRenderer(first, 1, 0, 0);
    // The buffer's end before the second add. A renderer without slots reserves nothing, so both
    // of its offsets take this value and the byte count stays.
    const int32_t end = int32_t(queue.GetByteCount());
    ASSERT_GT(end, 0);
    queue.AddRenderer(empty, 1, 1, 0);
    EXPECT_EQ(0, queue.GetEntry(1).materialCount);
    EXPECT_EQ(end, queue.GetEntry(1).materialsOffset);
    EXPECT_EQ(end, queue.GetEntry(1).subsetsOffset);
    EXPECT_EQ(size_t(end), queue.GetByteCount());
}

TEST_F(RenderNodeQueueTests, ADirtyRendererIsRefreshedOnceAndLeftClean)
{
    TestRenderer renderer;
    renderer.Place(Vector3f(0, 0, 4), Vector3f(2, 2, 2));
    ASSERT_TRUE(renderer.IsTransformDirty() && renderer.IsBoundsDirty());
    RenderNodeQueue queue;
    queue.AddRenderer(renderer, 1, 0, 0);
    EXPECT_EQ(1, renderer.refreshes);
    EXPECT_FALSE(renderer.IsTransformInfoDirty());
    EXPECT_EQ(AABB(Vector3f(0, 0, 4), Vector3f(2, 2, 2)), queue.GetEntry(0).worldBounds);
    // The first add cleared the dirty flags, so adding the same renderer again must not refresh it
    // and the count stays 1.
    queue.AddRenderer(renderer, 1, 0, 0);
    EXPECT_EQ(1, renderer.refreshes);
}

TEST_F(RenderNodeQueueTests, CleanupRunsEachEntrysCallbackOnceThenEmptiesTheQueue)
{
    TestRenderer renderer;
    RenderNodeQueue queue;
    queue.AddRenderer(renderer, 1, 0, 0);
    const int second = queue.AddRenderer(renderer, 1, 0, 0);
    // One entry of the two gets a callback, so a single call with this index is expected.
    queue.GetEntry(second).cleanupCallback = CountCleanup;
    s_CleanupCalls = 0;
    queue.Cleanup();
    EXPECT_EQ(1, s_CleanupCalls);
    EXPECT_EQ(second, s_LastCleanupIndex);
    // A second clean-up (as the destructor does) finds nothing to release.
    queue.Cleanup();
    EXPECT_EQ(1, s_CleanupCalls);
}

TEST_F(RenderNodeQueueTests, ReservationsStartEightAlignedAndZeroBytesReserveNothing)
{
    RenderNodeQueue queue;
    EXPECT_EQ(0, queue.AllocateBytes(0));
    EXPECT_EQ(0, queue.AllocateBytes(4));
    // The 4 bytes before end at 4, which rounds up to 8; these 16 then end at 24, the value a
    // request for 0 bytes returns without moving it.
    EXPECT_EQ(8, queue.AllocateBytes(16));
    EXPECT_EQ(24, queue.AllocateBytes(0));
    EXPECT_EQ(24u, queue.GetByteCount());
}

TEST_F(RenderNodeQueueTests, AnAnchorWithoutAProbeMovesTheBoundsCentreToIt)
{
    Kemra::GameObject* anchor = CreateGameObject("Anchor", "Transform");
    m_Made.push_back(anchor);
    anchor->GetTransformComponent()->SetPosition(Vector3f(7, 8, 9));
    TestRenderer renderer;
    renderer.Place(Vector3f(1, 1, 1), Vector3f(1, 2, 3));
    renderer.SetProbeAnchor(anchor->GetTransformComponent());
    RenderNodeQueue queue;
    queue.AddRenderer(renderer, 1, 0, 0);
    // The centre is the anchor's (7, 8, 9), while the extent (1, 2, 3) is still the renderer's
    // own.
    EXPECT_EQ(AABB(Vector3f(7, 8, 9), Vector3f(1, 2, 3)), queue.GetEntry(0).worldBounds);
    EXPECT_EQ(-1, queue.GetEntry(0).anchorProbeValueA);
    EXPECT_EQ(-1, queue.GetEntry(0).anchorProbeValueB);
}
