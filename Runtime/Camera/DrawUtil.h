#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Mesh;
class RenderNodeQueue;
struct ChannelAssigns;
struct MeshBuffers;

// Turning a request to draw a mesh subset into device draws: from a mesh's
// device buffers, from a mesh renderer's render node, immediately for
// scripts, and without vertex buffers. A subset index is clamped into the
// mesh's sub-meshes. Main thread only (the device's thread).
namespace DrawUtil
{
// One subset from buffers the caller got from the mesh. Nothing is drawn for
// an empty range.
void DrawMeshBuffersRaw(const MeshBuffers& buffers, const Mesh& mesh, const ChannelAssigns& channels, int subset);
// One subset, uploading the mesh's changed data first.
void DrawMesh(const ChannelAssigns& channels, Mesh& mesh, int subset);

// The draw and clean-up callbacks mesh renderers put into their render node
// queue entries; the entry's custom data is a MeshRenderNodeData.
void DrawQueueEntryMesh(const RenderNodeQueue& queue, int entryIndex, const ChannelAssigns& channels, int subset);
void ReleaseQueueEntryMesh(RenderNodeQueue& queue, int entryIndex);

// Draws the subset (-1: every subset in order) with the pass the caller set,
// placed by `matrix`, seen by the current camera when there is one. The
// device's world and view matrices are restored afterwards.
void DrawMeshNowImpl(Mesh& mesh, int subset, const Matrix4x4f& matrix, const ChannelAssigns& channels,
    int transformType);
// With the channels of the pass the caller set, as a plain placement.
void DrawMeshNow(Mesh& mesh, int subset, const Matrix4x4f& matrix, const ChannelAssigns& channels);
// GUI and text meshes: subset 0 of the mesh.
void DrawMeshForGUI(const ChannelAssigns& channels, Mesh& mesh, uint32_t channelMask);
}

// Draws without vertex buffers. Instanced draws need instancing ("Can't do
// instanced Graphics.DrawProcedural" otherwise); counted in the frame's
// statistics.
void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount);
// The draw's arguments come from a device buffer. Needs instancing and
// indirect draws ("Can't do indirect Graphics.DrawProcedural") and a buffer
// ("Graphics.DrawProcedural with invalid buffer").
void DrawProceduralIndirect(GfxPrimitiveType topology, uint32_t argumentBuffer, uint32_t byteOffset);
