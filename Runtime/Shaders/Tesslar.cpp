#include "Runtime/Shaders/Tesslar.h"

namespace Tesslar
{
bool PropertySheet::GetVector(int32_t nameIndex, Vector4f& out) const
{
    auto it = m_Vectors.find(nameIndex);
    if (it == m_Vectors.end())
        return false;
    out = it->second;
    return true;
}

Pass::Pass(int passType, uint32_t channelMask) : m_PassType(passType), m_Excluded(false)
{
    for (int channel = 0; channel < 32; ++channel)
    {
        if (channelMask & (1u << channel))
            m_Channels.Bind(channel, channel < ChannelAssigns::kTargetCount ? channel : -1);
    }
}

const ChannelAssigns* Pass::ApplyPass(int, const PropertySheet*, ShaderPassContext&, const Shader*)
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
