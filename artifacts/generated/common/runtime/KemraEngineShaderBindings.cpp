/*
 * Looks up shaders and property IDs by script string, and passes the support query and the global
 * LOD limit on to Shader.
 */
#include "artifacts/generated/common/runtime/KemraEngineShaderBindings.h"

#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/ShaderClasses.h"

ScriptingObjectPtr Shader_CUSTOM_Find(ScriptingStringPtr name)
{
    EngineString text;
    ScriptingStringToEngine(text, name);
    // The mapper may not exist; the search then ends in null, just as for an unknown name.
    const ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(text.c_str()) : nullptr;
    return shader != nullptr ? ScriptingObjectFromNative(shader) : nullptr;
}

bool Shader_Get_Custom_PropIsSupported(ScriptingObjectPtr self)
{
    return ScriptingObjectToNative<Shader>(self)->IsSupported();
}

void Shader_Set_Custom_PropGlobalMaximumLOD(int32_t lod)
{
    Shader::SetGlobalMaximumLOD(lod);
}

int32_t Shader_CUSTOM_PropertyToID(ScriptingStringPtr name)
{
    return ShaderPropertyIDFromScriptString(name);
}
