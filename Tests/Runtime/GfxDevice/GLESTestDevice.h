/*
 * Keeps the null device's bookkeeping and adds real GL work for viewport, scissor, cull mode and
 * draw buffers. Each state setter calls the base first and then the layer or its function table.
 * The layer is held by reference, so it must outlive the device.
 */
#pragma once

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/gles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"

// The null device with what the GLES units under test ask of a device done
// in real GL: viewport and scissor reach the layer's context, and vertex
// buffers are the GLES draw buffers (so default vertex buffers are real).
class GLESTestDevice : public NullGfxDevice
{
public:
    explicit GLESTestDevice(GLLayerGLES& layer) : NullGfxDevice(kGfxRendererOpenGLES3x), m_Layer(layer) {}
    // Released here because buffers deleted from the base destructor would no longer reach this
    // class's DeleteBuffer.
    ~GLESTestDevice() override { ReleaseDeviceHelpers(); }

    void SetViewport(const RectInt& rect) override
    {
        NullGfxDevice::SetViewport(rect);
        m_Layer.m_Api.glViewport(rect.x, rect.y, rect.width, rect.height);
    }
    void SetScissorRect(const RectInt& rect) override
    {
        NullGfxDevice::SetScissorRect(rect);
        // GL ignores the scissor rectangle while the test is off, so setting a rectangle also
        // enables it.
        m_Layer.m_Api.glEnable(GL_SCISSOR_TEST);
        m_Layer.m_Api.glScissor(rect.x, rect.y, rect.width, rect.height);
    }
    void DisableScissor() override
    {
        NullGfxDevice::DisableScissor();
        m_Layer.m_Api.glDisable(GL_SCISSOR_TEST);
    }

    void SetRasterState(const DeviceRasterState* state) override
    {
        NullGfxDevice::SetRasterState(state);
        // A null state is treated as cull mode 0.
        m_Layer.SetCullMode(state != nullptr ? state->sourceState.cullMode : 0);
    }

    VertexBuffer* CreateVertexBuffer() override { return KEMRA_NEW(VertexBufferGLES, kMemGfxDevice)(); }
    IndexBuffer* CreateIndexBuffer() override { return KEMRA_NEW(IndexBufferGLES, kMemGfxDevice)(); }
    void UpdateBuffer(GfxBuffer* buffer, int mode, int tag, size_t size, const void* data, uint32_t) override
    {
        if (IsVertex(buffer))
            static_cast<VertexBufferGLES*>(buffer)->Update(mode, tag, size, data);
        else
            static_cast<IndexBufferGLES*>(buffer)->Update(mode, tag, size, data);
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        if (IsVertex(buffer))
        {
            // Cast back to the type that CreateVertexBuffer allocated, and freed under the same
            // memory label.
            VertexBufferGLES* vertices = static_cast<VertexBufferGLES*>(buffer);
            KEMRA_DELETE(vertices, kMemGfxDevice);
        }
        else
        {
            IndexBufferGLES* indices = static_cast<IndexBufferGLES*>(buffer);
            KEMRA_DELETE(indices, kMemGfxDevice);
        }
    }

private:
    // Whatever is not a vertex buffer is taken for an index buffer, so the static casts above hold
    // only for buffers that this device created.
    static bool IsVertex(GfxBuffer* buffer) { return dynamic_cast<VertexBuffer*>(buffer) != nullptr; }

    GLLayerGLES& m_Layer;
};
