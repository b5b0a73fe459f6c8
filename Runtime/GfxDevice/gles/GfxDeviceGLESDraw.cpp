// The OpenGL ES device's buffers, declarations, programs, textures and draws.
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/gles/TransformFeedbackSkinningGLES.h"

#include <algorithm>
#include <cstring>
#include <cstdio>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/DrawBufferGLES.h"
#include "Runtime/GfxDevice/gles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/gles/TextureUploadGLES.h"
#include "Runtime/GfxDevice/gles/VertexDeclarationGLES.h"

namespace
{
// Slots of the table that m_MatrixTable points at, which BeforeDrawCall reads. The numbers must
// agree with the order in which a program's layout fills builtinMatrices, or a shader receives the
// wrong matrix.
constexpr int kPerObjectMVP = 0;
constexpr int kPerObjectModelView = 1;
constexpr int kPerObjectObject2World = 2;
constexpr int kPerObjectWorld2Object = 3;
constexpr int kPerObjectTransposeModelView = 4;
constexpr int kPerObjectInverseTransposeModelView = 5;

// The primitive count of `count` vertices or indices in `topology`.
int CountPrimitives(GfxPrimitiveType topology, int count)
{
    // Integer division drops incomplete primitives: 7 vertices as triangles give 2. Strips are
    // clamped because a count of 1 would otherwise give -1 triangles. A quad counts as two
    // triangles, and dividing first keeps partial quads out: 6 / 4 * 2 is 2, not 3.
    switch (topology)
    {
    case kPrimitiveTriangles: return count / 3;
    case kPrimitiveTriangleStrip: return std::max(count - 2, 0);
    case kPrimitiveQuads: return count / 4 * 2;
    case kPrimitiveLines: return count / 2;
    case kPrimitiveLineStrip: return std::max(count - 1, 0);
    case kPrimitivePoints: return count;
    }
    return 0;
}
} // namespace

// Buffers.

IndexBuffer* GfxDeviceGLES::CreateIndexBuffer()
{
    IndexBufferGLES* buffer = KEMRA_NEW(IndexBufferGLES, kMemGfxDevice)();
    // The device's list holds the buffer's own node, so a buffer has to leave through
    // DeleteBuffer, which unlinks it before freeing.
    m_IndexBuffers.push_back(buffer->GetListNode());
    return buffer;
}

VertexBuffer* GfxDeviceGLES::CreateVertexBuffer()
{
    VertexBufferGLES* buffer = KEMRA_NEW(VertexBufferGLES, kMemGfxDevice)();
    m_VertexBuffers.push_back(buffer->GetListNode());
    return buffer;
}

// The concrete class is found by dynamic_cast, and a buffer of neither class is silently ignored.
// The last argument is unused.
void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, int mode, int tag, size_t size, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    if (IndexBufferGLES* indices = dynamic_cast<IndexBufferGLES*>(buffer))
        indices->Update(mode, tag, size, data);
    else if (VertexBufferGLES* vertices = dynamic_cast<VertexBufferGLES*>(buffer))
        vertices->Update(mode, tag, size, data);
}

// Returns null for a null buffer as well, since dynamic_cast of null yields null. Callers have to
// check the pointer before writing, and finish with EndBufferWrite on the same buffer.
void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (IndexBufferGLES* indices = dynamic_cast<IndexBufferGLES*>(buffer))
        return indices->BeginWrite(offset, size);
    if (VertexBufferGLES* vertices = dynamic_cast<VertexBufferGLES*>(buffer))
        return vertices->BeginWrite(offset, size);
    return nullptr;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (IndexBufferGLES* indices = dynamic_cast<IndexBufferGLES*>(buffer))
        indices->EndWrite(bytesWritten);
    else if (VertexBufferGLES* vertices = dynamic_cast<VertexBufferGLES*>(buffer))
        vertices->EndWrite(bytesWritten);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // A queued skinning request must not draw from or into freed memory.
    if (m_TFSkinning != nullptr)
        if (VertexBuffer* vertices = dynamic_cast<VertexBuffer*>(buffer))
            m_TFSkinning->ForgetVertexBuffer(vertices);
    // The node is reached through the buffer, so unlinking has to come before the delete;
    // otherwise the list would keep a pointer into freed memory.
    buffer->GetListNode().RemoveFromList();
    KEMRA_DELETE(buffer, kMemGfxDevice);
}

