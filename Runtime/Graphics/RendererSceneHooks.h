#pragma once

#include <cstdint>

#include "Runtime/Graphics/RenderNodeQueue.h"

class AABB;
class BaseRenderer;
class Mesh;
struct ChannelAssigns;
struct MeshBuffers;

// What renderers need of the culling scene and the draw utilities, which sit
// above them; the camera subsystem installs it. With no hooks (or a null
// member) nothing joins a scene and nothing is drawn.
struct RendererSceneHooks
{
    // The new node's handle; -1 while the scene is locked for culling.
    int (*addRenderer)(BaseRenderer& renderer);
    void (*removeRenderer)(int handle);
    // Queues the node's bounds for a refresh, at most once until refreshed.
    void (*markNodeDirty)(int handle);
    // Stores the bounds and the node's will-render flag, layer and LOD data,
    // and clears its bounds-dirty byte.
    void (*updateNode)(int handle, const AABB& worldBounds, bool wantsWillRender, int layer, int lodGroupIndex,
        uint32_t lodMask);
    void (*setNodeLayer)(int handle, int layer);
    void (*setNodeWantsWillRender)(int handle, bool wants);
    // Draws one sub-mesh with the pass already set.
    void (*drawMesh)(const ChannelAssigns& channels, Mesh& mesh, int subset);
    // Draws one queued mesh node.
    RenderNodeDrawCallback drawMeshNode;
    // Draws one sub-mesh from buffers the caller took (and may have changed).
    void (*drawMeshBuffers)(const MeshBuffers& buffers, const Mesh& mesh, const ChannelAssigns& channels, int subset);
};
void SetRendererSceneHooks(const RendererSceneHooks* hooks);
const RendererSceneHooks& GetRendererSceneHooks();
