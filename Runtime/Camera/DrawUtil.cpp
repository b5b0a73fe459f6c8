/*
 * Turns draw requests into device draws, for meshes through DrawRange and for procedural geometry
 * by calling the device directly. A mesh request first obtains its buffers, from the Mesh itself
 * or from the node data stored in a queue entry, then clamps the subset, builds a range and
 * submits it. The range depends on the program the device currently has, so the pass must be set
 * before any of these calls. Requests without buffers or sub-meshes end silently, whereas the
 * procedural draws log an error when the device lacks a capability.
 */
#include "Runtime/Camera/DrawUtil.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshRenderNodeData.h"

namespace
{
// Tessellation stages: a program with them draws strips from their triangle lists.
constexpr int kHullStage = 4;
constexpr int kDomainStage = 5;
// Scripts draw with a uniformly scaled placement.
constexpr int kDrawMeshNowTransformType = 1;

// Clamped into [0, last]: an index above the last draws the last sub-mesh,
// one below 0 the first (a negative index would read before the array).
int ClampSubset(int subset, int subMeshCount)
{
    // The outer max keeps the upper bound at 0 when there are no sub-meshes, since std::clamp is
    // undefined with a high bound below its low one. With 3 sub-meshes, 7 becomes 2 and -4 becomes
    // 0.
    const int last = std::max(subMeshCount - 1, 0);
    return std::clamp(subset, 0, last);
}

bool ProgramUsesTessellation(const GfxDevice& device)
{
    return device.DoesProgramUseStage(kHullStage) || device.DoesProgramUseStage(kDomainStage);
}

void DrawRange(GfxDevice& device, const MeshBuffers& buffers, const DrawBuffersRange& range, const ChannelAssigns& channels)
{
    // Both counts must be zero to skip: a range with vertices but no indices still reaches the
    // device.
    if (range.indexCount == 0 && range.vertexCount == 0)
        return;
    device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, (int)buffers.vertexStreamCount, &range, 1,
        buffers.vertexDeclaration, channels);
}
}

void DrawUtil::DrawMeshBuffersRaw(const MeshBuffers& buffers, const Mesh& mesh, const ChannelAssigns& channels, int subset)
{
    // Clamping cannot protect an empty mesh, as it would yield index 0, which does not exist
    // there.
    if (mesh.GetSubMeshCount() == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    DrawBuffersRange range;
    mesh.GetSubMesh(range, ClampSubset(subset, mesh.GetSubMeshCount()), ProgramUsesTessellation(device));
    DrawRange(device, buffers, range, channels);
}

void DrawUtil::DrawMesh(const ChannelAssigns& channels, Mesh& mesh, int subset)
{
    MeshBuffers buffers;
    if (mesh.GetMeshBuffers(buffers, channels.GetSourceMap()))
        DrawMeshBuffersRaw(buffers, mesh, channels, subset);
}

void DrawUtil::DrawQueueEntryMesh(const RenderNodeQueue& queue, int entryIndex, const ChannelAssigns& channels, int subset)
{
    const RenderNodeQueueEntry& entry = queue.GetEntry(entryIndex);
    // A negative offset marks an entry without custom data; 0 is a valid offset.
    if (entry.customDataOffset < 0)
        return;
    const MeshRenderNodeData& data = *reinterpret_cast<const MeshRenderNodeData*>(queue.GetBytes(entry.customDataOffset));
    MeshBuffers buffers;
    if (!MeshRenderNodeData::GetMeshBuffers(data, channels.GetSourceMap(), buffers))
        return;
    // The sub-meshes come from the node's shared data, so this path needs no Mesh object.
    const dynamic_array<SubMesh, 16>& subMeshes = data.sharedMeshData->m_SubMeshes;
    if (subMeshes.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    DrawBuffersRange range;
    GetSubMeshDrawRange(subMeshes[ClampSubset(subset, (int)subMeshes.size())], ProgramUsesTessellation(device), range);
    // Set only after every early return, so a skipped entry leaves the device's matrices alone.
    // Unlike DrawMeshNowImpl, nothing is restored afterwards.
    SetDeviceWorldMatrix(device, entry.worldMatrix, entry.transformType);
    if (entry.propertyBlock != nullptr)
        device.SetPerObjectProperties(entry.propertyBlock);
    DrawRange(device, buffers, range, channels);
}

void DrawUtil::ReleaseQueueEntryMesh(RenderNodeQueue& queue, int entryIndex)
{
    const RenderNodeQueueEntry& entry = queue.GetEntry(entryIndex);
    if (entry.customDataOffset < 0)
        return;
    // The entry keeps its offset after the release, so call this once per entry: a second call
    // would release the same data again.
    MeshRenderNodeData::Release(*reinterpret_cast<MeshRenderNodeData*>(queue.GetBytes(entry.customDataOffset)));
}

void DrawUtil::DrawMeshNowImpl(Mesh& mesh, int subset, const Matrix4x4f& matrix, const ChannelAssigns& channels,
    int transformType)
{
    GfxDevice& device = GetGfxDevice();
    // Held as copies, because the setters below replace the device's own values before these are
    // put back.
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    if (Camera* camera = GetRenderManager().GetCurrentCamera())
        device.SetViewMatrix(camera->GetWorldToCameraMatrix());
    SetDeviceWorldMatrix(device, matrix, transformType);
    // The -1 case has to be caught here, because DrawMesh would clamp it to sub-mesh 0. Other
    // negative values do take that route and draw the first sub-mesh.
    if (subset == -1)
    {
        for (int i = 0; i < mesh.GetSubMeshCount(); ++i)
            DrawMesh(channels, mesh, i);
    }
    else
    {
        DrawMesh(channels, mesh, subset);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void DrawUtil::DrawMeshNow(Mesh& mesh, int subset, const Matrix4x4f& matrix, const ChannelAssigns& channels)
{
    DrawMeshNowImpl(mesh, subset, matrix, channels, kDrawMeshNowTransformType);
}

void DrawUtil::DrawMeshForGUI(const ChannelAssigns& channels, Mesh& mesh, uint32_t channelMask)
{
    (void)channelMask;
    DrawMesh(channels, mesh, 0);
}

void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // A count of 1 or less passes even on devices without instancing.
    if (instanceCount > 1 && !GetGraphicsCaps().hasInstancing)
    {
        LogError("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometry(topology, vertexCount, instanceCount);
    GfxDeviceStats::FrameCounters& counters = device.GetFrameStats().m_Frame;
    counters.drawCalls += 1;
    // Counts vertices over all instances: 6 vertices drawn 100 times add 600.
    counters.vertices += vertexCount * instanceCount;
}

void DrawProceduralIndirect(GfxPrimitiveType topology, uint32_t argumentBuffer, uint32_t byteOffset)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasInstancing || !caps.gles.hasDrawIndirect)
    {
        LogError("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (argumentBuffer == 0)
    {
        LogError("Graphics.DrawProcedural with invalid buffer");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometryIndirect(topology, argumentBuffer, byteOffset);
    // Only the call is counted, since the vertex and instance counts sit in the device buffer and
    // are not known here.
    device.GetFrameStats().m_Frame.drawCalls += 1;
}