void GfxDeviceGLES::DestroyBuffers(List<GfxBuffer>& buffers)
{
    // Takes the front afresh each time instead of iterating, because DeleteBuffer removes and
    // frees the current node. That removal is also what ends the loop.
    while (ListNode<GfxBuffer>* node = buffers.front())
        DeleteBuffer(node->GetData());
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    // The cache is built on the first request, and again on the first one after
    // ReleaseVertexDeclarations.
    if (m_Declarations == nullptr)
        m_Declarations = KEMRA_NEW(VertexDeclarationCacheGLES, kMemGfxDevice)();
    return m_Declarations->GetVertexDeclaration(layout);
}

void GfxDeviceGLES::ReleaseVertexDeclarations()
{
    if (m_Declarations != nullptr)
        KEMRA_DELETE(m_Declarations, kMemGfxDevice);
    // Resetting the pointer makes a second release do nothing and lets GetVertexDeclaration start
    // a new cache.
    m_Declarations = nullptr;
}

void GfxDeviceGLES::RegisterConstantBuffer(int nameID, int size)
{
    // The name id and size given here form the pair by which SetBuiltinMatrix later finds the
    // block.
    m_UniformBlocks.Add(uint32_t(nameID), uint32_t(size));
}

// Programs.

void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
    const uint8_t* const* values)
{
    // The three arrays run in parallel, and element 1 is the one this device uses from each.
    GpuProgram* program = programs != nullptr ? programs[1] : nullptr;
    if (program == nullptr || program->GetImplKind() != GlslGpuProgramGLES::kImplKind)
    {
        // With no usable GLSL program the three pointers are cleared together. BeforeDrawCall then
        // sends no matrices and SetGpuProgramParameters returns early, rather than working with
        // the previous program's data.
        m_Program = nullptr;
        m_ProgramParams = nullptr;
        m_MatrixTable = nullptr;
        return;
    }
    // The kind check above is what makes this unchecked cast valid.
    GlslGpuProgramGLES* glsl = static_cast<GlslGpuProgramGLES*>(program);
    m_Program = glsl;
    m_ProgramParams = params != nullptr ? params[1] : nullptr;
    // Through the device: a program change marks the built-in matrices for the next draw.
    SetProgram(glsl->GetGLProgram(), glsl->HasTessellation(), glsl->GetPatchSize());
    // Values follow SetProgram because plain GL uniforms are written to the program in use.
    ApplyGlslGpuProgram(*glsl, values != nullptr ? values[1] : nullptr, *this, m_Layer);
    // The table is borrowed from the program, so ReleaseGpuProgram has to drop this pointer along
    // with m_Program.
    m_MatrixTable = glsl->GetLayout().builtinMatrices;
}

void GfxDeviceGLES::SetGpuProgramParameters(const ShaderPropertySheet* sheet)
{
    // A per-draw sheet (a renderer's or a command's property block) goes
    // over the values SetShadersThreadable applied, on the current program.
    auto prepare = GetGfxDeviceGLESHooks().prepareOverrideValues;
    // Overrides need the hook, a current program and its parameters; if one is absent, the values
    // applied earlier stand.
    if (sheet == nullptr || prepare == nullptr || m_Program == nullptr || m_ProgramParams == nullptr)
        return;
    // Scratch memory for this call: the hook fills it with the override values, and a false result
    // leaves the program's values as they were.
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    if (prepare(*m_ProgramParams, *sheet, buffer))
        ApplyGlslGpuProgram(*m_Program, buffer.data(), *this, m_Layer);
}

