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

uint32_t Pass::ApplyPass(int, const PropertySheet*, GlobalState*, const Shader*)
{
    return m_ChannelLayout;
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
