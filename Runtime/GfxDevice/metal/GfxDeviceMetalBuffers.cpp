/*
 * Gets data from the CPU to where the GPU reads it. Buffers hold one copy or a rotating set, and
 * frame numbers compared with the last completed frame tell whether a copy can be rewritten or
 * needs a new Metal buffer. Constants take two steps per draw: SetShadersThreadable lays out the
 * stages' areas in the ring and applies the values, then BeforeDrawCall adds the built-in matrices
 * and binds the areas to the encoder. Both begin the encoder when needed, and the second step
 * relies on the programs and layout left by the first.
 */
#include <cstring>

#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandEncoder.h"
#include "Platform/Metal/MTLDevice.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationMetal.h"

// Buffers, the constant-buffer ring's use per draw, programs and their
// values, the built-in matrices, vertex declarations and dynamic geometry.

namespace
{
// The built-in per-object matrices in the order of a program's offsets.
enum
{
    // These values index MetalProgramLayout::matrixOffsets, so their order must match the order of
    // the offsets.
    kMatrixMVP,
    kMatrixModelView,
    kMatrixObject2World,
    kMatrixWorld2Object,
    kMatrixTransposeModelView,
    kMatrixInverseTransposeModelView,
};

// Both buffer kinds keep the same data; the operations only need it.
BufferMetalData* Data(GfxBuffer* buffer)
{
    // Gives null for a buffer that carries no Metal data, and the callers then return without
    // touching it.
    return dynamic_cast<BufferMetalData*>(buffer);
}

const GpuProgramMetal* AsMetalProgram(const GpuProgram* program)
{
    return dynamic_cast<const GpuProgramMetal*>(program);
}

MTLDevice* Device()
{
    return GetMetalFrameState().device;
}

// The device's buffers keep their kind's list node; both kinds are the same template.
template<class Buffer>
Buffer* NewBuffer()
{
    // Allocation and construction are separate here, so DeleteBuffer has to undo them separately,
    // with the same memory label.
    void* memory = KEMRA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(Buffer), 16);
    return new (memory) Buffer();
}
}

IndexBuffer* GfxDeviceMetal::CreateIndexBuffer()
{
    return NewBuffer<IndexBufferMetal>();
}

VertexBuffer* GfxDeviceMetal::CreateVertexBuffer()
{
    return NewBuffer<VertexBufferMetal>();
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    buffer->~GfxBuffer();
    KEMRA_FREE(kMemGfxDevice, buffer);
}

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* gfxBuffer, int mode, int tag, size_t size, const void* data, uint32_t)
{
    BufferMetalData* buffer = gfxBuffer != nullptr ? Data(gfxBuffer) : nullptr;
    if (buffer == nullptr)
        return;
    const bool dynamic = mode != 0;
    // A dynamic buffer receives the data in all its copies, so whichever copy the rotation reaches
    // next starts from the same contents.
    const int copies = dynamic ? BufferMetalData::kCopyCount : 1;
    const bool modeChanged = mode != gfxBuffer->mode;
    const int lastCompleted = GetMetalLastCompletedFrame();
    for (int i = 0; i < copies; ++i)
    {
        DataBufferMetal& copy = buffer->copies[i];
        // A copy the GPU may still read gets a new buffer rather than bytes
        // rewritten under it.
        const bool busy = copy.buffer != nullptr && copy.frameUsed > lastCompleted;
        // Storage is reused only when the mode is unchanged, is 1 or 2, and the GPU is done with
        // the copy. A copy used in frame 12 is busy while the last completed frame is 11 and free
        // once it is 12.
        const bool recreate = modeChanged || (mode != 1 && mode != 2) || busy;
        size_t length = 0;
        copy.Upload(Device(), recreate, data, size, length);
    }
    for (int i = copies; i < BufferMetalData::kCopyCount; ++i)
        buffer->copies[i].Release();
    buffer->dynamic = dynamic;
    // The other copies were just released, so the index must return to 0 or a later write would
    // find a copy without a buffer.
    if (!dynamic)
        buffer->current = 0;
    gfxBuffer->mode = mode;
    buffer->tag = tag;
    gfxBuffer->size = size;
    if (data != nullptr)
    {
        const bool index = dynamic_cast<IndexBuffer*>(gfxBuffer) != nullptr;
        // Index uploads and their bytes, then vertex uploads and theirs.
        int32_t* uploads = m_Stats.m_Frame.bufferUploads + (index ? 0 : 2);
        ++uploads[0];
        uploads[1] += int32_t(size);
    }
}