bool GfxDeviceGLES::DoesProgramUseStage(int stage) const
{
    return m_Program != nullptr && m_Program->UsesStage(stage);
}

void GfxDeviceGLES::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (vertexCount <= 0 || instanceCount <= 0)
        return;
    // No vertex streams are bound here, but the draw still needs its matrices, uniform blocks and
    // barriers brought up to date. Unlike DrawBuffers, this path adds nothing to the frame
    // statistics.
    BeforeDrawCall();
    m_Layer.DrawArrays(topology, 0, vertexCount, instanceCount);
}

void GfxDeviceGLES::DestroySubProgram(void*)
{
}

void GfxDeviceGLES::ReleaseGpuProgram(GpuProgram* program)
{
    // When the released program is the current one, the cached pointers go first, so no later draw
    // or override reaches through them after the base class has released it.
    if (program == m_Program)
    {
        m_Program = nullptr;
        m_ProgramParams = nullptr;
        m_MatrixTable = nullptr;
    }
    GfxDevice::ReleaseGpuProgram(program);
}

void GfxDeviceGLES::SetBuiltinMatrix(const BuiltinPerObjectMatrixParam& entry, const Matrix4x4f& matrix)
{
    // A negative index marks a matrix with no destination in this program.
    if (entry.index < 0)
        return;
    // Buffer reference 0: a plain uniform at its location; else the block's
    // key (name id | size << 16) and the member's offset.
    if (entry.bufferRef == 0)
    {
        m_Layer.SetUniformMatrix4(entry.index, matrix.GetPtr());
        return;
    }
    // For example, a reference of 0x00C00007 splits into name id 7 and size 192. Both parts take
    // part in the lookup, so blocks that share a name but differ in size stay distinct.
    const uint32_t key = uint32_t(entry.bufferRef);
    const int block = m_UniformBlocks.Find(key & 0xFFFFu, -1, key >> 16);
    // 64 bytes are the 16 floats of one matrix. A block that was not found gives a negative result
    // and the matrix is skipped.
    if (block >= 0)
        m_UniformBlocks.SetData(block, uint32_t(entry.index), matrix.GetPtr(), 64);
}

// Brings GL state up to date just before a draw. The order matters: pending context setup first,
// then matrices, then the uniform blocks those matrices may have been written into, then barriers.
void GfxDeviceGLES::BeforeDrawCall()
{
    if (ContextGLES* context = GetCurrentContext())
        context->FlushPendingSetup();
    const uint32_t dirty = m_MatrixDirty;
    if (m_MatrixTable != nullptr && dirty != 0)
    {
        const Matrix4x4f worldView = GetWorldViewMatrix();
        const BuiltinPerObjectMatrixParam* table = m_MatrixTable;
        // The combined matrix depends on world, view and projection, so any dirty bit resends it.
        // The product applies world-view first and projection second.
        SetBuiltinMatrix(table[kPerObjectMVP], m_ProjectionMatrix * worldView);
        // Bits 0 and 1 both affect world-view, and bit 0 alone also covers the world matrix below.
        // A dirty value of 2 therefore sends the four view-dependent matrices but not the world
        // pair, while 4 sends just the combined one.
        if (dirty & 3)
        {
            SetBuiltinMatrix(table[kPerObjectModelView], worldView);
            Matrix4x4f transposed = worldView;
            transposed.Transpose();
            SetBuiltinMatrix(table[kPerObjectTransposeModelView], transposed);
            // Inverted from the untransposed world-view, then transposed in place; this is the
            // matrix that keeps normals perpendicular under non-uniform scale.
            Matrix4x4f inverse;
            Matrix4x4f::InvertGeneral3D(worldView, inverse);
            inverse.Transpose();
            SetBuiltinMatrix(table[kPerObjectInverseTransposeModelView], inverse);
        }
        if (dirty & 1)
        {
            SetBuiltinMatrix(table[kPerObjectObject2World], m_WorldMatrix);
            Matrix4x4f inverse;
            Matrix4x4f::InvertGeneral3D(m_WorldMatrix, inverse);
            SetBuiltinMatrix(table[kPerObjectWorld2Object], inverse);
        }
    }
    // The marks are dropped whether or not a table was present, so matrices are next sent after
    // something marks them again.
    m_MatrixDirty = 0;
    // Has to follow the matrix writes, since SetBuiltinMatrix may have just changed block contents
    // that this draw reads.
    m_UniformBlocks.Apply();
    // Barriers are issued in both cases, because a draw that writes nothing may still read earlier
    // results. The counter advances just for draws with random write targets.
    if (HasRandomWriteTargets())
    {
        BindRandomWriteTargets();
        IssuePendingBarriers();
        // The draw's writes were stamped with the counter after it.
        ++m_Compute.barriers.counter;
    }
    else
        IssuePendingBarriers();
}

