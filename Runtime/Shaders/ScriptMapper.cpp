/*
 * Keeps the register of shaders by name and answers lookups in it. Additions go into the map from
 * shader to name; the reverse map, which may hold several shaders under one name, is then rebuilt
 * from it. A lookup tries the exact name first and then, once, the current name of a renamed
 * shader.
 */
#include "Runtime/Shaders/ShaderClasses.h"

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

void NameToObjectMap::RebuildLookup()
{
    m_NameToObject.clear();
    for (const auto& [shader, name] : m_ObjectToName)
        m_NameToObject.emplace(name, shader);
}

IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)

Shader* ScriptMapper::FindShaderExact(const char* name) const
{
    Shader* found = nullptr;
    const auto range = m_Shaders.m_NameToObject.equal_range(EngineString(name));
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* shader = it->second;
        if (shader == nullptr)
            continue;
        // Hidden copies (made at run time for a build step) must not shadow
        // the shader the project ships under the same name.
        const uint32_t hideFlags = (uint32_t)shader->GetHideFlags();
        // The first live shader is taken whatever its flags, and a later one replaces it unless
        // all the hidden bits are set. A hidden copy is thus returned only when no visible shader
        // has the name.
        if (found == nullptr || (hideFlags & kHiddenShaderFlags) != kHiddenShaderFlags)
            found = shader;
    }
    return found;
}

Shader* ScriptMapper::FindShader(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    if (Shader* shader = FindShaderExact(name))
        return shader;
    const char* current = LookupLegacyShaderName(name);
    return current != nullptr ? FindShaderExact(current) : nullptr;
}

void ScriptMapper::AddShader(Shader* shader, const char* name)
{
    if (shader != nullptr)
        AddShader(PPtr<Shader>(shader), name);
}

void ScriptMapper::AddShader(PPtr<Shader> shader, const char* name)
{
    if (shader.GetInstanceID() == 0 || name == nullptr)
        return;
    m_Shaders.m_ObjectToName.emplace(shader, EngineString(name));
    m_Shaders.RebuildLookup();
}

ScriptMapper* GetScriptMapperPtr()
{
    return static_cast<ScriptMapper*>(GetManagerPtrFromContext(kScriptMapper));
}
