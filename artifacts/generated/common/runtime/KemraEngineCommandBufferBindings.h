#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.Rendering.CommandBuffer. The script object's first
// field holds one reference to the native buffer (null once released); every
// member but ReleaseBuffer raises NullReferenceException (no message) for a
// null object or a released buffer. Engine objects go into the stream by
// instance ID (0 for null: the command then draws nothing when it runs). A
// target comes as its three fields: built-in type, temporary's name ID (-1:
// none), texture instance ID. Main thread, but for ReleaseBuffer, which the
// finaliser may call on its own thread (the reference count is atomic).

// A new empty buffer into the field.
void CommandBuffer_CUSTOM_InitBuffer(ScriptingObjectPtr self);
// Gives the field's reference back and clears the field; a second call does
// nothing. Cameras give a buffer's temporaries back at the end of each frame,
// so a last release on the finaliser's thread frees the buffer alone.
void CommandBuffer_CUSTOM_ReleaseBuffer(ScriptingObjectPtr self);
ScriptingStringPtr CommandBuffer_Get_Custom_PropName(ScriptingObjectPtr self);
// A null name is the empty name.
void CommandBuffer_Set_Custom_PropName(ScriptingObjectPtr self, ScriptingStringPtr value);
int32_t CommandBuffer_Get_Custom_PropSizeInBytes(ScriptingObjectPtr self);
void CommandBuffer_CUSTOM_Clear(ScriptingObjectPtr self);
// A null property block (or one without values) records none.
void CommandBuffer_CUSTOM_INTERNAL_CALL_DrawMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh, Matrix4x4f* matrix,
    ScriptingObjectPtr material, int32_t submeshIndex, int32_t shaderPass, ScriptingObjectPtr properties);
void CommandBuffer_CUSTOM_INTERNAL_CALL_DrawProcedural(ScriptingObjectPtr self, Matrix4x4f* matrix,
    ScriptingObjectPtr material, int32_t shaderPass, int32_t topology, int32_t vertexCount, int32_t instanceCount);
void CommandBuffer_CUSTOM_DrawRenderer(ScriptingObjectPtr self, ScriptingObjectPtr renderer, ScriptingObjectPtr material,
    int32_t submeshIndex, int32_t shaderPass);
void CommandBuffer_CUSTOM_Internal_SetRenderTarget(ScriptingObjectPtr self, int32_t type, int32_t nameID,
    int32_t instanceID);
void CommandBuffer_CUSTOM_Internal_SetRenderTargets(ScriptingObjectPtr self, ScriptingArrayPtr colors,
    int32_t depthType, int32_t depthNameID, int32_t depthInstanceID);
void CommandBuffer_CUSTOM_Internal_IssuePluginEvent(ScriptingObjectPtr self, void* callback, int32_t eventID);
void CommandBuffer_CUSTOM_Internal_Blit(ScriptingObjectPtr self, int32_t sourceType, int32_t sourceNameID,
    int32_t sourceInstanceID, int32_t destinationType, int32_t destinationNameID, int32_t destinationInstanceID,
    ScriptingObjectPtr material, int32_t pass);
// Depth first, as the stream stores the clear flags.
void CommandBuffer_CUSTOM_INTERNAL_CALL_ClearRenderTarget(ScriptingObjectPtr self, bool clearDepth, bool clearColor,
    ColorRGBAf* backgroundColor, float depth);
void CommandBuffer_CUSTOM_GetTemporaryRT(ScriptingObjectPtr self, int32_t nameID, int32_t width, int32_t height,
    int32_t depthBuffer, int32_t filterMode, int32_t format, int32_t readWrite, int32_t antiAliasing);
void CommandBuffer_CUSTOM_ReleaseTemporaryRT(ScriptingObjectPtr self, int32_t nameID);
void CommandBuffer_CUSTOM_SetGlobalFloat(ScriptingObjectPtr self, int32_t nameID, float value);
void CommandBuffer_CUSTOM_INTERNAL_CALL_SetGlobalVector(ScriptingObjectPtr self, int32_t nameID, Vector4f* value);
void CommandBuffer_CUSTOM_INTERNAL_CALL_SetGlobalMatrix(ScriptingObjectPtr self, int32_t nameID, Matrix4x4f* value);
void CommandBuffer_CUSTOM_Internal_SetGlobalTexture(ScriptingObjectPtr self, int32_t nameID, int32_t type,
    int32_t targetNameID, int32_t instanceID);

// The native buffer behind a script CommandBuffer, for the camera's and the
// light's natives; raises as above.
class RenderingCommandBuffer;
RenderingCommandBuffer& ScriptingCommandBufferToNative(ScriptingObjectPtr buffer);
