/*
 * Keeps the shared data of a mesh, and of an optional additional mesh, referenced from Init to
 * Release, so that GetMeshBuffers can work from the node data without the Mesh objects.
 */
#include "Runtime/Mesh/MeshRenderNodeData.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mesh/Mesh.h"

void MeshRenderNodeData::Init(MeshRenderNodeData& data, Mesh& mesh, Mesh* additionalMesh, int32_t rendererInstanceID,
    VertexBuffer* vertexBufferOverride)
{
    data.sharedMeshData = mesh.AcquireSharedMeshData();
    data.renderingData = mesh.AcquireSharedMeshRenderingData();
    // Without an additional mesh both pointers stay null, which is how Release knows there is
    // nothing to give back.
    data.additionalSharedMeshData = additionalMesh != nullptr ? additionalMesh->AcquireSharedMeshData() : nullptr;
    data.additionalRenderingData = additionalMesh != nullptr ? additionalMesh->AcquireSharedMeshRenderingData() : nullptr;
    data.rendererInstanceID = rendererInstanceID;
    data.vertexBufferOverride = vertexBufferOverride;
}

bool MeshRenderNodeData::GetMeshBuffers(const MeshRenderNodeData& data, uint32_t channels, MeshBuffers& out)
{
    return FillMeshBuffers(*data.sharedMeshData, *data.renderingData, data.additionalSharedMeshData,
        data.additionalRenderingData, data.vertexBufferOverride, channels, out);
}

// Call once per Init: the main pair is released without a null check, and the pointers are cleared
// afterwards, so the data needs a new Init before further use.
void MeshRenderNodeData::Release(MeshRenderNodeData& data)
{
    data.sharedMeshData->Release(kMemVertexData);
    data.renderingData->Release(kMemVertexData);
    if (data.additionalSharedMeshData != nullptr)
        data.additionalSharedMeshData->Release(kMemVertexData);
    if (data.additionalRenderingData != nullptr)
        data.additionalRenderingData->Release(kMemVertexData);
    data.sharedMeshData = data.additionalSharedMeshData = nullptr;
    data.renderingData = data.additionalRenderingData = nullptr;
}
