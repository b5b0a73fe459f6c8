/*
 * Records rendering commands as a packed byte stream and later plays it back on the graphics
 * device. The Record functions append a 4-byte code and its fields; Execute measures a record,
 * reads the fields in the same order and moves on, so a layout change must reach the writer, the
 * reader and the size tables together. Objects are stored as instance IDs and looked up when the
 * record runs. Temporary render textures are held by name in m_Temporaries, where later commands
 * find them. Execute saves the device's matrices and targets first and restores them even when a
 * bad record stops it early.
 */
#include "Runtime/Camera/RenderingCommandBuffer.h"

#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Camera/GraphicsBlit.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{

// The bytes each record's fields take after its code, by code.
constexpr uint32_t kFixedFieldBytes[kRenderCommandCount] = {
    12, 80, 88, 88, 20, 120, 30, 28, 32, 4, 8, 20, 68, 16, 16, 12,
};
// Where the property block's size sits inside the fixed fields of the draw
// records that carry one (codes 1 to 3).
constexpr uint32_t kBlockSizeOffset[4] = {0, 76, 84, 84};

// Rounds up to the next multiple of 4 and leaves a multiple as it is: 34 gives 36, 36 gives 36.
constexpr size_t AlignUp(size_t offset) { return (offset + 3) & ~size_t(3); }

// Looks an object up at the time the command runs, not when it was recorded. ID 0, an ID with no
// object and an object of another type all give null, so a caller has to test the result.
template<class T> T* FindObject(int32_t instanceID)
{
    return instanceID != 0 ? dynamic_cast<T*>(Object::IDToPointer(instanceID)) : nullptr;
}

RenderTexture* ReferencedTexture(int32_t instanceID)
{
    return FindObject<RenderTexture>(instanceID);
}

} // namespace

// Reads one record's fields from the stream in order; the caller has made
// sure the fixed fields lie inside it.
class CommandStreamReader
{
public:
    // The bytes are borrowed, not copied. The offset is that of the record's first field, just
    // past its 4-byte code.
    CommandStreamReader(const uint8_t* bytes, size_t offset) : m_Bytes(bytes), m_Offset(offset) {}

    template<class T> T Read()
    {
        // Copied with memcpy because records start on 4-byte boundaries only: the 8-byte callback
        // address may sit at an offset such as 4, where a direct 64-bit load would be misaligned.
        T value;
        std::memcpy(&value, m_Bytes + m_Offset, sizeof(T));
        m_Offset += sizeof(T);
        return value;
    }
    RenderTargetRef ReadTarget()
    {
        RenderTargetRef target;
        target.textureID = Read<int32_t>();
        target.builtinType = Read<int32_t>();
        target.nameID = Read<int32_t>();
        return target;
    }
    Matrix4x4f ReadMatrix()
    {
        Matrix4x4f matrix;
        for (int i = 0; i < 16; ++i)
            matrix.m_Data[i] = Read<float>();
        return matrix;
    }
    // The draw's property block after its size field, viewed in place; false
    // when the record carries none. The record has been measured, so the
    // block lies inside the stream.
    bool ReadPropertyBlock(ShaderPropertySheet& block)
    {
        // The writer pads between the size field and the block, so the block starts at the
        // rounded-up offset. The read position is not moved past it, which works because the block
        // is the last thing in a draw record.
        const int32_t size = Read<int32_t>();
        if (size <= 0)
            return false;
        block.ReadFromStream(m_Bytes + AlignUp(m_Offset), size_t(size));
        return block.GetPropertyCount() > 0;
    }

private:
    const uint8_t* m_Bytes;
    // Counted from the start of the stream, not of the record, so that AlignUp here agrees with
    // the writer's Align, which looks at the whole stream's size.
    size_t m_Offset;
};

// Copies the commands and the name but starts with no temporaries. Those textures belong to the
// buffer that obtained them; sharing the list would hand the same texture back to the pool twice.
RenderingCommandBuffer::RenderingCommandBuffer(const RenderingCommandBuffer& other)
    : ThreadSharedObject(), m_Stream(kMemRenderer), m_Temporaries(kMemRenderer), m_Name(other.m_Name)
{
    SetStream(other.m_Stream.data(), other.m_Stream.size());
}

// Temporaries outlive Execute, so the ones never released by a command go back to the pool here.
RenderingCommandBuffer::~RenderingCommandBuffer()
{
    ReleaseTemporaries();
}

// Replaces the whole stream without checking it; Execute measures each record before reading its
// fields. An empty input leaves an empty stream and skips the copy, as the source pointer may then
// be null.
void RenderingCommandBuffer::SetStream(const uint8_t* bytes, size_t size)
{
    m_Stream.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(m_Stream.data(), bytes, size);
}

// ---------------------------------------------------------------- recording

void RenderingCommandBuffer::Align()
{
    // Called at the start of each record. It matters after a blit, whose 4 + 30 bytes end at 34
    // and need two zero bytes before the next code at 36.
    while (m_Stream.size() % 4 != 0)
        m_Stream.push_back(0);
}

