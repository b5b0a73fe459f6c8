/*
 * Turns a vertex channel layout into a shared declaration. The cache looks the layout up by its
 * raw bytes, builds a declaration on a miss and hands out the same pointer afterwards. A
 * declaration works out its mask and channel list once, when it is constructed.
 */
#include "Runtime/GfxDevice/VertexDeclaration.h"

#include "Runtime/Core/MemoryManager.h"

uint32_t GetChannelFormatSize(uint32_t format)
{
    constexpr uint32_t kFormatSizes[5] = {4, 2, 1, 1, 4};
    return format < 5 ? kFormatSizes[format] : 0;
}

uint32_t VertexChannelsLayout::GetChannelMask() const
{
    uint32_t mask = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        // One bit per channel: position and the first texture coordinate alone give 1 + 8 = 9.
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
    // A derived cache's destroy is gone by now: the base frees what is left.
    for (auto& entry : m_Declarations)
        KEMRA_DELETE(entry.second, kMemGfxDevice);
}

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    auto it = m_Declarations.find(layout);
    if (it != m_Declarations.end())
        return it->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(layout);
    m_Declarations.emplace(layout, declaration);
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    // The virtual destroy reaches a derived cache only while that part is alive, so such a cache
    // has to call Clear no later than its own destructor.
    for (auto& entry : m_Declarations)
        DestroyVertexDeclaration(entry.second);
    m_Declarations.clear();
}

VertexDeclaration* VertexDeclarationCache::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    return KEMRA_NEW(VertexDeclaration, kMemGfxDevice)(layout);
}

void VertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    KEMRA_DELETE(declaration, kMemGfxDevice);
}
