/*
 * Keeps a CPU copy of each constant block and brings pooled GL uniform buffers up to date from it.
 * Blocks are registered first, then looked up by identifier and size to get an index, and writes
 * through that index touch only the CPU copy. Apply later uploads the dirty blocks and binds those
 * with a binding point. Keys and entries are parallel arrays, so one index serves both.
 */
#include "Runtime/GfxDevice/gles/UniformBlockSetGLES.h"

#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/gles/DataBufferGLES.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"

namespace
{
uint32_t SizeOfKey(uint32_t key)
{
    // Identifier 5 with size 256 packs to 0x01000005, and the shift gives back 256. Both values
    // must fit in 16 bits.
    return key >> 16;
}
} // namespace

UniformBlockSetGLES::~UniformBlockSetGLES()
{
    Clear();
}

void UniformBlockSetGLES::Add(uint32_t identifier, uint32_t size)
{
    const uint32_t key = MakeKey(identifier, size);
    for (uint32_t existing : m_Keys)
        if (existing == key)
            return;
    auto* data = static_cast<uint8_t*>(KEMRA_MALLOC(kMemGfxDevice, size));
    std::memset(data, 0, size);
    m_Keys.push_back(key);
    // Starting dirty makes the first Apply upload the zeros even if SetData never changes a byte.
    m_Entries.push_back(Entry{data, GetDataBufferPool().Get(size, kDataBufferUsageOther, false), -1, true});
}

int UniformBlockSetGLES::Find(uint32_t identifier, int binding, uint32_t size)
{
    const uint32_t key = MakeKey(identifier, size);
    for (size_t i = 0; i < m_Keys.size(); ++i)
    {
        if (m_Keys[i] != key)
            continue;
        if (binding >= 0)
            m_Entries[i].binding = static_cast<int16_t>(binding);
        return static_cast<int>(i);
    }
    return -1;
}

void UniformBlockSetGLES::SetData(int entry, uint32_t offset, const void* source, uint32_t length)
{
    uint8_t* target = m_Entries[entry].data + offset;
    // Equal bytes return early but leave an earlier dirty mark standing, so a pending upload is
    // not lost.
    if (std::memcmp(target, source, length) == 0)
        return;
    std::memcpy(target, source, length);
    m_Entries[entry].dirty = true;
}

void UniformBlockSetGLES::Apply()
{
    if (m_Entries.empty())
        return;
    GLLayerGLES* layer = GetCurrentGLLayerGLES();
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        Entry& entry = m_Entries[i];
        const uint32_t size = SizeOfKey(m_Keys[i]);
        if (entry.dirty)
        {
            // The GPU may still read the old contents: rename instead of overwriting.
            if (entry.buffer->IsInFlight())
            {
                entry.buffer->Release();
                entry.buffer = GetDataBufferPool().Get(size, kDataBufferUsageOther, false);
            }
            entry.buffer->Upload(0, size, entry.data);
        }
        // Binding happens for clean blocks too; an unbound block is still uploaded.
        if (entry.binding >= 0)
            layer->BindUniformBufferBase(entry.binding, entry.buffer->GetName());
        entry.dirty = false;
    }
}

void UniformBlockSetGLES::MarkUsed()
{
    for (Entry& entry : m_Entries)
        if (entry.buffer != nullptr && entry.binding >= 0)
            entry.buffer->MarkUsed();
}

void UniformBlockSetGLES::Clear()
{
    for (Entry& entry : m_Entries)
    {
        KEMRA_FREE(kMemGfxDevice, entry.data);
        if (entry.buffer != nullptr)
            entry.buffer->Release();
    }
    // Both arrays empty together, which invalidates every index Find returned.
    m_Entries.clear();
    m_Keys.clear();
}
