#pragma once

#include <cstddef>
#include <cstdint>

class Mesh;

// What the mesh asks of the physics module: physics meshes from the mesh's
// geometry or from baked bytes, and their release. Installed by the physics
// module; while it is not installed (no physics module registered) no
// physics meshes exist and baked bytes are skipped. Kinds: 1 convex, 0 triangle.
struct MeshPhysicsHooks
{
    void* (*createMeshCollision)(Mesh& mesh, int kind);
    void* (*createMeshFromCookedData)(int kind, const uint8_t* bytes, size_t size);
    void (*releaseTriangleMesh)(void* mesh);
    void (*releaseConvexMesh)(void* mesh);
};
void SetMeshPhysicsHooks(const MeshPhysicsHooks* hooks);
const MeshPhysicsHooks& GetMeshPhysicsHooks();
