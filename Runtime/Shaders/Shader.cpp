#include <climits>

#include "Runtime/Shaders/ShaderClasses.h"

namespace
{
int s_GlobalMaximumLOD = INT_MAX;
}

int Shader::GetGlobalMaximumLOD()
{
    return s_GlobalMaximumLOD;
}

void Shader::SetGlobalMaximumLOD(int lod)
{
    s_GlobalMaximumLOD = lod;
}

Shader* Shader::GetDefault()
{
    // No shader source is built into the player yet, so there is no error
    // shader to fall back on.
    return nullptr;
}

namespace Tesslar
{
void InitializeGlobalMaximumLOD()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    Shader::SetGlobalMaximumLOD(INT_MAX);
}
}

namespace GrabPass
{
void ResetGlobals() {}
}
