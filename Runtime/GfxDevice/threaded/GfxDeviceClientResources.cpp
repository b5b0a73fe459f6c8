/*
 * Carries program, buffer, texture, draw, skinning and read-back calls from the main thread to the
 * real device. A method first asks Writes or m_Serializing: if the answer is no it calls m_Real at
 * once, otherwise it writes a command id and its arguments, in an order the worker must read back
 * exactly. Buffers, vertex declarations and skin pose buffers are handed out as wrappers whose
 * real pointer may be filled in later, so commands carry the wrapper. Where a result must come
 * back, the command holds the address of a local cell, and SubmitAndWait has to finish before the
 * cell is read.
 */
#include <algorithm>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

// Programs, buffers, textures, drawing and compute on the threaded client.

namespace
{
// How much of the stream waits, at most, before a draw publishes it.
constexpr uint64_t kDrawPublishBytes = 4096;

// Bit 0 of the flags decides it: 5 (binary 101) is borrowed, 4 (binary 100) is not. The other bits
// go on to the real device untouched.
bool Borrowed(uint32_t uploadFlags)
{
    return (uploadFlags & 1) != 0;
}
}

// Programs.

GpuProgram* GfxDeviceClient::CreateGpuProgram(int programType, const uint8_t* source, size_t size,
    CreateGpuProgramOutput& output)
{
    // False when the client is not threaded or the main thread holds the real device; the program
    // is then created right here, without a wait.
    if (!Writes(kGfxCmdThreadOnly))
        return m_Real->CreateGpuProgram(programType, source, size, output);
    // Always the main stream: a recording must not replay a creation.
    GpuProgram* result = nullptr;
    // The argument is marksUncacheable: unlike the other waited commands here, creating a program
    // does not ask for the current recording to be dropped.
    BeginWaitedCommand(false);
    WriteCommand(kGfxCmdCreateGpuProgram);
    WriteValue(int32_t(programType));
    // The source, the output and the result cell all travel as bare addresses. They stay valid
    // only because this call does not return until the worker is done with them.
    WriteValue(source);
    WriteValue(uint64_t(size));
    WriteValue(&output);
    WriteValue(&result);
    SubmitAndWait();
    // Still null when the worker never filled the cell.
    return result;
}

// Records which stages have a program, for DoesProgramUseStage, then forwards the programs with a
// copy of their prepared values. The record is kept on the direct route too, since that query is
// answered from the client's context alone.
void GfxDeviceClient::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
    const uint8_t* const* values)
{
    // Null arrays mean no program on any stage.
    GpuProgram* const kNoPrograms[kShaderStageCount] = {};
    const GpuProgramParameters* const kNoParams[kShaderStageCount] = {};
    const uint8_t* const kNoValues[kShaderStageCount] = {};
    GpuProgram* const* stagePrograms = programs != nullptr ? programs : kNoPrograms;
    const GpuProgramParameters* const* stageParams = params != nullptr ? params : kNoParams;
    const uint8_t* const* stageValues = values != nullptr ? values : kNoValues;
    RecordingContext& context = *m_CurrentContext;
    // Cleared in a loop of its own because a program can mark a stage other than its slot. A kind
    // 6 program in slot 1 sets entries 1 and 2; clearing inside the next loop would wipe entry 2
    // again on the following pass.
    for (int stage = 0; stage < kShaderStageCount; ++stage)
        context.stageUsage[stage] = 0;
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        // A program counts only when its kind equals its slot, or is 6. Kind 3 in slot 4 marks
        // nothing, yet its pointer is still forwarded.
        GpuProgram* program = stagePrograms[stage];
        if (program == nullptr)
            continue;
        // One program object over all stages covers the vertex and fragment stages.
        if (program->GetImplKind() == 6)
            context.stageUsage[1] = context.stageUsage[2] = 1;
        else if (program->GetImplKind() == stage)
            context.stageUsage[stage] = 1;
    }
    context.hasStageSettings = true;
    if (!m_Serializing)
        return m_Real->SetShadersThreadable(programs, params, values);
    const GfxDeviceClientHooks& hooks = GetGfxDeviceClientHooks();
    // Six program pointers, then six parameter pointers: 96 bytes on a 64-bit host.
    static_assert(2 * kShaderStageCount * sizeof(void*) == 96, "the stage pointers of 10031 are 96 bytes");
    // After the twelve pointers comes one size word plus bytes for each stage that has a program.
    // With programs in slots 1 and 2 only, that is 96 bytes and then two blocks, so the reader
    // must skip the null slots just as the loop below does.
    WriteCommand(kGfxCmdSetShadersMainThread);
    for (int stage = 0; stage < kShaderStageCount; ++stage)
        WriteValue(stagePrograms[stage]);
    for (int stage = 0; stage < kShaderStageCount; ++stage)
        WriteValue(stageParams[stage]);
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (stagePrograms[stage] == nullptr)
            continue;
        // A stage with a program but no values, no parameters or no size hook still writes a size
        // of 0. The number of blocks therefore follows from the program pointers alone.
        const bool hasValues = stageValues[stage] != nullptr && stageParams[stage] != nullptr;
        const size_t size = hasValues && hooks.preparedValueSize != nullptr ? hooks.preparedValueSize(*stageParams[stage]) : 0;
        WriteValue(uint32_t(size));
        WriteBytes(stageValues[stage], size);
    }
}

