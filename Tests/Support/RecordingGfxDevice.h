#pragma once

#include <string>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"

// A device for tests: it keeps the name of every call it receives, in order,
// and answers what the test sets (validity, capabilities). Its dynamic buffer
// records its chunk calls in the same list. Install it with SetGfxDevice.
class RecordingGfxDevice : public GfxDevice
{
public:
    explicit RecordingGfxDevice(GfxDeviceRenderer renderer = kGfxRendererOpenGLES20) : GfxDevice(renderer)
    {
        m_Caps.rendererString = "Recording";
        m_Caps.shaderCaps = 30;
    }

    std::vector<std::string> calls;
    // What the last chunk draw was given (not read: the types belong to the
    // shader and mesh layers).
    const ChannelAssigns* lastDrawChannels = nullptr;
    const VertexDeclaration* lastDrawDeclaration = nullptr;
    bool validState = true;
    bool recovers = true;

    void BeginFrame() override { Record("BeginFrame"); GfxDevice::BeginFrame(); }
    void EndFrame() override { Record("EndFrame"); GfxDevice::EndFrame(); }
    void PresentFrame() override { Record("PresentFrame"); }
    bool IsValidState() override { Record("IsValidState"); return validState; }
    bool HandleInvalidState() override { Record("HandleInvalidState"); return recovers; }
    void InvalidateState() override { Record("InvalidateState"); }
    void SetSRGBWrite(bool enable) override { Record(enable ? "SetSRGBWrite(1)" : "SetSRGBWrite(0)"); GfxDevice::SetSRGBWrite(enable); }
    void SetInvertProjectionMatrix(bool enable) override
    {
        Record(enable ? "SetInvertProjectionMatrix(1)" : "SetInvertProjectionMatrix(0)");
        GfxDevice::SetInvertProjectionMatrix(enable);
    }
    void EndDynamicVBOFrame() override { Record("EndDynamicVBOFrame"); }
    void NotifyDynamicVBOFrame(uint32_t frame) override
    {
        Record("NotifyDynamicVBOFrame(" + std::to_string(frame) + ")");
        GfxDevice::NotifyDynamicVBOFrame(frame);
    }
    void ResetFrameStats() override { Record("ResetFrameStats"); }
    void SetActiveDisplay(int display) override
    {
        Record("SetActiveDisplay(" + std::to_string(display) + ")");
        GfxDevice::SetActiveDisplay(display);
    }
    void SendPluginShutdownEvent() override { Record("SendPluginShutdownEvent"); }
    void BeginPluginEvent() override { Record("BeginPluginEvent"); }
    void EndPluginEvent() override { Record("EndPluginEvent"); }
    void SetWorldMatrix(const Matrix4x4f& m) override { Record("SetWorldMatrix"); GfxDevice::SetWorldMatrix(m); }
    void SetViewMatrix(const Matrix4x4f& m) override { Record("SetViewMatrix"); GfxDevice::SetViewMatrix(m); }
    void SetProjectionMatrix(const Matrix4x4f& m) override
    {
        Record("SetProjectionMatrix");
        GfxDevice::SetProjectionMatrix(m);
    }

    void SetViewport(const RectInt& rect) override
    {
        Record("SetViewport(" + std::to_string(rect.x) + "," + std::to_string(rect.y) + "," + std::to_string(rect.width) +
            "," + std::to_string(rect.height) + ")");
        GfxDevice::SetViewport(rect);
    }

    void Record(const std::string& call) { calls.push_back(call); }
    size_t CountOf(const std::string& call) const
    {
        size_t count = 0;
        for (const std::string& c : calls)
            count += c == call;
        return count;
    }

private:
    class RecordingDynamicVBO : public DynamicVBO
    {
    public:
        explicit RecordingDynamicVBO(RecordingGfxDevice& device) : m_Device(device) {}
        bool GetChunk(uint32_t stride, uint32_t vertices, uint32_t indices, GfxPrimitiveType type, void** outVertices,
            void** outIndices) override
        {
            m_Device.Record("GetChunk(" + std::to_string(stride) + "," + std::to_string(vertices) + "," +
                std::to_string(indices) + ")");
            return DynamicVBO::GetChunk(stride, vertices, indices, type, outVertices, outIndices);
        }
        void ReleaseChunk(uint32_t vertices, uint32_t indices) override
        {
            m_Device.Record("ReleaseChunk(" + std::to_string(vertices) + "," + std::to_string(indices) + ")");
            DynamicVBO::ReleaseChunk(vertices, indices);
        }
        void DrawChunk(const ChannelAssigns& channels, VertexDeclaration* declaration) override
        {
            m_Device.Record("DrawChunk");
            m_Device.lastDrawChannels = &channels;
            m_Device.lastDrawDeclaration = declaration;
            DynamicVBO::DrawChunk(channels, declaration);
        }

    private:
        RecordingGfxDevice& m_Device;
    };

    DynamicVBO* CreateDynamicVBO() override { return KEMRA_NEW(RecordingDynamicVBO, kMemGfxDevice)(*this); }
};