void* GfxDeviceMetal::BeginBufferWrite(GfxBuffer* gfxBuffer, size_t offset, size_t size)
{
    BufferMetalData* buffer = gfxBuffer != nullptr ? Data(gfxBuffer) : nullptr;
    if (buffer == nullptr)
        return nullptr;
    const int frame = GetMetalFrameCounter();
    // Only the first write of a frame moves to the next copy; later writes in that frame join it,
    // so one copy holds them all. The index wraps from the last copy to 0.
    if (buffer->dynamic && buffer->lastAdvanceFrame != frame)
    {
        buffer->lastAdvanceFrame = frame;
        buffer->current = (buffer->current + 1) % BufferMetalData::kCopyCount;
        DataBufferMetal& copy = buffer->copies[buffer->current];
        if (GetMetalLastCompletedFrame() < copy.frameUsed)
            copy.ReplaceWithCopy(Device());
        copy.frameUsed = frame;
    }
    DataBufferMetal& copy = buffer->copies[buffer->current];
    // Buffer writes and the bytes of the buffers written.
    ++m_Stats.m_Frame.further[0];
    m_Stats.m_Frame.further[1] += int32_t(gfxBuffer->size);
    if (copy.buffer == nullptr)
        return nullptr;
    // Nothing here checks the range, so the caller must keep offset plus size inside the buffer.
    copy.mappedOffset = int(offset);
    copy.mappedSize = int(size);
    return static_cast<uint8_t*>(copy.buffer->Contents()) + offset;
}

void GfxDeviceMetal::EndBufferWrite(GfxBuffer* gfxBuffer, size_t)
{
    // Shared memory: nothing to flush.
    BufferMetalData* buffer = gfxBuffer != nullptr ? Data(gfxBuffer) : nullptr;
    if (buffer == nullptr)
        return;
    DataBufferMetal& copy = buffer->copies[buffer->current];
    // -1 marks that no write is open. The current index moves in BeginBufferWrite, not here, so
    // this is the copy that was mapped.
    copy.mappedOffset = -1;
    copy.mappedSize = -1;
}

void GfxDeviceMetal::SetBufferName(GfxBuffer* gfxBuffer, const char* name)
{
    BufferMetalData* data = gfxBuffer != nullptr ? Data(gfxBuffer) : nullptr;
    // Labels the current copy only; the others keep the label they had.
    if (MTLBuffer* buffer = data != nullptr ? data->GetCurrentBuffer() : nullptr)
        buffer->SetLabel(name);
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    return m_VertexDeclarations->GetVertexDeclaration(layout);
}

VertexDeclaration* VertexDeclarationCacheMetal::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    // Paired with DestroyVertexDeclaration, which runs the destructor and frees the memory under
    // the same label.
    void* memory = KEMRA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(VertexDeclarationMetal), 16);
    return new (memory) VertexDeclarationMetal(layout);
}

void VertexDeclarationCacheMetal::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return;
    declaration->~VertexDeclaration();
    KEMRA_FREE(kMemGfxDevice, declaration);
}

DynamicVBO* GfxDeviceMetal::CreateDynamicVBO()
{
    // A registered hook chooses the implementation; without one the plain DynamicVBO is used.
    const GfxDeviceCreationHooks& hooks = GetGfxDeviceCreationHooks();
    if (hooks.createDynamicVBO != nullptr)
        return hooks.createDynamicVBO(*this, 2, 4194304, 65536);
    return KEMRA_NEW(DynamicVBO, kMemGfxDevice)();
}

// Programs and their values.

void GfxDeviceMetal::SetShadersThreadable(
    GpuProgram* const* programs, const GpuProgramParameters* const* params, const uint8_t* const* values)
{
    EnsureRenderEncoder();
    // Two passes are needed: the stages first reserve their areas, EndDrawLayout closes the
    // layout, and only then can ApplyGpuProgram write values into the ring.
    m_Ring.BeginDrawBlock();
    for (int stage = 1; stage < kShaderStageCount; ++stage)
    {
        m_Programs[stage] = programs[stage];
        m_Params[stage] = params[stage];
        GpuProgramMetal* program = dynamic_cast<GpuProgramMetal*>(programs[stage]);
        if (program == nullptr || params[stage] == nullptr)
            continue;
        const int bytes = program->GetMetalLayout().constantBufferSize;
        if (bytes > ConstantBufferRingMetal::kBufferSize || bytes < 0)
        {
            // A block that large would write past the ring's buffer.
            if (m_ReportedPrograms.insert(program).second)
                LogError("Metal: a program's constant buffer is larger than the constant ring's buffer; "
                         "its values are skipped");
            // With the stage null, the value pass below, SetGpuProgramParameters and
            // BeforeDrawCall pass over it, so nothing is written for a block that was never
            // reserved.
            m_Programs[stage] = nullptr;
            continue;
        }
        if (bytes > 0)
            m_Ring.ReserveStage(stage, bytes);
    }
    m_Ring.EndDrawLayout();
    for (int stage = 1; stage < kShaderStageCount; ++stage)
    {
        if (m_Programs[stage] != nullptr && values[stage] != nullptr && m_Params[stage] != nullptr)
            m_Programs[stage]->ApplyGpuProgram(*m_Params[stage], values[stage]);
    }
}