bool GfxDeviceClient::DoesProgramUseStage(int stage) const
{
    // The range test comes first, as it guards the array index. The answer belongs to the current
    // recording context and needs no round trip to the worker.
    return stage >= 0 && stage < kShaderStageCount && m_CurrentContext->stageUsage[stage] != 0;
}

void GfxDeviceClient::DestroySubProgram(void* subProgram)
{
    // Set before the route is chosen. A kept recording would destroy the same sub-program again at
    // each replay.
    MarkUncacheable();
    if (!m_Serializing)
        return m_Real->DestroySubProgram(subProgram);
    WriteCommand(kGfxCmdDestroySubProgram);
    WriteValue(subProgram);
}

void GfxDeviceClient::ReleaseGpuProgram(GpuProgram* program)
{
    // A caller that already owns the real device releases directly, even in threaded mode, instead
    // of queuing the work.
    if (!Writes(kGfxCmdThreadOnly) || IsRealGfxDeviceThreadOwner())
        return m_Real->ReleaseGpuProgram(program);
    WriteCommand(kGfxCmdReleaseGpuProgram);
    WriteValue(program);
    Submit();
}

void GfxDeviceClient::RegisterConstantBuffer(int nameID, int size)
{
    if (!m_Serializing)
        return m_Real->RegisterConstantBuffer(nameID, size);
    WriteCommand(kGfxCmdRegisterConstantBuffer);
    WriteValue(int32_t(nameID));
    WriteValue(int32_t(size));
}

void GfxDeviceClient::SetTextures(int shaderStage, int count, const GfxTextureBinding* textures)
{
    if (!m_Serializing)
        return m_Real->SetTextures(shaderStage, count, textures);
    WriteCommand(kGfxCmdSetTextures);
    WriteValue(int32_t(shaderStage));
    WriteValue(int32_t(count));
    // The bindings are copied, so the caller may reuse its array at once. The clamp comes before
    // the conversion to size_t, where a count of -1 would turn into an enormous size.
    WriteBytes(textures, sizeof(GfxTextureBinding) * size_t(std::max(count, 0)));
}

void GfxDeviceClient::SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel,
    float mipBias, bool hasMipMap, int reserved, int shadowCompareMode)
{
    if (!Writes(kGfxCmdEither))
        return m_Real->SetTextureParams(
            texture, dimension, filter, wrap, anisoLevel, mipBias, hasMipMap, reserved, shadowCompareMode);
    // The payload is nine words, 36 bytes: five integers, the bias as a float, the mip flag as 0
    // or 1, then two more integers.
    WriteCommand(kGfxCmdSetTextureParams);
    const int32_t words[6] = {texture, dimension, filter, wrap, anisoLevel, 0};
    WriteBytes(words, 5 * sizeof(int32_t));
    WriteValue(mipBias);
    WriteValue(uint32_t(hasMipMap ? 1 : 0));
    WriteValue(int32_t(reserved));
    WriteValue(int32_t(shadowCompareMode));
    Submit();
}

// The reinterpret_cast adjusts no pointer, so the ThreadSharedObject part must sit at the very
// start of the sheet. A null sheet is forwarded as null and takes no reference.
void GfxDeviceClient::SetGpuProgramParameters(const ShaderPropertySheet* values)
{
    if (!m_Serializing)
        return m_Real->SetGpuProgramParameters(values);
    // The sheet travels by reference: the worker drops the one added here.
    if (values != nullptr)
        const_cast<ThreadSharedObject*>(reinterpret_cast<const ThreadSharedObject*>(values))->AddRef();
    WriteCommand(kGfxCmdSetGpuProgramParameters);
    WriteValue(values);
}

void GfxDeviceClient::SetPerObjectProperties(const ShaderPropertySheet* values)
{
    if (!m_Serializing)
        return m_Real->SetPerObjectProperties(values);
    // As in SetGpuProgramParameters, the reference is taken before the pointer is written. Once
    // the command is published the worker may run it and drop that reference, possibly before this
    // thread does anything else.
    if (values != nullptr)
        const_cast<ThreadSharedObject*>(reinterpret_cast<const ThreadSharedObject*>(values))->AddRef();
    WriteCommand(kGfxCmdSetPerObjectProperties);
    WriteValue(values);
}

// Buffers.

IndexBuffer* GfxDeviceClient::CreateIndexBuffer()
{
    // The caller gets the wrapper at once, while its real buffer may not exist yet. Later commands
    // can name the wrapper all the same, because the worker reaches them after the creation.
    ThreadedIndexBuffer* buffer = KEMRA_NEW(ThreadedIndexBuffer, kMemGfxThread)();
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdCreateIndexBuffer);
        // Cast before it becomes raw bytes in the stream: the other buffer commands carry
        // ThreadedBufferData pointers too, and the reader can only take back the exact type that
        // was written.
        WriteValue(static_cast<ThreadedBufferData*>(buffer));
        Submit();
    }
    else
    {
        buffer->real = m_Real->CreateIndexBuffer();
    }
    return buffer;
}

