/*
 * Replays a stream of recorded graphics commands on m_RealDevice, one command per call of
 * Dispatch. Dispatch picks a group by id, and a group's runner hands ids it has no case for to the
 * next runner in its chain, until one handles the id or false comes back. Create commands store
 * the real object in a record shared with the client, and later commands look it up there, so
 * creation has to precede use and deletion has to come last. Payloads carry no type marks that the
 * handlers check, so a handler must consume exactly what was written, even when it drops the
 * values. Large data may pass through m_Scratch, which later commands reuse, and SignalCompletion
 * follows the commands that write results through client pointers.
 */
#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedResources.h"

// The worker's side of every command: read the payload in the order the
// client wrote it, turn client records into real objects, call the real device.

namespace
{
// T sets both the meaning of the bytes and how far the stream moves, so it has to match the type
// the writer used. A wrong width here would shift every read that follows, not just this one.
template <class T>
T Read(ThreadedStreamBuffer& stream)
{
    return stream.ReadValueType<T>();
}
// Flags travel as a full 32-bit word, and any nonzero value counts as true. Reading a bool instead
// would consume a different number of bytes.
bool ReadFlag(ThreadedStreamBuffer& stream)
{
    return stream.ReadValueType<uint32_t>() != 0;
}
// Rounds the size up to a multiple of 4 before moving the stream, so 5 bytes consume 8 and 8 bytes
// consume 8. The result points at the payload itself, not at a copy, and the padding is not
// reported to the caller.
const uint8_t* ReadBytes(ThreadedStreamBuffer& stream, size_t size)
{
    return static_cast<const uint8_t*>(stream.GetReadDataPointer((size + 3) & ~size_t(3)));
}
// N is deduced from the array, so the declared length at the call site decides how many words are
// consumed. Changing such an array's size changes the payload layout and needs the same change in
// the writer.
template <size_t N>
void ReadWords(ThreadedStreamBuffer& stream, int32_t (&words)[N])
{
    std::memcpy(words, ReadBytes(stream, sizeof(words)), sizeof(words));
}
// The length only moves the stream on and is not handed to the caller. The text must therefore
// mark its own end within the payload bytes.
const char* ReadString(ThreadedStreamBuffer& stream)
{
    const uint32_t length = Read<uint32_t>(stream);
    return reinterpret_cast<const char*>(ReadBytes(stream, length));
}
// The cast is unchecked: a non-null surface must be a ClientRenderSurface. Passing a surface that
// has already been translated would read the real pointer from the wrong kind of object, so
// translate once.
RenderSurfaceBase* Real(RenderSurfaceBase* surface)
{
    return surface != nullptr ? static_cast<ClientRenderSurface*>(surface)->real : nullptr;
}
RenderSurfaceBase* ReadSurface(ThreadedStreamBuffer& stream)
{
    return Real(Read<RenderSurfaceBase*>(stream));
}
// Null comes back both for a missing record and for a record whose real buffer has not been
// created. The lookup happens when the command runs, so a buffer created earlier in the same
// stream is found.
GfxBuffer* ReadBuffer(ThreadedStreamBuffer& stream)
{
    ThreadedBufferData* buffer = Read<ThreadedBufferData*>(stream);
    return buffer != nullptr ? buffer->real : nullptr;
}
// The stream carries the cell and not the handle, because the client can record uses of a program
// before the worker has created it. By the time this runs, an earlier create command has filled
// the cell.
void* ReadComputeHandle(ThreadedStreamBuffer& stream)
{
    ComputeHandleCell* cell = Read<ComputeHandleCell*>(stream);
    return cell != nullptr ? cell->handle : nullptr;
}
// The pointer is typed as a device state in the stream but really addresses a client record, hence
// the two reinterpret casts. Record has to be the type that the matching create command filled;
// the compiler cannot catch a mismatched pair.
template <class Record, class State>
State* ReadState(ThreadedStreamBuffer& stream)
{
    Record* record = reinterpret_cast<Record*>(Read<State*>(stream));
    return record != nullptr ? reinterpret_cast<State*>(record->real) : nullptr;
}
// Builds the real state from the description kept inside the record and stores it back there,
// where ReadState finds it. The record must stay alive and its sourceState unchanged until this
// command has run.
template <class Record, class Description, class State>
void CreateState(ThreadedStreamBuffer& stream, GfxDevice& real, State* (GfxDevice::*create)(const Description&))
{
    Record* record = Read<Record*>(stream);
    record->real = (real.*create)(record->sourceState);
}
}

// Returns false when the id is unknown or its group has no case for it. The runners rely on the
// range tests here, so a new command id must fall into the range of the runner that implements it.
bool GfxDeviceWorker::Dispatch(ThreadedStreamBuffer& stream, uint32_t id)
{
    // Unknown ids are turned away before any payload is read, so the stream has not moved when
    // false is returned from here.
    if (FindGfxCommand(id) == nullptr)
        return false;
    // Four groups by id range, each one switch over its commands.
    if (id <= kGfxCmdReleaseAsyncCommandData || (id >= kGfxCmdSetGlobalDepthBias && id <= kGfxCmdSetWireframe))
        return RunStateCommand(stream, id);
    // This upper bound works only because the lower state ids have already returned above. Moving
    // this test first would send them to the resource runner.
    if (id <= kGfxCmdUploadSparseTextureTile || (id >= kGfxCmdCreateIndexBuffer && id <= kGfxCmdGetVertexDeclaration))
        return RunResourceCommand(stream, id);
    // kGfxCmdReleaseGpuProgram is carved out of this range by hand and falls through to the frame
    // runner below.
    if (id >= kGfxCmdIssuePluginEvent && id <= kGfxCmdSetGpuProgramName && id != kGfxCmdReleaseGpuProgram)
        return RunComputeCommand(stream, id);
    return RunFrameCommand(stream, id);
}

