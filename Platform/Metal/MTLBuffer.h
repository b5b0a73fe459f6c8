#pragma once

#include <cstddef>
#include <string>

#include "Platform/Metal/MTLObject.h"

// A buffer in host memory that the CPU and the recorded GPU work share:
// 16-aligned, zero-filled when made without bytes.
// Thread safety: one thread at a time; Retain and Release from any thread.
class MTLBuffer : public MTLObject
{
public:
    // Null for a length of 0.
    static MTLBuffer* Create(const void* bytes, size_t length);

    void* Contents() const { return m_Contents; }
    size_t Length() const { return m_Length; }
    void SetLabel(const char* label) { m_Label = label != nullptr ? label : ""; }
    const std::string& Label() const { return m_Label; }

    static int GetLiveCount();

private:
    MTLBuffer(const void* bytes, size_t length);
    ~MTLBuffer() override;
    void* m_Contents;
    size_t m_Length;
    std::string m_Label;
};