VertexBuffer* GfxDeviceClient::CreateVertexBuffer()
{
    // Follows the same path as CreateIndexBuffer: the wrapper is returned now, and its real buffer
    // is made here or by the worker.
    ThreadedVertexBuffer* buffer = KEMRA_NEW(ThreadedVertexBuffer, kMemGfxThread)();
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdCreateVertexBuffer);
        WriteValue(static_cast<ThreadedBufferData*>(buffer));
        Submit();
    }
    else
    {
        buffer->real = m_Real->CreateVertexBuffer();
    }
    return buffer;
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, int mode, int tag, size_t size, const void* data,
    uint32_t flags)
{
    // The buffer must be a wrapper made by this client and not null, since its fields are written
    // on both routes.
    ThreadedBufferData* threaded = AsThreadedBuffer(buffer);
    buffer->mode = mode;
    // BeginBufferWrite reads this size when asked for the whole buffer, so it has to be right on
    // the client before the worker has run the update.
    buffer->size = size;
    threaded->callerTag = tag;
    if (!m_Serializing)
        return m_Real->UpdateBuffer(threaded->real, mode, tag, size, data, flags);
    WriteCommand(kGfxCmdUpdateBuffer);
    WriteValue(threaded);
    WriteValue(int32_t(mode));
    WriteValue(int32_t(tag));
    WriteValue(uint64_t(size));
    WriteValue(flags);
    // Tells the reader whether a data block follows. Null data sends the new size and mode alone.
    WriteValue(uint32_t(data != nullptr ? 1 : 0));
    if (data != nullptr)
        WriteBufferData(data, size, Borrowed(flags), true);
}

// Gives the caller client memory to fill, which EndBufferWrite later sends. The memory is not
// preloaded with the buffer's present contents, so the caller must write each byte it then reports
// as written.
void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    ThreadedBufferData* threaded = AsThreadedBuffer(buffer);
    if (!m_Serializing)
        return m_Real->BeginBufferWrite(threaded->real, offset, size);
    // Offset 0 with size 0 asks for the whole buffer. After an UpdateBuffer of 4096 bytes, (0, 0)
    // stages 4096 and (0, 256) stages 256, but (256, 0) stages none.
    const size_t bytes = offset == 0 && size == 0 ? buffer->size : size;
    // A write that was begun and never ended is dropped here: its bytes are not sent, and the
    // pointer given out for it is dead.
    if (threaded->staging != nullptr)
        KEMRA_FREE(kMemGfxThread, threaded->staging);
    // At least one byte is requested, so a write of size zero still goes through a real
    // allocation. EndBufferWrite treats a null staging pointer as no open write.
    threaded->staging = static_cast<uint8_t*>(KEMRA_MALLOC_ALIGNED(kMemGfxThread, std::max<size_t>(bytes, 1), 32));
    threaded->stagingOffset = offset;
    threaded->stagingSize = bytes;
    return threaded->staging;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    ThreadedBufferData* threaded = AsThreadedBuffer(buffer);
    if (!m_Serializing)
        return m_Real->EndBufferWrite(threaded->real, bytesWritten);
    // Covers an end without a begin, and a second end after the first has cleared the staging
    // fields.
    if (threaded->staging == nullptr)
        return;
    // More than was staged would read past the staging block.
    if (bytesWritten > threaded->stagingSize)
        LogError(FormatString("EndBufferWrite: %zu bytes written into a %zu-byte write", bytesWritten,
            threaded->stagingSize));
    else if (bytesWritten != 0)
    {
        // Only the part that was filled is sent. A 256-byte write begun at offset 1024 and ended
        // with 100 bytes carries offset 1024, size 100 and 100 bytes. Ending with 0 writes no
        // command.
        WriteCommand(kGfxCmdEndBufferWrite);
        WriteValue(threaded);
        WriteValue(uint64_t(threaded->stagingOffset));
        WriteValue(uint64_t(bytesWritten));
        // Not borrowed, because the staging block is freed a few lines down while the worker may
        // not have reached the command.
        WriteBufferData(threaded->staging, bytesWritten, false);
        Submit();
    }
    // Reached after a sent, an empty and a rejected write alike, so each of them closes the write.
    KEMRA_FREE(kMemGfxThread, threaded->staging);
    threaded->staging = nullptr;
    threaded->stagingOffset = 0;
    threaded->stagingSize = 0;
}

