/*
 * Checks how a MeshRenderer gets its mesh, which sub-meshes its local bounds cover, and how long a
 * render node keeps mesh data alive. Most tests put a renderer on a new game object, give it a
 * mesh of separate triangles and read the result back from the renderer, from a RenderNodeQueue or
 * from the fixture's device. The node tests follow the reference count of the shared mesh data,
 * which the mesh and the queued node hold separately until the queue's Cleanup. The last test
 * reads a MeshFilter back through a type tree with an older field name.
 */
#include "Runtime/Graphics/MeshRenderer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Mesh/MeshRenderNodeData.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Tests/Runtime/Graphics/GameObjectFixture.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"

namespace
{
class MeshRendererTest : public GameObjectFixture
{
protected:
    // The class ID comes from T itself, so the cast matches the component that was created.
    template<class T>
    T& Add(Kemra::GameObject& gameObject)
    {
        return *static_cast<T*>(AddComponent(gameObject, T::kClassID, nullptr, nullptr));
    }
    // Four sub-meshes, each one unit square along x: sub-mesh i spans x in [2i, 2i + 1].
    Mesh& NewMesh(int subMeshes = 4)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(mesh);
        mesh->Reset();
        mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        std::vector<Vector3f> positions;
        for (int i = 0; i < subMeshes; ++i)
        {
            const float x = 2.0f * float(i);
            // Each sub-mesh has three vertices of its own, so sub-mesh 2 uses vertices 6 to 8 and
            // spans x from 4 to 5. The gaps between sub-meshes let a bound show which of them it
            // covers.
            positions.insert(positions.end(), {Vector3f(x, 0, 0), Vector3f(x + 1, 0, 0), Vector3f(x + 1, 1, 0)});
        }
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        mesh->SetSubMeshCount(uint32_t(subMeshes), true);
        for (int i = 0; i < subMeshes; ++i)
        {
            const int32_t triangle[3] = {3 * i, 3 * i + 1, 3 * i + 2};
            mesh->SetTriangles(triangle, 3, i);
        }
        return *mesh;
    }

};
}

TEST_F(MeshRendererTest, TheFilterConnectsWhicheverComponentComesFirst)
{
    Mesh& mesh = NewMesh();
    Kemra::GameObject& filterFirst = NewGameObject();
    Add<MeshFilter>(filterFirst).SetSharedMesh(&mesh);
    // The filter already has its mesh here, so the renderer has to pick it up while it is being
    // added; no later call would hand it over.
    MeshRenderer& late = Add<MeshRenderer>(filterFirst);
    EXPECT_EQ(&mesh, late.GetCachedMesh());

    Kemra::GameObject& rendererFirst = NewGameObject();
    MeshRenderer& early = Add<MeshRenderer>(rendererFirst);
    MeshFilter& filter = Add<MeshFilter>(rendererFirst);
    // An empty filter gives the renderer nothing. The mesh arrives with SetSharedMesh, which must
    // find the renderer already on the game object.
    EXPECT_EQ(nullptr, early.GetCachedMesh());
    filter.SetSharedMesh(&mesh);
    EXPECT_EQ(&mesh, early.GetCachedMesh());
}

TEST_F(MeshRendererTest, ReplacingTheMeshClearsTheSubsetsAndSettingItAgainDoesNot)
{
    Mesh& first = NewMesh();
    Mesh& second = NewMesh();
    Kemra::GameObject& gameObject = NewGameObject();
    MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
    renderer.SetSharedMesh(&first);
    renderer.SetSubsetIndex(0, 2);
    // Setting the same mesh again must keep the subset index, since it still names a sub-mesh of
    // that mesh. For another mesh it would have no meaning, so the change below drops it.
    renderer.SetSharedMesh(&first);
    EXPECT_EQ(1u, renderer.GetSubsetIndices().size());
    renderer.SetSharedMesh(&second);
    EXPECT_TRUE(renderer.GetSubsetIndices().empty());
}

