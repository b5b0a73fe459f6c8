/*
 * Turns device calls into lines of text such as SetViewport(0,50,1,1) and appends them to one
 * list, so that two runs compare as two vectors of strings. Trace formats the arguments, and Bytes
 * stands in for memory behind a pointer. Many overrides stop there, while those for buffers,
 * frames, render targets and the projection matrix also call a base class, whose state is still
 * needed. Calls that answer the caller give a fixed or preset result. Nothing here is locked: when
 * a render thread makes the calls, a test has to wait for it, for instance with FinishRendering,
 * before it reads the fields.
 */
#pragma once

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/Support/RecordingGfxDevice.h"

// A recording device that writes down every call the threaded tests drive
// with its arguments, so that one script played on it directly and through
// the client can be compared call for call. Objects are written as what
// describes them (a state's description, a buffer's size), never as
// addresses, which differ between the two runs.
class TraceGfxDevice : public RecordingGfxDevice
{
public:
    std::vector<std::string> trace;
    // A copy of the bytes of the last UploadTexture2D, for tests that need the content and not
    // just its fingerprint. The other upload calls leave it alone.
    std::vector<uint8_t> lastUpload;
    // Where the last UpdateBuffer's bytes came from.
    const void* lastUpdateData = nullptr;
    // What ReadPixels answers. A test sets it to false to play a failed read.
    bool readPixelsResult = true;

