#pragma once

#include <cstdint>

#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.Shader. Instance members raise NullReferenceException
// (no message) for a null or destroyed shader. Main thread only.

// The shader name map's answer for the name (a null name finds nothing).
ScriptingObjectPtr Shader_CUSTOM_Find(ScriptingStringPtr name);
// False while the shader draws with the error shader.
bool Shader_Get_Custom_PropIsSupported(ScriptingObjectPtr self);
void Shader_Set_Custom_PropGlobalMaximumLOD(int32_t lod);
// -1 for null; else the interned property name's ID, new names added.
int32_t Shader_CUSTOM_PropertyToID(ScriptingStringPtr name);
