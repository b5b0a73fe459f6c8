#pragma once

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/Tesslar.h"

class Shader;

namespace Tesslar
{
class IntShader;

// Parses Tesslar text and builds its runtime shader: null when the text does
// not parse, the parse reported an error, or no subshader survived (then a
// warning says so unless the fallback is Off). Fallbacks and used passes are
// looked up among `dependencies` when `isBaked`, else through the shader name
// map (which adds what it finds). `shader` (may be null) supplies the
// compiled sub-programs and names messages; problems go to `errors`.
IntShader* ParseAndBuildShader(const char* text, ShaderDependencyList& dependencies, bool isBaked, int renderer,
    Shader* shader, ShaderErrors& errors);
}