// Takes back a wrapper made by the create calls; null is accepted. The caller must not touch the
// pointer afterwards, whichever route is taken.
void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    ThreadedBufferData* threaded = AsThreadedBuffer(buffer);
    if (threaded == nullptr)
        return;
    // Unlinked on the main thread before the command is published, since from then on the wrapper
    // is in the worker's hands.
    buffer->GetListNode().RemoveFromList();
    // An unfinished write is given up. No command points at the staging memory, so it can be freed
    // ahead of the worker.
    if (threaded->staging != nullptr)
        KEMRA_FREE(kMemGfxThread, threaded->staging);
    threaded->staging = nullptr;
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdDeleteBuffer);
        WriteValue(threaded);
        Submit();
        // The wrapper is not destroyed on this route: this command, and earlier ones the worker
        // may still have to run, point at it.
        return;
    }
    // The real buffer goes before the wrapper that holds its pointer. It is null if the real
    // device never made one.
    if (threaded->real != nullptr)
        m_Real->DeleteBuffer(threaded->real);
    DestroyThreadedBuffer(threaded);
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    ThreadedVertexDeclaration* declaration =
        static_cast<ThreadedVertexDeclaration*>(m_Declarations.GetVertexDeclaration(layout));
    // Means that creation was requested, not that it is finished. In threaded mode the worker sets
    // the real pointer later, so testing that pointer here could send the command twice.
    if (declaration->created)
        return declaration;
    // Each cached declaration passes here once; later calls with the same layout return above
    // without writing anything.
    declaration->created = true;
    if (Writes(kGfxCmdThreadOnly))
    {
        WriteCommand(kGfxCmdGetVertexDeclaration);
        WriteValue(declaration);
        WriteValue(layout);
        Submit();
    }
    else
    {
        declaration->real = m_Real->GetVertexDeclaration(layout);
    }
    return declaration;
}

// Draws from wrapped buffers, either by swapping in the real objects and calling the real device,
// or by packing a fixed head and a variable tail into the stream. The worker finds the tail's
// length from the counts in the head.
void GfxDeviceClient::DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
    const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels)
{
    // Named with its class so that the call is not virtual. It runs ahead of both routes.
    GfxDeviceClient::BeforeDrawCall();
    if (!Writes(kGfxCmdThreadOnly))
    {
        // The real device knows nothing of the wrappers, so each stream is translated into this
        // local array. It has 16 entries, and the count passed on is limited to match.
        VertexStreamSource real[16];
        const int count = std::min(streamCount, 16);
        for (int i = 0; i < count; ++i)
            real[i] = {RealBuffer(streams[i].buffer), streams[i].stride};
        VertexDeclaration* realDeclaration =
            declaration != nullptr ? static_cast<ThreadedVertexDeclaration*>(declaration)->real : nullptr;
        return m_Real->DrawBuffers(RealBuffer(indices), real, count, ranges, rangeCount, realDeclaration, channels);
    }
    static_assert(sizeof(ChannelAssigns) == kDrawBuffersChannelBytes, "the draw head carries the channel assigns whole");
    WriteCommand(kGfxCmdDrawBuffers);
    ThreadedBufferData* const indexData = AsThreadedBuffer(indices);
    const int32_t counts[2] = {int32_t(streamCount), int32_t(rangeCount)};
    ThreadedVertexDeclaration* const threadedDeclaration = static_cast<ThreadedVertexDeclaration*>(declaration);
    // The fixed part is reserved in one piece and filled by offset, which saves a stream call per
    // field. Copying with memcpy asks no alignment of those offsets. The wrappers are stored,
    // since their real pointers may not be set yet.
    uint8_t* head = static_cast<uint8_t*>(m_CurrentStream->GetWriteDataPointer(kDrawBuffersHeadBytes));
    std::memcpy(head, &indexData, sizeof(indexData));
    std::memcpy(head + kDrawBuffersHeadStreamCount, counts, sizeof(counts));
    std::memcpy(head + kDrawBuffersHeadDeclaration, &threadedDeclaration, sizeof(threadedDeclaration));
    std::memcpy(head + kDrawBuffersHeadChannels, static_cast<const void*>(&channels), sizeof(ChannelAssigns));
    // Negative counts become 0 before they are used as sizes; as a size_t they would ask the
    // stream for an enormous block.
    const size_t streamsWritten = size_t(std::max(streamCount, 0));
    const size_t rangeBytes = sizeof(DrawBuffersRange) * size_t(std::max(rangeCount, 0));
    // The tail holds the stream entries, then the ranges, then padding. If it came to 64 bytes
    // with 32 of streams and 28 of ranges, 4 bytes of padding would remain.
    const size_t tailBytes = DrawBuffersTailBytes(streamsWritten, rangeBytes);
    uint8_t* tail = static_cast<uint8_t*>(m_CurrentStream->GetWriteDataPointer(tailBytes));
    for (size_t i = 0; i < streamsWritten; ++i)
    {
        // Each entry is the wrapper pointer followed by a 64-bit stride, whatever the width of the
        // source field.
        ThreadedBufferData* const buffer = AsThreadedBuffer(streams[i].buffer);
        const uint64_t stride = streams[i].stride;
        std::memcpy(tail + i * kDrawBuffersStreamBytes, &buffer, sizeof(buffer));
        std::memcpy(tail + i * kDrawBuffersStreamBytes + sizeof(buffer), &stride, sizeof(stride));
    }
    uint8_t* rangesOut = tail + streamsWritten * kDrawBuffersStreamBytes;
    // With no ranges the pointer may be null, and memcpy must not be given null even for zero
    // bytes.
    if (rangeBytes != 0)
        std::memcpy(rangesOut, static_cast<const void*>(ranges), rangeBytes);
    const size_t padding = tailBytes - streamsWritten * kDrawBuffersStreamBytes - rangeBytes;
    // Zeroed because the reserved space would otherwise keep whatever the stream memory held
    // before.
    if (padding != 0)
        std::memset(rangesOut + rangeBytes, 0, padding);
    // Counted by hand, as the ranges were copied straight into the reserved space. WriteCommand
    // compares this total with its publishing limit, so a run of draws with many ranges cannot
    // pile up unseen.
    m_UnpublishedBytes += rangeBytes + padding;
    // A draw is published once a few draws' worth is waiting, or at once
    // when the render thread sleeps for want of work: a publish per draw
    // makes the two threads trade the position's cache line every draw.
    // Whatever the client later waits for is published before the wait.
    ThreadedStreamBuffer& stream = *m_CurrentStream;
    // In threaded mode with a busy reader, draws of 500 bytes each would wait until the ninth:
    // eight make 4000, below 4096, and nine make 4500. In any other mode each draw submits.
    if (stream.GetMode() != ThreadedStreamBuffer::kModeThreaded || stream.IsReaderWaiting() ||
        stream.GetUnsubmittedBytes() >= kDrawPublishBytes)
        Submit();
}

