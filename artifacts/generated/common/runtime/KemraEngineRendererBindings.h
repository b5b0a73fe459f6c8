#pragma once

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.Renderer over the renderer's own operations, of
// KemraEngine.MeshFilter, and Graphics' immediate mesh draw and blits. The renderer itself raises
// NullReferenceException (no message) when null or destroyed; material
// arguments pass null through. Main thread only.

bool Renderer_Get_Custom_PropEnabled(ScriptingObjectPtr self);
void Renderer_Set_Custom_PropEnabled(ScriptingObjectPtr self, bool value);
// Material 0 as the renderer's own copy, made on first access.
ScriptingObjectPtr Renderer_Get_Custom_PropMaterial(ScriptingObjectPtr self);
// Slot 0 takes the material (0 for null); an empty list grows to one slot,
// a longer one keeps its length.
void Renderer_Set_Custom_PropMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material);
// Null without materials; else material 0 as stored.
ScriptingObjectPtr Renderer_Get_Custom_PropSharedMaterial(ScriptingObjectPtr self);
void Renderer_Set_Custom_PropSharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material);
// Every slot as the renderer's own copy.
ScriptingArrayPtr Renderer_Get_Custom_PropMaterials(ScriptingObjectPtr self);
// Every slot as stored; null for a gone material.
ScriptingArrayPtr Renderer_Get_Custom_PropSharedMaterials(ScriptingObjectPtr self);
// One slot per element, 0 for a gone material; a null array raises
// NullReferenceException "material array is null".
void Renderer_Set_Custom_PropSharedMaterials(ScriptingObjectPtr self, ScriptingArrayPtr materials);
// The world box of the game object's renderer; all zero for an empty box.
void Renderer_CUSTOM_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value);

// The filter's own copy of its mesh, made on first access; setting takes the
// mesh as shared (null clears it).
ScriptingObjectPtr MeshFilter_Get_Custom_PropMesh(ScriptingObjectPtr self);
void MeshFilter_Set_Custom_PropMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh);

// Draws sub-mesh `subsetIndex` (-1: every one) of the mesh now with the pass
// the last successful Material.SetPass set. Logs and draws nothing when no
// such pass is set (before the mesh is looked at) or the sub-mesh does not exist.
void Graphics_CUSTOM_INTERNAL_CALL_Internal_DrawMeshNow2(ScriptingObjectPtr mesh, Matrix4x4f* matrix,
    int32_t subsetIndex);

// Graphics' blits over the engine's (Runtime/Camera/GraphicsBlit.h): a null
// destination is the back buffer, a null source grabs the active target. A
// source that is not a render texture is logged and nothing is drawn; a null
// material raises NullReferenceException (the forwarders refuse it first).
void Graphics_CUSTOM_Blit(ScriptingObjectPtr source, ScriptingObjectPtr destination);
void Graphics_CUSTOM_Internal_BlitMaterial(ScriptingObjectPtr source, ScriptingObjectPtr destination,
    ScriptingObjectPtr material, int32_t pass, bool setTarget);
// `offsets` is a KemraEngine.Vector2 array; null or empty is logged by the blit.
void Graphics_CUSTOM_Internal_BlitMultiTap(ScriptingObjectPtr source, ScriptingObjectPtr destination,
    ScriptingObjectPtr material, ScriptingArrayPtr offsets);
