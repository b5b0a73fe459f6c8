#pragma once

#include <cstdint>

#include "Runtime/Graphics/BaseRenderer.h"

class Mesh;
class RenderNodeQueue;
class SharedMeshData;
struct ChannelAssigns;
struct MeshBuffers;

// Drawing a batch of mesh draws that the render loop collected (one renderer
// kind, one pass): runs of sub-meshes of one statically combined mesh as one
// draw with several ranges, runs of small meshes moved into world space on
// the CPU as one dynamic chunk, and everything else one by one. The same
// decisions are made over live renderers and over render node queue entries.
// Main thread only (the device's thread).

// Limits of the batches.
constexpr int kMaxDynamicBatchMeshVertices = 300;
constexpr int kMaxDynamicBatchMeshVertexChannels = 900;
constexpr int kMaxDynamicBatchIndices = 32000;
constexpr int kMaxDynamicBatchVertices = 0x10000;

// What a batch entry draws, by renderer kind: mesh renderers give their
// cached mesh, static-batch mesh ID, instance ID and additional-streams
// mesh; kinds from 10 on the mesh they report; other kinds nothing.
struct BatchRendererInfo
{
    Mesh* mesh = nullptr;
    int staticBatchMeshID = 0;
    int rendererInstanceID = 0;
    Mesh* additionalStreams = nullptr;
};
BatchRendererInfo GetBatchRendererInfo(BaseRenderer& renderer);

// False above 300 vertices or without index data; else vertices x the
// channels of `channelMask` within 900.
bool CanDynamicBatch(const SharedMeshData& mesh, uint32_t channelMask, int vertexCount);
// The subset clamped into the mesh's sub-meshes; 0 without sub-meshes.
int GetClampedSubMeshIndex(int subMeshCount, int subset);

// Draws the entries of live renderers. With `perObjectProperties` the first
// entry's property block goes to the device as per-object values, else as
// program parameters.
void RenderMeshBatch(const BatchEntry* entries, int count, bool dynamicBatching, const ChannelAssigns& channels,
    bool perObjectProperties);
// The same over render node queue entries (each entry's node index) whose
// data is a MeshRenderNodeData; single draws go through each node's draw
// callback, and the device's references on shared mesh data are counted atomically.
void RenderMeshNodeBatch(const RenderNodeQueue& queue, const BatchEntry* entries, int count, bool dynamicBatching,
    const ChannelAssigns& channels);
