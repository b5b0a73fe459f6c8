/*
 * Gives tests a graphics device that draws nothing itself but keeps a trace of what rendering code
 * asks of it. A call leaves a text entry in `calls`, a typed record of its arguments, or both, and
 * many then go on to NullGfxDevice so that its state keeps up. The dynamic buffer the device
 * creates holds a reference back to it, so chunk calls and device calls fall into one common
 * order. Bytes and draw ranges are copied, while pointers in the `last...` members are borrowed
 * and may outlive what they point to. Nothing here empties the lists; a test that wants a fresh
 * trace clears them itself.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

// A program the recording device makes: supported unless its code text
// contains "unsupported"; of kind 6 (one program for all stages) when it
// contains "glsl".
class RecordingGpuProgram : public GpuProgram
{
public:
    // The two markers are looked for independently, so a source that contains both "unsupported"
    // and "glsl" gives an unsupported program of kind 6. The search is a plain, case-sensitive
    // substring match, and a marker inside a shader comment counts too.
    RecordingGpuProgram(int type, const std::string& code) : programType(type), source(code)
    {
        // Set on the base class's own member, so code that only knows GpuProgram sees the refusal.
        m_NotSupported = code.find("unsupported") != std::string::npos;
        m_ImplKind = code.find("glsl") != std::string::npos ? 6 : -1;
    }
    // Applying a program leaves no trace; what a pass selected is seen in SetShadersThreadable
    // instead.
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}

    // The type as the caller asked for it, which is separate from the kind derived from the
    // source.
    int programType;
    std::string source;
};

// A device for tests: the null device's state and memory buffers, plus the
// name of every call it receives, in order, and answers the test sets
// (validity, recovery). Its dynamic buffer records its chunk calls in the
// same list, and it keeps one vertex declaration per layout. It is
// threadable, as the OpenGL ES device is, so passes hand it their programs
// through SetShadersThreadable. Install it with SetGfxDevice.
class RecordingGfxDevice : public NullGfxDevice
{
public:
    // The renderer is only passed to the base; the recording itself does not depend on it.
    explicit RecordingGfxDevice(GfxDeviceRenderer renderer = kGfxRendererOpenGLES20) : NullGfxDevice(renderer)
    {
        m_IsThreadable = true;
    }
    // Must run here and not be left to the base destructor: by then `calls` and `m_Declarations`
    // are already destroyed, and a RecordingDynamicVBO still writes through its reference to this
    // object.
    ~RecordingGfxDevice() override { ReleaseDeviceHelpers(); }

    // What the last SetShadersThreadable was given.
    GpuProgram* lastPrograms[kShaderStageCount] = {};
    // Borrowed like the programs and values beside it: compare the addresses freely, but read
    // through them only while the caller's data is alive.
    const GpuProgramParameters* lastParams[kShaderStageCount] = {};
    const uint8_t* lastValues[kShaderStageCount] = {};
    int lastStencilRef = 0;
    // Counts creations, not live programs; it never goes down.
    int createdPrograms = 0;

    // The output argument is left untouched, so a test learns about failure from the program's own
    // supported state. The device keeps no pointer to the program it returns.
    GpuProgram* CreateGpuProgram(int programType, const uint8_t* source, size_t size,
        CreateGpuProgramOutput&) override
    {
        Record("CreateGpuProgram(" + std::to_string(programType) + ")");
        ++createdPrograms;
        // Built from pointer and size, so the source needs no terminating zero and may contain
        // zero bytes.
        return KEMRA_NEW(RecordingGpuProgram, kMemGfxDevice)(
            programType, std::string(reinterpret_cast<const char*>(source), size));
    }
    // Ends here without a call to the base. Each of the three arrays must have kShaderStageCount
    // entries; a null entry is stored as null, which shows that the stage was given nothing.
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
        const uint8_t* const* values) override
    {
        Record("SetShadersThreadable");
        for (int stage = 0; stage < kShaderStageCount; ++stage)
        {
            lastPrograms[stage] = programs[stage];
            lastParams[stage] = params[stage];
            lastValues[stage] = values[stage];
        }
    }
    // The state setters record first and forward second, so the entry precedes anything the base
    // might trigger, and the null device still ends up with the state.
    void SetBlendState(const DeviceBlendState* state) override
    {
        Record("SetBlendState");
        NullGfxDevice::SetBlendState(state);
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        Record("SetDepthState");
        NullGfxDevice::SetDepthState(state);
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        Record("SetRasterState");
        NullGfxDevice::SetRasterState(state);
    }
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override
    {
        // The reference value is part of the entry: a reference of 3 gives "SetStencilState(3)",
        // and a search for the bare name will not find it.
        Record("SetStencilState(" + std::to_string(stencilRef) + ")");
        lastStencilRef = stencilRef;
        NullGfxDevice::SetStencilState(state, stencilRef);
    }
    void SetGlobalStencilRefBits(int bits) override
    {
        Record("SetGlobalStencilRefBits(" + std::to_string(bits) + ")");
        NullGfxDevice::SetGlobalStencilRefBits(bits);
    }

    // Each entry is a bare name or a name with its arguments in brackets, separated by commas
    // without spaces. Tests match these texts exactly, so a change of format or an extra entry
    // breaks their comparisons.
    std::vector<std::string> calls;
    // Every Clear, with the colour surface active at the time.
    struct ClearRecord
    {
        uint32_t flags;
        float color[4];
        float depth;
        int stencil;
        RenderSurfaceHandle colorSurface;
    };
    // Clears leave no entry in `calls`, so their place among the other calls cannot be read from
    // the trace; the stored surface tells which target each one hit.
    std::vector<ClearRecord> clears;
    // Draws without geometry: topology, vertex count, instance count (kept
    // apart from `calls` as the clears are).
    struct NullGeometryDraw
    {
        int topology;
        int vertexCount;
        int instanceCount;
        // Memberwise comparison lets a test compare a whole vector of draws with an expected list.
        bool operator==(const NullGeometryDraw&) const = default;
    };
    std::vector<NullGeometryDraw> nullGeometryDraws;
    // Indirect draws: the topology, the argument buffer and the byte offset.
    std::vector<NullGeometryDraw> nullGeometryIndirectDraws;
    // What the last chunk draw was given (not read: the types belong to the
    // shader and mesh layers).
    const ChannelAssigns* lastDrawChannels = nullptr;
    // Borrowed pointer, as the channels above are; it is the declaration the caller passed to
    // DrawChunk.
    const VertexDeclaration* lastDrawDeclaration = nullptr;
    uint32_t lastDrawChannelMask = 0;
    // The stride given to DrawChunk itself, 0 when the caller left it out; the stride the chunk
    // was requested with is in `lastChunkStride`.
    uint32_t lastDrawStride = 0;
    // The draw items of the last DrawChunk.
    std::vector<DrawBuffersRange> lastDrawRanges;
    RenderTargetSetup lastRenderTargets = {};
    // The last DrawBuffers: its index count and topology.
    uint32_t lastDrawBuffersIndexCount = 0;
    // This and the index count and topology come from the first range only; the full set is in
    // `lastDrawBuffersRanges`.
    uint32_t lastDrawBuffersVertexCount = 0;
    GfxPrimitiveType lastDrawBuffersTopology = kPrimitiveTriangles;
    // The last DrawBuffers' ranges, first stream and index buffer.
    std::vector<DrawBuffersRange> lastDrawBuffersRanges;
    // Reset to an empty source when a draw has no streams, so it never shows the stream of an
    // earlier draw.
    VertexStreamSource lastDrawBuffersVertexStream = {};
    IndexBuffer* lastDrawBuffersIndices = nullptr;
    // The bytes of the last released chunk's vertices (kept while the flag is set).
    std::vector<uint8_t> lastReleasedVertices;
    // Filled under the same flag as the vertices, despite the flag's name.
    std::vector<uint16_t> lastReleasedIndices;
    // Clearing it stops both copies, but what was copied earlier stays in place.
    bool keepReleasedVertices = true;
    // Carries the stride from GetChunk to ReleaseChunk, which is told only a vertex count and
    // needs the stride to work out bytes.
    uint32_t lastChunkStride = 0;
    // The answer IsValidState gives. HandleInvalidState does not change it, so a test that
    // simulates a recovery has to set it back to true itself.
    bool validState = true;
    bool recovers = true;

    // Every sub-rectangle texture upload, with its pixels.
    struct SubUpload
    {
        TextureID texture;
        int x, y, width, height, format;
        std::vector<uint8_t> pixels;
    };
    std::vector<SubUpload> subUploads;
    // The two unnamed integers are not kept, and the base is not called.
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int, int x, int y, int width,
        int height, int format, int) override
    {
        Record("UploadTextureSubData2D");
        // With null data the end pointer equals the start, so the upload is recorded with empty
        // pixels whatever `dataSize` says.
        subUploads.push_back(SubUpload{texture, x, y, width, height, format,
            std::vector<uint8_t>(data, data + (data != nullptr ? dataSize : 0))});
    }

    void BeginFrame() override { Record("BeginFrame"); NullGfxDevice::BeginFrame(); }
    void EndFrame() override { Record("EndFrame"); NullGfxDevice::EndFrame(); }
    void PresentFrame() override { Record("PresentFrame"); NullGfxDevice::PresentFrame(); }
    // This and HandleInvalidState answer from the test's members without asking the base, which is
    // how a test plays a lost device.
    bool IsValidState() override { Record("IsValidState"); return validState; }
    bool HandleInvalidState() override { Record("HandleInvalidState"); return recovers; }
    void InvalidateState() override { Record("InvalidateState"); NullGfxDevice::InvalidateState(); }
    void SetSRGBWrite(bool enable) override
    {
        Record(enable ? "SetSRGBWrite(1)" : "SetSRGBWrite(0)");
        NullGfxDevice::SetSRGBWrite(enable);
    }
    void SetInvertProjectionMatrix(bool enable) override
    {
        Record(enable ? "SetInvertProjectionMatrix(1)" : "SetInvertProjectionMatrix(0)");
        NullGfxDevice::SetInvertProjectionMatrix(enable);
    }
    void EndAllGeometryJobs() override { Record("EndAllGeometryJobs"); NullGfxDevice::EndAllGeometryJobs(); }
    void NotifyDynamicVBOFrame(uint16_t frame) override
    {
        Record("NotifyDynamicVBOFrame(" + std::to_string(frame) + ")");
        NullGfxDevice::NotifyDynamicVBOFrame(frame);
    }
    void ResetFrameStats() override { Record("ResetFrameStats"); NullGfxDevice::ResetFrameStats(); }
    // The entry is made even when the base refuses the display; the caller gets the base's answer.
    bool SetActiveDisplay(int display) override
    {
        Record("SetActiveDisplay(" + std::to_string(display) + ")");
        return NullGfxDevice::SetActiveDisplay(display);
    }
    // The two plugin brackets are recorded only and not passed on to the base.
    void BeforePluginRender() override { Record("BeforePluginRender"); }
    void AfterPluginRender() override { Record("AfterPluginRender"); }
    // Two entries bracket the base call, so anything the function records on this device before
    // that call returns stands between "ExecuteAsync" and "ExecuteAsyncDone".
    void ExecuteAsync(GfxDeviceAsyncCommand::Func function, GfxDeviceAsyncCommand::Arg* argument,
        JobFence& fence) override
    {
        Record("ExecuteAsync");
        NullGfxDevice::ExecuteAsync(function, argument, fence);
        Record("ExecuteAsyncDone");
    }
    void IssuePluginEvent(int eventID) override
    {
        Record("IssuePluginEvent(" + std::to_string(eventID) + ")");
        NullGfxDevice::IssuePluginEvent(eventID);
    }
    void SetWorldMatrix(const Matrix4x4f& m) override { Record("SetWorldMatrix"); NullGfxDevice::SetWorldMatrix(m); }
    void SetViewMatrix(const Matrix4x4f& m) override { Record("SetViewMatrix"); NullGfxDevice::SetViewMatrix(m); }
    void SetProjectionMatrix(const Matrix4x4f& m) override
    {
        Record("SetProjectionMatrix");
        NullGfxDevice::SetProjectionMatrix(m);
    }
    void SetViewport(const RectInt& rect) override
    {
        // A 640 by 480 viewport at the origin becomes "SetViewport(0,0,640,480)".
        Record("SetViewport(" + std::to_string(rect.x) + "," + std::to_string(rect.y) + "," + std::to_string(rect.width) +
            "," + std::to_string(rect.height) + ")");
        NullGfxDevice::SetViewport(rect);
    }
    // Per-draw property sheets go to `onPerObjectProperties` when a test
    // sets it (the sheet lives only during the call).
    void SetPerObjectProperties(const ShaderPropertySheet* values) override
    {
        // The check is needed because calling an empty std::function throws. The callback runs
        // before the base sees the sheet, and the call leaves no entry in `calls`.
        if (onPerObjectProperties)
            onPerObjectProperties(values);
        NullGfxDevice::SetPerObjectProperties(values);
    }
    std::function<void(const ShaderPropertySheet*)> onPerObjectProperties;
    // Kept apart from `calls`, whose sequences other tests compare whole.
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override
    {
        nullGeometryDraws.push_back(NullGeometryDraw{int(topology), vertexCount, instanceCount});
    }
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, uint32_t argumentBuffer, uint32_t offset) override
    {
        // Reuses the direct draw's record with other meanings: `vertexCount` holds the argument
        // buffer and `instanceCount` the byte offset. Buffer 7 at offset 16 is stored as
        // {topology, 7, 16}.
        nullGeometryIndirectDraws.push_back(NullGeometryDraw{int(topology), int(argumentBuffer), int(offset)});
    }
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override
    {
        // The four colour values and the active surface 0 are taken at the moment of the clear, so
        // a later change of target does not alter the record.
        clears.push_back(ClearRecord{clearFlags, {color[0], color[1], color[2], color[3]}, depth, stencil,
            GetActiveRenderColorSurface(0)});
    }
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        Record("SetRenderTargets");
        lastRenderTargets = setup;
        // Forwarded so that the base learns the new targets; Clear later asks the device for its
        // active colour surface.
        NullGfxDevice::SetRenderTargets(setup);
    }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override
    {
        // Leaves no entry in `calls`; a test sees through GetDeclarationCount whether a new layout
        // was added or a known one reused.
        return m_Declarations.GetVertexDeclaration(layout);
    }
    // The record is refreshed in parts: with no ranges, the counts, topology and ranges of the
    // previous draw stay, while the stream and index buffer are always replaced.
    void DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
        const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
        const ChannelAssigns& channels) override
    {
        Record("DrawBuffers");
        if (rangeCount > 0)
        {
            // Without an index buffer the count is stored as 0 even if the range carries one, so a
            // range with 6 indices and null `indices` reads as 0, a non-indexed draw.
            lastDrawBuffersIndexCount = indices != nullptr ? ranges[0].indexCount : 0;
            lastDrawBuffersVertexCount = ranges[0].vertexCount;
            lastDrawBuffersTopology = ranges[0].topology;
            lastDrawBuffersRanges.assign(ranges, ranges + rangeCount);
        }
        lastDrawBuffersVertexStream = streamCount > 0 ? streams[0] : VertexStreamSource{};
        lastDrawBuffersIndices = indices;
        NullGfxDevice::DrawBuffers(indices, streams, streamCount, ranges, rangeCount, declaration, channels);
    }

    // Texture operations, with their arguments.
    struct TextureUpload
    {
        TextureID texture;
        int dimension;
        std::vector<uint8_t> bytes;
        int width;
        int height;
        int format;
        int mipCount;
        uint32_t uploadFlags;
        int usageMode;
        int colorSpace;
    };
    struct TextureParams
    {
        TextureID texture;
        int dimension;
        int filter;
        int wrap;
        int anisoLevel;
        float mipBias;
        bool hasMipMap;
        int colorSpace;
        int compareMode;
    };
    std::vector<TextureUpload> textureUploads;
    std::vector<TextureParams> textureParams;
    std::vector<TextureID> deletedTextures;
    std::vector<std::pair<TextureID, std::string>> textureNames;
    std::vector<std::pair<TextureID, void*>> nativeTextures;
    int releasedTextureData = 0;

    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
        int height, int format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace) override
    {
        Record("UploadTexture2D");
        // The braces fill TextureUpload by position. Nearly all its members are integers, so a
        // reordered or inserted member would compile and silently shift the values. The bytes are
        // copied and outlive the caller's buffer.
        textureUploads.push_back({texture, dimension, std::vector<uint8_t>(data, data + dataSize), width, height,
            format, mipCount, uploadFlags, usageMode, colorSpace});
    }
    // Cube and 3D uploads leave only their name; none of their arguments can be checked
    // afterwards.
    void UploadTextureCube(TextureID, const uint8_t*, size_t, size_t, int, int, int, uint32_t, int) override
    {
        Record("UploadTextureCube");
    }
    void UploadTexture3D(TextureID, const uint8_t*, size_t, int, int, int, int, int, uint32_t) override
    {
        Record("UploadTexture3D");
    }
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
        bool hasMipMap, int colorSpace, int compareMode) override
    {
        Record("SetTextureParams");
        // Filled by position too, so the member order of TextureParams must match this argument
        // order.
        textureParams.push_back(
            {texture, dimension, filter, wrap, anisoLevel, mipBias, hasMipMap, colorSpace, compareMode});
    }
    void DeleteTexture(TextureID texture) override
    {
        Record("DeleteTexture");
        // Only noted: earlier upload, parameter and name records of the texture stay in their
        // lists.
        deletedTextures.push_back(texture);
    }
    void SetTextureName(TextureID texture, const char* name) override
    {
        Record("SetTextureName");
        // A null name is stored as empty text, since a std::string must not be built from a null
        // pointer.
        textureNames.emplace_back(texture, name != nullptr ? name : "");
    }
    void RegisterNativeTexture(TextureID texture, void* nativeTexture, int dimension) override
    {
        Record("RegisterNativeTexture");
        nativeTextures.emplace_back(texture, nativeTexture);
        NullGfxDevice::RegisterNativeTexture(texture, nativeTexture, dimension);
    }
    void ReleaseSharedTextureData(ThreadSharedObject* shared) override
    {
        // Counted instead of written to `calls`. The base still has to get the object, because
        // nothing here releases it.
        ++releasedTextureData;
        NullGfxDevice::ReleaseSharedTextureData(shared);
    }
    // Buffer uploads: "UpdateBuffer(<bytes>,<exact-size flag>)", and the last debug name.
    void UpdateBuffer(GfxBuffer* buffer, int mode, int tag, size_t size, const void* data, uint32_t flags) override
    {
        // An update of 64 bytes with flags 1 gives "UpdateBuffer(64,1)"; the buffer, mode and tag
        // are not part of the text.
        Record("UpdateBuffer(" + std::to_string(size) + "," + std::to_string(flags) + ")");
        NullGfxDevice::UpdateBuffer(buffer, mode, tag, size, data, flags);
    }
    void SetBufferName(GfxBuffer* buffer, const char* name) override
    {
        // Keeps only the newest name, without the buffer it belongs to and without an entry in
        // `calls`.
        lastBufferName = name != nullptr ? name : "";
        NullGfxDevice::SetBufferName(buffer, name);
    }
    void ReleaseSharedMeshData(ThreadSharedObject* shared) override
    {
        Record("ReleaseSharedMeshData");
        NullGfxDevice::ReleaseSharedMeshData(shared);
    }
    std::string lastBufferName;

    void Record(const std::string& call) { calls.push_back(call); }
    // Compares whole entries, arguments included: "GetChunk" counts none of the "GetChunk(20,4,6)"
    // entries.
    size_t CountOf(const std::string& call) const
    {
        size_t count = 0;
        for (const std::string& c : calls)
            count += c == call;
        return count;
    }
    size_t GetDeclarationCount() const { return m_Declarations.GetCount(); }

private:
    // Wraps the real dynamic buffer: each override notes its arguments in the device and then lets
    // DynamicVBO do the work, so chunks behave as usual while they are traced.
    class RecordingDynamicVBO : public DynamicVBO
    {
    public:
        explicit RecordingDynamicVBO(RecordingGfxDevice& device) : m_Device(device) {}
        // Recorded before the base answers, so a request that fails leaves its entry and its
        // stride too. A stride of 20 with 4 vertices and 6 indices gives "GetChunk(20,4,6)".
        bool GetChunk(uint32_t stride, uint32_t vertices, uint32_t indices, GfxPrimitiveType type,
            DynamicVBOChunkHandle* outHandle) override
        {
            m_Device.Record("GetChunk(" + std::to_string(stride) + "," + std::to_string(vertices) + "," +
                std::to_string(indices) + ")");
            m_Device.lastChunkStride = stride;
            return DynamicVBO::GetChunk(stride, vertices, indices, type, outHandle);
        }
        // The written data is copied before the base call, which takes the handle by non-const
        // reference and may change it. The stride used is that of the latest GetChunk, so the copy
        // is right only if no other chunk was requested in between.
        void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices) override
        {
            m_Device.Record("ReleaseChunk(" + std::to_string(vertices) + "," + std::to_string(indices) + ")");
            if (handle.vbPtr != nullptr && m_Device.keepReleasedVertices)
            {
                const uint8_t* bytes = static_cast<const uint8_t*>(handle.vbPtr);
                // The copy is limited to the chunk's vertex capacity, while the entry above keeps
                // the number the caller gave: with room for 100 vertices, a release of 120 records
                // 120 and copies 100.
                const uint32_t kept = vertices < GetChunkVertexCapacity() ? vertices : GetChunkVertexCapacity();
                // Widened to size_t before multiplying, so the byte count cannot wrap at 32 bits.
                // Four vertices with a stride of 20 give 80 bytes.
                m_Device.lastReleasedVertices.assign(bytes, bytes + size_t(kept) * m_Device.lastChunkStride);
            }
            if (handle.ibPtr != nullptr && m_Device.keepReleasedVertices)
            {
                // Chunk indices are read as 16-bit values, so 6 indices take 12 bytes.
                const uint16_t* written = static_cast<const uint16_t*>(handle.ibPtr);
                m_Device.lastReleasedIndices.assign(written, written + indices);
            }
            DynamicVBO::ReleaseChunk(handle, vertices, indices);
        }
        void DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels, uint32_t channelMask,
            VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount, uint32_t stride = 0) override
        {
            m_Device.Record("DrawChunk");
            m_Device.lastDrawChannels = &channels;
            m_Device.lastDrawDeclaration = declaration;
            m_Device.lastDrawChannelMask = channelMask;
            m_Device.lastDrawStride = stride;
            // Unlike DrawBuffers, a draw without ranges empties the list, so the ranges of an
            // earlier chunk are not mistaken for this one's.
            if (ranges != nullptr && rangeCount > 0)
                m_Device.lastDrawRanges.assign(ranges, ranges + rangeCount);
            else
                m_Device.lastDrawRanges.clear();
            DynamicVBO::DrawChunk(handle, channels, channelMask, declaration, ranges, rangeCount, stride);
        }

    private:
        // A plain reference that does not keep the device alive; the buffer must be gone before
        // the device's members are.
        RecordingGfxDevice& m_Device;
    };

    // The override is what puts the chunk calls into the trace: the base gets this recording
    // buffer through the virtual call.
    DynamicVBO* CreateDynamicVBO() override { return KEMRA_NEW(RecordingDynamicVBO, kMemGfxDevice)(*this); }

    // Source of the pointers GetVertexDeclaration returns, and private to this device, so the
    // count starts anew with each one.
    VertexDeclarationCache m_Declarations;
};