// Appends exactly sizeof(T) raw bytes, so the argument's type decides the layout. The casts at the
// call sites fix the field widths, and dropping one could shift the fields after it.
template<class T> void RenderingCommandBuffer::Write(const T& value)
{
    const size_t at = m_Stream.size();
    m_Stream.resize_uninitialized(at + sizeof(T), true);
    std::memcpy(m_Stream.data() + at, &value, sizeof(T));
}

void RenderingCommandBuffer::WriteTarget(const RenderTargetRef& target)
{
    Write(target.textureID);
    Write(target.builtinType);
    Write(target.nameID);
}

// Writes the size, then padding, the block's bytes and padding again. A size of zero or less is
// written alone, and the reader takes it as no block. MeasureRecord repeats this rounding to find
// the record's end, so the two must stay in step.
void RenderingCommandBuffer::WriteBlock(const uint8_t* block, int32_t size)
{
    Write(size);
    if (size <= 0)
        return;
    Align();
    const size_t at = m_Stream.size();
    m_Stream.resize_uninitialized(at + size_t(size), true);
    std::memcpy(m_Stream.data() + at, block, size_t(size));
    Align();
}

// The fields take 4 + 4 + 2 + 2 = 12 bytes, the first entry of kFixedFieldBytes. The 16-bit
// indices keep a pass of -1, which asks for all passes.
void RenderingCommandBuffer::RecordDrawRenderer(int32_t rendererID, int32_t materialID, int materialIndex,
    int passIndex)
{
    Align();
    Write(uint32_t(kRenderCommandDrawRenderer));
    Write(rendererID);
    Write(materialID);
    Write(int16_t(materialIndex));
    Write(int16_t(passIndex));
}

void RenderingCommandBuffer::RecordDrawMesh(const Matrix4x4f& matrix, int32_t meshID, int32_t materialID,
    int submeshIndex, int passIndex, const uint8_t* propertyBlock, int32_t propertyBlockSize)
{
    Align();
    Write(uint32_t(kRenderCommandDrawMesh));
    for (float value : matrix.m_Data)
        Write(value);
    Write(meshID);
    Write(materialID);
    Write(int16_t(submeshIndex));
    Write(int16_t(passIndex));
    // A null block is written as size 0 whatever size was passed in, so the bytes are not read
    // through a null pointer. Up to here the fields take 64 + 4 + 4 + 2 + 2 = 76 bytes, which is
    // where kBlockSizeOffset expects the size.
    WriteBlock(propertyBlock, propertyBlock != nullptr ? propertyBlockSize : 0);
}

void RenderingCommandBuffer::RecordDrawProcedural(const Matrix4x4f& matrix, int32_t materialID, int passIndex,
    int topology, int vertexCount, int instanceCount, const uint8_t* propertyBlock, int32_t propertyBlockSize)
{
    WriteProceduralDraw(kRenderCommandDrawProcedural, matrix, materialID, passIndex, topology, uint32_t(vertexCount),
        uint32_t(instanceCount), propertyBlock, propertyBlockSize);
}

// The record holds the buffer and offset rather than the counts themselves, so the draw uses the
// counts found in the buffer when it runs.
void RenderingCommandBuffer::RecordDrawProceduralIndirect(const Matrix4x4f& matrix, int32_t materialID, int passIndex,
    int topology, uint32_t argsBuffer, uint32_t argsOffset, const uint8_t* propertyBlock, int32_t propertyBlockSize)
{
    WriteProceduralDraw(kRenderCommandDrawProceduralIndirect, matrix, materialID, passIndex, topology, argsBuffer,
        argsOffset, propertyBlock, propertyBlockSize);
}

// Codes 2 and 3 share one layout: the two words after the topology are the
// counts, or the compute buffer and offset they are read from.
void RenderingCommandBuffer::WriteProceduralDraw(uint32_t code, const Matrix4x4f& matrix, int32_t materialID,
    int passIndex, int topology, uint32_t first, uint32_t second, const uint8_t* propertyBlock, int32_t propertyBlockSize)
{
    Align();
    Write(code);
    for (float value : matrix.m_Data)
        Write(value);
    // Here the pass index takes 32 bits, unlike the 16 of a mesh draw. The fields up to the block
    // size are 64 + 5 * 4 = 84 bytes, matching kBlockSizeOffset for codes 2 and 3.
    Write(materialID);
    Write(int32_t(passIndex));
    Write(int32_t(topology));
    Write(first);
    Write(second);
    WriteBlock(propertyBlock, propertyBlock != nullptr ? propertyBlockSize : 0);
}

void RenderingCommandBuffer::RecordSetRenderTarget(const RenderTargetRef& target, int mipLevel, int cubeFace)
{
    Align();
    Write(uint32_t(kRenderCommandSetRenderTarget));
    WriteTarget(target);
    Write(int32_t(mipLevel));
    Write(int32_t(cubeFace));
}