TEST_F(MeshRendererTest, LocalBoundsJoinTheSubMeshesOfTheSubsets)
{
    Mesh& mesh = NewMesh();
    Kemra::GameObject& gameObject = NewGameObject();
    MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
    renderer.UpdateLocalAABB();
    EXPECT_EQ(Vector3f(0, 0, 0), renderer.GetLocalAABB().m_Extent);   // no mesh
    renderer.SetSharedMesh(&mesh);
    renderer.SetMaterialCount(3);
    renderer.SetSubsetIndex(0, 0);
    renderer.SetSubsetIndex(1, 2);
    renderer.SetSubsetIndex(2, 3);
    renderer.UpdateLocalAABB();
    // Sub-meshes 0, 2 and 3 span x from 0 to 7.
    EXPECT_FLOAT_EQ(3.5f, renderer.GetLocalAABB().m_Center.x);
    // The extent is half the size: (7 - 0) / 2. Sub-mesh 1 is not among the subsets, but it lies
    // inside this range and so does not show.
    EXPECT_FLOAT_EQ(3.5f, renderer.GetLocalAABB().m_Extent.x);
    // With one material only the first subset counts. That is sub-mesh 0, from 0 to 1, so the
    // centre moves to 0.5.
    renderer.SetMaterialCount(1);
    renderer.UpdateLocalAABB();
    EXPECT_FLOAT_EQ(0.5f, renderer.GetLocalAABB().m_Center.x);
}

TEST_F(MeshRendererTest, SubsetsPastTheSubMeshesAreSkipped)
{
    Mesh& mesh = NewMesh(2);
    Kemra::GameObject& gameObject = NewGameObject();
    MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
    renderer.SetSharedMesh(&mesh);
    renderer.SetMaterialCount(2);
    renderer.SetSubsetIndex(0, 0);
    // The mesh has sub-meshes 0 and 1 only, so subset 5 must add nothing and the bounds stay those
    // of sub-mesh 0.
    renderer.SetSubsetIndex(1, 5);
    renderer.UpdateLocalAABB();
    EXPECT_FLOAT_EQ(0.5f, renderer.GetLocalAABB().m_Center.x);
    EXPECT_FLOAT_EQ(0.5f, renderer.GetLocalAABB().m_Extent.x);
    // No materials at all: the mesh's own bounds, not a NaN centre.
    renderer.SetMaterialCount(0);
    renderer.SetSubsetIndex(0, 9);
    renderer.UpdateLocalAABB();
    EXPECT_FALSE(std::isnan(renderer.GetLocalAABB().m_Center.x));
    EXPECT_EQ(mesh.GetLocalAABB().m_Center, renderer.GetLocalAABB().m_Center);
}

TEST_F(MeshRendererTest, RenderNodesHoldTheirOwnReferencesUntilTheQueueIsCleanedUp)
{
    Kemra::GameObject& gameObject = NewGameObject();
    MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
    RenderNodeQueue queue;
    // Without a mesh there is nothing to draw: the call returns -1 and leaves the queue empty.
    EXPECT_EQ(-1, renderer.AddAsRenderNode(queue, 0, 0, -1));
    EXPECT_EQ(0u, queue.GetEntryCount());

    Mesh& mesh = NewMesh();
    renderer.SetSharedMesh(&mesh);
    const int index = renderer.AddAsRenderNode(queue, 0, 0, -1);
    ASSERT_EQ(0, index);
    const RenderNodeQueueEntry& entry = queue.GetEntry(index);
    EXPECT_EQ(kRendererMesh, entry.rendererType);
    EXPECT_NE(nullptr, entry.cleanupCallback);
    EXPECT_NE(nullptr, entry.batchDrawCallback);
    // The node's data lies in the queue's own byte storage and is found by the entry's offset, so
    // it can be read only while the queue still holds it.
    const MeshRenderNodeData& data = *reinterpret_cast<const MeshRenderNodeData*>(queue.GetBytes(entry.customDataOffset));
    EXPECT_EQ(renderer.GetInstanceID(), data.rendererInstanceID);
    EXPECT_EQ(nullptr, data.vertexBufferOverride);
    SharedMeshData* shared = data.sharedMeshData;
    ASSERT_NE(nullptr, shared);
    // The node holds one reference; the test holds one more to watch the
    // count past the queue's clean-up, which gives the node's back.
    const int withNode = shared->GetRefCount();
    shared->AddRef();
    queue.Cleanup();
    // One reference added by the test and one given back by Cleanup cancel out, so the count
    // equals the one taken while the node was queued.
    EXPECT_EQ(withNode, shared->GetRefCount());
    // Gives back the test's own reference, which must outlast the check above because the count is
    // read from the shared data itself.
    shared->Release(kMemVertexData);
}

