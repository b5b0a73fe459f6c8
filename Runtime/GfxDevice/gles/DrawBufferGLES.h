#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/gles/DataBufferGLES.h"

// Buffer modes as the device's buffer operations pass them.
enum DrawBufferModeGLES
{
    kDrawBufferStatic = 0,
    kDrawBufferDynamic = 1,
    kDrawBufferStreamed = 2,
    kDrawBufferGPUOutput = 3,
};

// Buffer mode -> buffer-pool usage.
struct VertexBufferUsageMapperGLES
{
    static constexpr int kKind = 0;
    static constexpr int kInitialUsage = 0;
    static int GetUsage(int mode);
};
struct IndexBufferUsageMapperGLES
{
    static constexpr int kKind = 1;
    static constexpr int kInitialUsage = 4;
    static int GetUsage(int mode);
};

// The common part of the two draw buffers: the current pool buffer, the
// shadow copy for drivers without buffer mapping and the open write.
// Thread safety: the GL context's thread.
class DrawBufferCoreGLES
{
public:
    explicit DrawBufferCoreGLES(int usage) : m_Usage(usage) {}
    ~DrawBufferCoreGLES();
    DrawBufferCoreGLES(const DrawBufferCoreGLES&) = delete;
    DrawBufferCoreGLES& operator=(const DrawBufferCoreGLES&) = delete;

    // `buffer` is the owning GfxBuffer (mode and size live there).
    template<class Mapper>
    void Update(GfxBuffer& buffer, int mode, int tag, size_t size, const void* data)
    {
        UpdateWithUsage(buffer, mode, Mapper::GetUsage(mode), tag, size, data);
    }
    // Size 0 means up to the end. Null when nothing may be written (a
    // static or GPU-output buffer while the driver maps buffers).
    void* BeginWrite(GfxBuffer& buffer, size_t offset, size_t size);
    // False when the mapping's contents were lost.
    bool EndWrite(GfxBuffer& buffer, size_t writtenSize);
    // A GL buffer of at least `size` bytes that the GPU no longer reads.
    void EnsureBuffer(uint32_t size);

    DataBufferGLES* GetDataBuffer() const { return m_Data; }
    GLuint GetGLName() const { return m_Data != nullptr ? m_Data->GetName() : 0; }
    int GetUsage() const { return m_Usage; }
    int GetTag() const { return m_Tag; }
    const dynamic_array<uint8_t>& GetShadow() const { return m_Shadow; }

private:
    void UpdateWithUsage(GfxBuffer& buffer, int mode, int usage, int tag, size_t size, const void* data);
    void ReleaseData();

    DataBufferGLES* m_Data = nullptr;
    int m_Usage;
    int m_Tag = 0;
    dynamic_array<uint8_t> m_Shadow{kMemDynamicArray};
    bool m_Mapped = false;
    size_t m_WriteOffset = 0;
};

// The OpenGL ES form of a device buffer: one template over the buffer kind
// and its usage mapper. Allocated with label GfxDevice, alignment 16; the
// device links it into its buffer list.
template<class Base, class Mapper>
class DrawBufferGLES : public Base
{
public:
    DrawBufferGLES() : m_Core(Mapper::kInitialUsage) {}

    static constexpr int kKind = Mapper::kKind;

    void Update(int mode, int tag, size_t size, const void* data)
    {
        m_Core.template Update<Mapper>(*this, mode, tag, size, data);
    }
    void* BeginWrite(size_t offset, size_t size) { return m_Core.BeginWrite(*this, offset, size); }
    bool EndWrite(size_t writtenSize) { return m_Core.EndWrite(*this, writtenSize); }
    void EnsureBuffer(uint32_t size) { m_Core.EnsureBuffer(size); }
    DataBufferGLES* GetDataBuffer() const { return m_Core.GetDataBuffer(); }
    GLuint GetGLName() const { return m_Core.GetGLName(); }
    const DrawBufferCoreGLES& GetCore() const { return m_Core; }

private:
    DrawBufferCoreGLES m_Core;
};

typedef DrawBufferGLES<VertexBuffer, VertexBufferUsageMapperGLES> VertexBufferGLES;
typedef DrawBufferGLES<IndexBuffer, IndexBufferUsageMapperGLES> IndexBufferGLES;

// The GL name behind a buffer the GLES device made (0 for null or none yet).
GLuint GetDrawBufferGLName(const VertexBuffer* buffer);
GLuint GetDrawBufferGLName(const IndexBuffer* buffer);
