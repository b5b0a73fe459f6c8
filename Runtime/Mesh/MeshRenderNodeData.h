#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Mesh/MeshVertexFormat.h"

class Mesh;
class SharedMeshData;
class SharedMeshRenderingData;

// What a mesh renderer's render node keeps of its meshes, in the node data
// of the render node queue: counted references to the mesh's shared data and
// its uploaded buffers (and the additional-streams mesh's, when there is
// one), the renderer's instance ID and a vertex buffer drawn in place of the
// mesh's first stream (a skinned renderer's deformed vertices). The
// references keep a mesh deleted while its nodes are queued alive until the
// queue's clean-up releases them.
// Thread safety: filled on the main thread; read by the render loop.
struct MeshRenderNodeData
{
    SharedMeshData* sharedMeshData;
    SharedMeshData* additionalSharedMeshData;
    SharedMeshRenderingData* renderingData;
    SharedMeshRenderingData* additionalRenderingData;
    int32_t rendererInstanceID;
    VertexBuffer* vertexBufferOverride;

    // Takes one reference on each shared object of the meshes.
    static void Init(MeshRenderNodeData& data, Mesh& mesh, Mesh* additionalMesh, int32_t rendererInstanceID,
        VertexBuffer* vertexBufferOverride);
    // The buffers to draw for `channels`; false, with an empty result, when
    // the mesh has no uploaded vertices.
    static bool GetMeshBuffers(const MeshRenderNodeData& data, uint32_t channels, MeshBuffers& out);
    // Releases the references Init took (the additional ones when present).
    static void Release(MeshRenderNodeData& data);
};
