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