void GfxDeviceClient::AddStaticBatchStats(int primitives, int vertices, int objects)
{
    // Kept in the client's own base-class counters. No command is written, so the figure does not
    // depend on how far the worker has got.
    GfxDevice::AddStaticBatchStats(primitives, vertices, objects);
}

void GfxDeviceClient::IncrementSetPassCounter()
{
    GfxDevice::IncrementSetPassCounter();
}

void GfxDeviceClient::ReleaseSharedMeshData(ThreadSharedObject* shared)
{
    if (!Writes(kGfxCmdThreadOnly))
        return m_Real->ReleaseSharedMeshData(shared);
    // The release queues behind the commands already written, so those that still use the mesh
    // data run first. It is not urgent and waits for a later publish.
    WriteCommand(kGfxCmdReleaseSharedMeshData);
    WriteValue(shared);
}

void GfxDeviceClient::ReleaseSharedTextureData(ThreadSharedObject* shared)
{
    if (!Writes(kGfxCmdThreadOnly))
        return m_Real->ReleaseSharedTextureData(shared);
    WriteCommand(kGfxCmdReleaseSharedTextureData);
    WriteValue(shared);
}

void GfxDeviceClient::ReleaseAsyncCommandData(void* shared)
{
    if (!Writes(kGfxCmdThreadOnly))
        return m_Real->ReleaseAsyncCommandData(shared);
    // Ordered and published like the two releases above, though the pointer is untyped here and
    // the worker must know what it refers to.
    WriteCommand(kGfxCmdReleaseAsyncCommandData);
    WriteValue(shared);
}

// GPU skinning.

void* GfxDeviceClient::CreateGPUSkinPoseBuffer()
{
    // The wrapper is returned at once in either mode. In threaded mode its real pose buffer is
    // filled in when the worker runs the command.
    ThreadedGPUSkinPoseBuffer* pose = KEMRA_NEW(ThreadedGPUSkinPoseBuffer, kMemGfxThread)();
    if (!Writes(kGfxCmdThreadOnly))
        pose->real = m_Real->CreateGPUSkinPoseBuffer();
    else
    {
        WriteCommand(kGfxCmdCreateGPUSkinPoseBuffer);
        WriteValue(pose);
        Submit();
    }
    return pose;
}

void GfxDeviceClient::DeleteGPUSkinPoseBuffer(void* poseBuffer)
{
    ThreadedGPUSkinPoseBuffer* pose = static_cast<ThreadedGPUSkinPoseBuffer*>(poseBuffer);
    if (pose == nullptr)
        return;
    if (Writes(kGfxCmdThreadOnly))
    {
        WriteCommand(kGfxCmdDeleteGPUSkinPoseBuffer);
        WriteValue(pose);
        Submit();
        // As with DeleteBuffer, the wrapper is left alone here because the queued commands still
        // point at it.
        return;
    }
    if (pose->real != nullptr)
        m_Real->DeleteGPUSkinPoseBuffer(pose->real);
    KEMRA_DELETE(pose, kMemGfxThread);
}

void GfxDeviceClient::UpdateSkinPoseBuffer(void* poseBuffer, const Matrix4x4f* bones, int boneCount)
{
    ThreadedGPUSkinPoseBuffer* pose = static_cast<ThreadedGPUSkinPoseBuffer*>(poseBuffer);
    // The pose buffer must not be null. The bone count is noted on the wrapper before the route is
    // chosen.
    pose->boneCount = boneCount;
    if (!Writes(kGfxCmdThreadOnly))
        return m_Real->UpdateSkinPoseBuffer(pose->real, bones, boneCount);
    WriteCommand(kGfxCmdUpdateSkinPoseBuffer);
    WriteValue(pose);
    WriteValue(int32_t(boneCount));
    // Not borrowed, so the bones may be changed as soon as this returns. A negative count sends an
    // empty block, though the count word keeps its value.
    WriteBufferData(bones, sizeof(Matrix4x4f) * size_t(std::max(boneCount, 0)), false);
}

