// Reads arbitrary bytes as a stored mesh through the three readers, then
// walks what the read left: every channel iterated over every vertex, a
// relayout, a subset copy, a byte swap, the sub-mesh ranges and an upload on
// the recording device. None may touch memory outside the mesh's blocks.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/fuzz/MeshReadFuzzSupport.h"

using namespace meshfuzz;

namespace
{
volatile uint8_t s_Sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    static RecordingGfxDevice* device = nullptr;
    if (device == nullptr)
    {
        device = new RecordingGfxDevice();
        SetGfxDevice(device);
    }
    if (size == 0)
        return 0;
    Mesh* mesh = Make();
    ReadSelected(*mesh, data[0], data + 1, size - 1);
    const VertexData& vertices = mesh->GetVertexData();
    WalkChannels(vertices, s_Sink);
    {
        VertexData subset(vertices, vertices.GetChannelMask() & 0x0Fu);
        if (subset.GetVertexCount() > Mesh::kMaxVertexCount)
            subset.Resize(0, 0, 0, VertexStreamsLayout::SingleStream, VertexChannelFormats::Default);
        WalkChannels(subset, s_Sink);
        subset.SwapEndianness();
        subset.Resize(subset.GetVertexCount() / 2 + 1, 0x01u, 0, VertexStreamsLayout::SingleStream,
            VertexChannelFormats::Default);
        WalkChannels(subset, s_Sink);
    }
    // A stored count without channels needs no block; relaying it out would.
    if (mesh->GetVertexCount() <= Mesh::kMaxVertexCount)
        mesh->ResizeVertices(mesh->GetVertexCount(), mesh->GetAvailableChannels() | 0x1u);
    for (int i = 0; i < mesh->GetSubMeshCount(); ++i)
    {
        mesh->UpdateSubMeshVertexRange(i);
        mesh->RecalculateSubMeshBounds(i);
    }
    mesh->UploadToDevice();
    MeshBuffers buffers;
    mesh->GetMeshBuffers(buffers, 0xFFu);
    mesh->MainThreadCleanup();
    delete mesh;
    return 0;
}
