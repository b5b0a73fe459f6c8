#include "Runtime/Shaders/ShaderKeywords.h"

#include <bit>

#include "Runtime/Core/RuntimeStatic.h"

int ShaderKeywordSet::Count() const
{
    return std::popcount(words[0]) + std::popcount(words[1]) + std::popcount(words[2]) + std::popcount(words[3]);
}

namespace
{
RuntimeStatic<ShaderPassContext> s_PassContext(kMemShader, 16, "Shaders", "ShaderPassContext", kRuntimeStaticCreateManually);
}

ShaderPassContext& GetShaderPassContext()
{
    s_PassContext.Create();
    return *s_PassContext.Get();
}