void GfxDeviceClient::SkinOnGPU(const VertexStreamSource& source, VertexBuffer* influences, void* poseBuffer,
    VertexBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelFlags, bool flush)
{
    ThreadedGPUSkinPoseBuffer* pose = static_cast<ThreadedGPUSkinPoseBuffer*>(poseBuffer);
    if (!Writes(kGfxCmdThreadOnly))
        return m_Real->SkinOnGPU({RealBuffer(source.buffer), source.stride}, RealBuffer(influences),
            pose != nullptr ? pose->real : nullptr, RealBuffer(destination), vertexCount, bonesPerVertex,
            channelFlags, flush);
    // The stream order differs from the parameter order: source, stride, destination, pose,
    // influences, then the numbers. Swapping two of these pointers here without the reader would
    // go unnoticed by the compiler.
    WriteCommand(kGfxCmdSkinOnGPU);
    WriteValue(AsThreadedBuffer(source.buffer));
    WriteValue(uint64_t(source.stride));
    WriteValue(AsThreadedBuffer(destination));
    WriteValue(pose);
    WriteValue(AsThreadedBuffer(influences));
    WriteValue(int32_t(vertexCount));
    WriteValue(int32_t(bonesPerVertex));
    WriteValue(channelFlags);
    WriteValue(uint32_t(flush ? 1 : 0));
    Submit();
}

// Textures.

void GfxDeviceClient::RegisterNativeTexture(TextureID texture, void* nativeTexture, int dimension)
{
    if (!m_Serializing)
        return m_Real->RegisterNativeTexture(texture, nativeTexture, dimension);
    WriteCommand(kGfxCmdRegisterNativeTexture);
    WriteValue(int32_t(texture));
    WriteValue(nativeTexture);
    WriteValue(int32_t(dimension));
    // A constant that is part of the payload. The stream has no field tags, so leaving it out
    // would shift everything read after it.
    WriteValue(uint32_t(0));
    Submit();
}

void GfxDeviceClient::UnregisterNativeTexture(TextureID texture)
{
    if (!m_Serializing)
        return m_Real->UnregisterNativeTexture(texture);
    WriteWord(kGfxCmdUnregisterNativeTexture, uint32_t(texture));
    Submit();
}

void GfxDeviceClient::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize,
    int width, int height, int format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace)
{
    // Set whichever route follows, so a recording made around an upload is marked as not to be
    // kept. The other texture uploads do the same.
    MarkUncacheable();
    if (!Writes(kGfxCmdEither))
        return m_Real->UploadTexture2D(
            texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags, usageMode, colorSpace);
    WriteCommand(kGfxCmdUploadTexture2D);
    // Everything except the pixels goes in one ten-word block. The data size is narrowed to 32
    // bits, so it has to fit in one word.
    const int32_t words[10] = {texture, dimension, int32_t(dataSize), width, height, format, mipCount,
        int32_t(uploadFlags), usageMode, colorSpace};
    WriteBytes(words, sizeof(words));
    // Null data is allowed: the description is sent, this word is 0 and no block follows.
    WriteValue(uint32_t(data != nullptr ? 1 : 0));
    if (data != nullptr)
        WriteBufferData(data, dataSize, Borrowed(uploadFlags));
    Submit();
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize,
    int mipLevel, int x, int y, int width, int height, int format, int colorSpace)
{
    MarkUncacheable();
    if (!Writes(kGfxCmdEither))
        return m_Real->UploadTextureSubData2D(
            texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
    WriteCommand(kGfxCmdUploadTextureSubData2D);
    const int32_t words[9] = {texture, int32_t(dataSize), mipLevel, x, y, width, height, format, colorSpace};
    WriteBytes(words, sizeof(words));
    // This call has no upload flags through which a caller could lend its memory, so the data is
    // never passed as borrowed.
    WriteBufferData(data, dataSize, false);
    Submit();
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize,
    size_t faceDataSize, int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    MarkUncacheable();
    if (!Writes(kGfxCmdEither))
        return m_Real->UploadTextureCube(
            texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags, colorSpace);
    WriteCommand(kGfxCmdUploadTextureCube);
    const int32_t words[8] = {texture, int32_t(dataSize), int32_t(faceDataSize), size, format, mipCount,
        int32_t(uploadFlags), colorSpace};
    WriteBytes(words, sizeof(words));
    // There is no presence word as in UploadTexture2D: a block is written on each call, and the
    // reader can count on it.
    WriteBufferData(data, dataSize, Borrowed(uploadFlags));
    Submit();
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width,
    int height, int depth, int format, int mipCount, uint32_t uploadFlags)
{
    MarkUncacheable();
    if (!Writes(kGfxCmdEither))
        return m_Real->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
    WriteCommand(kGfxCmdUploadTexture3D);
    // The same scheme as the cube upload, with a depth in place of the face size. The order of
    // these eight words is the contract with the worker.
    const int32_t words[8] = {
        texture, int32_t(dataSize), width, height, depth, format, mipCount, int32_t(uploadFlags)};
    WriteBytes(words, sizeof(words));
    WriteBufferData(data, dataSize, Borrowed(uploadFlags));
    Submit();
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    if (!m_Serializing)
        return m_Real->DeleteTexture(texture);
    // Queued behind the draws that use the texture, and left for a later publish.
    WriteWord(kGfxCmdDeleteTexture, uint32_t(texture));
}

void GfxDeviceClient::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
    int value, int& outTileWidth, int& outTileHeight)
{
    MarkUncacheable();
    if (!m_Serializing)
        return m_Real->CreateSparseTexture(texture, width, height, format, mipCount, value, outTileWidth, outTileHeight);
    // One address stands for both results: the worker fills two neighbouring integers. They are
    // copied out only after the wait, and stay 0 if nothing was written.
    int32_t tile[2] = {0, 0};
    BeginWaitedCommand();
    WriteCommand(kGfxCmdCreateSparseTexture);
    const int32_t words[6] = {texture, width, height, format, mipCount, value};
    WriteBytes(words, sizeof(words));
    WriteValue(&tile[0]);
    SubmitAndWait();
    outTileWidth = tile[0];
    outTileHeight = tile[1];
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
    size_t dataSize, int value)
{
    MarkUncacheable();
    if (!m_Serializing)
        return m_Real->UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, value);
    // The worker reads a block whenever the size is not zero: no data means size 0.
    const size_t size = data != nullptr ? dataSize : 0;
    // The size in the words is the adjusted one, so null data given with a size of 65536 is sent
    // as 0 and the reader looks for no block.
    WriteCommand(kGfxCmdUploadSparseTextureTile);
    const int32_t words[6] = {texture, tileX, tileY, mip, int32_t(size), value};
    WriteBytes(words, sizeof(words));
    if (size != 0)
        WriteBufferData(data, size, false);
    else
        Submit();
}

