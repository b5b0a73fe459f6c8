#include "Runtime/Shaders/Tesslar.h"

#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
void InitializeTesslarRuntime(void*)
{
    RegisterFixedShaderTags();
    ShaderKeyword::InitializeTable();
}

void CleanupTesslarRuntime(void*)
{
    ShaderKeyword::CleanupTable();
    CleanupShaderTags();
}

RegisterRuntimeInitializeAndCleanup s_TesslarRuntimeRecord(InitializeTesslarRuntime, CleanupTesslarRuntime);
}

namespace Tesslar
{
Pass::Pass(int passType, uint32_t channelMask) : m_PassType(passType), m_Excluded(false)
{
    for (int channel = 0; channel < 32; ++channel)
    {
        if (channelMask & (1u << channel))
            m_Channels.Bind(channel, channel < ChannelAssigns::kTargetCount ? channel : -1);
    }
}

const ChannelAssigns* Pass::ApplyPass(int, const ShaderPropertySheet*, ShaderPassContext&, const Shader*)
{
    return &m_Channels;
}

SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        KEMRA_DELETE(pass, kMemShader);
}

IntShader::~IntShader()
{
    for (SubShader* subShader : m_SubShaders)
        KEMRA_DELETE(subShader, kMemShader);
}
}