TEST_F(MeshRendererTest, AMeshDestroyedWhileItsNodeIsQueuedLivesUntilTheQueuesCleanUp)
{
    // Kept as a pointer because the mesh is deleted halfway through. It also has to leave
    // m_Objects, or the list would keep a pointer to a deleted object.
    Mesh* mesh = &NewMesh();
    // The test destroys the mesh itself.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), mesh));
    Kemra::GameObject& gameObject = NewGameObject();
    MeshRenderer& renderer = Add<MeshRenderer>(gameObject);
    renderer.SetSharedMesh(mesh);
    RenderNodeQueue queue;
    const int index = renderer.AddAsRenderNode(queue, 0, 0, -1);
    ASSERT_EQ(0, index);
    const RenderNodeQueueEntry& entry = queue.GetEntry(index);
    ASSERT_NE(nullptr, entry.drawCallback);
    const MeshRenderNodeData& data = *reinterpret_cast<const MeshRenderNodeData*>(queue.GetBytes(entry.customDataOffset));
    SharedMeshData* shared = data.sharedMeshData;
    ASSERT_NE(nullptr, shared);
    ChannelAssigns channels;
    channels.Bind(0, 0);   // the vertex channel into slot 0
    // The node draws sub-mesh 2's triangle from the buffers it holds.
    entry.drawCallback(queue, index, channels, 2);
    // One triangle's three indices, which shows that the node can draw while its mesh is alive and
    // gives the later zero its meaning.
    EXPECT_EQ(3u, m_Device.lastDrawBuffersIndexCount);

    shared->AddRef();   // watches the count past the clean-up
    DeleteObject(mesh);
    // Deleting the mesh also clears the renderer's pointer to it, so the renderer is not left with
    // a dangling one.
    EXPECT_EQ(nullptr, renderer.GetCachedMesh());
    // The node's reference and the watcher's: the mesh gave its own back.
    EXPECT_EQ(2, shared->GetRefCount());
    // The sub-mesh table is still readable through the node after the mesh has gone, because the
    // node's reference keeps the shared data alive.
    EXPECT_EQ(4u, data.sharedMeshData->m_SubMeshes.size());
    // The device buffers went with the mesh: the node still reads only what
    // it holds (under AddressSanitizer a read of the freed mesh stops here)
    // and draws nothing.
    m_Device.lastDrawBuffersIndexCount = 0;
    entry.drawCallback(queue, index, channels, 2);
    // The recorded count was set to zero before the call, so this cannot be the 3 of the first
    // draw.
    EXPECT_EQ(0u, m_Device.lastDrawBuffersIndexCount);

    queue.Cleanup();
    // Only the watcher's reference is left, and the release below gives up the last one.
    EXPECT_EQ(1, shared->GetRefCount());
    shared->Release(kMemVertexData);
}

TEST_F(MeshRendererTest, AFilterStoredWithTheFormerMeshFieldNameReadsItsMesh)
{
    Mesh& mesh = NewMesh();
    Kemra::GameObject& gameObject = NewGameObject();
    MeshFilter& stored = Add<MeshFilter>(gameObject);
    stored.SetSharedMesh(&mesh);
    // The filter's tree as older files stored it: the mesh field under its former name.
    TypeTree tree;
    GenerateTypeTree(stored, tree, 0);
    // Exactly one field must be renamed; with none, the test would read the present name and prove
    // nothing.
    ASSERT_EQ(1, RenameTreeFields(tree, "m_Mesh", "m_LodMesh"));
    // Only the tree was changed, so bytes written by the present code also serve as the older
    // data: the tree alone tells the reader what the field is called.
    const std::vector<uint8_t> bytes = WriteObjectBytes(stored);

    Kemra::GameObject& other = NewGameObject();
    MeshFilter& read = Add<MeshFilter>(other);
    // The second filter starts empty, so the mesh found at the end can only have come from the
    // bytes.
    ASSERT_EQ(nullptr, static_cast<Mesh*>(read.GetSharedMesh()));
    // The reader must use up every byte, which shows that it stayed in step with the tree, as well
    // as find the mesh under its former name.
    EXPECT_EQ(bytes.size(), ReadObjectWithTypeTree(tree, bytes, read));
    EXPECT_EQ(&mesh, static_cast<Mesh*>(read.GetSharedMesh()));
}