void GfxDeviceMetal::SetGpuProgramParameters(const ShaderPropertySheet* sheet)
{
    // Applies values from the sheet over those already set, using the programs and parameters
    // recorded by SetShadersThreadable, so it has to come after that call. No new ring area is
    // reserved.
    auto prepare = GetGfxDeviceMetalHooks().prepareOverrideValues;
    if (sheet == nullptr || prepare == nullptr)
        return;
    for (int stage = 1; stage < kShaderStageCount; ++stage)
    {
        if (m_Programs[stage] == nullptr || m_Params[stage] == nullptr)
            continue;
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        if (prepare(*m_Params[stage], *sheet, buffer))
            m_Programs[stage]->ApplyGpuProgram(*m_Params[stage], buffer.data());
    }
}

bool GfxDeviceMetal::DoesProgramUseStage(int stage) const
{
    return stage >= 0 && stage < kShaderStageCount && m_Programs[stage] != nullptr;
}

void GfxDeviceMetal::DestroySubProgram(void*)
{
    // Sub-programs are the shader runtime's records; nothing of the device is in them.
}

void GfxDeviceMetal::ReleaseGpuProgram(GpuProgram* program)
{
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (m_Programs[stage] == program)
        {
            m_Programs[stage] = nullptr;
            m_Params[stage] = nullptr;
        }
    }
    // A later program may be allocated at the same address, and a stale entry would silence its
    // first report.
    m_ReportedPrograms.erase(program);
    GfxDevice::ReleaseGpuProgram(program);
}

bool GfxDeviceMetal::WriteBuiltinMatrices(int stage)
{
    // Reads m_WorldViewMatrix as it stands, so the caller must have refreshed it. The result tells
    // whether the stage has an area to bind: it is true even if the program uses none of the
    // matrices, because its other values still need binding.
    const GpuProgramMetal* program = AsMetalProgram(m_Programs[stage]);
    uint8_t* area = m_Ring.GetStageArea(stage);
    if (program == nullptr || area == nullptr)
        return false;
    const MetalProgramLayout& layout = program->GetMetalLayout();
    const Matrix4x4f& worldView = m_WorldViewMatrix;
    bool skipped = false;
    for (int slot = 0; slot < kBuiltinPerObjectMatrixCount; ++slot)
    {
        // A negative offset means the program does not use this matrix.
        const int offset = layout.matrixOffsets[slot];
        if (offset < 0)
            continue;
        // An offset from the shader's data that would write past its area.
        if (offset + 64 > layout.constantBufferSize)
        {
            // In a 128-byte block an offset of 64 just fits, since 64 + 64 is 128, while 80 would
            // end at 144 and is skipped.
            skipped = true;
            continue;
        }
        Matrix4x4f value;
        switch (slot)
        {
        // Takes the device projection rather than the matrix given to SetProjectionMatrix.
        case kMatrixMVP: value = m_DeviceProjectionMatrix * worldView; break;
        case kMatrixModelView: value = worldView; break;
        case kMatrixObject2World: value = m_WorldMatrix; break;
        case kMatrixWorld2Object: Matrix4x4f::InvertGeneral3D(m_WorldMatrix, value); break;
        case kMatrixTransposeModelView:
            value = worldView;
            value.Transpose();
            break;
        default:
            // The inverse transpose keeps normals perpendicular to their surface under non-uniform
            // scale.
            Matrix4x4f::InvertGeneral3D(worldView, value);
            value.Transpose();
            break;
        }
        std::memcpy(area + offset, value.GetPtr(), 64);
    }
    if (skipped && m_ReportedPrograms.insert(program).second)
        LogError("Metal: a program's built-in matrix lies outside its constant buffer; it is not written");
    return true;
}

void GfxDeviceMetal::BeforeDrawCall()
{
    // Called for its side effect: it brings the cached world-view matrix up to date before
    // WriteBuiltinMatrices reads it.
    GetWorldViewMatrix();
    EnsureRenderEncoder();
    // Read only after EnsureRenderEncoder, which may have just begun the pass.
    MTLRenderCommandEncoder* encoder = GetMetalFrameState().encoder;
    for (int stage = 1; stage < kShaderStageCount; ++stage)
    {
        if (m_Programs[stage] == nullptr)
            continue;
        if (WriteBuiltinMatrices(stage))
            m_Ring.BindStage(stage, encoder);
    }
    m_Ring.CarryForward();
}
