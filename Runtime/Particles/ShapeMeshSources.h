#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Particles/Rand.h"

class SharedMeshData;
#include "Runtime/Mesh/CPUSkinningData.h"

// One triangle of a mesh emission source: the tint of its sub-mesh, its
// area and its three vertices.
struct ShapeTriangle
{
    ColorRGBA32 color;
    float area;
    uint16_t index[3];
};

// Where mesh emission places particles: a vertex (each triangle corner
// equally likely), a point on an edge, or a point inside a triangle.
enum ShapeMeshPlacement
{
    kShapePlacementVertex = 0,
    kShapePlacementEdge = 1,
    kShapePlacementTriangle = 2
};

// What sampling reads: the borrowed mesh data and the table built from it.
struct ShapeMeshSource
{
    const SharedMeshData* mesh = nullptr;
    const ShapeTriangle* triangles = nullptr;
    size_t triangleCount = 0;
    float totalArea = 0.0f;
    bool useMeshColors = false;
    // The skinned pose, or null for the mesh as stored.
    const CPUSkinningData* skinning = nullptr;
};

// A vertex's position and normal moved by its bone influences: the weighted
// sum of its bones' matrices, the position as a point, the normal by the
// 3x3 part (not normalized).
void GetSkinnedVertex(const CPUSkinningData& skinning, uint32_t vertex, Vector3f& position, Vector3f& normal);

// The triangles of the selected sub-meshes (all of them, or only
// `selectedSubMesh` when it is 0 or more), sorted by area, largest first;
// strips become lists. `tints` holds one colour per sub-mesh (null: white).
// False, with an empty table, when a selected sub-mesh has another topology
// or cannot be read; an index past the vertex data makes the mesh unusable
// with one logged error naming `meshName`.
bool BuildShapeTriangleTable(const SharedMeshData& mesh, int selectedSubMesh, const ColorRGBA32* tints,
    const char* meshName, dynamic_array<ShapeTriangle>& table, float& totalArea);

// One sample by placement mode: position, normal (not normalized) and
// colour. False, nothing written, when the table names a vertex the
// borrowed data lacks (a mesh changed since its table was built).
bool SampleMeshVertex(Rand& random, const ShapeMeshSource& source, Vector3f& position, Vector3f& normal,
    ColorRGBA32& color);
bool SampleMeshSurface(Rand& random, const ShapeMeshSource& source, bool edge, Vector3f& position, Vector3f& normal,
    ColorRGBA32& color);

// c × (C + 1) >> 8 per channel: a particle colour tinted by a mesh colour.
ColorRGBA32 TintParticleColor(ColorRGBA32 particle, ColorRGBA32 tint);