// Drawing.

void GfxDeviceGLES::DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
    const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels)
{
    if (declaration == nullptr || rangeCount <= 0)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The largest vertex count among the ranges serves them all, so one attribute setup can be
    // shared: counts of 24 and 100 give 100.
    int attributeRange = 0;
    for (int i = 0; i < rangeCount; ++i)
        attributeRange = std::max(attributeRange, int(ranges[i].vertexCount));
    // With base-vertex draws the attributes are set once from vertex 0 and each indexed draw
    // passes its own base. Without them, the base is built into the attribute setup inside the
    // loop.
    const bool baseVertexDraws = caps.gles.hasBaseVertexDraws;
    if (baseVertexDraws)
        SetVertexAttributes(m_Layer, *this, channels, *declaration, streams, 0, streamCount, attributeRange);
    // Once is enough for all ranges, as they share the program, matrices and uniform blocks.
    BeforeDrawCall();
    IndexBufferGLES* indexBuffer = static_cast<IndexBufferGLES*>(indices);
    // No valid base equals -1, so the first range always sets the attributes on the fallback path.
    // Bases 0, 0, 100 then cause two setups, at 0 and at 100.
    int previousBase = -1;
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        int baseVertex = int(range.baseVertex);
        if (!baseVertexDraws)
        {
            if (baseVertex != previousBase)
                SetVertexAttributes(
                    m_Layer, *this, channels, *declaration, streams, baseVertex, streamCount, attributeRange);
            previousBase = baseVertex;
            // The attributes already start at the base; passing it to the draw as well would apply
            // it twice.
            baseVertex = 0;
        }
        // A mismatch with the geometry shader's input is reported, but the draw is still issued.
        if (m_Program != nullptr && m_Program->UsesStage(3) && m_Program->GetGeometryInputType() != int(range.topology))
            LogStringOnce("The given primitive topology does not match with the topology expected by the geometry shader",
                kLogModeError);
        // The two capability tests together select desktop GL, where a size written by the shader
        // takes effect only while program point size is enabled. OpenGL ES has no such switch.
        const bool points = range.topology == kPrimitivePoints && caps.gles.isES31OrDesktop && !caps.isGLES;
        if (points)
            m_Layer.Enable(kCapProgramPointSize);
        // Indexed ranges start at a byte offset into the index buffer, unindexed ones at a vertex
        // number.
        if (indexBuffer != nullptr)
        {
            m_Layer.BindElementArrayBuffer(indexBuffer->GetGLName());
            m_Layer.DrawElements(range.topology, range.firstIndexByte, int(range.indexCount), baseVertex, 1);
        }
        else
            m_Layer.DrawArrays(range.topology, int(range.firstVertex), int(range.vertexCount), 1);
        // Switched off again right away so the setting does not leak into later draws.
        if (points)
            m_Layer.Disable(kCapProgramPointSize);
        // Primitives come from whatever the draw consumed: 36 indices over 24 vertices as
        // triangles count as 12 primitives, while the vertex statistic grows by 24.
        const int count = indexBuffer != nullptr ? int(range.indexCount) : int(range.vertexCount);
        const int primitives = CountPrimitives(range.topology, count);
        GfxDeviceStats::FrameCounters& stats = m_Stats.m_Frame;
        ++stats.drawCalls;
        stats.primitives += primitives;
        stats.primitivesSecond += primitives;
        stats.vertices += int(range.vertexCount);
        // Counts calls to this method, whereas drawCalls counts ranges: three ranges add 3 there
        // and 1 here.
        if (i == 0)
            ++stats.drawBufferCalls;
    }
    // Marked once the draws have been issued, so the recorded use covers all the ranges. A buffer
    // object may have no data buffer yet, hence the null checks here and for the streams.
    if (indexBuffer != nullptr && indexBuffer->GetDataBuffer() != nullptr)
        indexBuffer->GetDataBuffer()->MarkUsed();
    for (int i = 0; i < streamCount; ++i)
    {
        const VertexBufferGLES* vertices = static_cast<const VertexBufferGLES*>(streams[i].buffer);
        if (vertices != nullptr && vertices->GetDataBuffer() != nullptr)
            vertices->GetDataBuffer()->MarkUsed();
    }
    m_UniformBlocks.MarkUsed();
}

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    const GfxDeviceCreationHooks& hooks = GetGfxDeviceCreationHooks();
    // Append mode into 1 MiB of vertices and 64 KiB of indices where ranges
    // map; else a buffer of its own, sized exactly, for every chunk.
    if (hooks.createDynamicVBO != nullptr)
    {
        if (GetGraphicsCaps().gles.hasDynamicBufferAppend)
            return hooks.createDynamicVBO(*this, 2, 0x100000, 0x10000);
        return hooks.createDynamicVBO(*this, 1, 0, 0);
    }
    // Without a creation hook the plain base-class object is returned, so callers still get a
    // non-null result.
    return KEMRA_NEW(DynamicVBO, kMemGfxDevice)();
}

