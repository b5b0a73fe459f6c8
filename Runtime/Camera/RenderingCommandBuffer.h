#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/ThreadSharedObject.h"
#include "Runtime/Core/dynamic_array.h"

class CommandStreamReader;
class RenderTexture;
struct ShaderPassContext;

// The command codes of a command stream; every record starts with one.
enum RenderCommandCode : uint32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandSetRenderTarget = 4,
    kRenderCommandSetRenderTargets = 5,
    kRenderCommandBlit = 6,
    kRenderCommandClearRenderTarget = 7,
    kRenderCommandGetTemporaryRT = 8,
    kRenderCommandReleaseTemporaryRT = 9,
    kRenderCommandSetGlobalFloat = 10,
    kRenderCommandSetGlobalVector = 11,
    kRenderCommandSetGlobalMatrix = 12,
    kRenderCommandSetGlobalTexture = 13,
    kRenderCommandSetShadowSamplingMode = 14,
    kRenderCommandIssuePluginEvent = 15,
    kRenderCommandCount = 16,
};

// Where a command draws or reads: a texture by instance ID, a built-in kind
// (1 the active texture, 2 the camera's target, 3..14 the current camera's
// render-loop slot; anything else: by name, else by texture), or a
// temporary's shader property name (-1: none).
struct RenderTargetRef
{
    int32_t textureID = 0;
    int32_t builtinType = 0;
    int32_t nameID = -1;

    static RenderTargetRef Texture(int32_t instanceID) { return RenderTargetRef{instanceID, 0, -1}; }
    static RenderTargetRef Builtin(int32_t type) { return RenderTargetRef{0, type, -1}; }
    static RenderTargetRef Temporary(int32_t nameID) { return RenderTargetRef{0, 0, nameID}; }
};

// A recorded list of rendering commands that cameras and lights run at their
// render events. The stream is a sequence of 4-aligned little-endian records,
// each a command code and its fixed fields (a property block after the draw
// records); temporaries are the pooled render textures the buffer holds under
// a shader property name until the camera is done with its frame.
// Thread safety: recording and execution on the main thread; the reference
// count may drop on any thread.
class RenderingCommandBuffer : public ThreadSharedObject
{
public:
    RenderingCommandBuffer() = default;
    // The stream and the name are copied; the temporaries are not, so that
    // only the original gives its textures back to the pool.
    RenderingCommandBuffer(const RenderingCommandBuffer& other);
    ~RenderingCommandBuffer() override;

    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetName() const { return m_Name; }
    const dynamic_array<uint8_t>& GetStream() const { return m_Stream; }
    // For tests and loaders that hand in a stream written elsewhere.
    void SetStream(const uint8_t* bytes, size_t size);
    void ClearCommands() { m_Stream.clear(); }
    size_t GetTemporaryCount() const { return m_Temporaries.size(); }
    int32_t GetTemporaryNameID(size_t index) const { return m_Temporaries[index].nameID; }
    RenderTexture* GetTemporaryTexture(size_t index) const { return m_Temporaries[index].texture; }