// Writes eight slots whatever the count, which keeps the record at a fixed 4 + 96 + 12 + 8 = 120
// bytes. With a count of 2, slots 2 to 7 hold default references. The count itself is stored
// unchecked, and execution refuses one outside 1 to 8.
void RenderingCommandBuffer::RecordSetRenderTargets(int count, const RenderTargetRef* colors,
    const RenderTargetRef& depth, int mipLevel, int cubeFace)
{
    Align();
    Write(uint32_t(kRenderCommandSetRenderTargets));
    Write(int32_t(count));
    // Three parallel arrays of eight: references, built-in types, names.
    auto entry = [&](int i) { return i < count ? colors[i] : RenderTargetRef(); };
    for (int i = 0; i < 8; ++i)
        Write(entry(i).textureID);
    for (int i = 0; i < 8; ++i)
        Write(entry(i).builtinType);
    for (int i = 0; i < 8; ++i)
        Write(entry(i).nameID);
    WriteTarget(depth);
    Write(int32_t(mipLevel));
    Write(int32_t(cubeFace));
}

// With 12 + 12 + 4 + 2 = 30 bytes of fields this record does not end on a 4-byte boundary; the
// next record's Align, or Execute's rounding, makes up the gap.
void RenderingCommandBuffer::RecordBlit(const RenderTargetRef& source, const RenderTargetRef& destination,
    int32_t materialID, int passIndex)
{
    Align();
    Write(uint32_t(kRenderCommandBlit));
    WriteTarget(source);
    WriteTarget(destination);
    Write(materialID);
    Write(int16_t(passIndex));
}

void RenderingCommandBuffer::RecordClearRenderTarget(bool clearDepth, bool clearColor, const float color[4],
    float depth, int stencil)
{
    Align();
    Write(uint32_t(kRenderCommandClearRenderTarget));
    for (int i = 0; i < 4; ++i)
        Write(color[i]);
    // Both switches are folded into one word of device flags, so playback passes them straight to
    // Clear. The depth switch also covers the stencil. With neither set the word is 0, and the
    // record is still written.
    Write((clearColor ? uint32_t(kGfxClearColor) : 0u) | (clearDepth ? uint32_t(kGfxClearDepthStencil) : 0u));
    Write(depth);
    Write(int32_t(stencil));
}

void RenderingCommandBuffer::RecordGetTemporaryRT(int32_t nameID, int width, int height, int depthBuffer,
    int filterMode, int format, int readWrite, int antiAliasing)
{
    Align();
    Write(uint32_t(kRenderCommandGetTemporaryRT));
    // The stream's order differs from the parameters': the format comes before the depth bits and
    // the filter mode. ExecuteCommand puts them back in parameter order when it calls
    // GetTemporary.
    for (int32_t field : {nameID, int32_t(width), int32_t(height), int32_t(format), int32_t(depthBuffer),
             int32_t(filterMode), int32_t(readWrite), int32_t(antiAliasing)})
        Write(field);
}

void RenderingCommandBuffer::RecordReleaseTemporaryRT(int32_t nameID)
{
    Align();
    Write(uint32_t(kRenderCommandReleaseTemporaryRT));
    Write(nameID);
}

void RenderingCommandBuffer::RecordSetGlobalFloat(int32_t nameID, float value)
{
    Align();
    Write(uint32_t(kRenderCommandSetGlobalFloat));
    Write(nameID);
    Write(value);
}

void RenderingCommandBuffer::RecordSetGlobalVector(int32_t nameID, const Vector4f& value)
{
    Align();
    Write(uint32_t(kRenderCommandSetGlobalVector));
    Write(nameID);
    for (int i = 0; i < 4; ++i)
        Write(value[i]);
}

void RenderingCommandBuffer::RecordSetGlobalMatrix(int32_t nameID, const Matrix4x4f& value)
{
    Align();
    Write(uint32_t(kRenderCommandSetGlobalMatrix));
    Write(nameID);
    for (float element : value.m_Data)
        Write(element);
}

void RenderingCommandBuffer::RecordSetGlobalTexture(int32_t nameID, const RenderTargetRef& target)
{
    Align();
    Write(uint32_t(kRenderCommandSetGlobalTexture));
    Write(nameID);
    WriteTarget(target);
}

// Stores the function's address, not a name or handle, so the callback must still be loaded in the
// same process when the buffer is executed.
void RenderingCommandBuffer::RecordIssuePluginEvent(void (*callback)(int eventID), int eventID)
{
    Align();
    Write(uint32_t(kRenderCommandIssuePluginEvent));
    // The address is kept as 64 bits whatever the pointer size.
    Write(uint64_t(reinterpret_cast<uintptr_t>(callback)));
    Write(int32_t(eventID));
}

// ---------------------------------------------------------------- temporaries

void RenderingCommandBuffer::GetTemporary(int32_t nameID, int width, int height, int depthBuffer, int filterMode,
    int format, int readWrite, int antiAliasing, ShaderPassContext& context)
{
    TemporaryRenderTexturePool* pool = TemporaryRenderTexturePool::Get();
    RenderTexture* texture =
        pool != nullptr ? pool->GetTexture(width, height, RenderTexture::DepthFormatFromBits(depthBuffer), format, 0,
                                 readWrite, antiAliasing)
                           : nullptr;
    // Without a pool or a texture nothing is listed, so a later command that targets this name
    // ends in the warning of ResolveRenderTarget.
    if (texture == nullptr)
        return;
    texture->SetFilterMode(filterMode);
    // The texture becomes reachable in two ways: shaders read it as a global property of this
    // name, and later commands find it as a target through m_Temporaries.
    context.properties.SetTexture(nameID, texture);
    m_Temporaries.push_back(Temporary{nameID, texture});
}

