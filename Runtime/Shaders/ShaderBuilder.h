#pragma once

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/ShaderErrors.h"

class Shader;

namespace Tesslar
{
class IntShader;

// Parses Tesslar text and builds its runtime shader; null when the text does
// not parse. `shader` supplies the compiled sub-programs; problems go to `errors`.
IntShader* ParseAndBuildShader(const char* text, dynamic_array<PPtr<Shader>>& dependencies, bool isBaked,
    int renderer, Shader* shader, ShaderErrors& errors);
}
