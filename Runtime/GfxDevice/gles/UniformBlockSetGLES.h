#pragma once

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"

class DataBufferGLES;

// The GLES form of constant buffers: per block a CPU copy and a pooled GL
// buffer, uploaded only when the copy really changed.
// Thread safety: render thread only.
class UniformBlockSetGLES
{
public:
    struct Entry
    {
        uint8_t* data;
        DataBufferGLES* buffer;
        // -1: not bound.
        int16_t binding;
        bool dirty;
    };

    ~UniformBlockSetGLES();

    // Key: identifier in the low 16 bits, size in bytes above.
    void Add(uint32_t identifier, uint32_t size);
    // The entry's index or -1; a binding that is not negative becomes the entry's.
    int Find(uint32_t identifier, int binding, uint32_t size);
    void SetData(int entry, uint32_t offset, const void* source, uint32_t length);
    void Apply();
    void MarkUsed();
    void Clear();

    size_t GetCount() const { return m_Entries.size(); }
    const Entry& GetEntry(int index) const { return m_Entries[index]; }
    static uint32_t MakeKey(uint32_t identifier, uint32_t size) { return identifier | size << 16; }

private:
    dynamic_array<uint32_t> m_Keys{kMemGfxDevice};
    dynamic_array<Entry> m_Entries{kMemGfxDevice};
};
