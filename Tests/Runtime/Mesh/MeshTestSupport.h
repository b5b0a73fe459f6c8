#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Support/RecordingGfxDevice.h"

// The channel masks the mesh tests build their vertex formats from.
constexpr uint32_t kVertex = 1u << kShaderChannelVertex;
constexpr uint32_t kNormal = 1u << kShaderChannelNormal;
constexpr uint32_t kColor = 1u << kShaderChannelColor;
constexpr uint32_t kUV0 = 1u << kShaderChannelTexCoord0;
constexpr uint32_t kUV1 = 1u << kShaderChannelTexCoord1;
constexpr uint32_t kTangent = 1u << kShaderChannelTangent;

// A recording device current, with the OpenGL ES devices' default-channel
// mask; both are put back at tear-down.
class RecordingDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedMask = GetGraphicsCaps().defaultSuppliedChannels;
        GetGraphicsCaps().defaultSuppliedChannels = 0x86;
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        GetGraphicsCaps().defaultSuppliedChannels = m_SavedMask;
    }
    RecordingGfxDevice m_Device;
    uint32_t m_SavedMask = 0;
};

// A mesh made as a script makes one: run-time instance ID, label BaseObject;
// deleted (with its clean-up) at the end of the scope.
struct MeshHandle
{
    Mesh* mesh;
    MeshHandle() : mesh(static_cast<Mesh*>(CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault)))
    {
    }
    ~MeshHandle() { DeleteObject(mesh); }
    MeshHandle(const MeshHandle&) = delete;
    MeshHandle& operator=(const MeshHandle&) = delete;
    Mesh* operator->() const { return mesh; }
    Mesh& operator*() const { return *mesh; }
};

// A quad of four positions and two triangles, readable.
inline void FillQuad(Mesh& mesh)
{
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    mesh.SetVertices(positions, 4);
    const int32_t indices[6] = {0, 1, 2, 0, 2, 3};
    mesh.SetTriangles(indices, 6, 0);
}

inline std::vector<uint8_t> WriteMesh(Mesh& mesh, TransferInstructionFlags flags = 0)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer(flags);
    writer.GetCachedWriter().InitWrite(sink);
    mesh.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

template<class Reader = StreamedReader>
inline uint64_t ReadMesh(const std::vector<uint8_t>& bytes, Mesh& mesh, TransferInstructionFlags flags = 0)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    Reader reader(flags, kMemBaseObject);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    mesh.VirtualRedirectTransfer(reader);
    return reader.GetCachedReader().End();
}
