#include "Runtime/GfxDevice/VertexDeclaration.h"

#include "Runtime/Core/MemoryManager.h"

uint32_t VertexChannelsLayout::GetChannelMask() const
{
    uint32_t mask = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (channels[channel].dimension != 0)
            mask |= 1u << channel;
    }
    return mask;
}

VertexDeclaration::VertexDeclaration(const VertexChannelsLayout& source)
    : layout(source), channelMask(source.GetChannelMask()), channels(kMemVertexData)
{
    for (uint8_t channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (channelMask & (1u << channel))
            channels.push_back(channel);
    }
}

VertexDeclarationCache::~VertexDeclarationCache()
{
    for (auto& entry : m_Declarations)
        KEMRA_DELETE(entry.second, kMemGfxDevice);
}

VertexDeclaration* VertexDeclarationCache::GetVertexDecl(const VertexChannelsLayout& layout)
{
    auto it = m_Declarations.find(layout);
    if (it != m_Declarations.end())
        return it->second;
    VertexDeclaration* declaration = KEMRA_NEW(VertexDeclaration, kMemGfxDevice)(layout);
    m_Declarations.emplace(layout, declaration);
    return declaration;
}
