#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/ScriptingTypes.h"

struct ChannelAssigns;

// What the last successful Material.SetPass set up for Graphics' immediate
// mesh draw: its shader's instance ID (0 before any) and how the pass feeds
// the vertex inputs. Main thread only.
struct ImmediateDrawState
{
    int32_t shaderInstanceID = 0;
    const ChannelAssigns* channels = nullptr;
};
ImmediateDrawState& GetImmediateDrawState();

// Natives of KemraEngine.Material over the material's own operations. The
// material itself raises NullReferenceException (no message) when null or
// destroyed; object arguments (shaders, textures) pass null through. Main
// thread only.

// The material's shader, the error shader when it has none.
ScriptingObjectPtr Material_Get_Custom_PropShader(ScriptingObjectPtr self);
// Null allowed; the properties are rebuilt for the new shader.
void Material_Set_Custom_PropShader(ScriptingObjectPtr self, ScriptingObjectPtr shader);
void Material_CUSTOM_INTERNAL_CALL_SetColor(ScriptingObjectPtr self, int32_t nameID, ColorRGBAf* color);
void Material_CUSTOM_INTERNAL_CALL_GetColor(ScriptingObjectPtr self, int32_t nameID, ColorRGBAf* value);
void Material_CUSTOM_SetTexture(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr texture);
// The texture's script object; null when unset.
ScriptingObjectPtr Material_CUSTOM_GetTexture(ScriptingObjectPtr self, int32_t nameID);
// Scale x, scale y, offset x, offset y of the named texture property.
void Material_CUSTOM_Internal_GetTextureScaleAndOffset(ScriptingObjectPtr self, ScriptingStringPtr propertyName,
    Vector4f* value);
// Each writes its half and keeps the other.
void Material_CUSTOM_INTERNAL_CALL_SetTextureOffset(ScriptingObjectPtr self, ScriptingStringPtr propertyName,
    Vector2f* offset);
void Material_CUSTOM_INTERNAL_CALL_SetTextureScale(ScriptingObjectPtr self, ScriptingStringPtr propertyName,
    Vector2f* scale);
void Material_CUSTOM_INTERNAL_CALL_SetMatrix(ScriptingObjectPtr self, int32_t nameID, Matrix4x4f* matrix);
void Material_CUSTOM_SetFloat(ScriptingObjectPtr self, int32_t nameID, float value);
float Material_CUSTOM_GetFloat(ScriptingObjectPtr self, int32_t nameID);
bool Material_CUSTOM_HasProperty(ScriptingObjectPtr self, int32_t nameID);
// Passes of the active subshader of the material's shader.
int32_t Material_Get_Custom_PropPassCount(ScriptingObjectPtr self);
// New materials bound to `self` with hide flags 0: of a shader made from
// the source text, of a shader (a null or destroyed one raises
// NullReferenceException), or a copy of a material (likewise).
void Material_CUSTOM_Internal_CreateWithString(ScriptingObjectPtr self, ScriptingStringPtr contents);
void Material_CUSTOM_Internal_CreateWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader);
void Material_CUSTOM_Internal_CreateWithMaterial(ScriptingObjectPtr self, ScriptingObjectPtr source);
// Sets up pass `pass` of subshader 0 for immediate drawing and records it;
// an index outside the passes logs and answers false, the record unchanged.
bool Material_CUSTOM_SetPass(ScriptingObjectPtr self, int32_t pass);

// Natives of KemraEngine.MaterialPropertyBlock over the native property
// sheet its first field holds (one reference, given back by DestroyBlock).
// A null or released block raises NullReferenceException on SetVector.
void MaterialPropertyBlock_CUSTOM_InitBlock(ScriptingObjectPtr self);
void MaterialPropertyBlock_CUSTOM_DestroyBlock(ScriptingObjectPtr self);
void MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_SetVector(ScriptingObjectPtr self, int32_t nameID, Vector4f* value);
