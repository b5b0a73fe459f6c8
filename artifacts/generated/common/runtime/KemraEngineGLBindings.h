#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.GL: the scripts' immediate-mode calls on the current
// device, and the matrix stacks behind PushMatrix and PopMatrix. Main thread
// only; the stacks are not locked.

// The one set of stacks of the process, each at depth 1 with the identity
// on top when the program starts.
struct GLMatrixStacks
{
    MatrixStack world;
    MatrixStack view;
    MatrixStack projection;
};
GLMatrixStacks& GetGLMatrixStacks();

// Modes 1 lines, 4 triangles, 5 triangle strip, 7 quads; any other raises
// KemraException "Invalid mode for GL.Begin". The vertex inputs are those of
// the last successful Material.SetPass.
void GL_CUSTOM_Begin(int32_t mode);
void GL_CUSTOM_End();
void GL_CUSTOM_Vertex3(float x, float y, float z);
void GL_CUSTOM_INTERNAL_CALL_Color(ColorRGBAf* color);
// The coordinate (x, y, 0) for every texture unit.
void GL_CUSTOM_TexCoord2(float x, float y);
// The coordinate (x, y, 0) of one unit; units outside 0..3 change nothing.
void GL_CUSTOM_MultiTexCoord2(int32_t unit, float x, float y);
// The unit square, near -1 and far 100, with an identity view.
void GL_CUSTOM_LoadOrtho();
void GL_CUSTOM_INTERNAL_CALL_LoadProjectionMatrix(Matrix4x4f* matrix);
// The view matrix only; world and projection stay.
void GL_CUSTOM_LoadIdentity();
// View, world and projection each onto its stack; a full stack logs
// "Matrix stack full depth reached" and keeps its matrices.
void GL_CUSTOM_PushMatrix();
// Pops world, view and projection ("Matrix stack empty" for a stack at depth
// 1, which stays), then sets the device's view, world and projection from
// the tops, in that order.
void GL_CUSTOM_PopMatrix();
// Clears the active target: colour when `clearColor`, depth and stencil (to
// 0) when `clearDepth`. Both false still reaches the device with no flags.
void GL_CUSTOM_INTERNAL_CALL_Internal_Clear(bool clearDepth, bool clearColor, ColorRGBAf* backgroundColor, float depth);
// Clears depth (when asked) and draws the camera's skybox through the
// lighting module; a null camera does nothing.
void GL_CUSTOM_ClearWithSkybox(bool clearDepth, ScriptingObjectPtr camera);

// Natives of KemraEngine.Gizmos: gizmos are drawn by the editor only, so in
// a player every member does nothing.
void Gizmos_CUSTOM_INTERNAL_CALL_DrawLine(Vector3f* from, Vector3f* to);
void Gizmos_CUSTOM_INTERNAL_CALL_DrawWireSphere(Vector3f* center, float radius);
void Gizmos_CUSTOM_INTERNAL_CALL_DrawSphere(Vector3f* center, float radius);
void Gizmos_CUSTOM_INTERNAL_CALL_DrawWireCube(Vector3f* center, Vector3f* size);
void Gizmos_CUSTOM_INTERNAL_set_color(ColorRGBAf* color);
