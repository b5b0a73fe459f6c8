// The buffer calls of the GL layer.
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"

#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// Creates, fills, maps, copies, clears and deletes GL buffers by name. Apart from deletion and the
// source side of a copy, the work starts in BindBuffer, which keeps the binding cache in step and
// returns the GL target for the call that follows. Uploads, maps and clears then end in
// UnbindAfterUpload, which drops the binding where the caps ask for it. Deletion first clears the
// cached bindings that hold the name, so that cache and driver still agree once the buffer is
// gone.
constexpr GLenum kParameterBuffer = 0x80EE;
constexpr GLenum kQueryBuffer = 0x9192;
constexpr GLenum kR32UI = 0x8236;
const GLuint kZeroWord = 0;
} // namespace

void GLLayerGLES::UnbindAfterUpload(int target)
{
    if (GetGraphicsCaps().gles.unbindAfterBufferUpload)
        UnbindBuffer(target);
}

GLuint GLLayerGLES::CreateBuffer(int target, GLsizeiptr size, const void* data, GLenum hint)
{
    GLuint name = 0;
    m_Api.glGenBuffers(1, &name);
    const GLenum glTarget = BindBuffer(name, target);
    m_Api.glBufferData(glTarget, size, data, hint);
    UnbindAfterUpload(target);
    return name;
}

// GL may hand a deleted name out again. Were it left in the cache, a later bind of the new buffer
// would look redundant and be skipped. The name widens without sign, so a negative cache value
// matches no name.
void GLLayerGLES::ForgetBufferBinding(int64_t& cached, GLenum target, GLuint name)
{
    if (cached != static_cast<int64_t>(name))
        return;
    cached = 0;
    m_Api.glBindBuffer(target, 0);
}

void GLLayerGLES::DeleteBuffer(GLuint& name)
{
    // The name becomes -1 at the end, so deleting through the same variable twice does nothing the
    // second time.
    if (name == 0 || name == static_cast<GLuint>(-1))
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = caps.gles;
    ForgetBufferBinding(m_Buffers[1], GL_ARRAY_BUFFER, name);
    // Tested here as well as in the helper, because the helper zeroes the slot and the device's
    // dirty bits must be marked only if this buffer really was the index buffer.
    if (m_Buffers[0] == static_cast<int64_t>(name))
    {
        ForgetBufferBinding(m_Buffers[0], GL_ELEMENT_ARRAY_BUFFER, name);
        if (m_DeviceStateDirty != nullptr)
            *m_DeviceStateDirty |= 0x7;
    }
    // The caps tests keep targets the driver does not know out of glBindBuffer.
    if (gles.hasQueryBuffer)
        ForgetBufferBinding(m_Buffers[9], kQueryBuffer, name);
    if (gles.hasIndirectParameters)
        ForgetBufferBinding(m_Buffers[8], kParameterBuffer, name);
    if (gles.hasCopyBuffers)
    {
        ForgetBufferBinding(m_Buffers[3], GL_COPY_READ_BUFFER, name);
        ForgetBufferBinding(m_Buffers[2], GL_COPY_WRITE_BUFFER, name);
    }
    if (caps.hasComputeShaders)
        ForgetBufferBinding(m_Buffers[6], GL_DISPATCH_INDIRECT_BUFFER, name);
    if (gles.hasDrawIndirect)
        ForgetBufferBinding(m_Buffers[7], GL_DRAW_INDIRECT_BUFFER, name);
    auto forgetIndexed = [&](int64_t* cache, int count, GLenum target) {
        for (int i = 0; i < count; ++i)
        {
            // The scan goes on after a match, since one buffer may sit at several indices, for
            // example uniform slots 0 and 3.
            if (cache[i] != static_cast<int64_t>(name))
                continue;
            cache[i] = 0;
            m_Api.glBindBufferBase(target, static_cast<GLuint>(i), 0);
        }
    };
    forgetIndexed(m_UniformBuffers, 64, GL_UNIFORM_BUFFER);
    forgetIndexed(m_TransformFeedbackBuffers, 4, GL_TRANSFORM_FEEDBACK_BUFFER);
    forgetIndexed(m_StorageBuffers, 24, GL_SHADER_STORAGE_BUFFER);
    forgetIndexed(m_AtomicCounterBuffers, 8, GL_ATOMIC_COUNTER_BUFFER);
    m_Api.glDeleteBuffers(1, &name);
    name = static_cast<GLuint>(-1);
}