bool GfxDeviceClient::IsTextureUploadSupported() const
{
    // In threaded mode the answer is yes without asking the real device. Otherwise it is the real
    // device's answer, or no while none is attached.
    return m_Threaded || (m_Real != nullptr && m_Real->IsTextureUploadSupported());
}

// Read-back.

bool GfxDeviceClient::ReadPixels(int x, int y, int width, int height, ColorRGBA32* pixels)
{
    if (!m_Serializing)
        return m_Real->ReadPixels(x, y, width, height, pixels);
    uint32_t result = 0;
    BeginWaitedCommand();
    WriteCommand(kGfxCmdReadPixels);
    const int32_t words[4] = {x, y, width, height};
    WriteBytes(words, sizeof(words));
    // The worker writes the pixels straight into the caller's array, with no copy through the
    // stream, so the array must stay valid until the wait ends.
    WriteValue(pixels);
    WriteValue(&result);
    SubmitAndWait();
    // The cell starts at 0, so a command that never ran reports failure.
    return result != 0;
}

bool GfxDeviceClient::CaptureScreenshot(void* image, int x, int y, int width, int height, int format, uint32_t flags)
{
    if (!m_Serializing)
        return m_Real->CaptureScreenshot(image, x, y, width, height, format, flags);
    uint32_t result = 0;
    BeginWaitedCommand();
    WriteCommand(kGfxCmdCaptureScreenshot);
    // The image is passed as a bare pointer and must be left alone by others until the wait is
    // over. The result cell works as in ReadPixels.
    WriteValue(image);
    const int32_t words[6] = {x, y, width, height, format, int32_t(flags)};
    WriteBytes(words, sizeof(words));
    WriteValue(&result);
    SubmitAndWait();
    return result != 0;
}

void GfxDeviceClient::RefreshContext(int contextKey)
{
    if (!m_Serializing)
        return m_Real->RefreshContext(contextKey);
    // There is no result to collect. The wait makes sure the worker has run the refresh before the
    // caller goes on.
    BeginWaitedCommand();
    WriteWord(kGfxCmdRefreshContext, uint32_t(contextKey));
    SubmitAndWait();
}

// Names: a recording cannot replay them.

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    MarkUncacheable();
    if (!m_Serializing)
        return m_Real->SetTextureName(texture, name);
    WriteWord(kGfxCmdSetTextureName, uint32_t(texture));
    WriteString(name);
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name)
{
    MarkUncacheable();
    if (!m_Serializing)
        return m_Real->SetRenderSurfaceName(
            surface != nullptr ? static_cast<ClientRenderSurface*>(surface)->real : nullptr, name);
    WriteCommand(kGfxCmdSetRenderSurfaceName);
    // The client's record is sent, not its real surface, which the worker may not have filled in
    // yet. The direct route above can read it at once.
    WriteValue(surface);
    WriteString(name);
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    MarkUncacheable();
    if (!m_Serializing)
        return m_Real->SetBufferName(RealBuffer(buffer), name);
    WriteCommand(kGfxCmdSetBufferName);
    WriteValue(AsThreadedBuffer(buffer));
    WriteString(name);
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    MarkUncacheable();
    if (!m_Serializing)
        return m_Real->SetGpuProgramName(program, name);
    WriteCommand(kGfxCmdSetGpuProgramName);
    // Programs have no wrapper: CreateGpuProgram returns the pointer the worker stored, so the
    // same value serves both routes.
    WriteValue(program);
    WriteString(name);
}

// Queries on the real device.

int GfxDeviceClient::GetDefaultRTFormat() const
{
    // Asked directly from the main thread without taking ownership, so the real device's answer
    // must not depend on what the render thread is doing. Without a real device it is 0.
    return m_Real != nullptr ? m_Real->GetDefaultRTFormat() : 0;
}

int GfxDeviceClient::GetDefaultHDRRTFormat() const
{
    return m_Real != nullptr ? m_Real->GetDefaultHDRRTFormat() : 2;
}