// Gives back one texture of this name and stops. A name that is not listed is ignored, and without
// a pool the pair is still dropped from the list.
void RenderingCommandBuffer::ReleaseTemporary(int32_t nameID)
{
    for (size_t i = 0; i < m_Temporaries.size(); ++i)
    {
        if (m_Temporaries[i].nameID != nameID)
            continue;
        if (TemporaryRenderTexturePool* pool = TemporaryRenderTexturePool::Get())
            pool->Release(m_Temporaries[i].texture);
        // The last pair fills the hole: the order of the rest is not kept.
        m_Temporaries[i] = m_Temporaries.back();
        m_Temporaries.pop_back();
        // Returning at once matters: the loop's index and size no longer describe the list after
        // the removal.
        return;
    }
}

// Returns the listed textures and empties the list, so a second call does nothing.
void RenderingCommandBuffer::ReleaseTemporaries()
{
    TemporaryRenderTexturePool* pool = TemporaryRenderTexturePool::Get();
    for (const Temporary& temporary : m_Temporaries)
    {
        if (pool != nullptr)
            pool->Release(temporary.texture);
    }
    m_Temporaries.clear();
}

// Turns a recorded target into a texture. The caller first puts the texture found by ID into
// inOutTexture; a built-in type from 1 to 14 overrides it, then a name other than -1 does, and
// otherwise it stays as given. True with a null texture is a valid answer, meaning no render
// texture. False means that a named or built-in texture is missing, which is logged once, and the
// caller must then skip its command.
bool RenderingCommandBuffer::ResolveRenderTarget(int builtinType, int nameID, const char* commandName,
    RenderTexture*& inOutTexture) const
{
    if (builtinType < 1 || builtinType > 14)
    {
        if (nameID == -1)
            return true;
        for (const Temporary& temporary : m_Temporaries)
        {
            if (temporary.nameID == nameID && temporary.texture != nullptr)
            {
                inOutTexture = temporary.texture;
                return true;
            }
        }
        inOutTexture = nullptr;
        LogStringOnce(FormatString("CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                          FastPropertyName(nameID).GetName(), m_Name.c_str(), commandName)
                          .c_str(),
            kLogModeWarning);
        return false;
    }
    // Built-in types are resolved against the state at this moment, so the same record can give
    // another texture under another camera or after an earlier target change.
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    if (builtinType == 1)
        inOutTexture = RenderTexture::GetActive();
    else if (camera == nullptr)
        inOutTexture = nullptr;
    else if (builtinType == 2)
        inOutTexture = camera->GetCurrentTargetTexture();
    else
        inOutTexture = RenderLoop::GetBuiltinTexture(camera->GetRenderLoop(), builtinType);
    // Types 1 and 2, the active target and the camera's target, may be null. From 3 up the texture
    // comes from the camera's render loop, and null means that it has none of that type now.
    if (builtinType <= 2 || inOutTexture != nullptr)
        return true;
    LogStringOnce(FormatString("CommandBuffer: built-in render texture type %i not found while executing %s (%s)",
                      builtinType, m_Name.c_str(), commandName)
                      .c_str(),
        kLogModeWarning);
    return false;
}

// ---------------------------------------------------------------- execution

namespace
{

// What a command buffer changes on the device and puts back when done.
struct SavedDeviceState
{
    Matrix4x4f world, view, projection;
    // The surface and texture arrays are filled up to this count, at most 8. At 0 there are no
    // colour surfaces to put back, and Restore sets a null active texture instead.
    int colorCount = 0;
    RenderSurfaceHandle colors[8];
    RenderTexture* textures[8] = {};
    RenderSurfaceHandle depth;
    uint32_t applyStencil = 0;

    // Must run before the first command, as it reads the device's current state. Properties set in
    // the context are not part of it, so globals set by the buffer stay set afterwards.
    void Save(GfxDevice& device, const ShaderPassContext& context)
    {
        world = device.GetWorldMatrix();
        view = device.GetViewMatrix();
        projection = device.GetProjectionMatrix();
        colorCount = std::min(device.GetActiveRenderColorSurfaceCount(), 8);
        for (int i = 0; i < colorCount; ++i)
        {
            colors[i] = device.GetActiveRenderColorSurface(i);
            textures[i] = RenderTexture::GetActive(i);
        }
        depth = device.GetActiveRenderDepthSurface();
        applyStencil = context.applyStencil;
    }
    void Restore(GfxDevice& device, ShaderPassContext& context, bool targetsChanged) const
    {
        // Targets are rebound only if a command reported a change, which spares the device a
        // target switch after a buffer that just draws or sets globals.
        if (targetsChanged)
        {
            if (colorCount >= 1)
                RenderTexture::SetActiveSurfaces(colorCount, colors, depth, textures, 0, -1, 0);
            else
                RenderTexture::SetActive(nullptr);
        }
        device.SetWorldMatrix(world);
        device.SetViewMatrix(view);
        device.SetProjectionMatrix(projection);
        context.applyStencil = applyStencil;
    }
};

// Sets each asked pass of `material` and calls `draw` with its channels;
// false (with the message once) for a pass outside the material's.
template<class Draw>
void ForEachPass(Material& material, int passIndex, const char* commandName, ShaderPassContext& context, Draw draw)
{
    const int passCount = material.GetPassCount();
    // -1 asks for all passes. For a material with 3 passes, -1 runs 0, 1 and 2, an index of 1 runs
    // pass 1 alone, and 3 or -2 is refused.
    if (passIndex >= passCount || passIndex < -1)
    {
        LogStringOnce(FormatString("RenderingCommandBuffer: invalid pass index %i in %s", passIndex, commandName).c_str(),
            kLogModeError);
        return;
    }
    const int first = passIndex == -1 ? 0 : passIndex;
    const int last = passIndex == -1 ? passCount : passIndex + 1;
    for (int pass = first; pass < last; ++pass)
    {
        // SetPass may answer null, and then nothing is drawn for that pass while the loop goes on
        // to the next.
        if (const ChannelAssigns* channels = material.SetPass(pass, context))
            draw(*channels);
    }
}

void ExecuteDrawRenderer(CommandStreamReader& reader, ShaderPassContext& context)
{
    Renderer* renderer = FindObject<Renderer>(reader.Read<int32_t>());
    Material* material = FindObject<Material>(reader.Read<int32_t>());
    const int materialIndex = reader.Read<int16_t>();
    const int passIndex = reader.Read<int16_t>();
    // The material's renderer may be gone since recording; the draw is then dropped silently.
    // Leaving early does not upset the stream, because Execute finds the next record from the
    // measured end.
    if (renderer == nullptr || material == nullptr || material->GetShader() == nullptr)
        return;
    // A stream from outside may name a slot the renderer lacks: its subset
    // lookup would read past the renderer's tables.
    if (materialIndex < 0 || materialIndex >= renderer->GetMaterialCount())
    {
        LogStringOnce(
            FormatString("RenderingCommandBuffer: invalid material index %i in DrawRenderer", materialIndex).c_str(),
            kLogModeError);
        return;
    }
    // Scripts may have moved the renderer since it was last culled.
    renderer->EnsureTransformInfoUpToDate();
    // Read after the refresh above, so the draw uses the current matrix. It is set once, as the
    // passes share it.
    GetGfxDevice().SetWorldMatrixAndType(renderer->GetWorldMatrix(), uint32_t(renderer->GetTransformType()));
    ForEachPass(*material, passIndex, "DrawRenderer", context, [&](const ChannelAssigns& channels) {
        renderer->Render(renderer->GetSubsetIndex(materialIndex), channels);
    });
}

void ExecuteDrawMesh(CommandStreamReader& reader, ShaderPassContext& context)
{
    const Matrix4x4f matrix = reader.ReadMatrix();
    Mesh* mesh = FindObject<Mesh>(reader.Read<int32_t>());
    Material* material = FindObject<Material>(reader.Read<int32_t>());
    const int submesh = reader.Read<int16_t>();
    const int passIndex = reader.Read<int16_t>();
    // The block is read before the null checks, following the field order, and its sheet stays
    // alive across all passes that use it.
    ShaderPropertySheet block;
    const bool hasBlock = reader.ReadPropertyBlock(block);
    if (mesh == nullptr || material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(matrix, 1);
    ForEachPass(*material, passIndex, "DrawMesh", context, [&](const ChannelAssigns& channels) {
        // Each pass sets the material's own values: the block goes over them.
        if (hasBlock)
            device.SetPerObjectProperties(&block);
        DrawUtil::DrawMesh(channels, *mesh, submesh);
    });
}

// Codes 2 and 3 differ only in where the counts come from: the record, or a
// compute buffer the device reads when it draws.
void ExecuteDrawProcedural(CommandStreamReader& reader, ShaderPassContext& context, bool indirect)
{
    const char* const commandName = indirect ? "DrawProceduralIndirect" : "DrawProcedural";
    const Matrix4x4f matrix = reader.ReadMatrix();
    Material* material = FindObject<Material>(reader.Read<int32_t>());
    const int passIndex = reader.Read<int32_t>();
    const int topology = reader.Read<int32_t>();
    const uint32_t first = reader.Read<uint32_t>();
    const uint32_t second = reader.Read<uint32_t>();
    ShaderPropertySheet block;
    const bool hasBlock = reader.ReadPropertyBlock(block);
    if (material == nullptr)
        return;
    // The device looks the topology up in its tables: a stream from outside
    // may hold any number.
    if (topology < kPrimitiveTriangles || topology > kPrimitivePoints)
    {
        LogStringOnce(FormatString("RenderingCommandBuffer: invalid topology %i in %s", topology, commandName).c_str(),
            kLogModeError);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(matrix, 1);
    // The vertex channels are ignored, since no mesh takes part. The property block still has to
    // follow SetPass and precede the draw, as in a mesh draw.
    ForEachPass(*material, passIndex, commandName, context, [&](const ChannelAssigns&) {
        if (hasBlock)
            device.SetPerObjectProperties(&block);
        if (indirect)
            device.DrawNullGeometryIndirect(GfxPrimitiveType(topology), first, second);
        else
            device.DrawNullGeometry(GfxPrimitiveType(topology), int(first), int(second));
    });
}

// Reads in the recorder's order: colour, flags, depth, stencil. The clear applies to whatever
// targets are bound at that point in the stream.
void ExecuteClearRenderTarget(CommandStreamReader& reader)
{
    float color[4];
    for (float& channel : color)
        channel = reader.Read<float>();
    const uint32_t flags = reader.Read<uint32_t>();
    const float depth = reader.Read<float>();
    const int stencil = reader.Read<int32_t>();
    GetGfxDevice().Clear(flags, color, depth, stencil);
}

// A global float, vector or matrix.
void ExecuteSetGlobalValue(uint32_t code, CommandStreamReader& reader, ShaderPassContext& context)
{
    // The three records share their first field, the name; the code decides how many floats
    // follow: 1, 4 or 16.
    const int32_t name = reader.Read<int32_t>();
    if (code == kRenderCommandSetGlobalFloat)
    {
        context.properties.SetFloat(name, reader.Read<float>());
    }
    else if (code == kRenderCommandSetGlobalVector)
    {
        Vector4f value;
        for (int i = 0; i < 4; ++i)
            value[i] = reader.Read<float>();
        context.properties.SetVector(name, value);
    }
    else
    {
        context.properties.SetMatrix(name, reader.ReadMatrix());
    }
}

} // namespace

namespace
{
// Execute measures every record: kept in line with its loop.
inline RenderingCommandBuffer::CommandRecordStatus MeasureRecord(const uint8_t* bytes, size_t size, size_t offset,
    uint32_t& code, size_t& end)
{
    // These values stand when the stream has fewer than 4 bytes left for a code: code 0 and an end
    // at the stream's size. The caller may use end to step on only when the status is complete.
    code = 0;
    end = size;
    if (offset + 4 > size)
        return RenderingCommandBuffer::kCommandRecordTruncated;
    std::memcpy(&code, bytes + offset, 4);
    if (code >= kRenderCommandCount)
        return RenderingCommandBuffer::kCommandRecordUnknown;
    // A stream handed in from outside may end inside a record or its block:
    // reading on would run past the buffer.
    end = offset + 4 + kFixedFieldBytes[code];
    if (end > size)
        return RenderingCommandBuffer::kCommandRecordTruncated;
    if (code >= kRenderCommandDrawMesh && code <= kRenderCommandDrawProceduralIndirect)
    {
        int32_t blockSize = 0;
        // The 4 skips the code. For a mesh draw at offset 0 the size is read at 80 and the fixed
        // fields end at 84; a block of 10 bytes then ends at 94, rounded up to 96.
        std::memcpy(&blockSize, bytes + offset + 4 + kBlockSizeOffset[code], 4);
        if (blockSize > 0)
            end = AlignUp(AlignUp(end) + size_t(blockSize));
    }
    // Checked again because the block may have moved the end. The padding after the block counts
    // as part of the record, so a stream cut inside it is truncated too.
    return end <= size ? RenderingCommandBuffer::kCommandRecordComplete : RenderingCommandBuffer::kCommandRecordTruncated;
}
}

RenderingCommandBuffer::CommandRecordStatus RenderingCommandBuffer::MeasureCommandRecord(const uint8_t* bytes,
    size_t size, size_t offset, uint32_t& code, size_t& end)
{
    return MeasureRecord(bytes, size, offset, code, end);
}

// Plays the records in order, stopping at the first one that is unknown or truncated; the commands
// before it have already taken effect. The stream is kept, so the buffer can run again, and so are
// its unreleased temporaries.
void RenderingCommandBuffer::Execute(ShaderPassContext& context)
{
    if (m_Stream.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    SavedDeviceState saved;
    saved.Save(device, context);
    context.applyStencil = 1;
    bool targetsChanged = false;

    // Held for the whole loop: the stream must not be recorded to or replaced while it runs, as a
    // resize could move the bytes.
    const uint8_t* bytes = m_Stream.data();
    const size_t size = m_Stream.size();
    // kRenderCommandCount is not a command's code, so in the message below it means that no
    // command came before.
    uint32_t previous = kRenderCommandCount;
    size_t offset = 0;
    while (offset < size)
    {
        // A blit ends off the boundary: one at offset 0 ends at 34, and the next code is at 36.
        offset = AlignUp(offset);
        uint32_t code = 0;
        size_t end = 0;
        const CommandRecordStatus status = MeasureRecord(bytes, size, offset, code, end);
        if (status == kCommandRecordUnknown)
        {
            LogStringOnce(FormatString("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s",
                              int(code), int(previous), m_Name.c_str())
                              .c_str(),
                kLogModeError);
            // An unknown code has no known length, so the next record cannot be found. Leaving the
            // loop rather than the function lets the saved state be restored.
            break;
        }
        if (status == kCommandRecordTruncated)
        {
            LogStringOnce(
                FormatString("RenderingCommandBuffer: truncated command %d in %s", int(code), m_Name.c_str()).c_str(),
                kLogModeError);
            break;
        }
        if (code == kRenderCommandSetGlobalFloat)
        {
            // Buffers hold long runs of global floats: a run is set here,
            // record after record while the next is whole and of the same
            // kind (12 bytes, always on a 4-byte boundary), without the
            // dispatch and the measuring every other record goes through.
            constexpr size_t kFloatRecordBytes = 4 + kFixedFieldBytes[kRenderCommandSetGlobalFloat];
            static_assert(kFloatRecordBytes % 4 == 0, "a run of float records stays aligned");
            ShaderPropertySheet& properties = context.properties;
            for (;;)
            {
                int32_t name;
                float value;
                std::memcpy(&name, bytes + offset + 4, sizeof(name));
                std::memcpy(&value, bytes + offset + 8, sizeof(value));
                properties.SetFloat(name, value);
                offset += kFloatRecordBytes;
                uint32_t next = kRenderCommandCount;
                // Only whole records are taken here. In a stream of 32 bytes, floats at 0 and 12
                // are set; the one at 24 would need 36 bytes, so the run ends and the outer loop
                // reports it as truncated.
                if (offset + kFloatRecordBytes > size)
                    break;
                std::memcpy(&next, bytes + offset, sizeof(next));
                if (next != kRenderCommandSetGlobalFloat)
                    break;
            }
            previous = code;
            continue;
        }
        CommandStreamReader reader(bytes, offset + 4);
        // The |= calls ExecuteCommand every time. A short-circuiting || with the flag on the left
        // would skip all commands after the first target change.
        targetsChanged |= ExecuteCommand(code, reader, context);
        previous = code;
        // Moves by the measured end, not by what the reader consumed, so commands may return early
        // or leave fields unread.
        offset = end;
    }
    saved.Restore(device, context, targetsChanged);
}

// Hands the record to its command and answers whether the render targets may have changed, which
// decides if Execute rebinds the saved ones. A new command that binds a target must return true
// here.
bool RenderingCommandBuffer::ExecuteCommand(uint32_t code, CommandStreamReader& reader, ShaderPassContext& context)
{
    switch (code)
    {
    case kRenderCommandDrawRenderer:
        ExecuteDrawRenderer(reader, context);
        return false;
    case kRenderCommandDrawMesh:
        ExecuteDrawMesh(reader, context);
        return false;
    case kRenderCommandDrawProcedural:
    case kRenderCommandDrawProceduralIndirect:
        ExecuteDrawProcedural(reader, context, code == kRenderCommandDrawProceduralIndirect);
        return false;
    case kRenderCommandSetRenderTarget:
        return ExecuteSetRenderTarget(reader);
    case kRenderCommandSetRenderTargets:
        return ExecuteSetRenderTargets(reader);
    case kRenderCommandBlit:
        return ExecuteBlit(reader);
    case kRenderCommandClearRenderTarget:
        ExecuteClearRenderTarget(reader);
        return false;
    case kRenderCommandGetTemporaryRT:
    {
        int32_t fields[8];
        for (int32_t& field : fields)
            field = reader.Read<int32_t>();
        // Reorders the fields: the stream holds the format at 3, the depth bits at 4 and the
        // filter mode at 5, while the call takes depth, filter, format.
        GetTemporary(fields[0], fields[1], fields[2], fields[4], fields[5], fields[3], fields[6], fields[7], context);
        return false;
    }
    case kRenderCommandReleaseTemporaryRT:
        ReleaseTemporary(reader.Read<int32_t>());
        return false;
    case kRenderCommandSetGlobalFloat:
    case kRenderCommandSetGlobalVector:
    case kRenderCommandSetGlobalMatrix:
        ExecuteSetGlobalValue(code, reader, context);
        return false;
    case kRenderCommandSetGlobalTexture:
        ExecuteSetGlobalTexture(reader, context);
        return false;
    case kRenderCommandIssuePluginEvent:
        ExecuteIssuePluginEvent(reader);
        return false;
    default:
        // Shadow sampling modes have no recorder in this build: their
        // records are stepped over.
        return false;
    }
}

bool RenderingCommandBuffer::ExecuteSetRenderTarget(CommandStreamReader& reader)
{
    const RenderTargetRef target = reader.ReadTarget();
    const int mip = reader.Read<int32_t>();
    const int face = reader.Read<int32_t>();
    RenderTexture* texture = ReferencedTexture(target.textureID);
    // On failure the current target stays bound, so the commands that follow draw into it.
    if (!ResolveRenderTarget(target.builtinType, target.nameID, "SetRenderTarget", texture))
        return false;
    RenderTexture::SetActive(texture, mip, face);
    return true;
}

bool RenderingCommandBuffer::ExecuteBlit(CommandStreamReader& reader)
{
    const RenderTargetRef source = reader.ReadTarget();
    const RenderTargetRef destination = reader.ReadTarget();
    Material* material = FindObject<Material>(reader.Read<int32_t>());
    const int pass = reader.Read<int16_t>();
    RenderTexture* from = ReferencedTexture(source.textureID);
    RenderTexture* to = ReferencedTexture(destination.textureID);
    // Both ends are resolved before anything is drawn, so the active target as an end means the
    // one bound before this blit. A missing source skips the destination's lookup and its warning.
    if (!ResolveRenderTarget(source.builtinType, source.nameID, "Blit source", from) ||
        !ResolveRenderTarget(destination.builtinType, destination.nameID, "Blit destination", to))
        return false;
    if (material != nullptr)
        Graphics::BlitWithMaterial(from, to, *material, pass, true, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    else
        Graphics::Blit(from, to);
    // Reported as a change even though no target command ran, so the saved targets are bound again
    // at the end.
    return true;
}

void RenderingCommandBuffer::ExecuteSetGlobalTexture(CommandStreamReader& reader, ShaderPassContext& context)
{
    const int32_t name = reader.Read<int32_t>();
    const RenderTargetRef target = reader.ReadTarget();
    RenderTexture* texture = ReferencedTexture(target.textureID);
    // An unresolved texture leaves the property at its earlier value instead of clearing it.
    if (ResolveRenderTarget(target.builtinType, target.nameID, "SetGlobalTexture", texture))
        context.properties.SetTexture(name, texture);
}

void RenderingCommandBuffer::ExecuteIssuePluginEvent(CommandStreamReader& reader)
{
    const uint64_t address = reader.Read<uint64_t>();
    const int eventID = reader.Read<int32_t>();
    // A stream from outside may carry no address: calling it would jump to 0.
    if (address == 0)
    {
        LogStringOnce(FormatString("RenderingCommandBuffer: plug-in event %d without a callback in %s", eventID,
                          m_Name.c_str())
                          .c_str(),
            kLogModeError);
        return;
    }
    auto callback = reinterpret_cast<void (*)(int)>(uintptr_t(address));
    GfxDevice& device = GetGfxDevice();
    // The callback may issue its own graphics calls, so it is bracketed by the device's before and
    // after hooks; both must surround it.
    device.BeforePluginRender();
    callback(eventID);
    device.AfterPluginRender();
}

// Binds up to eight colour targets and a depth target together. All are resolved first, and one
// failure leaves the current binding untouched, so a partial set is never bound.
bool RenderingCommandBuffer::ExecuteSetRenderTargets(CommandStreamReader& reader)
{
    const int count = reader.Read<int32_t>();
    RenderTargetRef colors[8];
    for (RenderTargetRef& color : colors)
        color.textureID = reader.Read<int32_t>();
    for (RenderTargetRef& color : colors)
        color.builtinType = reader.Read<int32_t>();
    for (RenderTargetRef& color : colors)
        color.nameID = reader.Read<int32_t>();
    const RenderTargetRef depth = reader.ReadTarget();
    const int mip = reader.Read<int32_t>();
    const int face = reader.Read<int32_t>();
    // The arrays hold eight entries: a count beyond them would read past.
    if (count < 1 || count > 8)
    {
        LogStringOnce(FormatString("RenderingCommandBuffer: %d colour targets in SetRenderTargets of %s, 1 to 8 are "
                                   "allowed",
                          count, m_Name.c_str())
                          .c_str(),
            kLogModeError);
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle colorSurfaces[8];
    RenderTexture* textures[8] = {};
    bool resolved = true;
    for (int i = 0; i < count; ++i)
    {
        textures[i] = ReferencedTexture(colors[i].textureID);
        // The &= does not short-circuit, so a failed target does not stop the lookups of the rest,
        // and different missing names each get their warning.
        resolved &= ResolveRenderTarget(colors[i].builtinType, colors[i].nameID, "SetRenderTarget color buffer",
            textures[i]);
        // A texture that has not been created yet is created before its surface handle is asked
        // for.
        if (textures[i] != nullptr && !textures[i]->IsCreated())
            textures[i]->Create();
        // A null texture stands for the back buffer. An unresolved one lands here too, but its
        // surface is not bound because of the check on resolved below.
        colorSurfaces[i] =
            textures[i] != nullptr ? textures[i]->GetColorSurfaceHandle() : device.GetBackBufferColorSurface();
    }
    RenderTexture* depthTexture = ReferencedTexture(depth.textureID);
    resolved &= ResolveRenderTarget(depth.builtinType, depth.nameID, "SetRenderTarget depth buffer", depthTexture);
    if (depthTexture != nullptr && !depthTexture->IsCreated())
        depthTexture->Create();
    const RenderSurfaceHandle depthSurface =
        depthTexture != nullptr ? depthTexture->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    if (!resolved)
        return false;
    RenderTexture::SetActiveSurfaces(count, colorSurfaces, depthSurface, textures, mip, face, 0);
    return true;
}
