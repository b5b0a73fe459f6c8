#pragma once

#include "Runtime/Core/LinkedList.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// Draws the mesh its game object's MeshFilter hands it with the renderer's
// materials: one subset at a time, or as render nodes that hold their own
// references to the mesh's shared data.
// Thread safety: main thread; queued nodes are read by the render loop.
class MeshRenderer : public Renderer
{
public:
    static constexpr int kClassID = 23;
    static constexpr bool kIsAbstract = false;
    typedef Renderer Super;
    static const char* GetClassStringStatic() { return "MeshRenderer"; }

    explicit MeshRenderer(MemoryLabel label);
    ~MeshRenderer() override {}
    int GetClassID() const override { return kClassID; }
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    DECLARE_OBJECT_SERIALIZE()

    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass();

    void UpdateLocalAABB() override;
    bool CanDynamicBatch() const override { return m_BatchingDisabled == 0; }
    bool SupportsBatching() const { return m_BatchingDisabled == 0; }
    // Draws one subset with the pass already set, after the property block.
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    int AddAsRenderNode(RenderNodeQueue& queue, int sceneListIndex, int sceneNodeIndex, int tagID) override;
    int GetStaticBatchMeshID() const override;
    int GetMeshBatchKey() const override { return int(GetMeshHandle()); }
    uint32_t GetMeshHandle() const;

    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_MeshReference; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetAdditionalVertexStreams() const { return m_AdditionalVertexStreams; }
    void SetAdditionalVertexStreams(PPtr<Mesh> mesh) { m_AdditionalVertexStreams = mesh; }
    void UpdateCachedMesh();

    // Mesh messages.
    void DidModifyMesh();
    void DidDeleteMesh();

    PPtr<Mesh> m_AdditionalVertexStreams;

private:
    ListNode<Object> m_MeshUserNode;
    Mesh* m_CachedMesh = nullptr;
    PPtr<Mesh> m_MeshReference;
    uint8_t m_BatchingDisabled = 0;
};

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams");
}
