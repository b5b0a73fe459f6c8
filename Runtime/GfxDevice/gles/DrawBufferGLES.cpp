/*
 * Gives vertex and index buffers their GL storage by borrowing from the data buffer pool and
 * swapping the borrowed buffer whenever it is too small or still in flight. Data arrives either
 * whole through an update, or through a BeginWrite and EndWrite pair that maps the buffer where
 * the driver can and otherwise goes through a CPU shadow uploaded at the end. Since the borrowed
 * buffer can change with a write, its GL name must be fetched again afterwards.
 */
#include "Runtime/GfxDevice/gles/DrawBufferGLES.h"

#include <algorithm>

#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// Write, invalidate buffer, flush explicit, unsynchronised.
constexpr GLbitfield kDynamicWriteAccess = 0x3A;
// Write, flush explicit, unsynchronised: streamed writes never overlap.
constexpr GLbitfield kStreamedWriteAccess = 0x32;
constexpr int kGPUOutputUsage = 3;
}

int VertexBufferUsageMapperGLES::GetUsage(int mode)
{
    switch (mode)
    {
    case kDrawBufferStatic: return 0;
    case kDrawBufferDynamic: return 1;
    case kDrawBufferStreamed: return 2;
    case kDrawBufferGPUOutput: return 3;
    default: return 1;
    }
}

int IndexBufferUsageMapperGLES::GetUsage(int mode)
{
    switch (mode)
    {
    case kDrawBufferStatic: return 4;
    case kDrawBufferStreamed: return 6;
    // GPU output lands here too, because the pool has no such usage for index data.
    default: return 5;
    }
}

DrawBufferCoreGLES::~DrawBufferCoreGLES()
{
    ReleaseData();
}

void DrawBufferCoreGLES::ReleaseData()
{
    if (m_Data == nullptr)
        return;
    // Returned to the pool rather than deleted, as the GPU may still be reading it.
    m_Data->Release();
    m_Data = nullptr;
}

void DrawBufferCoreGLES::UpdateWithUsage(GfxBuffer& buffer, int mode, int usage, int tag, size_t size,
    const void* data)
{
    m_Tag = tag;
    // The pool keeps buffers apart by usage, so a buffer taken for the old mode cannot serve the
    // new one.
    if (mode != buffer.mode)
    {
        buffer.mode = mode;
        m_Usage = usage;
        ReleaseData();
    }
    buffer.size = size;
    EnsureBuffer(static_cast<uint32_t>(size));
    m_Data->Upload(0, static_cast<uint32_t>(size), data);
}

void DrawBufferCoreGLES::EnsureBuffer(uint32_t size)
{
    if (m_Data != nullptr)
    {
        // A buffer the GPU may still read is never written: the pool keeps it
        // until its frames have passed and another takes its place.
        if (m_Data->GetSize() < size || m_Data->IsInFlight())
        {
            ReleaseData();
        }
        else
        {
            // GPU output may see no upload or mapping that would create the storage, so it is made
            // here and the GL name exists before the first use.
            if (m_Usage == kGPUOutputUsage)
                m_Data->EnsureStorage(size);
            return;
        }
    }
    m_Data = GetDataBufferPool().Get(size, m_Usage, false);
    if (m_Usage == kGPUOutputUsage)
        m_Data->EnsureStorage(size);
}

void* DrawBufferCoreGLES::BeginWrite(GfxBuffer& buffer, size_t offset, size_t size)
{
    // With a stored size of 1,024 and offset 256 this gives 768; an offset past the end gives 0.
    if (size == 0)
        size = buffer.size > offset ? buffer.size - offset : 0;
    if (GetGraphicsCaps().gles.hasMapBufferRange)
    {
        GLbitfield access;
        if (buffer.mode == kDrawBufferDynamic)
        {
            EnsureBuffer(static_cast<uint32_t>(offset + size));
            access = kDynamicWriteAccess;
        }
        else if (buffer.mode == kDrawBufferStreamed)
        {
            // Only a write at offset 0 may swap the buffer. Later writes append to the same one
            // even while the GPU reads its earlier part, which is why the buffer is sized for the
            // whole stream at the start.
            if (offset == 0 || m_Data == nullptr)
                EnsureBuffer(static_cast<uint32_t>(std::max(buffer.size, offset + size)));
            access = kStreamedWriteAccess;
        }
        else
        {
            return nullptr;
        }
        void* pointer = m_Data->Map(static_cast<uint32_t>(offset), static_cast<uint32_t>(size), access);
        m_Mapped = pointer != nullptr;
        m_WriteOffset = offset;
        return pointer;
    }
    // The write may reach past the stored size (a fresh buffer has none):
    // the shadow covers the whole range handed out.
    const size_t needed = std::max(buffer.size, offset + size);
    // Growing may move the storage, so a pointer from an earlier BeginWrite must not be kept.
    if (m_Shadow.size() < needed)
        m_Shadow.resize_initialized(needed, 0);
    m_WriteOffset = offset;
    return m_Shadow.data() + offset;
}

bool DrawBufferCoreGLES::EndWrite(GfxBuffer& buffer, size_t writtenSize)
{
    if (m_Mapped)
    {
        m_Data->Flush(0, static_cast<uint32_t>(writtenSize));
        m_Data->Unmap();
        m_Mapped = false;
        return true;
    }
    // Clamped to the shadow: with 1,000 bytes, an offset of 800 and 300 reported as written, 200
    // are uploaded.
    if (m_WriteOffset + writtenSize > m_Shadow.size())
        writtenSize = m_Shadow.size() > m_WriteOffset ? m_Shadow.size() - m_WriteOffset : 0;
    EnsureBuffer(static_cast<uint32_t>(m_WriteOffset + writtenSize));
    m_Data->Upload(static_cast<uint32_t>(m_WriteOffset), static_cast<uint32_t>(writtenSize),
        m_Shadow.data() + m_WriteOffset);
    // A static buffer is written once: no CPU copy is kept for it.
    if (buffer.mode == kDrawBufferStatic)
        m_Shadow.clear_dealloc();
    return true;
}

GLuint GetDrawBufferGLName(const VertexBuffer* buffer)
{
    // The cast is unchecked, so the buffer must have been made by the GLES device.
    return buffer != nullptr ? static_cast<const VertexBufferGLES*>(buffer)->GetGLName() : 0;
}

GLuint GetDrawBufferGLName(const IndexBuffer* buffer)
{
    return buffer != nullptr ? static_cast<const IndexBufferGLES*>(buffer)->GetGLName() : 0;
}