// Textures.

void GfxDeviceGLES::SetTextures(int, int count, const GfxTextureBinding* textures)
{
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureBinding& binding = textures[i];
        NoteTextureRead(binding.textureID);
        const GLuint name = GetGLTextureName(binding.textureID);
        auto found = m_TextureDimensions.find(binding.textureID);
        // Falls back to dimension 2, the value UploadTexture2D uploads with, when the id has no GL
        // texture or no recorded dimension. Volumes are recorded as 3 and cubes as 4.
        const int dimension = name != 0 && found != m_TextureDimensions.end() ? found->second : 2;
        BindTextureUnit(name, dimension, binding.unit, binding.sampler);
    }
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel,
    float mipBias, bool hasMipMap, int, int shadowCompareMode)
{
    GLuint name = GetGLTextureName(texture);
    // Parameters may arrive before any upload, so the GL texture is created here if needed; a
    // later upload finds the same name by its id.
    if (name == 0)
    {
        name = m_Layer.GenTexture();
        RegisterNativeTexture(texture, reinterpret_cast<void*>(uintptr_t(name)), dimension);
    }
    m_TextureDimensions[texture] = dimension;
    // Trilinear filtering needs mip levels.
    const int usedFilter = filter == 2 && !hasMipMap ? 1 : filter;
    // GL texture parameters apply to the bound texture, so it is bound to unit 0 first, replacing
    // what that unit held.
    BindTextureUnit(name, dimension, 0, 4);
    m_Layer.SetTextureSamplerParams(name, dimension, usedFilter, wrap, anisoLevel, mipBias, hasMipMap,
        shadowCompareMode, 0);
}

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, void* nativeTexture, int dimension)
{
    // The base class maps the id to the native texture; the dimension is kept here because
    // SetTextures needs it to choose the bind target.
    GfxDevice::RegisterNativeTexture(texture, nativeTexture, dimension);
    m_TextureDimensions[texture] = dimension;
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    // The GL texture stays: it belongs to whoever registered it.
    GfxDevice::UnregisterNativeTexture(texture);
    m_TextureDimensions.erase(texture);
}

