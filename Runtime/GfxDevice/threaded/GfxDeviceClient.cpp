/*
 * Puts a device interface in front of the real graphics device. While m_Serializing is set, a call
 * becomes a command id and payload in m_CurrentStream for the worker; otherwise most calls go
 * straight to m_Real, and setters with a local mirror update it first so getters need not wait.
 * Bytes reach the worker when Submit publishes them, and a command with a result goes through
 * BeginWaitedCommand, its write and SubmitAndWait, in that order. Display list recording swaps the
 * current context and stream for a second pair and replays the result into the main stream. Taking
 * thread ownership turns serialising off until the matching release, and a failure diverts later
 * writes to m_DiscardStream.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

// Creation, the stream writer, the forwarding rule, render states,
// matrices and frame pacing of the threaded client.

namespace
{
// This becomes the size of the main ring only. The recording and discard streams are created
// growable with size 0, so the special paths for large blocks in WriteBufferData do not concern
// them.
constexpr size_t kMainStreamSize = 8 * 1024 * 1024;
constexpr int kDisplayListSlots = 4;
constexpr size_t kStreamingChunk = 4096;
// Bytes the render thread copies in about one pause of a waiting client.
constexpr size_t kBytesPerWaitSpin = 256;

// The write masks are copied from the state under test into the reference, so they can't make the
// comparison fail: only the other fields decide, with source factors 1 and destination factors 0.
bool IsDefaultBlend(const GfxBlendState& state)
{
    GfxBlendState defaults;
    std::memcpy(defaults.renderTargetWriteMask, state.renderTargetWriteMask, sizeof(defaults.renderTargetWriteMask));
    defaults.srcBlend = 1;
    defaults.dstBlend = 0;
    defaults.srcBlendAlpha = 1;
    defaults.dstBlendAlpha = 0;
    return state == defaults;
}

// The premade blend records are indexed by the first target's write mask,
// when every target writes the same channels.
int PremadeBlendIndex(const GfxBlendState& state)
{
    // With every target at mask 15 and default blending the result is 15. With 15 on the first
    // target and 0 on another it is -1, and the caller makes a cached record instead. The check
    // against 16 keeps the index inside m_PremadeBlend.
    const uint8_t mask = state.renderTargetWriteMask[0];
    for (uint8_t other : state.renderTargetWriteMask)
    {
        if (other != mask)
            return -1;
    }
    return mask < 16 && IsDefaultBlend(state) ? mask : -1;
}
}

// Returns the real device itself for a direct request, otherwise a client. Null means the worker
// could not start a real device, and the half-built client has been destroyed by then.
GfxDevice* CreateClientGfxDevice(GfxDeviceRenderer kind, uint32_t flags)
{
    if (flags & kGfxCreateDirect)
        return CreateRealGfxDevice(kind, ((flags >> 1) & 1) != 0);
    // A client without a worker also has no real device to start.
    if (flags & kGfxClientNoWorker)
        flags |= kGfxClientNoRealDevice;
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    ConsolePrintf("GfxDevice: creating device client; threaded=%i\n", int(flags & 1));
    // Gives mode 1 when bit 0 of the flags is set and 2 when it is clear. The failure path below
    // and the client's destructor put the mode back to 0.
    SetGfxThreadingMode(2 - int(flags & 1));
    // At least 32, and what the client's cache-line members ask for.
    constexpr size_t kClientAlignment = alignof(GfxDeviceClient) > 32 ? alignof(GfxDeviceClient) : 32;
    GfxDeviceClient* client = new (KEMRA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(GfxDeviceClient), kClientAlignment))
        GfxDeviceClient(threaded, flags);
    // Such a client has no m_Real and its premade records get no real states. It can still
    // serialise, but calls that forward without a null check need a device attached first.
    if (flags & kGfxClientNoRealDevice)
        return client;
    // A client can be threaded and still have no render thread: it then serialises as usual, and
    // the waits run the pending commands on the calling thread through PumpUntil.
    const bool startThread = (flags & (uint32_t(kGfxCreateThreaded) | kGfxClientWorkerWithoutThread)) == kGfxCreateThreaded;
    GfxDevice* real = client->GetWorker()->Startup(kind, startThread, ((flags >> 1) & 1) != 0);
    if (real == nullptr)
    {
        SetGfxThreadingMode(0);
        // The client was built by placement new in aligned memory, so the destructor call and the
        // free are separate steps. m_Real is still null here, which keeps the destructor from
        // writing a shutdown command to a worker that did not start.
        client->~GfxDeviceClient();
        KEMRA_FREE(kMemGfxDevice, client);
        return nullptr;
    }
    client->AttachRealDevice(real);
    return client;
}

// A threaded client starts out serialising; an unthreaded one forwards and serialises only while a
// display list is recorded. No real device exists yet: AttachRealDevice completes the setup.
GfxDeviceClient::GfxDeviceClient(bool threaded, uint32_t flags)
    : m_Flags(flags), m_Threaded(threaded), m_Serializing(threaded)
{
    m_IsThreadable = true;
    m_IsProxy = true;
    // Context 0 belongs to the main stream and context 1 to display list recording. Both live in
    // one raw aligned block, so the destructor has to destroy them one by one before freeing it.
    m_Contexts = new (KEMRA_MALLOC_ALIGNED(kMemGfxThread, sizeof(RecordingContext) * 2, 64)) RecordingContext[2];
    if (threaded)
        m_Contexts[0].stream.Create(ThreadedStreamBuffer::kModeThreaded, kMainStreamSize);
    else
        m_Contexts[0].stream.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    m_Contexts[1].stream.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    m_DiscardStream.Create(ThreadedStreamBuffer::kModeGrowable, 0);
    m_CurrentContext = &m_Contexts[0];
    m_CurrentStream = &m_Contexts[0].stream;
    // The worker keeps working from the main context's stream, so that stream must be created
    // before the worker and outlive it.
    if (!(flags & (kGfxClientNoRealDevice | kGfxClientNoWorker)))
        m_Worker = KEMRA_NEW(GfxDeviceWorker, kMemGfxDevice)(kDisplayListSlots, &m_Contexts[0].stream);
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    m_DeviceProjection.SetIdentity();
    m_ViewProjection.SetIdentity();
    m_WorldView.SetIdentity();
    m_Targets.colorCount = 1;
    m_Targets.mipLevel = -1;
    m_BackBufferColorRecord.colorSurface = 1;
    m_BackBufferColorRecord.backBuffer = 1;
    m_BackBufferColorRecord.samples = 1;
    m_BackBufferDepthRecord.backBuffer = 1;
    m_BackBufferDepthRecord.samples = 1;
    for (int mask = 0; mask < 16; ++mask)
    {
        // The array index is the write mask, repeated for every target. This must agree with
        // PremadeBlendIndex, which returns the mask as the index.
        GfxBlendState& blend = m_PremadeBlend[mask].sourceState;
        std::memset(blend.renderTargetWriteMask, mask, sizeof(blend.renderTargetWriteMask));
        blend.srcBlend = 1;
        blend.srcBlendAlpha = 1;
    }
    for (int i = 0; i < 18; ++i)
    {
        // Entries 0 to 8 have depth writes off and 9 to 17 have them on, with the compare function
        // as the remainder. Entry 13 therefore writes depth and has function 13 % 9 = 4, the slot
        // CreateDepthState computes as 9 + 4.
        m_PremadeDepth[i].sourceState.depthWrite = i >= 9;
        m_PremadeDepth[i].sourceState.depthFunc = uint8_t(i % 9);
    }
    for (int cull = 0; cull < 3; ++cull)
        m_PremadeRaster[cull].sourceState.cullMode = cull;
}

GfxDeviceClient::~GfxDeviceClient()
{
    // The helpers' buffers go through this client, while the worker still runs.
    ReleaseDeviceHelpers();
    DestroyDynamicVBO();
    // A failed worker would not answer, so the shutdown command is skipped then. Without a worker
    // there is nobody to signal completion, so the command is published but not waited for.
    if (m_Threaded && m_Real != nullptr && !HasFailed())
    {
        WriteCommand(kGfxCmdShutdown);
        if (m_Flags & kGfxClientNoWorker)
            Submit();
        else
            SubmitAndWait();
    }
    m_Declarations.Clear();
    // The worker goes before the contexts because it was given a pointer to the main context's
    // stream.
    KEMRA_DELETE(m_Worker, kMemGfxDevice);
    DeleteDeviceStates(m_BlendStates);
    DeleteDeviceStates(m_DepthStates);
    DeleteDeviceStates(m_StencilStates);
    DeleteDeviceStates(m_RasterStates);
    m_Contexts[0].~RecordingContext();
    m_Contexts[1].~RecordingContext();
    KEMRA_FREE(kMemGfxThread, m_Contexts);
    SetGfxThreadingMode(0);
}

// m_Real has to be set first, since the steps after it read it and AcquireThreadOwnership returns
// at once while it is null. Ownership is held around MakePremadeStates because that calls the real
// device directly from this thread.
void GfxDeviceClient::AttachRealDevice(GfxDevice* real)
{
    m_Real = real;
    m_Renderer = real->GetRenderer();
    m_DeviceIntMode = real->GetDeviceIntMode();
    m_PassCacheKeyBits = real->GetPassCacheKeyBits();
    RefreshBackBufferRecords();
    AcquireThreadOwnership();
    MakePremadeStates();
    ReleaseThreadOwnership();
}

// Copies the real surfaces' descriptions into the client's own records, whose addresses stay the
// same when the real back buffers change. A null surface leaves the old description in place but
// still clears the record's real pointer. The backBuffer marks are set after the copy so that it
// can't overwrite them.
void GfxDeviceClient::RefreshBackBufferRecords()
{
    RenderSurfaceBase* color = m_Real->GetBackBufferColorSurface();
    RenderSurfaceBase* depth = m_Real->GetBackBufferDepthSurface();
    if (color != nullptr)
        std::memcpy(static_cast<RenderSurfaceBase*>(&m_BackBufferColorRecord), color, sizeof(RenderSurfaceBase));
    if (depth != nullptr)
        std::memcpy(static_cast<RenderSurfaceBase*>(&m_BackBufferDepthRecord), depth, sizeof(RenderSurfaceBase));
    m_BackBufferColorRecord.real = color;
    m_BackBufferDepthRecord.real = depth;
    m_BackBufferColorRecord.backBuffer = 1;
    m_BackBufferDepthRecord.backBuffer = 1;
}

void GfxDeviceClient::MakePremadeStates()
{
    for (ClientRasterState& state : m_PremadeRaster)
        state.real = m_Real->CreateRasterState(state.sourceState);
    for (ClientDepthState& state : m_PremadeDepth)
        state.real = m_Real->CreateDepthState(state.sourceState);
    for (ClientBlendState& state : m_PremadeBlend)
        state.real = m_Real->CreateBlendState(state.sourceState);
}

// Reports a failure on either side. The worker's failure only becomes the client's own, with the
// switch to the discard stream, when Submit or WaitForWorker notices it.
bool GfxDeviceClient::HasFailed() const
{
    return m_ClientFailed || (m_Worker != nullptr && m_Worker->HasFailed());
}

void GfxDeviceClient::FailClient()
{
    // From now on everything written is thrown away at the next publish.
    m_ClientFailed = true;
    // Code that later switches streams checks m_ClientFailed first, so that the client is not
    // moved back to a stream nobody reads.
    m_CurrentStream = &m_DiscardStream;
}

// Payloads stay a whole number of 32-bit words: 5 bytes take 8, with the last 3 zeroed so no stale
// stream contents are passed on. A size of 0 copies nothing, which allows a null pointer.
void GfxDeviceClient::WriteBytes(const void* data, size_t size)
{
    const size_t padded = (size + 3) & ~size_t(3);
    m_UnpublishedBytes += padded;
    uint8_t* out = static_cast<uint8_t*>(m_CurrentStream->GetWriteDataPointer(padded));
    if (size != 0)
        std::memcpy(out, data, size);
    std::memset(out + size, 0, padded - size);
}

// Chooses how bulk data travels. Borrowed data goes as a bare pointer, data up to half the main
// ring goes inline, and larger data gets a form word first. Growable streams take the inline path
// at any size. Callers set endsCommand only when nothing of the command follows the data, because
// one path waits for the worker to finish the command.
void GfxDeviceClient::WriteBufferData(const void* data, size_t size, bool borrowed, bool endsCommand)
{
    if (borrowed)
    {
        // Only the address is written and nothing waits here, so the bytes must stay valid and
        // unchanged until the worker has used them.
        WriteValue(data);
        Submit();
        return;
    }
    const bool mainRing = m_CurrentStream->GetMode() == ThreadedStreamBuffer::kModeThreaded;
    if (mainRing && size > m_CurrentStream->GetHalfBufferSize())
    {
        if (HasFailed())
            return;
        // A render thread with nothing left to run copies straight from the
        // caller's bytes while the client waits: one copy, and no work of
        // the render thread's is waited for but this command's.
        if (endsCommand && m_Worker != nullptr && m_CurrentStream->HasReaderReleasedAll())
        {
            // The pointer can be lent because the client stays here until the worker signals
            // completion or fails. This wait uses up that signal, so the caller must not wait for
            // the same command again. The spin count follows the size: 8 MiB gives 32768 spins,
            // and from 256 MiB on it stays at 1048576.
            WriteValue(uint32_t(kGfxDataBlockCallerBytes));
            WriteValue(data);
            Submit();
            // Watched for about as long as the copy takes: the client would
            // otherwise spend that time copying, and a sleep adds a wake-up.
            WaitForWorker(int(std::min<size_t>(size / kBytesPerWaitSpin, size_t(1) << 20)));
            return;
        }
        // Otherwise copied once here and once by the real device from the same block.
        void* block = m_Worker != nullptr && m_Worker->HasRoomForDataBlock(size) ? m_Worker->TakeDataBlock(size) : nullptr;
        if (block != nullptr)
        {
            // The block is filled before its address is published, so the worker can't see it half
            // written.
            std::memcpy(block, data, size);
            WriteValue(uint32_t(kGfxDataBlockAddress));
            WriteValue(block);
            Submit();
            return;
        }
        // Used when there is no worker or it has no block to give. The data then passes through
        // the ring in pieces, so it never needs one contiguous reservation of its full size.
        WriteValue(uint32_t(kGfxDataBlockStreamed));
        m_CurrentStream->WriteStreamingData(data, size, 4, kStreamingChunk);
        return;
    }
    // The command's head is published before the copy, so the worker can already start on it; the
    // second call publishes the data itself.
    Submit();
    WriteBytes(data, size);
    Submit();
}

void GfxDeviceClient::WriteString(const char* text)
{
    // The length counts the terminating zero, while WriteBytes pads on top of it: "abc" is written
    // as length 4 and 4 bytes, "abcd" as length 5 and 8 bytes. Null is replaced before strlen,
    // which does not accept it.
    const uint32_t length = uint32_t(std::strlen(text != nullptr ? text : "") + 1);
    WriteValue(length);
    WriteBytes(text != nullptr ? text : "", length);
}

// Publishes what has been written to the current stream, and is also where a worker failure is
// noticed. After a failure the discard stream is reset instead, which keeps it from growing for as
// long as the client goes on writing.
void GfxDeviceClient::Submit()
{
    m_UnpublishedCommands = 0;
    m_UnpublishedBytes = 0;
    if (!m_ClientFailed && HasFailed())
        FailClient();
    if (m_ClientFailed)
    {
        m_DiscardStream.ResetGrowable();
        return;
    }
    m_CurrentStream->WriteSubmitData();
}

// Callers make sure m_Worker is not null. The signed difference keeps the comparison right when
// the 32-bit counters wrap: a counter at 0xFFFFFFFF with target 1 gives -2 and goes on, and a
// counter at 1 gives 0 and stops.
void GfxDeviceClient::PumpUntil(uint32_t (GfxDeviceWorker::*counter)() const, uint32_t target)
{
    // No render thread: the client runs the commands itself until the
    // worker has given the signal it would wait for.
    while (!HasFailed() && !m_Worker->HasQuit() && int32_t((m_Worker->*counter)() - target) < 0)
        m_Worker->RunNextCommand();
}

// Each wait that gets past the first check claims the next completion signal, so a waited command
// must make the worker signal exactly once. One signal too few would block here, and one too many
// would let a later wait return early.
void GfxDeviceClient::WaitForWorker(int spins)
{
    if (HasFailed() || m_Worker == nullptr)
        return;
    ++m_CompletionsWaited;
    if (m_Worker->HasThread())
        m_Worker->WaitForCompletion(m_CompletionsWaited, spins);
    else
        PumpUntil(&GfxDeviceWorker::GetCompletionSignals, m_CompletionsWaited);
    if (HasFailed())
        FailClient();
}

// A recorded command does not run until its list is called, so waiting for it there would not end.
// The command is therefore sent to the main stream, and SubmitAndWait must follow to return to the
// recording. Unless the caller says otherwise, the list is marked as unfit for reuse, since the
// command is not part of it.
void GfxDeviceClient::BeginWaitedCommand(bool marksUncacheable)
{
    if (m_Depth == 0 || m_ClientFailed)
        return;
    if (marksUncacheable)
        MarkUncacheable();
    m_CurrentStream = &m_Contexts[0].stream;
    m_WaitLeftRecording = true;
}

// The stream is switched back only after the wait, and only if the client has not failed
// meanwhile; after a failure it stays on the discard stream.
void GfxDeviceClient::SubmitAndWait()
{
    Submit();
    WaitForWorker();
    if (m_WaitLeftRecording)
    {
        m_WaitLeftRecording = false;
        if (!m_ClientFailed)
            m_CurrentStream = &m_CurrentContext->stream;
    }
}

void GfxDeviceClient::WriteWord(GfxCommand id, uint32_t value)
{
    WriteCommand(id);
    WriteValue(value);
}

// Render states.

template <class Record, class Description, class Real>
Record* GfxDeviceClient::FindOrCreateState(DeviceStateCache<Description, Record>& map,
    const Description& description, GfxCommand id, Real* (GfxDevice::*create)(const Description&))
{
    // The lookup returns a record either way, so the map's size before and after tells whether it
    // is new. A known record has had its real state created or requested already.
    const size_t known = map.size();
    Record* record = FindOrCreateDeviceState(map, description);
    if (map.size() == known)
        return record;
    if (m_Serializing)
    {
        WriteCommand(id);
        // The record's address serves as the state from now on, so the caller can use it in later
        // commands without waiting: the stream's order puts the creation before them.
        WriteValue(record);
        Submit();
    }
    else if (m_Real != nullptr)
    {
        record->real = (m_Real->*create)(description);
    }
    return record;
}

// The returned handle is the client's record under the device's type. It must be translated with
// RealState before the real device can take it.
DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    const int premade = PremadeBlendIndex(state);
    if (premade >= 0)
        return reinterpret_cast<DeviceBlendState*>(&m_PremadeBlend[premade]);
    return reinterpret_cast<DeviceBlendState*>(
        FindOrCreateState(m_BlendStates, state, kGfxCmdCreateBlendState, &GfxDevice::CreateBlendState));
}

DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    // Compare functions 0 to 8 are covered by the premade records; any other value gets a cached
    // record.
    if (state.depthFunc < 9)
        return reinterpret_cast<DeviceDepthState*>(&m_PremadeDepth[(state.depthWrite ? 9 : 0) + state.depthFunc]);
    return reinterpret_cast<DeviceDepthState*>(
        FindOrCreateState(m_DepthStates, state, kGfxCmdCreateDepthState, &GfxDevice::CreateDepthState));
}

DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    return reinterpret_cast<DeviceStencilState*>(
        FindOrCreateState(m_StencilStates, state, kGfxCmdCreateStencilState, &GfxDevice::CreateStencilState));
}

DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    // Only bias-free states with cull mode 0, 1 or 2 are premade. Cull mode 1 with a depth bias of
    // 2, for instance, goes through the map.
    if (state.depthBias == 0 && state.slopeScaledDepthBias == 0.0f && state.cullMode >= 0 && state.cullMode < 3)
        return reinterpret_cast<DeviceRasterState*>(&m_PremadeRaster[state.cullMode]);
    return reinterpret_cast<DeviceRasterState*>(
        FindOrCreateState(m_RasterStates, state, kGfxCmdCreateRasterState, &GfxDevice::CreateRasterState));
}

namespace
{
// Undoes the casts made by the Create methods, so it may only be given handles that came from this
// client.
template <class Record, class State>
Record* AsRecord(const State* state)
{
    return reinterpret_cast<Record*>(const_cast<State*>(state));
}
// Used when forwarding directly. The serialised path writes the record's address instead, because
// the real state may not exist yet when the main thread writes the command. Null stays null.
template <class Record, class State>
State* RealState(const State* state)
{
    return state != nullptr ? reinterpret_cast<State*>(AsRecord<Record>(state)->real) : nullptr;
}
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    if (!m_Serializing)
        return m_Real->SetBlendState(RealState<ClientBlendState>(state));
    WriteCommand(kGfxCmdSetBlendState);
    WriteValue(state);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    if (!m_Serializing)
        return m_Real->SetRasterState(RealState<ClientRasterState>(state));
    WriteCommand(kGfxCmdSetRasterState);
    WriteValue(state);
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    if (!m_Serializing)
        return m_Real->SetDepthState(RealState<ClientDepthState>(state));
    WriteCommand(kGfxCmdSetDepthState);
    WriteValue(state);
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (!m_Serializing)
        return m_Real->SetStencilState(RealState<ClientStencilState>(state), stencilRef);
    WriteCommand(kGfxCmdSetStencilState);
    WriteValue(state);
    WriteValue(int32_t(stencilRef));
}

// No command is written: the bits are stored in the current context. A recording starts with 0, so
// its context holds only the bits set while recording.
void GfxDeviceClient::SetGlobalStencilRefBits(int bits)
{
    GfxDevice::SetGlobalStencilRefBits(bits);
    m_CurrentContext->globalStencilBits = bits;
}

// Flags and simple values: mirror, then forward or write.

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    m_DeviceProjection.SetIdentity();
    m_ViewProjection.SetIdentity();
    m_WorldView.SetIdentity();
    // Marks all three matrices as changed: bit 1 is the world, bit 2 the view and bit 4 the
    // projection.
    m_DirtyMatrices = 7;
    if (!m_Serializing)
        return m_Real->InvalidateState();
    WriteCommand(kGfxCmdInvalidateState);
}

int GfxDeviceClient::GetDeviceCapsValue()
{
    return m_Real != nullptr ? m_Real->GetDeviceCapsValue() : 0;
}

void GfxDeviceClient::SetDeviceIntMode(int mode)
{
    GfxDevice::SetDeviceIntMode(mode);
    if (!m_Serializing)
        return m_Real->SetDeviceIntMode(mode);
    WriteWord(kGfxCmdSetDeviceIntMode, uint32_t(mode));
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    GfxDevice::SetInvertProjectionMatrix(enable);
    if (!m_Serializing)
        return m_Real->SetInvertProjectionMatrix(enable);
    WriteWord(kGfxCmdSetInvertProjectionMatrix, enable ? 1 : 0);
}

void GfxDeviceClient::BlendBarrier()
{
    if (!m_Serializing)
        return m_Real->BlendBarrier();
    WriteCommand(kGfxCmdBlendBarrier);
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    if (!m_Serializing)
        return m_Real->SetSRGBWrite(enable);
    WriteWord(kGfxCmdSetSRGBWrite, enable ? 1 : 0);
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    if (!m_Serializing)
        return m_Real->SetUserBackfaceMode(enable);
    WriteWord(kGfxCmdSetUserBackfaceMode, enable ? 1 : 0);
}

void GfxDeviceClient::SetForceCullMode(int cullMode)
{
    m_ForceCullMode = cullMode;
    if (!m_Serializing)
        return m_Real->SetForceCullMode(cullMode);
    WriteWord(kGfxCmdSetForceCullMode, uint32_t(cullMode));
}

void GfxDeviceClient::SetWireframe(bool wireframe)
{
    m_Wireframe = wireframe;
    if (!m_Serializing)
        return m_Real->SetWireframe(wireframe);
    WriteWord(kGfxCmdSetWireframe, wireframe ? 1 : 0);
}

void GfxDeviceClient::SetLODFadeValue(float value)
{
    GfxDevice::SetLODFadeValue(value);
    if (!m_Serializing)
        return m_Real->SetLODFadeValue(value);
    WriteCommand(kGfxCmdSetLODFadeValue);
    WriteValue(value);
}

void GfxDeviceClient::SetInvertWinding(bool invert)
{
    if (!m_Serializing)
        return m_Real->SetInvertWinding(invert);
    WriteWord(kGfxCmdSetInvertWinding, invert ? 1 : 0);
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    if (!m_Serializing)
        return m_Real->SetGlobalDepthBias(bias, slopeBias);
    WriteCommand(kGfxCmdSetGlobalDepthBias);
    WriteValue(bias);
    WriteValue(slopeBias);
}

// Matrices.

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
    m_DirtyMatrices |= 1;
    if (!m_Serializing)
        return m_Real->SetWorldMatrix(matrix);
    WriteCommand(kGfxCmdSetWorldMatrix);
    WriteValue(matrix);
}

// Setting the view also resets the client's world matrix to identity, so a caller that needs
// another world matrix has to set it after the view. m_ViewProjection is computed here from the
// device projection as it stands at this call.
void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_View = matrix;
    m_DirtyMatrices |= 3;
    m_ViewProjection = m_DeviceProjection * m_View;
    m_World.SetIdentity();
    if (!m_Serializing)
        return m_Real->SetViewMatrix(matrix);
    WriteCommand(kGfxCmdSetViewMatrix);
    WriteValue(matrix);
}

// m_Projection keeps the caller's matrix and m_DeviceProjection the form adjusted for the device.
// The caller's matrix is the one sent on. The adjustment reads m_InvertProjectionMatrix as it is
// now, so that flag has to be set beforehand.
void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_DeviceProjection = matrix;
    m_DirtyMatrices |= 4;
    // A pure computation on the real device: it touches no device state.
    if (m_Real != nullptr)
        m_Real->CalculateDeviceProjectionMatrix(
            m_DeviceProjection, GetGraphicsCaps().renderTexturesFollowGLConvention, m_InvertProjectionMatrix);
    if (!m_Serializing)
        return m_Real->SetProjectionMatrix(matrix);
    WriteCommand(kGfxCmdSetProjectionMatrix);
    WriteValue(matrix);
}

Matrix4x4f GfxDeviceClient::GetWorldViewMatrix() const
{
    // The product is rebuilt only if the world or view changed. The projection bit is left alone,
    // so a mask of 7 becomes 4.
    if (m_DirtyMatrices & 3)
    {
        m_WorldView = m_View * m_World;
        m_DirtyMatrices &= ~3u;
    }
    return m_WorldView;
}

// Viewport and scissor.

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    if (!m_Serializing)
        return m_Real->SetViewport(rect);
    WriteCommand(kGfxCmdSetViewport);
    WriteValue(rect);
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    m_ScissorState = 1;
    if (!m_Serializing)
        return m_Real->SetScissorRect(rect);
    WriteCommand(kGfxCmdSetScissorRect);
    WriteValue(rect);
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorState = 0;
    if (!m_Serializing)
        return m_Real->DisableScissor();
    WriteCommand(kGfxCmdDisableScissor);
}

// Frames and pacing.

void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    if (m_Serializing)
    {
        // The main thread runs at most one frame ahead of the render thread.
        if (m_PresentPending && m_Threaded && m_Worker != nullptr && !HasFailed())
        {
            // Counts the waits so that PumpUntil has a target when no render thread exists.
            // m_PresentPending allows one wait for a pending present, however many presents came
            // before this frame.
            ++m_PresentsWaited;
            if (m_Worker->HasThread())
                m_Worker->WaitForPresent();
            else
                PumpUntil(&GfxDeviceWorker::GetPresentSignals, m_PresentsWaited);
        }
        m_PresentPending = false;
        WriteCommand(kGfxCmdBeginFrame);
    }
    else
    {
        m_Real->BeginFrame();
    }
    if (m_Real != nullptr)
        m_PassCacheKeyBits = m_Real->GetPassCacheKeyBits();
}

// An end without a matching begin is ignored, which lets HandleInvalidState close the frame
// itself.
void GfxDeviceClient::EndFrame()
{
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    if (!m_Serializing)
        return m_Real->EndFrame();
    WriteCommand(kGfxCmdEndFrame);
}

void GfxDeviceClient::PresentFrame()
{
    m_BackBufferColorRecord.contentState = kSurfaceContentUndefined;
    m_BackBufferDepthRecord.contentState = kSurfaceContentUndefined;
    if (!m_Serializing)
        return m_Real->PresentFrame();
    // The first present since the last BeginFrame carries 1 and further ones carry 0. Two presents
    // in a row thus write 1 and then 0, matching the single wait BeginFrame makes for them.
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    ++m_PresentCounter;
    WriteCommand(kGfxCmdPresentFrame);
    WriteValue(uint32_t(wasPending ? 0 : 1));
    WriteValue(m_PresentCounter);
    Submit();
}

// The command carries no number. The fence is the client's own count of these commands, so it
// relies on the worker counting them in the same order. An unthreaded client has nothing to wait
// for and returns 0.
uint64_t GfxDeviceClient::GetFrameFence()
{
    if (!m_Threaded)
        return 0;
    WriteCommand(kGfxCmdGetFrameFence);
    Submit();
    return ++m_FenceCounter;
}

void GfxDeviceClient::WaitOnCPUFence(uint64_t fence)
{
    if (!m_Threaded || m_Worker == nullptr)
        return;
    // Only the low 32 bits are compared, by signed difference so that wrapping does no harm. With
    // the counter at 7, fence 8 gives 1 and is refused as not yet issued, while fence 5 gives -2
    // and is accepted.
    const uint32_t target = uint32_t(fence);
    if (int32_t(target - m_FenceCounter) > 0)
    {
        LogError("CPU fence is invalid or very old!");
        return;
    }
    if (HasFailed())
        return;
    if (m_Worker->HasThread())
        m_Worker->WaitForFence(target);
    else
        PumpUntil(&GfxDeviceWorker::GetCompletedFence, target);
}

// Hands the real device to the calling thread. Calls nest, and only the outermost one does the
// work. The worker must have processed its command before this thread touches the device, hence
// the wait, and serialising is turned off last so that later calls are forwarded.
void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded || m_Real == nullptr)
        return;
    if (++m_OwnershipNesting != 1)
        return;
    BeginWaitedCommand(false);
    WriteCommand(kGfxCmdAcquireThreadOwnership);
    if (m_Flags & kGfxClientNoWorker)
        Submit();
    else
        SubmitAndWait();
    m_Real->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership();
    m_Serializing = false;
}

// Reverses the acquire: this thread lets go of the real device before the worker is told to take
// it back. The back buffer records are refreshed while the device is still owned here. A release
// without an acquire does nothing.
void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded || m_Real == nullptr || m_OwnershipNesting == 0)
        return;
    if (--m_OwnershipNesting != 0)
        return;
    // The main thread may have given the real device new back buffers.
    RefreshBackBufferRecords();
    m_Real->ReleaseThreadOwnership();
    m_Serializing = true;
    BeginWaitedCommand(false);
    WriteCommand(kGfxCmdReleaseThreadOwnership);
    if (m_Flags & kGfxClientNoWorker)
        Submit();
    else
        SubmitAndWait();
}

bool GfxDeviceClient::IsValidState()
{
    if (HasFailed())
        return false;
    return m_Real == nullptr || m_Real->IsValidState();
}

// Tries to recover a lost device and returns whether it can be used again. Past the first check
// m_Real is not null, since IsValidState reports true without one.
bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    if (HasFailed())
        return false;
    EndAllGeometryJobs();
    const bool frameOpen = IsInsideFrame();
    // An open frame is closed before recovery, while its end can still be written in order, and
    // reopened only if recovery worked. Otherwise the caller is left outside a frame.
    if (frameOpen)
        EndFrame();
    AcquireThreadOwnership();
    const bool recovered = m_Real->HandleInvalidState();
    ReleaseThreadOwnership();
    if (recovered && frameOpen)
        BeginFrame();
    return recovered;
}

void GfxDeviceClient::FinishRendering()
{
    if (!m_Serializing)
        return m_Real->FinishRendering();
    BeginWaitedCommand();
    WriteCommand(kGfxCmdFinishRendering);
    SubmitAndWait();
}

void GfxDeviceClient::ReloadResourcesHook()
{
    if (m_Threaded)
        m_Contexts[0].stream.SendWriteSignal();
}

void GfxDeviceClient::ResetDynamicResources()
{
    GetRealGfxDevice().ResetDynamicResources();
}

// Statistics: the client's own record as the base keeps it, then the command.

void GfxDeviceClient::ResetFrameStats()
{
    GfxDevice::ResetFrameStats();
    if (!m_Serializing)
        return m_Real->ResetFrameStats();
    WriteCommand(kGfxCmdResetFrameStats);
}

void GfxDeviceClient::BeginFrameStats()
{
    m_BackBufferColorRecord.contentState = kSurfaceContentUndefined;
    m_BackBufferDepthRecord.contentState = kSurfaceContentUndefined;
    GfxDevice::BeginFrameStats();
    if (!m_Serializing)
        return m_Real->BeginFrameStats();
    WriteCommand(kGfxCmdBeginFrameStats);
}

void GfxDeviceClient::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    if (!m_Serializing)
        return m_Real->EndFrameStats();
    WriteCommand(kGfxCmdEndFrameStats);
}

void GfxDeviceClient::SaveStats()
{
    GfxDevice::SaveStats();
    if (!m_Serializing)
        return m_Real->SaveStats();
    WriteCommand(kGfxCmdSaveStats);
}

void GfxDeviceClient::RestoreStats()
{
    GfxDevice::RestoreStats();
    if (!m_Serializing)
        return m_Real->RestoreStats();
    WriteCommand(kGfxCmdRestoreStats);
}

void GfxDeviceClient::SynchronizeStats()
{
    if (!m_Threaded || m_Worker == nullptr)
    {
        if (m_Real != nullptr)
            m_Stats.CopyFrameStatsFrom(m_Real->GetFrameStats());
        return;
    }
    // The worker's copy is read before the new command is written, so what that command brings
    // shows up at a later call at the earliest.
    GfxDeviceStats copy;
    m_Worker->GetStatisticsCopy(copy);
    m_Stats.CopyFrameStatsFrom(copy);
    WriteCommand(kGfxCmdSynchronizeStats);
}

// Display lists.

void GfxDeviceClient::BeginDisplayListRecording()
{
    // Only one recording context exists beside the main one.
    if (m_Depth != 0)
    {
        LogError("BeginDisplayListRecording: a display list is already being recorded");
        return;
    }
    RecordingContext& context = m_Contexts[1];
    // The recording starts from the stage usage of the surrounding context, while its stage
    // settings and stencil bits start empty.
    std::memcpy(context.stageUsage, m_CurrentContext->stageUsage, sizeof(context.stageUsage));
    context.hasStageSettings = false;
    context.globalStencilBits = 0;
    m_Depth = 1;
    m_IsRecording = true;
    m_CurrentContext = &context;
    if (!m_ClientFailed)
        m_CurrentStream = &context.stream;
    // Recording needs commands even if the client is unthreaded or holds the real device, when
    // calls would otherwise be forwarded and miss the list.
    m_Serializing = true;
}

// Closes the recording, runs it once and hands it out if it can be reused. On false, *out is null,
// either because nothing was being recorded or because the list was fit for one run only.
bool GfxDeviceClient::EndDisplayListRecording(GfxDisplayList** out, const ShaderPropertySheet* properties)
{
    if (m_Depth == 0)
    {
        *out = nullptr;
        return false;
    }
    RecordingContext& context = m_Contexts[1];
    // Written to the context's own stream and not through m_CurrentStream, which is the discard
    // stream after a failure.
    context.stream.WriteValueType<uint32_t>(kGfxCmdEndDisplayList);
    ThreadedDisplayList* list = KEMRA_NEW(ThreadedDisplayList, kMemGfxDevice)(context);
    // Read before Reset clears the context for the next recording; the list has to be built before
    // that as well.
    const bool cacheable = !context.uncacheable;
    context.Reset();
    m_Depth = 0;
    m_IsRecording = false;
    // Goes back to the state outside a recording: serialising only for a threaded client that does
    // not hold ownership. This and the stream switch come before the list is called, so the call
    // itself is not recorded.
    m_Serializing = m_Threaded && m_OwnershipNesting == 0;
    m_CurrentContext = &m_Contexts[0];
    if (!m_ClientFailed)
        m_CurrentStream = &m_Contexts[0].stream;
    // The recorded work happens now, once.
    list->Call(properties);
    // Part of an uncacheable recording went to the main stream, or was otherwise marked, so a
    // replay would be incomplete. The list is released after its single run.
    if (!cacheable)
    {
        list->Release(kMemGfxDevice);
        list = nullptr;
    }
    *out = list;
    return cacheable;
}