    // Arguments go through operator<<, so a bool is written as 0 or 1 and a float with six
    // significant digits: floats that differ only beyond that give the same line. An 8-bit integer
    // would come out as a character, which is why callers cast such fields to int.
    template <class... Args>
    void Trace(const char* name, const Args&... args)
    {
        std::ostringstream out;
        out << name << "(";
        // Counts the arguments written, so that a comma precedes each but the first. The fold over
        // the comma operator runs left to right, which keeps the arguments in order. With no
        // arguments the line is just the name and "()".
        int index = 0;
        ((out << (index++ == 0 ? "" : ",") << args), ...);
        out << ")";
        trace.push_back(out.str());
    }
    // The order of the bytes counts: {1, 2} gives 1 * 31 + 2 = 33 and the text "2:33", while {2,
    // 1} gives "2:63". The sum is unsigned and wraps on long blocks. Null data is not read: the
    // sum stays 0, but the given size is still written.
    static std::string Bytes(const void* data, size_t size)
    {
        // A short fingerprint of a block: its size and a sum of its bytes.
        uint64_t sum = 0;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; data != nullptr && i < size; ++i)
            sum = sum * 31 + bytes[i];
        std::ostringstream out;
        out << size << ":" << sum;
        return out.str();
    }

    void InvalidateState() override { Trace("InvalidateState"); NullGfxDevice::InvalidateState(); }
    void SetDeviceIntMode(int mode) override { Trace("SetDeviceIntMode", mode); }
    void Clear(uint32_t flags, const float color[4], float depth, int stencil) override
    {
        Trace("Clear", flags, color[0], color[1], color[2], color[3], depth, stencil);
    }
    void SetInvertProjectionMatrix(bool enable) override { Trace("SetInvertProjectionMatrix", enable); }
    void BlendBarrier() override { Trace("BlendBarrier"); }
    void SetBlendState(const DeviceBlendState* state) override
    {
        // Only the write mask of the first target and the two colour factors are written, so
        // states that differ elsewhere, as in the alpha factors, give the same line. The state
        // must not be null.
        Trace("SetBlendState", int(state->sourceState.renderTargetWriteMask[0]), int(state->sourceState.srcBlend),
            int(state->sourceState.dstBlend));
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        Trace("SetDepthState", state->sourceState.depthWrite, int(state->sourceState.depthFunc));
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        Trace("SetRasterState", state->sourceState.cullMode, state->sourceState.depthBias);
    }
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override
    {
        // Of the description only the read mask is written, next to the reference value.
        Trace("SetStencilState", int(state->sourceState.readMask), stencilRef);
    }
    void SetSRGBWrite(bool enable) override { Trace("SetSRGBWrite", enable); }
    void SetUserBackfaceMode(bool enable) override { Trace("SetUserBackfaceMode", enable); }
    void SetForceCullMode(int mode) override { Trace("SetForceCullMode", mode); }
    void SetWireframe(bool wireframe) override { Trace("SetWireframe", wireframe); }
    // The matrix is compared by its bits, not by printed floats, so even a difference in the last
    // digit, or between 0.0 and -0.0, changes the line.
    void SetWorldMatrix(const Matrix4x4f& m) override { Trace("SetWorldMatrix", Bytes(&m, sizeof(m))); }
    void SetViewMatrix(const Matrix4x4f& m) override { Trace("SetViewMatrix", Bytes(&m, sizeof(m))); }
    void SetProjectionMatrix(const Matrix4x4f& m) override
    {
        Trace("SetProjectionMatrix", Bytes(&m, sizeof(m)));
        // Unlike the world and view matrices, this one is passed on to the base class as well.
        NullGfxDevice::SetProjectionMatrix(m);
    }
    void SetLODFadeValue(float value) override { Trace("SetLODFadeValue", value); }
    void SetInvertWinding(bool invert) override { Trace("SetInvertWinding", invert); }
    void SetViewport(const RectInt& r) override { Trace("SetViewport", r.x, r.y, r.width, r.height); }
    void SetScissorRect(const RectInt& r) override { Trace("SetScissorRect", r.x, r.y, r.width, r.height); }
    void DisableScissor() override { Trace("DisableScissor"); }
    void SetTextures(int stage, int count, const GfxTextureBinding* textures) override
    {
        // The bindings are hashed as raw memory, so any padding inside them counts too and has to
        // be equal in both runs.
        Trace("SetTextures", stage, count, Bytes(textures, sizeof(GfxTextureBinding) * size_t(count)));
    }
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int aniso, float bias, bool mips,
        int reserved, int compare) override
    {
        Trace("SetTextureParams", texture, dimension, filter, wrap, aniso, bias, mips, reserved, compare);
    }
    // Only whether there was a program is written, since its address differs between runs.
    void DestroySubProgram(void* program) override { Trace("DestroySubProgram", program != nullptr); }
    void RegisterConstantBuffer(int name, int size) override { Trace("RegisterConstantBuffer", name, size); }
    void UpdateBuffer(GfxBuffer* buffer, int mode, int tag, size_t size, const void* data, uint32_t flags) override
    {
        // Null data is written as "0:0" while the size argument keeps the requested size, so an
        // update without bytes can be told from one with them.
        Trace("UpdateBuffer", mode, tag, size, flags, Bytes(data, data != nullptr ? size : 0));
        // Kept for comparing addresses only. The memory belongs to the caller and may be gone once
        // the call returns.
        lastUpdateData = data;
        // The base keeps the bytes, which GetBufferData hands back later, both to EndBufferWrite
        // and to tests that check a buffer's content.
        NullGfxDevice::UpdateBuffer(buffer, mode, tag, size, data, flags);
    }
    void EndBufferWrite(GfxBuffer* buffer, size_t bytes) override
    {
        // No data pointer comes with this call, so the fingerprint is taken from the first `bytes`
        // bytes of the buffer's own storage, which shows whether the written content has arrived.
        Trace("EndBufferWrite", bytes, Bytes(GetBufferData(buffer), bytes));
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        // The size is read before the base call, because the buffer may not be touched after it.
        Trace("DeleteBuffer", buffer->size);
        NullGfxDevice::DeleteBuffer(buffer);
    }
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        // A width of -1 stands for no first colour target. Whether the surfaces are the back
        // buffer is written as 0 or 1, by comparing them with this device's own handles, so the
        // client's handles must have been translated by then.
        Trace("SetRenderTargets", setup.colorCount, setup.color[0] != nullptr ? setup.color[0]->width : -1,
            setup.color[0] == GetBackBufferColorSurface(), setup.depth == GetBackBufferDepthSurface(), setup.mipLevel);
        // This goes to RecordingGfxDevice, while the other forwarding calls name NullGfxDevice and
        // so pass over whatever the recording class overrides.
        RecordingGfxDevice::SetRenderTargets(setup);
    }
    void RegisterNativeTexture(TextureID texture, void* native, int dimension) override
    {
        Trace("RegisterNativeTexture", texture, native != nullptr, dimension);
    }
    void UnregisterNativeTexture(TextureID texture) override { Trace("UnregisterNativeTexture", texture); }
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t size, int width, int height,
        int format, int mips, uint32_t flags, int usage, int colorSpace) override
    {
        Trace("UploadTexture2D", texture, dimension, Bytes(data, size), width, height, format, mips, flags, usage,
            colorSpace);
        // Copied, because the caller's bytes need only last for the call. The range must be valid:
        // a null pointer is fine only with size 0.
        lastUpload.assign(data, data + size);
    }
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t size, int mip, int x, int y,
        int width, int height, int format, int colorSpace) override
    {
        Trace("UploadTextureSubData2D", texture, Bytes(data, size), mip, x, y, width, height, format, colorSpace);
    }
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t size, size_t face, int edge, int format,
        int mips, uint32_t flags, int colorSpace) override
    {
        Trace("UploadTextureCube", texture, Bytes(data, size), face, edge, format, mips, flags, colorSpace);
    }
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t size, int width, int height, int depth,
        int format, int mips, uint32_t flags) override
    {
        Trace("UploadTexture3D", texture, Bytes(data, size), width, height, depth, format, mips, flags);
    }
    void DeleteTexture(TextureID texture) override { Trace("DeleteTexture", texture); }
    void UploadSparseTextureTile(TextureID texture, int x, int y, int mip, const uint8_t* data, size_t size,
        int value) override
    {
        // Only the presence of the tile's data is written, so unlike the other uploads a change in
        // its bytes does not show in the trace.
        Trace("UploadSparseTextureTile", texture, x, y, mip, data != nullptr, size, value);
    }
    void BeginFrame() override { Trace("BeginFrame"); NullGfxDevice::BeginFrame(); }
    void EndFrame() override { Trace("EndFrame"); NullGfxDevice::EndFrame(); }
    // The base call has to stay: tests read GetPresentFrameCount as well as the trace, and expect
    // 20 after 20 presents.
    void PresentFrame() override { Trace("PresentFrame"); NullGfxDevice::PresentFrame(); }
    void FinishRendering() override { Trace("FinishRendering"); }
    bool ReadPixels(int x, int y, int width, int height, ColorRGBA32* pixels) override
    {
        // The pixels are left as the caller passed them; only the preset result is given back.
        Trace("ReadPixels", x, y, width, height, pixels != nullptr);
        return readPixelsResult;
    }
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
        int height) override
    {
        Trace("GrabIntoRenderTexture", color != nullptr, depth != nullptr, x, y, width, height);
    }
    void ResetFrameStats() override { Trace("ResetFrameStats"); }
    void SaveStats() override { Trace("SaveStats"); }
    void RestoreStats() override { Trace("RestoreStats"); }
    void SetGlobalDepthBias(float bias, float slope) override { Trace("SetGlobalDepthBias", bias, slope); }
    // The name is streamed as text, so it must be a terminated string. A copy ends up in the
    // trace, and the pointer is not kept.
    void SetTextureName(TextureID texture, const char* name) override { Trace("SetTextureName", texture, name); }
    void SetBufferName(GfxBuffer*, const char* name) override { Trace("SetBufferName", name); }
    void IssuePluginEvent(int eventID) override { Trace("IssuePluginEvent", eventID); }
    void SetComputeBufferData(uint32_t buffer, const void* data, size_t size) override
    {
        Trace("SetComputeBufferData", buffer, Bytes(data, size));
    }
    void GetComputeBufferData(uint32_t buffer, void* destination, size_t size) override
    {
        Trace("GetComputeBufferData", buffer, size);
        // Fills the destination with a known pattern, so that a caller can tell that the answer
        // reached its own memory: each byte reads 0x5A afterwards.
        std::memset(destination, 0x5A, size);
    }
    void CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t offset) override
    {
        Trace("CopyComputeBufferCount", source, destination, offset);
    }
    void SetRandomWriteTargetTexture(int index, TextureID texture) override
    {
        Trace("SetRandomWriteTargetTexture", index, texture);
    }
    void SetRandomWriteTargetBuffer(int index, uint32_t buffer) override
    {
        Trace("SetRandomWriteTargetBuffer", index, buffer);
    }
    void ClearRandomWriteTargets() override { Trace("ClearRandomWriteTargets"); }
    void CreateComputeBuffer(uint32_t buffer, size_t count, size_t stride, uint32_t flags) override
    {
        Trace("CreateComputeBuffer", buffer, count, stride, flags);
    }
    void DestroyComputeBuffer(uint32_t buffer) override { Trace("DestroyComputeBuffer", buffer); }
    void UpdateComputeResources(int textures, const void*, int samplers, const void*, int buffers, const void*,
        int images, const void*) override
    {
        // Only the four counts are written. The arrays are left unnamed and unread, so a
        // difference in their content goes unnoticed.
        Trace("UpdateComputeResources", textures, samplers, buffers, images);
    }
    void DrawNullGeometry(GfxPrimitiveType topology, int vertices, int instances) override
    {
        Trace("DrawNullGeometry", int(topology), vertices, instances);
    }
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, uint32_t buffer, uint32_t offset) override
    {
        Trace("DrawNullGeometryIndirect", int(topology), buffer, offset);
    }
    void SetStereoEye(int eye) override { Trace("SetStereoEye", eye); }
    void StereoDeviceHookA(int value) override { Trace("StereoDeviceHookA", value); }
    void StereoDeviceHookB(int value) override { Trace("StereoDeviceHookB", value); }
    void StereoDeviceHookC(int value) override { Trace("StereoDeviceHookC", value); }
    bool SetActiveDisplay(int display) override
    {
        Trace("SetActiveDisplay", display);
        return true;
    }
    void DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
        const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
        const ChannelAssigns& channels) override
    {
        // Only the first stream and the first range are described, and the counts are tested
        // before either is read, so empty arrays are allowed. Without indices or a declaration,
        // one stream of stride 12 over a 36-byte buffer and one range with no indices begin the
        // line as "DrawBuffers(0,1,36,12,1,0,0,", followed by the target map. The range's
        // vertexCount is not written, so draws that differ only there look the same.
        Trace("DrawBuffers", indices != nullptr ? indices->size : 0, streamCount,
            streamCount > 0 && streams[0].buffer != nullptr ? streams[0].buffer->size : 0,
            streamCount > 0 ? streams[0].stride : 0, rangeCount, rangeCount > 0 ? ranges[0].indexCount : 0,
            declaration != nullptr ? declaration->channelMask : 0, channels.targetMap);
    }
};
