#pragma once

#include "ScriptAPI/core/Behaviours.h"

// A script component of "KemraTests.dll" that finds "Unlit/Color" by name
// at its Start, makes a material of it with "_Color" (0, 0.5, 1, 1) and
// gives it to the target renderer, so the picture shows whether the shader
// name map found the shader. It logs "ShaderFindProbe: found Unlit/Color"
// or "ShaderFindProbe: Unlit/Color not found". `packed` names the shader
// asset only so that the build packs it.
namespace kemratests
{
struct ShaderFindProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "KemraTests.ShaderFindProbe";
    KemraEngine::Object* target;
    KemraEngine::Object* packed;

    void Start();
};
}
