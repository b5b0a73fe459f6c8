#pragma once

#include "Runtime/Mono/ScriptingObject.h"

// Natives of KemraEngine.Mesh. The members that change a mesh, and
// RecalculateBounds, check that it is readable first: on a mesh that is not
// they change nothing and log an error naming the mesh ("Not allowed to
// access vertices on mesh '%s'" and its siblings). Each raises for a null or
// destroyed mesh.

// KemraEngine.Mesh::Internal_Create: a new mesh (label BaseObject, a run-time
// instance ID, reset, awake) bound to the script object.
void Mesh_CUSTOM_Internal_Create(ScriptingObjectPtr self);
void Mesh_CUSTOM_Clear(ScriptingObjectPtr self, bool keepVertexLayout);
// The vertex count, readable or not.
int32_t Mesh_Get_Custom_PropVertexCount(ScriptingObjectPtr self);
void Mesh_CUSTOM_RecalculateBounds(ScriptingObjectPtr self);
// Vector3[], Vector4[], Vector2[] and Color[] arrays; a null array counts as empty.
void Mesh_Set_Custom_PropVertices(ScriptingObjectPtr self, ScriptingArrayPtr values);
void Mesh_Set_Custom_PropNormals(ScriptingObjectPtr self, ScriptingArrayPtr values);
void Mesh_Set_Custom_PropTangents(ScriptingObjectPtr self, ScriptingArrayPtr values);
// A null array removes the texture-coordinate set.
void Mesh_Set_Custom_PropUv(ScriptingObjectPtr self, ScriptingArrayPtr values);
void Mesh_Set_Custom_PropUv2(ScriptingObjectPtr self, ScriptingArrayPtr values);
void Mesh_Set_Custom_PropColors(ScriptingObjectPtr self, ScriptingArrayPtr values);
// One sub-mesh of triangles (Int32[]), bounds recomputed.
void Mesh_Set_Custom_PropTriangles(ScriptingObjectPtr self, ScriptingArrayPtr indices);