bool GfxDeviceClient::QueryDefaultTrue() const
{
    // Without a real device the answer is true, not false.
    return m_Real == nullptr || m_Real->QueryDefaultTrue();
}

void* GfxDeviceClient::GetNativeObjectPointer() const
{
    if (m_Real == nullptr)
        return nullptr;
    // Unlike the format queries, this one holds the real device for the length of the call. Taking
    // ownership changes the client's state, hence the const_cast. Each acquire needs its release,
    // so do not add an early return in between.
    GfxDeviceClient& self = const_cast<GfxDeviceClient&>(*this);
    self.AcquireThreadOwnership();
    void* result = m_Real->GetNativeObjectPointer();
    self.ReleaseThreadOwnership();
    return result;
}

void* GfxDeviceClient::LookupNativeObject(TextureID texture) const
{
    if (m_Real == nullptr)
        return nullptr;
    // The lookup needs the same acquire and release pair as GetNativeObjectPointer.
    GfxDeviceClient& self = const_cast<GfxDeviceClient&>(*this);
    self.AcquireThreadOwnership();
    void* result = m_Real->LookupNativeObject(texture);
    self.ReleaseThreadOwnership();
    return result;
}

void GfxDeviceClient::IssuePluginEvent(int eventID)
{
    if (!m_Serializing)
        return m_Real->IssuePluginEvent(eventID);
    // Queued, so the event keeps its place among the draws around it.
    WriteWord(kGfxCmdIssuePluginEvent, uint32_t(eventID));
}

void GfxDeviceClient::IssuePluginEventAndData(void (*callback)(void*), void* userData)
{
    if (!m_Serializing)
        return m_Real->IssuePluginEventAndData(callback, userData);
    WriteCommand(kGfxCmdIssuePluginEventAndData);
    WriteValue(callback);
    // Only the pointer is sent. What it refers to must live until the worker has made the
    // callback, and nothing here tells the caller when that is.
    WriteValue(userData);
}

void GfxDeviceClient::SetStereoEye(int eye)
{
    if (!m_Serializing)
        return m_Real->SetStereoEye(eye);
    // A single word in stream order, so it takes effect for the commands after it. The three
    // stereo hooks below work alike.
    WriteWord(kGfxCmdSetStereoEye, uint32_t(eye));
}

void GfxDeviceClient::StereoDeviceHookA(int value)
{
    if (!m_Serializing)
        return m_Real->StereoDeviceHookA(value);
    WriteWord(kGfxCmdStereoDeviceHookA, uint32_t(value));
}

void GfxDeviceClient::StereoDeviceHookB(int value)
{
    if (!m_Serializing)
        return m_Real->StereoDeviceHookB(value);
    WriteWord(kGfxCmdStereoDeviceHookB, uint32_t(value));
}

void GfxDeviceClient::StereoDeviceHookC(int value)
{
    if (!m_Serializing)
        return m_Real->StereoDeviceHookC(value);
    WriteWord(kGfxCmdStereoDeviceHookC, uint32_t(value));
}

bool GfxDeviceClient::SetActiveDisplay(int display)
{
    if (!m_Serializing)
        return m_Real->SetActiveDisplay(display);
    WriteWord(kGfxCmdSetActiveDisplay, uint32_t(display));
    Submit();
    // True only means that the request was queued. The real device's own answer is returned on the
    // direct route alone.
    return true;
}

void GfxDeviceClient::AsyncResourceUpload(int timeSliceMS, int bufferBudgetMB)
{
    // The queued uploads run through this client's own upload calls.
    GfxDevice::AsyncResourceUpload(timeSliceMS, bufferBudgetMB);
}

bool GfxDeviceClient::SyncAsyncResourceUpload(int unused, uint64_t fence, int bufferBudgetMB)
{
    // Handled by the base class on the client, like AsyncResourceUpload.
    return GfxDevice::SyncAsyncResourceUpload(unused, fence, bufferBudgetMB);
}

void GfxDeviceClient::CopyBuiltinShaderParams(const GfxDevice& source)
{
    GfxDevice::CopyBuiltinShaderParams(source);
    // The client's record of bound targets goes back to its defaults, with one colour target and
    // mip level -1. No command is written, so the targets bound on the real device do not change
    // here.
    m_Targets = RenderTargetSetup();
    m_Targets.colorCount = 1;
    m_Targets.mipLevel = -1;
}

void GfxDeviceClient::NotifyDynamicVBOFrame(uint16_t frame)
{
    // The client's own dynamic buffer moves to the new frame first, then the real device is told,
    // directly or by command. Both must see the same frame number.
    GetDynamicVBO().NewFrame(frame);
    if (!Writes(kGfxCmdThreadOnly))
        return m_Real->NotifyDynamicVBOFrame(frame);
    WriteWord(kGfxCmdNotifyDynamicVBOFrame, frame);
    Submit();
}

DynamicVBO* GfxDeviceClient::CreateDynamicVBO()
{
    // Built on this client rather than on the real device. It is allocated under kMemGfxDevice,
    // not the kMemGfxThread label of the wrappers above, and has to be freed under the same one.
    return KEMRA_NEW(ThreadedDynamicVBO, kMemGfxDevice)(*this);
}