    // Recording. A pass of -1 stands for every pass of the material; a
    // property block of size 0 for none.
    void RecordDrawRenderer(int32_t rendererID, int32_t materialID, int materialIndex, int passIndex);
    void RecordDrawMesh(const Matrix4x4f& matrix, int32_t meshID, int32_t materialID, int submeshIndex, int passIndex,
        const uint8_t* propertyBlock = nullptr, int32_t propertyBlockSize = 0);
    // `vertexCount` vertices of `topology` (a GfxPrimitiveType), `instanceCount`
    // times, with no vertex input: the material's shader makes the geometry.
    void RecordDrawProcedural(const Matrix4x4f& matrix, int32_t materialID, int passIndex, int topology,
        int vertexCount, int instanceCount, const uint8_t* propertyBlock = nullptr, int32_t propertyBlockSize = 0);
    // As RecordDrawProcedural, with the vertex and instance counts (and first
    // vertex and instance) read by the device from the compute buffer
    // `argsBuffer` at byte `argsOffset` when the draw runs.
    void RecordDrawProceduralIndirect(const Matrix4x4f& matrix, int32_t materialID, int passIndex, int topology,
        uint32_t argsBuffer, uint32_t argsOffset, const uint8_t* propertyBlock = nullptr, int32_t propertyBlockSize = 0);
    void RecordSetRenderTarget(const RenderTargetRef& target, int mipLevel = 0, int cubeFace = -1);
    // Up to eight colour targets drawn at once, with one depth target.
    void RecordSetRenderTargets(int count, const RenderTargetRef* colors, const RenderTargetRef& depth,
        int mipLevel = 0, int cubeFace = -1);
    void RecordBlit(const RenderTargetRef& source, const RenderTargetRef& destination, int32_t materialID = 0,
        int passIndex = -1);
    void RecordClearRenderTarget(bool clearDepth, bool clearColor, const float color[4], float depth = 1.0f,
        int stencil = 0);
    // A negative size is that fraction of the camera's pixel size; the depth
    // buffer is given in bits (0, 16 or 24).
    void RecordGetTemporaryRT(int32_t nameID, int width, int height, int depthBuffer = 0, int filterMode = 1,
        int format = 0, int readWrite = 0, int antiAliasing = 1);
    void RecordReleaseTemporaryRT(int32_t nameID);
    void RecordSetGlobalFloat(int32_t nameID, float value);
    void RecordSetGlobalVector(int32_t nameID, const Vector4f& value);
    void RecordSetGlobalMatrix(int32_t nameID, const Matrix4x4f& value);
    void RecordSetGlobalTexture(int32_t nameID, const RenderTargetRef& target);
    // `callback` runs on the device's thread with `eventID`, between the
    // device's plug-in render brackets.
    void RecordIssuePluginEvent(void (*callback)(int eventID), int eventID);

    // Runs the stream against the device and `context` (the global shader
    // state). Matrices, render targets and the pass-stencil flag are as
    // before afterwards. An unknown code, or a record running past the end
    // of the stream, logs once and ends the run.
    void Execute(ShaderPassContext& context);
    // Every held temporary back to the pool.
    void ReleaseTemporaries();

    enum CommandRecordStatus
    {
        kCommandRecordComplete,
        kCommandRecordUnknown,
        kCommandRecordTruncated,
    };
    // The record starting at the 4-aligned `offset` of a stream of `size`
    // bytes: its code, and where it ends with its property block (the next
    // record starts at `end` aligned up to 4). Unknown for a code of 16 or
    // more, truncated when the stream ends inside the record.
    static CommandRecordStatus MeasureCommandRecord(const uint8_t* bytes, size_t size, size_t offset, uint32_t& code,
        size_t& end);

    // Finds the texture a command names. `inOutTexture` comes in as the
    // referenced texture; false, with a message once, when it cannot be found.
    bool ResolveRenderTarget(int builtinType, int nameID, const char* commandName, RenderTexture*& inOutTexture) const;

private:
    struct Temporary
    {
        int32_t nameID;
        RenderTexture* texture;
    };

    void Align();
    template<class T> void Write(const T& value);
    void WriteTarget(const RenderTargetRef& target);
    void WriteBlock(const uint8_t* block, int32_t size);
    void WriteProceduralDraw(uint32_t code, const Matrix4x4f& matrix, int32_t materialID, int passIndex, int topology,
        uint32_t first, uint32_t second, const uint8_t* propertyBlock, int32_t propertyBlockSize);
    void GetTemporary(int32_t nameID, int width, int height, int depthBuffer, int filterMode, int format,
        int readWrite, int antiAliasing, ShaderPassContext& context);
    void ReleaseTemporary(int32_t nameID);
    // One record's work; true when it changed the render targets.
    bool ExecuteCommand(uint32_t code, CommandStreamReader& reader, ShaderPassContext& context);
    bool ExecuteSetRenderTargets(CommandStreamReader& reader);
    bool ExecuteSetRenderTarget(CommandStreamReader& reader);
    bool ExecuteBlit(CommandStreamReader& reader);
    void ExecuteSetGlobalTexture(CommandStreamReader& reader, ShaderPassContext& context);
    void ExecuteIssuePluginEvent(CommandStreamReader& reader);

    friend class CommandStreamReader;

    dynamic_array<uint8_t> m_Stream{kMemRenderer};
    dynamic_array<Temporary> m_Temporaries{kMemRenderer};
    std::string m_Name;
};