// The default case passes the id on instead of failing, so this runner and
// RunShaderAndBatchCommand act as one switch split in two. A false result comes from the second
// half.
bool GfxDeviceWorker::RunStateCommand(ThreadedStreamBuffer& stream, uint32_t id)
{
    GfxDevice& real = *m_RealDevice;
    switch (id)
    {
    case kGfxCmdInvalidateState: real.InvalidateState(); break;
    case kGfxCmdSetDeviceIntMode: real.SetDeviceIntMode(Read<int32_t>(stream)); break;
    case kGfxCmdClear: DoClear(stream); break;
    case kGfxCmdSetUserBackfaceMode: real.SetUserBackfaceMode(ReadFlag(stream)); break;
    case kGfxCmdSetForceCullMode: real.SetForceCullMode(Read<int32_t>(stream)); break;
    case kGfxCmdSetInvertProjectionMatrix: real.SetInvertProjectionMatrix(ReadFlag(stream)); break;
    case kGfxCmdBlendBarrier: real.BlendBarrier(); break;
    case kGfxCmdCreateBlendState: CreateState<ClientBlendState>(stream, real, &GfxDevice::CreateBlendState); break;
    case kGfxCmdCreateDepthState: CreateState<ClientDepthState>(stream, real, &GfxDevice::CreateDepthState); break;
    case kGfxCmdCreateStencilState:
        CreateState<ClientStencilState>(stream, real, &GfxDevice::CreateStencilState);
        break;
    case kGfxCmdCreateRasterState:
        CreateState<ClientRasterState>(stream, real, &GfxDevice::CreateRasterState);
        break;
    case kGfxCmdSetBlendState: real.SetBlendState(ReadState<ClientBlendState, DeviceBlendState>(stream)); break;
    case kGfxCmdSetDepthState: real.SetDepthState(ReadState<ClientDepthState, DeviceDepthState>(stream)); break;
    case kGfxCmdSetStencilState:
    {
        // The state is read into a local first because C++ does not fix the order in which call
        // arguments are evaluated. Two reads inside one call could swap the pointer and the
        // integer, so handlers keep at most one read among the arguments.
        DeviceStencilState* state = ReadState<ClientStencilState, DeviceStencilState>(stream);
        real.SetStencilState(state, Read<int32_t>(stream));
        break;
    }
    case kGfxCmdSetRasterState: real.SetRasterState(ReadState<ClientRasterState, DeviceRasterState>(stream)); break;
    case kGfxCmdSetSRGBWrite: real.SetSRGBWrite(ReadFlag(stream)); break;
    case kGfxCmdSetWorldMatrix: real.SetWorldMatrix(Read<Matrix4x4f>(stream)); break;
    case kGfxCmdSetViewMatrix: real.SetViewMatrix(Read<Matrix4x4f>(stream)); break;
    case kGfxCmdSetProjectionMatrix: real.SetProjectionMatrix(Read<Matrix4x4f>(stream)); break;
    case kGfxCmdSetLODFadeValue: real.SetLODFadeValue(Read<float>(stream)); break;
    case kGfxCmdSetInvertWinding: real.SetInvertWinding(ReadFlag(stream)); break;
    case kGfxCmdSetViewport: real.SetViewport(Read<RectInt>(stream)); break;
    case kGfxCmdSetScissorRect: real.SetScissorRect(Read<RectInt>(stream)); break;
    case kGfxCmdDisableScissor: real.DisableScissor(); break;
    default: return RunShaderAndBatchCommand(stream, id);
    }
    return true;
}