void* GfxDeviceGLES::LookupNativeObject(TextureID texture) const
{
    return FindNativeTexture(texture);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    // The name is fetched first because unregistering removes the mapping, and the GL delete at
    // the end still needs it.
    GLuint name = GetGLTextureName(texture);
    if (name == 0)
        return;
    ForgetSparseTexture(texture);
    for (TextureUnitGLES& unit : m_Units)
    {
        // GL may hand a deleted name out again. A unit still remembering the old name could then
        // take a new texture for one already bound, so the entry is set to a value that stands for
        // no known texture.
        if (unit.texture == name)
            unit.texture = GLuint(-1);
    }
    GfxDevice::UnregisterNativeTexture(texture);
    m_TextureDimensions.erase(texture);
    m_Layer.DeleteTexture(name);
}

// Shared by the full uploads: the first one creates and registers the name, later ones reuse it
// and refresh the recorded dimension.
GLuint GfxDeviceGLES::GetOrCreateGLTexture(TextureID texture, int dimension)
{
    GLuint name = GetGLTextureName(texture);
    if (name == 0)
    {
        name = m_Layer.GenTexture();
        RegisterNativeTexture(texture, reinterpret_cast<void*>(uintptr_t(name)), dimension);
    }
    m_TextureDimensions[texture] = dimension;
    return name;
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
    int height, int format, int mipCount, uint32_t, int, int colorSpace)
{
    const GLuint name = GetOrCreateGLTexture(texture, dimension);
    // A single image needs no face size, hence 0, and has a depth of 1. Any non-zero colour space
    // counts as sRGB.
    UploadTextureGLES(*this, name, 2, format, data, dataSize, 0, width, height, 1, mipCount, colorSpace != 0);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel,
    int x, int y, int width, int height, int format, int colorSpace)
{
    const GLuint name = GetGLTextureName(texture);
    // Unlike the full uploads, a region update creates nothing: without an existing texture there
    // is no storage to update.
    if (name == 0)
        return;
    UploadTextureRegionGLES(*this, name, format, data, dataSize, mipLevel, x, y, width, height, colorSpace != 0);
}

// The faces follow each other at `faceDataSize` bytes, each with its mip levels.
void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
    int size, int format, int mipCount, uint32_t, int colorSpace)
{
    const GLuint name = GetOrCreateGLTexture(texture, 4);
    // Cube faces are square, so the one size serves as both width and height.
    UploadTextureGLES(*this, name, 4, format, data, dataSize, faceDataSize, size, size, 1, mipCount, colorSpace != 0);
}

// Each level's depth slices follow each other; volumes are never sRGB here.
void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
    int depth, int format, int mipCount, uint32_t)
{
    const GLuint name = GetOrCreateGLTexture(texture, 3);
    UploadTextureGLES(*this, name, 3, format, data, dataSize, 0, width, height, depth, mipCount, false);
}

// Skinning.

void* GfxDeviceGLES::CreateGPUSkinPoseBuffer()
{
    if (!GetGraphicsCaps().hasTransformFeedback)
        return nullptr;
    // Converted to the base class before becoming void*, because the methods below cast back
    // through that same base. Skipping the step on one side would give a wrong address if base and
    // derived addresses differ.
    return static_cast<GPUSkinPoseBuffer*>(KEMRA_NEW(TransformFeedbackSkinPoseBuffer, kMemGfxDevice)());
}

