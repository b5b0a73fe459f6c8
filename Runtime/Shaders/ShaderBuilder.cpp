#include "Runtime/Shaders/ShaderBuilder.h"

#include "Runtime/Shaders/ShaderTextParser.h"
#include "Runtime/Shaders/Tesslar.h"

namespace Tesslar
{
IntShader* ParseAndBuildShader(const char*, dynamic_array<PPtr<Shader>>&, bool, int, Shader*, ShaderErrors&)
{
    // Tesslar text is not parsed yet: every shader falls to the default.
    SetParseShaderName("");
    return nullptr;
}
}