// Textures, program parameters and programs, geometry jobs and batch statistics.
bool GfxDeviceWorker::RunShaderAndBatchCommand(ThreadedStreamBuffer& stream, uint32_t id)
{
    GfxDevice& real = *m_RealDevice;
    switch (id)
    {
    case kGfxCmdSetTextures:
    {
        const int32_t stage = Read<int32_t>(stream);
        const int32_t count = Read<int32_t>(stream);
        // A negative count would turn into a huge size_t, so it is raised to 0 for the byte size.
        // The device still receives the count as it was sent.
        const uint8_t* bindings = ReadBytes(stream, sizeof(GfxTextureBinding) * size_t(std::max(count, 0)));
        real.SetTextures(stage, count, reinterpret_cast<const GfxTextureBinding*>(bindings));
        break;
    }
    case kGfxCmdSetTextureParams:
    {
        int32_t words[5];
        ReadWords(stream, words);
        const float bias = Read<float>(stream);
        const bool mips = ReadFlag(stream);
        const int32_t reserved = Read<int32_t>(stream);
        // The ninth value is the only one read inside the call, as the eight before it already sit
        // in locals.
        real.SetTextureParams(words[0], words[1], words[2], words[3], words[4], bias, mips, reserved,
            Read<int32_t>(stream));
        // The release follows the device call, after all values of the command have been taken
        // from the stream.
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmdSetGpuProgramParameters:
    case kGfxCmdSetPerObjectProperties:
    {
        // Both commands share one payload, a single sheet pointer, and differ only in the device
        // method. A null sheet is still passed to the device.
        const ShaderPropertySheet* sheet = Read<const ShaderPropertySheet*>(stream);
        if (id == kGfxCmdSetGpuProgramParameters)
            real.SetGpuProgramParameters(sheet);
        else
            real.SetPerObjectProperties(sheet);
        // The command gives up one reference to the sheet, so the client has to hand one over for
        // each command it records. Releasing before the device call could free the sheet while it
        // is in use. The cast does not adjust the address, so the ThreadSharedObject part must lie
        // at the very start of the sheet.
        if (sheet != nullptr)
            const_cast<ThreadSharedObject*>(reinterpret_cast<const ThreadSharedObject*>(sheet))->Release(kMemShader);
        break;
    }
    case kGfxCmdCreateGpuProgram: DoCreateGpuProgram(stream); break;
    case kGfxCmdSetShadersMainThread: DoSetShaders(stream); break;
    case kGfxCmdDestroySubProgram: real.DestroySubProgram(Read<void*>(stream)); break;
    case kGfxCmdRegisterConstantBuffer:
    {
        const int32_t name = Read<int32_t>(stream);
        real.RegisterConstantBuffer(name, Read<int32_t>(stream));
        break;
    }
    case kGfxCmdEndAllGeometryJobs: real.EndAllGeometryJobs(); break;
    case kGfxCmdEndGeometryJob: real.EndGeometryJob(Read<uint32_t>(stream)); break;
    case kGfxCmdAddStaticBatchStats:
    case kGfxCmdAddDynamicBatchStats:
    {
        // Static and dynamic statistics have the same three-word layout, so the read is shared and
        // only the target method depends on the id.
        int32_t words[3];
        ReadWords(stream, words);
        if (id == kGfxCmdAddStaticBatchStats)
            real.AddStaticBatchStats(words[0], words[1], words[2]);
        else
            real.AddDynamicBatchStats(words[0], words[1], words[2]);
        break;
    }
    case kGfxCmdEndDynamicBatching: real.EndDynamicBatching(Read<uint32_t>(stream)); break;
    case kGfxCmdIncrementSetPassCounter: real.IncrementSetPassCounter(); break;
    case kGfxCmdReleaseSharedMeshData: real.ReleaseSharedMeshData(Read<ThreadSharedObject*>(stream)); break;
    case kGfxCmdReleaseSharedTextureData: real.ReleaseSharedTextureData(Read<ThreadSharedObject*>(stream)); break;
    case kGfxCmdReleaseAsyncCommandData: real.ReleaseAsyncCommandData(Read<void*>(stream)); break;
    case kGfxCmdSetGlobalDepthBias:
    {
        const float bias = Read<float>(stream);
        real.SetGlobalDepthBias(bias, Read<float>(stream));
        break;
    }
    case kGfxCmdSetWireframe: real.SetWireframe(ReadFlag(stream)); break;
    default: return false;
    }
    return true;
}

// The colour is copied to a local array, and flags and depth are read into locals, so that the
// final integer is the only read left among the arguments. The payload order is flags, four
// floats, depth, integer.
void GfxDeviceWorker::DoClear(ThreadedStreamBuffer& stream)
{
    const uint32_t flags = Read<uint32_t>(stream);
    float color[4];
    std::memcpy(color, ReadBytes(stream, sizeof(color)), sizeof(color));
    const float depth = Read<float>(stream);
    m_RealDevice->Clear(flags, color, depth, Read<int32_t>(stream));
}

// The stream holds only pointers to the source, the output record and the result slot. The client
// must keep all three alive and leave them alone until SignalCompletion has been called.
void GfxDeviceWorker::DoCreateGpuProgram(ThreadedStreamBuffer& stream)
{
    const int32_t type = Read<int32_t>(stream);
    const uint8_t* source = Read<const uint8_t*>(stream);
    const uint64_t size = Read<uint64_t>(stream);
    CreateGpuProgramOutput* output = Read<CreateGpuProgramOutput*>(stream);
    GpuProgram** result = Read<GpuProgram**>(stream);
    // The device is given this private copy of the source rather than the client's own bytes. It
    // lives until the end of the function.
    dynamic_array<uint8_t> copy(kMemDynamicArray);
    copy.resize_uninitialized(size_t(size));
    // With size 0 the source may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (size != 0)
        std::memcpy(copy.data(), source, size_t(size));
    *result = m_RealDevice->CreateGpuProgram(type, copy.data(), size_t(size), *output);
    // Signalled only after the program pointer has been stored through result; an earlier signal
    // would let a waiting client read an unset slot.
    SignalCompletion();
    stream.ReadReleaseData();
}

// The payload is six program pointers, six parameter pointers, and then one size with its bytes
// for each non-null program. With programs only in stages 0 and 4, exactly two such blocks follow,
// and they belong to values[0] and values[4].
void GfxDeviceWorker::DoSetShaders(ThreadedStreamBuffer& stream)
{
    GpuProgram* programs[6];
    const GpuProgramParameters* params[6];
    // Cleared up front because the loop below skips stages without a program, and the device
    // receives all six entries.
    const uint8_t* values[6] = {};
    for (GpuProgram*& program : programs)
        program = Read<GpuProgram*>(stream);
    for (const GpuProgramParameters*& param : params)
        param = Read<const GpuProgramParameters*>(stream);
    for (int stage = 0; stage < 6; ++stage)
    {
        // An absent stage has no size word in the stream, so reading one here would eat the next
        // stage's block.
        if (programs[stage] == nullptr)
            continue;
        const uint32_t size = Read<uint32_t>(stream);
        // A size of 0 has no bytes behind it, and the stage gets a null pointer.
        values[stage] = size != 0 ? ReadBytes(stream, size) : nullptr;
    }
    m_RealDevice->SetShadersThreadable(programs, params, values);
}

bool GfxDeviceWorker::RunResourceCommand(ThreadedStreamBuffer& stream, uint32_t id)
{
    GfxDevice& real = *m_RealDevice;
    switch (id)
    {
    // The real buffer goes into the client's record, where the update, skinning and delete
    // commands look for it.
    case kGfxCmdCreateGPUSkinPoseBuffer:
        Read<ThreadedGPUSkinPoseBuffer*>(stream)->real = real.CreateGPUSkinPoseBuffer();
        break;
    case kGfxCmdDeleteGPUSkinPoseBuffer:
    {
        // The worker frees the record as well as the real buffer, so the client must not record
        // any command that uses this pose after the delete.
        ThreadedGPUSkinPoseBuffer* pose = Read<ThreadedGPUSkinPoseBuffer*>(stream);
        if (pose->real != nullptr)
            real.DeleteGPUSkinPoseBuffer(pose->real);
        KEMRA_DELETE(pose, kMemGfxThread);
        break;
    }
    case kGfxCmdUpdateSkinPoseBuffer:
    {
        ThreadedGPUSkinPoseBuffer* pose = Read<ThreadedGPUSkinPoseBuffer*>(stream);
        const int32_t bones = Read<int32_t>(stream);
        // The raised count keeps a negative value from becoming an enormous byte size; the device
        // gets the bone count unchanged.
        const void* data = ReadBufferData(stream, sizeof(Matrix4x4f) * size_t(std::max(bones, 0)), false);
        real.UpdateSkinPoseBuffer(pose->real, static_cast<const Matrix4x4f*>(data), bones);
        break;
    }
    case kGfxCmdSkinOnGPU: DoSkinOnGPU(stream); break;
    case kGfxCmdCreateColorSurfacePlatform: DoSurfacePlatform(stream, true); break;
    case kGfxCmdCreateDepthSurfacePlatform: DoSurfacePlatform(stream, false); break;
    case kGfxCmdDestroyRenderSurfacePlatform:
        real.DestroyRenderSurfacePlatform(ReadSurface(stream));
        stream.ReadReleaseData();
        break;
    case kGfxCmdDiscardContents:
    {
        RenderSurfaceHandle surface = ReadSurface(stream);
        real.DiscardContents(surface);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmdSetRenderTargets: DoSetRenderTargets(stream); break;
    case kGfxCmdResolveColorSurface:
    case kGfxCmdResolveDepthIntoTexture:
    {
        // Named locals keep the two surfaces in payload order. As direct arguments they could be
        // evaluated the other way round, which would reverse the resolve.
        RenderSurfaceBase* first = ReadSurface(stream);
        RenderSurfaceBase* second = ReadSurface(stream);
        if (id == kGfxCmdResolveColorSurface)
            real.ResolveColorSurface(first, second);
        else
            real.ResolveDepthIntoTexture(first, second);
        stream.ReadReleaseData();
        break;
    }
    case kGfxCmdSetRenderSurfaceHint:
    {
        RenderSurfaceBase* surface = ReadSurface(stream);
        const int32_t hint = Read<int32_t>(stream);
        real.SetRenderSurfaceHint(surface, hint, Read<int32_t>(stream));
        break;
    }
    default: return RunTextureAndBufferCommand(stream, id);
    }
    return true;
}

// Textures and their uploads, vertex and index buffers.
bool GfxDeviceWorker::RunTextureAndBufferCommand(ThreadedStreamBuffer& stream, uint32_t id)
{
    GfxDevice& real = *m_RealDevice;
    switch (id)
    {
    case kGfxCmdRegisterNativeTexture:
    {
        const TextureID texture = Read<int32_t>(stream);
        void* native = Read<void*>(stream);
        const int32_t dimension = Read<int32_t>(stream);
        // This word is not used, but it has to be consumed or the next command would start 4 bytes
        // too early.
        Read<uint32_t>(stream);
        real.RegisterNativeTexture(texture, native, dimension);
        break;
    }
    case kGfxCmdUnregisterNativeTexture: real.UnregisterNativeTexture(Read<int32_t>(stream)); break;
    case kGfxCmdUploadTexture2D: DoUploadTexture2D(stream); break;
    case kGfxCmdUploadTextureSubData2D: DoUploadTextureSubData2D(stream); break;
    case kGfxCmdUploadTextureCube: DoUploadTextureCube(stream); break;
    case kGfxCmdUploadTexture3D: DoUploadTexture3D(stream); break;
    case kGfxCmdDeleteTexture:
        real.DeleteTexture(Read<int32_t>(stream));
        stream.ReadReleaseData();
        break;
    case kGfxCmdCreateSparseTexture:
    {
        int32_t words[6];
        ReadWords(stream, words);
        // The tile pointer refers to two integers outside the stream, which must stay valid until
        // SignalCompletion at the end of this case.
        int32_t* tile = Read<int32_t*>(stream);
        real.CreateSparseTexture(words[0], words[1], words[2], words[3], words[4], words[5], tile[0], tile[1]);
        stream.ReadReleaseData();
        SignalCompletion();
        break;
    }
    case kGfxCmdUploadSparseTextureTile:
    {
        int32_t words[6];
        ReadWords(stream, words);
        const size_t size = size_t(std::max(words[4], 0));
        // A tile with no bytes has no data in the stream, so ReadBufferData is skipped and the
        // device gets null with size 0. words[4] is the byte count, and a negative one is treated
        // as 0.
        const void* data = size != 0 ? ReadBufferData(stream, size, false) : nullptr;
        real.UploadSparseTextureTile(
            words[0], words[1], words[2], words[3], static_cast<const uint8_t*>(data), size, words[5]);
        stream.ReadReleaseData();
        // Scratch memory is let go only once the upload call has returned.
        ReleaseScratch();
        break;
    }
    case kGfxCmdCreateIndexBuffer:
        // The new buffer is stored in the record, and ReadBuffer resolves it from there for later
        // commands. Index and vertex buffers share the same record type, so the record does not
        // show here which kind it holds.
        Read<ThreadedBufferData*>(stream)->real = real.CreateIndexBuffer();
        break;
    case kGfxCmdCreateVertexBuffer:
        Read<ThreadedBufferData*>(stream)->real = real.CreateVertexBuffer();
        break;
    case kGfxCmdDeleteBuffer:
    {
        // The record is destroyed even if no real buffer was ever made for it. After this command
        // its pointer is dead, so deletion has to be the last command that names the buffer.
        ThreadedBufferData* buffer = Read<ThreadedBufferData*>(stream);
        if (buffer->real != nullptr)
            real.DeleteBuffer(buffer->real);
        DestroyThreadedBuffer(buffer);
        break;
    }
    case kGfxCmdUpdateBuffer: DoUpdateBuffer(stream); break;
    case kGfxCmdEndBufferWrite: DoEndBufferWrite(stream); break;
    case kGfxCmdGetVertexDeclaration:
    {
        // The record pointer needs its own statement. Since C++17 the right side of an assignment
        // is evaluated first, so a single expression would read the layout before the pointer.
        ThreadedVertexDeclaration* declaration = Read<ThreadedVertexDeclaration*>(stream);
        declaration->real = real.GetVertexDeclaration(Read<VertexChannelsLayout>(stream));
        break;
    }
    default: return false;
    }
    return true;
}

// The payload order differs from the argument order of the device call: destination comes right
// after the stride, and influences come after the pose. Keep the reads in this sequence when
// changing the call.
void GfxDeviceWorker::DoSkinOnGPU(ThreadedStreamBuffer& stream)
{
    VertexBuffer* source = static_cast<VertexBuffer*>(ReadBuffer(stream));
    // Sent as 64 bits and narrowed to 32 after the read, so the full 8 bytes are still consumed.
    const uint32_t stride = uint32_t(Read<uint64_t>(stream));
    VertexBuffer* destination = static_cast<VertexBuffer*>(ReadBuffer(stream));
    ThreadedGPUSkinPoseBuffer* pose = Read<ThreadedGPUSkinPoseBuffer*>(stream);
    VertexBuffer* influences = static_cast<VertexBuffer*>(ReadBuffer(stream));
    int32_t words[3];
    ReadWords(stream, words);
    const bool flush = ReadFlag(stream);
    m_RealDevice->SkinOnGPU({source, stride}, influences, pose != nullptr ? pose->real : nullptr, destination,
        words[0], words[1], uint32_t(words[2]), flush);
}

// The real surface object must already exist and hang off the client record; this command fills it
// and lets the device create its platform part.
void GfxDeviceWorker::DoSurfacePlatform(ThreadedStreamBuffer& stream, bool color)
{
    ClientRenderSurface* surface = Read<ClientRenderSurface*>(stream);
    const int32_t format = Read<int32_t>(stream);
    RenderSurfaceBase* real = surface->real;
    // Copies the common base part of the client's record over the real surface, so the device
    // starts from the values the client set. Fields that a derived device surface adds behind the
    // base are not touched.
    std::memcpy(real, static_cast<RenderSurfaceBase*>(surface), sizeof(RenderSurfaceBase));
    const bool created = color ? m_RealDevice->CreateColorSurfacePlatform(real, format)
                               : m_RealDevice->CreateDepthSurfacePlatform(real, format);
    // Failure is marked on both objects, since the worker side looks at the real surface and the
    // client side at its record. The mark has to come after the copy above, which would overwrite
    // the flags of the real surface.
    if (!created)
    {
        real->flags |= kSurfaceEmpty;
        surface->flags |= kSurfaceEmpty;
    }
}

// Works on a local copy of the setup, so replacing the pointers does not alter anything the client
// owns.
void GfxDeviceWorker::DoSetRenderTargets(ThreadedStreamBuffer& stream)
{
    RenderTargetSetup setup = Read<RenderTargetSetup>(stream);
    // Slots whose record has no real surface (or no record) take the back buffers.
    const int count = std::clamp(setup.colorCount, 0, kMaxSupportedRenderTargets);
    // Runs over all slots and not just the used ones, because the device must not receive a client
    // record in any of them. Unused slots therefore need to be null or point at a valid record.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        RenderSurfaceBase* surface = Real(setup.color[i]);
        // With colorCount 2, a real surface in slot 0 and null in slot 1, slot 0 keeps its surface
        // and slot 1 gets the back buffer. Later empty slots stay null, since they lie past the
        // count.
        setup.color[i] = surface != nullptr || i >= count ? surface : m_RealDevice->GetBackBufferColorSurface();
    }
    RenderSurfaceBase* depth = Real(setup.depth);
    setup.depth = depth != nullptr ? depth : m_RealDevice->GetBackBufferDepthSurface();
    m_RealDevice->SetRenderTargets(setup);
    stream.ReadReleaseData();
}

// Ten words come first, then a flag that tells whether pixel data follows. w[2] is the byte size,
// and bit 0 of w[7] selects how ReadBufferData fetches the data.
void GfxDeviceWorker::DoUploadTexture2D(ThreadedStreamBuffer& stream)
{
    int32_t w[10];
    ReadWords(stream, w);
    const bool hasData = ReadFlag(stream);
    // Going through uint32_t avoids sign extension. A size of 3,000,000,000 arrives as the int32_t
    // -1,294,967,296 and is turned back into 3,000,000,000; a direct cast to a 64-bit size_t would
    // give a huge number.
    const size_t size = size_t(uint32_t(w[2]));
    // Without data nothing more is read and the device gets a null pointer, while the size is
    // still passed as sent.
    const void* data = hasData ? ReadBufferData(stream, size, (w[7] & 1) != 0) : nullptr;
    m_RealDevice->UploadTexture2D(w[0], w[1], static_cast<const uint8_t*>(data), size, w[3], w[4], w[5], w[6],
        uint32_t(w[7]), w[8], w[9]);
    stream.ReadReleaseData();
    ReleaseScratch();
}

// Unlike the full 2D upload there is no data flag, so the bytes must be present for each such
// command. The size sits in w[1] here, not in w[2].
void GfxDeviceWorker::DoUploadTextureSubData2D(ThreadedStreamBuffer& stream)
{
    int32_t w[9];
    ReadWords(stream, w);
    const size_t size = size_t(uint32_t(w[1]));
    const void* data = ReadBufferData(stream, size, false);
    m_RealDevice->UploadTextureSubData2D(
        w[0], static_cast<const uint8_t*>(data), size, w[2], w[3], w[4], w[5], w[6], w[7], w[8]);
    stream.ReadReleaseData();
    ReleaseScratch();
}

// Bit 0 of w[6] picks the way the data is read, and w[2] is a second size that is widened as
// unsigned like the first.
void GfxDeviceWorker::DoUploadTextureCube(ThreadedStreamBuffer& stream)
{
    int32_t w[8];
    ReadWords(stream, w);
    const size_t size = size_t(uint32_t(w[1]));
    const void* data = ReadBufferData(stream, size, (w[6] & 1) != 0);
    m_RealDevice->UploadTextureCube(w[0], static_cast<const uint8_t*>(data), size, size_t(uint32_t(w[2])), w[3],
        w[4], w[5], uint32_t(w[6]), w[7]);
    stream.ReadReleaseData();
    ReleaseScratch();
}

// The flags are in w[7] for this command, one word later than for the cube upload, so the
// handlers' indices cannot be copied from one to another.
void GfxDeviceWorker::DoUploadTexture3D(ThreadedStreamBuffer& stream)
{
    int32_t w[8];
    ReadWords(stream, w);
    const size_t size = size_t(uint32_t(w[1]));
    const void* data = ReadBufferData(stream, size, (w[7] & 1) != 0);
    m_RealDevice->UploadTexture3D(
        w[0], static_cast<const uint8_t*>(data), size, w[2], w[3], w[4], w[5], w[6], uint32_t(w[7]));
    stream.ReadReleaseData();
    ReleaseScratch();
}

// The size is a 64-bit value here, unlike in the texture uploads. When no data is attached, the
// device is still called with the size and a null pointer.
void GfxDeviceWorker::DoUpdateBuffer(ThreadedStreamBuffer& stream)
{
    GfxBuffer* buffer = ReadBuffer(stream);
    const int32_t mode = Read<int32_t>(stream);
    const int32_t tag = Read<int32_t>(stream);
    const size_t size = size_t(Read<uint64_t>(stream));
    const uint32_t flags = Read<uint32_t>(stream);
    const bool hasData = ReadFlag(stream);
    const void* data = hasData ? ReadBufferData(stream, size, (flags & 1) != 0) : nullptr;
    m_RealDevice->UpdateBuffer(buffer, mode, tag, size, data, flags);
}

// Performs a whole begin, copy and end on the real buffer in one go, using bytes that the client
// has already written elsewhere.
void GfxDeviceWorker::DoEndBufferWrite(ThreadedStreamBuffer& stream)
{
    GfxBuffer* buffer = ReadBuffer(stream);
    const uint64_t offset = Read<uint64_t>(stream);
    const uint64_t size = Read<uint64_t>(stream);
    // The data is taken from the stream before the range is checked. If a rejected write returned
    // without doing so, the next command would be read from the middle of these bytes.
    const void* data = ReadBufferData(stream, size_t(size), false);
    // For a buffer of 256 bytes, offset 192 with size 64 ends exactly at 256 and passes, while
    // size 68 would end at 260 and is refused.
    const uint64_t limit = buffer != nullptr ? uint64_t(buffer->size) : 0;
    // 64-bit sums: an offset near the top cannot wrap past the check.
    if (buffer == nullptr || offset > limit || size > limit || offset + size > limit)
    {
        LogError("Illegal offset/size in BeginBufferWrite()");
        return;
    }
    void* target = m_RealDevice->BeginBufferWrite(buffer, size_t(offset), size_t(size));
    // If the device cannot map the range, only the copy is skipped; EndBufferWrite is still called
    // to match the begin.
    if (target != nullptr)
        std::memcpy(target, data, size_t(size));
    m_RealDevice->EndBufferWrite(buffer, size_t(size));
}

bool GfxDeviceWorker::RunComputeCommand(ThreadedStreamBuffer& stream, uint32_t id)
{
    GfxDevice& real = *m_RealDevice;
    switch (id)
    {
    case kGfxCmdIssuePluginEvent: real.IssuePluginEvent(Read<int32_t>(stream)); break;
    case kGfxCmdIssuePluginEventAndData:
    {
        // The callback comes before its data pointer in the payload, so it is held in a local
        // while the data is read inside the call.
        auto callback = Read<void (*)(void*)>(stream);
        real.IssuePluginEventAndData(callback, Read<void*>(stream));
        break;
    }
    case kGfxCmdSetComputeBufferData:
    {
        const uint32_t buffer = Read<uint32_t>(stream);
        const size_t size = size_t(Read<uint64_t>(stream));
        // The scratch array is sized first because ReadStreamingData writes straight into it,
        // giving the device one contiguous block. The contents last only until another command
        // reuses m_Scratch.
        m_Scratch.resize_uninitialized(size);
        stream.ReadStreamingData(m_Scratch.data(), size, 4, 4096);
        real.SetComputeBufferData(buffer, m_Scratch.data(), size);
        break;
    }
    case kGfxCmdGetComputeBufferData:
    {
        const uint32_t buffer = Read<uint32_t>(stream);
        const size_t size = size_t(Read<uint64_t>(stream));
        // The results go to memory named by a pointer in the stream. That memory must stay valid
        // until the completion signal below, which comes after the device call.
        real.GetComputeBufferData(buffer, Read<void*>(stream), size);
        stream.ReadReleaseData();
        SignalCompletion();
        break;
    }
    case kGfxCmdCopyComputeBufferCount:
    {
        int32_t w[3];
        ReadWords(stream, w);
        real.CopyComputeBufferCount(uint32_t(w[0]), uint32_t(w[1]), uint32_t(w[2]));
        break;
    }
    case kGfxCmdSetRandomWriteTargetTexture:
    case kGfxCmdSetRandomWriteTargetBuffer:
    {
        // Textures and buffers share this layout. The target travels as a signed word and is
        // turned back into an unsigned id for buffers only.
        const int32_t index = Read<int32_t>(stream);
        const int32_t target = Read<int32_t>(stream);
        if (id == kGfxCmdSetRandomWriteTargetTexture)
            real.SetRandomWriteTargetTexture(index, target);
        else
            real.SetRandomWriteTargetBuffer(index, uint32_t(target));
        break;
    }
    case kGfxCmdClearRandomWriteTargets: real.ClearRandomWriteTargets(); break;
    default: return RunComputeProgramCommand(stream, id);
    }
    return true;
}

// Compute programs and buffers, dispatches, null geometry, stereo and stream switches.
bool GfxDeviceWorker::RunComputeProgramCommand(ThreadedStreamBuffer& stream, uint32_t id)
{
    GfxDevice& real = *m_RealDevice;
    switch (id)
    {
    case kGfxCmdCreateComputeProgram:
    {
        ComputeHandleCell* cell = Read<ComputeHandleCell*>(stream);
        const size_t size = size_t(Read<uint64_t>(stream));
        m_Scratch.resize_uninitialized(size);
        stream.ReadStreamingData(m_Scratch.data(), size, 4, 4096);
        // Storing the handle in the cell is what lets ReadComputeHandle resolve the program for
        // the commands that follow.
        cell->handle = real.CreateComputeProgram(m_Scratch.data(), size);
        break;
    }
    case kGfxCmdDestroyComputeProgram:
    {
        // The cell is freed together with the program, so it must not appear in any later command.
        ComputeHandleCell* cell = Read<ComputeHandleCell*>(stream);
        real.DestroyComputeProgram(cell->handle);
        KEMRA_DELETE(cell, kMemGfxThread);
        break;
    }
    case kGfxCmdResolveComputeProgramResources:
    {
        void* program = ReadComputeHandle(stream);
        void* kernel = Read<void*>(stream);
        void* buffers = Read<void*>(stream);
        void* params = Read<void*>(stream);
        real.ResolveComputeProgramResources(program, kernel, buffers, params, ReadFlag(stream));
        // The kernel, buffers and params pointers are passed to the device as sent, so their
        // targets must outlive the call; the signal marks the point after which the worker is done
        // with them.
        SignalCompletion();
        break;
    }
    case kGfxCmdCreateComputeConstantBuffers:
    {
        const int32_t count = Read<int32_t>(stream);
        // Both the sizes and the ids are reached through pointers rather than carried in the
        // stream, which is why this case ends with a completion signal while the destroy command
        // below has none.
        const uint32_t* sizes = Read<const uint32_t*>(stream);
        real.CreateComputeConstantBuffers(count, sizes, Read<uint32_t*>(stream));
        SignalCompletion();
        break;
    }
    case kGfxCmdDestroyComputeConstantBuffers:
    {
        const int32_t count = Read<int32_t>(stream);
        dynamic_array<uint32_t> ids(kMemTempAlloc);
        ids.resize_uninitialized(size_t(std::max(count, 0)));
        // Here the ids lie in the payload itself and are copied into an aligned array of their
        // own, so the client's list need not outlive the recording.
        std::memcpy(ids.data(), ReadBytes(stream, ids.size() * sizeof(uint32_t)), ids.size() * sizeof(uint32_t));
        real.DestroyComputeConstantBuffers(count, ids.data());
        break;
    }
    case kGfxCmdCreateComputeBuffer:
    {
        const uint32_t buffer = Read<uint32_t>(stream);
        const uint64_t count = Read<uint64_t>(stream);
        const uint64_t stride = Read<uint64_t>(stream);
        real.CreateComputeBuffer(buffer, size_t(count), size_t(stride), Read<uint32_t>(stream));
        break;
    }
    case kGfxCmdDestroyComputeBuffer: real.DestroyComputeBuffer(Read<uint32_t>(stream)); break;
    case kGfxCmdUpdateComputeConstantBuffers: DoUpdateComputeConstantBuffers(stream); break;
    case kGfxCmdReservedOperationB: real.ReservedOperationB(ReadComputeHandle(stream)); break;
    case kGfxCmdUpdateComputeResources: DoUpdateComputeResources(stream); break;
    case kGfxCmdDispatchComputeProgram:
    {
        void* program = ReadComputeHandle(stream);
        int32_t w[3];
        ReadWords(stream, w);
        real.DispatchComputeProgram(program, w[0], w[1], w[2]);
        break;
    }
    case kGfxCmdDrawNullGeometry:
    case kGfxCmdDrawNullGeometryIndirect:
    {
        // The same three words serve both draws; the last two are signed for the direct form and
        // unsigned for the indirect one.
        int32_t w[3];
        ReadWords(stream, w);
        if (id == kGfxCmdDrawNullGeometry)
            real.DrawNullGeometry(GfxPrimitiveType(w[0]), w[1], w[2]);
        else
            real.DrawNullGeometryIndirect(GfxPrimitiveType(w[0]), uint32_t(w[1]), uint32_t(w[2]));
        break;
    }
    case kGfxCmdSetStereoEye: real.SetStereoEye(Read<int32_t>(stream)); break;
    case kGfxCmdStereoDeviceHookA: real.StereoDeviceHookA(Read<int32_t>(stream)); break;
    case kGfxCmdStereoDeviceHookB: real.StereoDeviceHookB(Read<int32_t>(stream)); break;
    case kGfxCmdStereoDeviceHookC: real.StereoDeviceHookC(Read<int32_t>(stream)); break;
    case kGfxCmdSwitchStream:
    case kGfxCmdReturnStream: DoStreamSwitch(stream, id); break;
    default: return DoNamed(stream, id);
    }
    return true;
}

// The payload is a count, a dirty mask, count entries of four words each, and then one block with
// the data of all buffers.
void GfxDeviceWorker::DoUpdateComputeConstantBuffers(ThreadedStreamBuffer& stream)
{
    const int32_t count = Read<int32_t>(stream);
    const uint32_t dirty = Read<uint32_t>(stream);
    uint32_t ids[16] = {}, sizes[16] = {}, offsets[16] = {};
    int bindPoints[16] = {};
    for (int i = 0; i < count; ++i)
    {
        uint32_t entry[4];
        std::memcpy(entry, ReadBytes(stream, sizeof(entry)), sizeof(entry));
        // Extra entries are read but not stored, to keep the stream in step. With a count of 18,
        // entries 16 and 17 are dropped, and the device is told 16.
        if (i >= 16)
            continue;
        ids[i] = entry[0];
        sizes[i] = entry[1];
        offsets[i] = entry[2];
        bindPoints[i] = int(entry[3]);
    }
    // The total covers the data block as the client wrote it, and the whole block is read even if
    // some entries were dropped above.
    const size_t total = size_t(Read<uint64_t>(stream));
    m_Scratch.resize_uninitialized(total);
    stream.ReadStreamingData(m_Scratch.data(), total, 4, 4096);
    m_RealDevice->UpdateComputeConstantBuffers(
        std::min(count, 16), ids, dirty, m_Scratch.data(), sizes, offsets, bindPoints);
}

void GfxDeviceWorker::DoUpdateComputeResources(ThreadedStreamBuffer& stream)
{
    // Each list into 16 fixed entries; entries past them are read and dropped.
    static const size_t kEntrySizes[4] = {12, 4, 16, 24};
    // Each row is sized for the largest entry, 16 * 24 = 384 bytes, so the lists with smaller
    // entries fit as well. Raising an entry size above 24 needs a larger row.
    uint8_t lists[4][16 * 24];
    int counts[4];
    for (int list = 0; list < 4; ++list)
    {
        const int32_t count = Read<int32_t>(stream);
        // Consumes the full count even when it exceeds 16. For 20 entries in the first list, 240
        // bytes are read but only 16 * 12 = 192 are copied.
        const uint8_t* entries = ReadBytes(stream, kEntrySizes[list] * size_t(std::max(count, 0)));
        counts[list] = std::clamp(count, 0, 16);
        std::memcpy(lists[list], entries, kEntrySizes[list] * size_t(counts[list]));
    }
    m_RealDevice->UpdateComputeResources(
        counts[0], lists[0], counts[1], lists[1], counts[2], lists[2], counts[3], lists[3]);
}

// Last link of the compute chain, so its false is the final answer for the group. In each case the
// object is read before the name, matching the payload and keeping both reads out of a single
// call.
bool GfxDeviceWorker::DoNamed(ThreadedStreamBuffer& stream, uint32_t id)
{
    GfxDevice& real = *m_RealDevice;
    switch (id)
    {
    case kGfxCmdSetTextureName:
    {
        const int32_t texture = Read<int32_t>(stream);
        real.SetTextureName(texture, ReadString(stream));
        break;
    }
    case kGfxCmdSetRenderSurfaceName:
    {
        // A record without a real surface yields null, which is passed to the device along with
        // the name; the string has to be consumed in any case.
        RenderSurfaceBase* surface = ReadSurface(stream);
        real.SetRenderSurfaceName(surface, ReadString(stream));
        break;
    }
    case kGfxCmdSetBufferName:
    {
        GfxBuffer* buffer = ReadBuffer(stream);
        real.SetBufferName(buffer, ReadString(stream));
        break;
    }
    case kGfxCmdSetGpuProgramName:
    {
        GpuProgram* program = Read<GpuProgram*>(stream);
        real.SetGpuProgramName(program, ReadString(stream));
        break;
    }
    default: return false;
    }
    return true;
}

// Changes only m_CurrentStream. The stream passed in is a separate reference, so the payload of
// the switch command itself is still read from the stream it was written to.
void GfxDeviceWorker::DoStreamSwitch(ThreadedStreamBuffer& stream, uint32_t id)
{
    if (id == kGfxCmdSwitchStream)
    {
        ThreadedStreamBuffer* next = Read<ThreadedStreamBuffer*>(stream);
        // A null target leaves the current stream as it is.
        if (next != nullptr)
            m_CurrentStream = next;
        return;
    }
    // No writer of this system hands out stream ids: only the switch back remains.
    Read<uint32_t>(stream);
    // The switch back goes to the main stream and not to whichever stream was active before, so
    // nested switches are not unwound one by one.
    m_CurrentStream = m_MainStream;
}
