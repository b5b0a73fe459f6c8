#include "Runtime/Mesh/VertexFormat.h"

namespace
{
typedef std::map<uint32_t, MeshVertexFormat*, std::less<uint32_t>,
    stl_allocator<std::pair<const uint32_t, MeshVertexFormat*>, kMemVertexData>>
    FormatMap;
FormatMap* s_Formats = nullptr;
}

MeshVertexFormat::~MeshVertexFormat()
{
    for (auto& entry : m_Declarations)
        KEMRA_DELETE(entry.second, kMemVertexData);
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(const void* extraStream)
{
    auto it = m_Declarations.find(extraStream);
    if (it != m_Declarations.end())
        return it->second;
    VertexDeclaration* declaration = KEMRA_NEW(VertexDeclaration, kMemVertexData)(m_ChannelMask);
    declaration->extraStream = extraStream;
    for (uint8_t channel = 0; channel < 32; ++channel)
    {
        if (m_ChannelMask & (1u << channel))
            declaration->channels.push_back(channel);
    }
    m_Declarations.emplace(extraStream, declaration);
    return declaration;
}

MeshVertexFormat* GetVertexFormatCached(VertexFormatCacheRecord& record)
{
    if (record.cachedFormat != nullptr)
        return record.cachedFormat;
    if (s_Formats == nullptr)
        s_Formats = KEMRA_NEW(FormatMap, kMemVertexData)();
    auto it = s_Formats->find(record.channelMask);
    if (it == s_Formats->end())
        it = s_Formats->emplace(record.channelMask, KEMRA_NEW(MeshVertexFormat, kMemVertexData)(record.channelMask)).first;
    record.cachedFormat = it->second;
    return record.cachedFormat;
}

size_t GetVertexFormatCount()
{
    return s_Formats == nullptr ? 0 : s_Formats->size();
}

void CleanupVertexFormats()
{
    if (s_Formats == nullptr)
        return;
    for (auto& entry : *s_Formats)
        KEMRA_DELETE(entry.second, kMemVertexData);
    KEMRA_DELETE(s_Formats, kMemVertexData);
    s_Formats = nullptr;
}
