#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Mono/ScriptingObject.h"

// Natives of KemraEngine.RenderTexture. Those taking a texture raise
// NullReferenceException (no message) for a null script object or one without
// a native object; ReleaseTemporary and set_active take null as null.

// Internal_CreateRenderTexture(KemraEngine.RenderTexture): a new texture bound to `self`.
void RenderTexture_CUSTOM_Internal_CreateRenderTexture(ScriptingObjectPtr self);
// GetTemporary(width, height, depthBuffer, format, readWrite, antiAliasing):
// a pool texture (contents not needed) for the depth bits given; null when
// the pool refuses the request or does not exist.
ScriptingObjectPtr RenderTexture_CUSTOM_GetTemporary(int32_t width, int32_t height, int32_t depthBuffer,
    int32_t format, int32_t readWrite, int32_t antiAliasing);
void RenderTexture_CUSTOM_ReleaseTemporary(ScriptingObjectPtr temp);
int32_t RenderTexture_CUSTOM_Internal_GetWidth(ScriptingObjectPtr self);
int32_t RenderTexture_CUSTOM_Internal_GetHeight(ScriptingObjectPtr self);
void RenderTexture_CUSTOM_Internal_SetWidth(ScriptingObjectPtr self, int32_t width);
void RenderTexture_CUSTOM_Internal_SetHeight(ScriptingObjectPtr self, int32_t height);
void RenderTexture_CUSTOM_Internal_SetSRGBReadWrite(ScriptingObjectPtr self, bool sRGB);
// set_depth: bits 0 or less no depth buffer, up to 16 a 16-bit one, else the deeper one.
void RenderTexture_Set_Custom_PropDepth(ScriptingObjectPtr self, int32_t bits);
int32_t RenderTexture_Get_Custom_PropFormat(ScriptingObjectPtr self);
void RenderTexture_Set_Custom_PropFormat(ScriptingObjectPtr self, int32_t format);
// get_active: the script object of the active colour target; null for the back buffer.
ScriptingObjectPtr RenderTexture_Get_Custom_PropActive();
void RenderTexture_Set_Custom_PropActive(ScriptingObjectPtr value);
// Internal_GetTexelOffset(KemraEngine.RenderTexture, out KemraEngine.Vector2).
void RenderTexture_CUSTOM_Internal_GetTexelOffset(ScriptingObjectPtr self, Vector2f* output);