void GfxDeviceGLES::DeleteGPUSkinPoseBuffer(void* poseBuffer)
{
    if (poseBuffer == nullptr)
        return;
    TransformFeedbackSkinPoseBuffer* buffer =
        static_cast<TransformFeedbackSkinPoseBuffer*>(static_cast<GPUSkinPoseBuffer*>(poseBuffer));
    // The skinning object may still hold requests that name this pose buffer, so it has to let go
    // before the memory is freed.
    if (m_TFSkinning != nullptr)
        m_TFSkinning->ForgetPoseBuffer(buffer);
    KEMRA_DELETE(buffer, kMemGfxDevice);
}

void GfxDeviceGLES::UpdateSkinPoseBuffer(void* poseBuffer, const Matrix4x4f* bones, int boneCount)
{
    if (poseBuffer != nullptr)
        static_cast<TransformFeedbackSkinPoseBuffer*>(static_cast<GPUSkinPoseBuffer*>(poseBuffer))
            ->Update(bones, boneCount);
}

void GfxDeviceGLES::SkinOnGPU(const VertexStreamSource& source, VertexBuffer* influences, void* poseBuffer,
    VertexBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelFlags, bool flush)
{
    // Created on the first skinning call, which is why the other methods test the pointer before
    // using it.
    if (m_TFSkinning == nullptr)
        m_TFSkinning = KEMRA_NEW(TransformFeedbackSkinningGLES, kMemGfxDevice)(*this);
    TransformFeedbackSkinPoseBuffer* pose =
        static_cast<TransformFeedbackSkinPoseBuffer*>(static_cast<GPUSkinPoseBuffer*>(poseBuffer));
    m_TFSkinning->SkinOnGPU(source, influences, pose, destination, vertexCount, bonesPerVertex, channelFlags, flush);
}

void GfxDeviceGLES::ReleaseTransformFeedbackPrograms(bool deleteGLObjects)
{
    // The skinning object itself stays, so SkinOnGPU can go on using it; the flag is passed on to
    // say whether the GL objects are deleted too.
    if (m_TFSkinning != nullptr)
        m_TFSkinning->ReleaseTransformFeedbackPrograms(deleteGLObjects);
}

// Debug labels: kinds 0 buffer, 2 program, 8 texture, 9 renderbuffer of the layer's table.

namespace
{
void Label(GLLayerGLES& layer, int kind, GLuint name, const char* text)
{
    // Callers pass names unchecked and rely on this test: 0 means there is no GL object, as for a
    // texture id that was never registered.
    if (name == 0 || name == GLuint(-1) || text == nullptr || !GetGraphicsCaps().gles.debugLabels)
        return;
    layer.SetObjectLabel(kind, name, GLsizei(std::strlen(text)), text);
}
} // namespace

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    Label(m_Layer, 8, GetGLTextureName(texture), name);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name)
{
    if (surface == nullptr || (surface->flags & kSurfaceEmpty))
        return;
    const RenderSurfaceGLES* gles = static_cast<const RenderSurfaceGLES*>(surface);
    // A surface backed by a texture is labelled through that texture; a texture id of 0 means it
    // is backed by a renderbuffer instead.
    if (gles->textureID != 0)
        Label(m_Layer, 8, GetGLTextureName(gles->textureID), name);
    else
        Label(m_Layer, 9, gles->renderbuffer, name);
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    // A null buffer fails both casts, so it needs no check of its own.
    if (const VertexBufferGLES* vertices = dynamic_cast<const VertexBufferGLES*>(buffer))
        Label(m_Layer, 0, vertices->GetGLName(), name);
    else if (const IndexBufferGLES* indices = dynamic_cast<const IndexBufferGLES*>(buffer))
        Label(m_Layer, 0, indices->GetGLName(), name);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // The kind is tested before the cast because other program kinds have no GL program to label.
    if (program != nullptr && program->GetImplKind() == GlslGpuProgramGLES::kImplKind)
        Label(m_Layer, 2, static_cast<GlslGpuProgramGLES*>(program)->GetGLProgram(), name);
}