GLuint GLLayerGLES::BufferData(GLuint name, int target, GLsizeiptr size, const void* data, GLenum hint)
{
    const GLenum glTarget = BindBuffer(name, target);
    m_Api.glBufferData(glTarget, size, data, hint);
    UnbindAfterUpload(target);
    return name;
}

void GLLayerGLES::BufferSubData(GLuint name, int target, GLintptr offset, GLsizeiptr size, const void* data)
{
    const GLenum glTarget = BindBuffer(name, target);
    m_Api.glBufferSubData(glTarget, offset, size, data);
    UnbindAfterUpload(target);
}

void* GLLayerGLES::MapBufferRange(GLuint name, int target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    const GLenum glTarget = BindBuffer(name, target);
    // A mapping belongs to the buffer and not to its binding, so the pointer stays valid after the
    // unbind below. UnmapBuffer and FlushMappedBufferRange bind the buffer again by name.
    void* pointer = m_Api.glMapBufferRange(glTarget, offset, length, access);
    UnbindAfterUpload(target);
    return pointer;
}

void GLLayerGLES::UnmapBuffer(GLuint name, int target)
{
    const GLenum glTarget = BindBuffer(name, target);
    m_Api.glUnmapBuffer(glTarget);
    UnbindAfterUpload(target);
}

void GLLayerGLES::FlushMappedBufferRange(GLuint name, int target, GLintptr offset, GLsizeiptr length)
{
    const GLenum glTarget = BindBuffer(name, target);
    m_Api.glFlushMappedBufferRange(glTarget, offset, length);
    UnbindAfterUpload(target);
}

void GLLayerGLES::CopyBufferSubData(GLuint source, GLuint destination, GLintptr readOffset, GLintptr writeOffset,
    GLsizeiptr size)
{
    BindBuffer(destination, 2);
    // The source is bound by hand in slot 3 with the same skip rule as the wrappers: GL is called
    // if the cache is not yet valid or holds another name. Both copy bindings stay in place
    // afterwards.
    if (!m_CacheValid || m_Buffers[3] != static_cast<int64_t>(source))
    {
        m_Buffers[3] = source;
        m_Api.glBindBuffer(GL_COPY_READ_BUFFER, source);
    }
    m_Api.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, readOffset, writeOffset, size);
}

void GLLayerGLES::ClearBuffer(GLuint name, int target)
{
    const GLenum glTarget = BindBuffer(name, target);
    // GL repeats the single 32-bit zero over the whole store.
    m_Api.glClearBufferData(glTarget, kR32UI, GL_RED, GL_UNSIGNED_INT, &kZeroWord);
    UnbindAfterUpload(target);
}

void GLLayerGLES::ClearBufferRange(GLuint name, int target, GLintptr offset, GLsizeiptr size)
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    if (gles.hasClearBuffer)
    {
        const GLenum glTarget = BindBuffer(name, target);
        m_Api.glClearBufferSubData(glTarget, kR32UI, offset, size, GL_RED, GL_UNSIGNED_INT, &kZeroWord);
        UnbindAfterUpload(target);
        return;
    }
    // With neither a clear call nor mapping, the buffer keeps its contents.
    if (!gles.hasMapBufferRange)
        return;
    void* mapped = MapBufferRange(name, target, offset, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    // Only whole 32-bit words are cleared: a size of 10 gives 10 / 4 = 2 words, so 8 bytes. Sizes
    // below 4, negative ones included, never reach the unsigned cast.
    if (mapped != nullptr && size >= 4)
        std::memset(mapped, 0, static_cast<size_t>(size / 4) * 4);
    UnmapBuffer(name, target);
}
