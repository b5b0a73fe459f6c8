/*
 * Carries render-target, surface, clear and compute calls from a client device to the real one.
 * Most calls branch on m_Serializing: when it is off they call m_Real directly, otherwise they
 * write a command id followed by its arguments into the stream. Callers hold client records and
 * cells instead of real objects; direct calls unwrap these, while commands carry their addresses,
 * because the real half may not exist when the command is written. Bound targets and surface
 * content states are kept on the client, so they follow the order of the caller's calls. Where a
 * result or a caller's pointer must be usable on return, the call waits for the worker.
 */
#include <algorithm>
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

// Render targets, surfaces, clears and compute on the threaded client.

namespace
{
// The cast is unchecked, so a surface handed to this client must be one of its own records. A
// surface obtained from the real device would be read past its end or misread here.
ClientRenderSurface* AsClient(RenderSurfaceBase* surface)
{
    return static_cast<ClientRenderSurface*>(surface);
}
// Null comes back in two cases: there is no surface, or the record has no real surface attached
// yet. Callers that treat the two differently must test the record first.
RenderSurfaceBase* RealSurface(RenderSurfaceBase* surface)
{
    return surface != nullptr ? AsClient(surface)->real : nullptr;
}
// Null is ignored so that callers can walk the bound slots without testing for empty ones.
void SetContent(RenderSurfaceBase* surface, int32_t state)
{
    if (surface != nullptr)
        AsClient(surface)->contentState = state;
}
// The description part callers fill: everything before the real record.
constexpr size_t kDescriptionSize = sizeof(RenderSurfaceBase);
}

// Must run before m_Targets is overwritten, since it compares the old set with the new one. With A
// and B bound and a new setup of A alone, B becomes kept and A is left as it was. A surface whose
// content is undefined stays undefined.
void GfxDeviceClient::TrackTargetContent(const RenderTargetSetup& setup)
{
    // Surfaces that leave the bound set keep what was drawn into them.
    for (int i = 0; i < m_Targets.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        RenderSurfaceBase* previous = m_Targets.color[i];
        // The comparison is per slot, so a surface that moves from slot 0 to slot 1 counts as
        // leaving slot 0. Testing the index first keeps slots past the new count from matching
        // leftover pointers.
        const bool stays = i < setup.colorCount && setup.color[i] == previous;
        if (previous != nullptr && !stays && AsClient(previous)->contentState != kSurfaceContentUndefined)
            AsClient(previous)->contentState = kSurfaceContentKept;
    }
    RenderSurfaceBase* previousDepth = m_Targets.depth;
    if (previousDepth != nullptr && setup.depth != previousDepth &&
        AsClient(previousDepth)->contentState != kSurfaceContentUndefined)
        AsClient(previousDepth)->contentState = kSurfaceContentKept;
}

// Used by the direct path only; the serialized path sends client records as they are. With
// colorCount 2 and slot 1 empty, slot 1 becomes the back buffer colour surface, while an empty
// slot 5 stays null.
RenderTargetSetup GfxDeviceClient::ToRealTargets(const RenderTargetSetup& setup) const
{
    // Slots without a real surface yet draw into the real back buffers.
    RenderTargetSetup real = setup;
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        RenderSurfaceBase* surface = RealSurface(setup.color[i]);
        real.color[i] = surface != nullptr || i >= setup.colorCount ? surface : m_Real->GetBackBufferColorSurface();
    }
    RenderSurfaceBase* depth = RealSurface(setup.depth);
    // Depth has no count to say it is unused, so a setup without depth also gets the back buffer's
    // depth surface.
    real.depth = depth != nullptr ? depth : m_Real->GetBackBufferDepthSurface();
    return real;
}

// The setup travels as the host lays it out: nine surface pointers of 8
// bytes, four words, then the load and store actions (112 bytes here).
static_assert(sizeof(RenderTargetSetup) == 112, "the render-target setup payload is 112 bytes on a 64-bit host");

// Content tracking comes first, then the client's copy of the bound set, then the real device. The
// getters for active targets answer from that copy and need no wait.
void GfxDeviceClient::SetRenderTargets(const RenderTargetSetup& setup)
{
    TrackTargetContent(setup);
    m_Targets = setup;
    // Slots from the count up are emptied, so with a count of 2, slots 2 to 7 become null. Lookups
    // and deallocation go through all the slots and would otherwise meet pointers left there by
    // the caller. The clamp keeps the loop's start in range, turning -1 into 0.
    const int count = std::clamp(setup.colorCount, 0, kMaxSupportedRenderTargets);
    for (int i = count; i < kMaxSupportedRenderTargets; ++i)
        m_Targets.color[i] = nullptr;
    // A size mismatch is reported but does not stop the call. Back buffer colour surfaces are
    // exempt from the comparison, and so is a setup that lacks either surface.
    RenderSurfaceBase* color = setup.color[0];
    if (color != nullptr && !color->backBuffer && setup.depth != nullptr &&
        (color->width != setup.depth->width || color->height != setup.depth->height))
        LogError("Dimensions of color surface does not match dimensions of depth surface");
    if (setup.colorCount < 0 || setup.colorCount > kMaxSupportedRenderTargets)
    {
        // A count past the eight slots would index past the setup's arrays.
        LogError("SetRenderTargets: colour count outside 0..8");
        return;
    }
    if (!m_Serializing)
        return m_Real->SetRenderTargets(ToRealTargets(setup));
    WriteCommand(kGfxCmdSetRenderTargets);
    // The payload holds client record pointers, not real surfaces. Translating here could read a
    // real pointer that is still null because the allocation command has not run.
    WriteValue(setup);
    Submit();
}

// Changes client bookkeeping only and writes no command. The bound depth surface is included even
// when no colour slot is in use.
void GfxDeviceClient::SetAllBoundContent(int32_t state)
{
    for (int i = 0; i < m_Targets.colorCount && i < kMaxSupportedRenderTargets; ++i)
        SetContent(m_Targets.color[i], state);
    SetContent(m_Targets.depth, state);
}

// The content states change at the time of the call, before the clear is sent, so later client
// calls see the targets as cleared even if the worker has not reached the command.
void GfxDeviceClient::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    if (clearFlags & kGfxClearColor)
    {
        for (int i = 0; i < m_Targets.colorCount && i < kMaxSupportedRenderTargets; ++i)
            SetContent(m_Targets.color[i], kSurfaceContentCleared);
    }
    if (clearFlags & kGfxClearDepthStencil)
        SetContent(m_Targets.depth, kSurfaceContentCleared);
    if (!m_Serializing)
        return m_Real->Clear(clearFlags, color, depth, stencil);
    WriteCommand(kGfxCmdClear);
    WriteValue(clearFlags);
    WriteBytes(color, 4 * sizeof(float));
    WriteValue(depth);
    WriteValue(int32_t(stencil));
    Submit();
}

// Draw methods call this before choosing a path, so the bound surfaces count as drawn whether the
// draw runs directly or is queued.
void GfxDeviceClient::BeforeDrawCall()
{
    SetAllBoundContent(kSurfaceContentDrawn);
}

// Declares the old contents of the bound set undefined. TrackTargetContent then won't mark those
// surfaces as kept unless a clear or draw changes their state first. The argument is not used.
void GfxDeviceClient::BeginRenderTargetHint(int)
{
    SetAllBoundContent(kSurfaceContentUndefined);
}

void GfxDeviceClient::EndRenderTargetHint(int)
{
}

// An index out of range and an unused slot both give null, so the caller cannot tell them apart.
RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxSupportedRenderTargets ? m_Targets.color[index] : nullptr;
}

int GfxDeviceClient::GetActiveRenderTargetWidth() const
{
    RenderSurfaceBase* color = m_Targets.color[0];
    if (color == nullptr)
        return 0;
    // The client record's own width wins. If it is 0 and a real surface is attached, the real
    // width is used: a record of 0 over a real surface of 1920 gives 1920. Without a real surface
    // the answer stays 0.
    return color->width != 0 || RealSurface(color) == nullptr ? color->width : RealSurface(color)->width;
}

int GfxDeviceClient::GetActiveRenderTargetHeight() const
{
    RenderSurfaceBase* color = m_Targets.color[0];
    if (color == nullptr)
        return 0;
    return color->height != 0 || RealSurface(color) == nullptr ? color->height : RealSurface(color)->height;
}

RenderSurfaceHandle GfxDeviceClient::GetBackBufferColorSurface() const
{
    // The handle type is not const but this method is, hence the cast. The record is a member of
    // the device, so the address stays the same for as long as the device lives.
    return const_cast<ClientRenderSurface*>(&m_BackBufferColorRecord);
}

RenderSurfaceHandle GfxDeviceClient::GetBackBufferDepthSurface() const
{
    return const_cast<ClientRenderSurface*>(&m_BackBufferDepthRecord);
}

// Order matters: the real device takes the new records first, then the client copies their
// descriptions, and last it fetches the real back buffer surfaces. The depth record is what comes
// back, not the colour one.
RenderSurfaceHandle GfxDeviceClient::SetBackBufferColorDepthSurface(const RenderSurfaceBase* color,
    const RenderSurfaceBase* depth)
{
    // The shell passes its own records, which the real device copies from.
    if (!m_Serializing)
        m_Real->SetBackBufferColorDepthSurface(color, depth);
    else
    {
        // The command carries only the addresses of the caller's records, so the call waits until
        // they have been read. The wait also means the real device has been updated before its
        // back buffers are queried below.
        BeginWaitedCommand();
        WriteCommand(kGfxCmdSetBackBufferColorDepthSurface);
        WriteValue(color);
        WriteValue(depth);
        SubmitAndWait();
    }
    // Only the description is copied, so the record's link to its real surface survives. A null
    // argument leaves the matching description unchanged.
    if (color != nullptr)
        std::memcpy(static_cast<RenderSurfaceBase*>(&m_BackBufferColorRecord), color, kDescriptionSize);
    if (depth != nullptr)
        std::memcpy(static_cast<RenderSurfaceBase*>(&m_BackBufferDepthRecord), depth, kDescriptionSize);
    // Set after the copies, because the flag is part of the description and the caller's value has
    // just overwritten it.
    m_BackBufferColorRecord.backBuffer = 1;
    m_BackBufferDepthRecord.backBuffer = 1;
    if (m_Real != nullptr)
    {
        m_BackBufferColorRecord.real = m_Real->GetBackBufferColorSurface();
        m_BackBufferDepthRecord.real = m_Real->GetBackBufferDepthSurface();
    }
    return &m_BackBufferDepthRecord;
}

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool colorSurface)
{
    void* memory = KEMRA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(ClientRenderSurface), 16);
    // Zeroing leaves the real pointer null, which the rest of the code takes to mean that no real
    // surface exists yet. The fields that need other starting values are set right after.
    std::memset(memory, 0, sizeof(ClientRenderSurface));
    ClientRenderSurface* surface = static_cast<ClientRenderSurface*>(memory);
    surface->samples = 1;
    surface->dim = 2;
    surface->colorSurface = colorSurface ? 1 : 0;
    if (!m_Serializing)
        surface->real = m_Real->AllocRenderSurface(colorSurface);
    else
    {
        WriteCommand(kGfxCmdAllocRenderSurface);
        // The record's own address is sent, and the caller gets the same pointer back without
        // waiting. Until the real surface is attached, RealSurface returns null for this record.
        WriteValue(surface);
        WriteValue(uint32_t(colorSurface ? 1 : 0));
    }
    return surface;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // The surface is unbound first, so that a later content update or size query cannot reach a
    // freed record through m_Targets.
    if (m_Targets.depth == surface)
        m_Targets.depth = nullptr;
    for (RenderSurfaceBase*& color : m_Targets.color)
    {
        if (color == surface)
            color = nullptr;
    }
    if (m_Serializing)
    {
        // The record is not freed on this path, because commands already in the stream may still
        // hold its address.
        WriteCommand(kGfxCmdDeallocRenderSurface);
        WriteValue(surface);
        return;
    }
    // The real surface goes before the record, since the record holds the only pointer used here
    // to find it.
    if (RealSurface(surface) != nullptr)
        m_Real->DeallocRenderSurface(RealSurface(surface));
    KEMRA_FREE(kMemGfxDevice, surface);
}

bool GfxDeviceClient::CreateColorSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdCreateColorSurfacePlatform);
        WriteValue(surface);
        WriteValue(int32_t(format));
        // True means that the command was written. The real device's own result is returned only
        // on the direct path.
        return true;
    }
    RenderSurfaceBase* real = RealSurface(surface);
    // The real surface takes over the description the caller filled in. The copy stops at the base
    // part because the client's extra fields have no place in the real surface. A real surface
    // must already be attached, as the copy writes straight into it.
    std::memcpy(real, surface, kDescriptionSize);
    return m_Real->CreateColorSurfacePlatform(real, format);
}

bool GfxDeviceClient::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    if (m_Serializing)
    {
        WriteCommand(kGfxCmdCreateDepthSurfacePlatform);
        WriteValue(surface);
        WriteValue(int32_t(format));
        return true;
    }
    RenderSurfaceBase* real = RealSurface(surface);
    std::memcpy(real, surface, kDescriptionSize);
    return m_Real->CreateDepthSurfacePlatform(real, format);
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (!m_Serializing)
        return m_Real->DestroyRenderSurfacePlatform(RealSurface(surface));
    WriteSurfaceCommand(kGfxCmdDestroyRenderSurfacePlatform, surface);
}

void GfxDeviceClient::WriteSurfaceCommand(GfxCommand id, RenderSurfaceBase* surface)
{
    WriteCommand(id);
    WriteValue(surface);
}

// The client's description changes at once, so sizes read from the destination are right without
// waiting. The real surfaces are brought in line directly or by the command. The const cast is
// needed because writing to the stream changes the device.
void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) const
{
    std::memcpy(destination, source, kDescriptionSize);
    GfxDeviceClient& self = const_cast<GfxDeviceClient&>(*this);
    if (!m_Serializing)
        return m_Real->CopyRenderSurfaceDesc(
            RealSurface(destination), RealSurface(const_cast<RenderSurfaceBase*>(source)));
    self.WriteCommand(kGfxCmdCopyRenderSurfaceDesc);
    self.WriteValue(destination);
    self.WriteValue(source);
}

// Asked of the real device directly in both modes, without going through the stream. With no real
// device, the base class answers.
bool GfxDeviceClient::IsRenderTargetSizeSupported(int width, int height) const
{
    return m_Real != nullptr ? m_Real->IsRenderTargetSizeSupported(width, height)
                             : GfxDevice::IsRenderTargetSizeSupported(width, height);
}

void GfxDeviceClient::SetRenderSurfaceHint(RenderSurfaceHandle surface, int hint, int value)
{
    if (!m_Serializing)
        return m_Real->SetRenderSurfaceHint(RealSurface(surface), hint, value);
    WriteCommand(kGfxCmdSetRenderSurfaceHint);
    WriteValue(surface);
    WriteValue(int32_t(hint));
    WriteValue(int32_t(value));
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (!m_Serializing)
        return m_Real->ResolveColorSurface(RealSurface(source), RealSurface(destination));
    WriteCommand(kGfxCmdResolveColorSurface);
    WriteValue(source);
    WriteValue(destination);
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (!m_Serializing)
        return m_Real->ResolveDepthIntoTexture(RealSurface(color), RealSurface(depth));
    WriteCommand(kGfxCmdResolveDepthIntoTexture);
    WriteValue(color);
    WriteValue(depth);
}

void GfxDeviceClient::DiscardContents(RenderSurfaceHandle& surface)
{
    SetContent(surface, kSurfaceContentUndefined);
    if (!m_Serializing)
    {
        // The real device takes its handle by reference, so it gets a local one. Whatever it does
        // to that variable, the caller's handle still names the client record.
        RenderSurfaceHandle real = RealSurface(surface);
        return m_Real->DiscardContents(real);
    }
    WriteSurfaceCommand(kGfxCmdDiscardContents, surface);
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y,
    int width, int height)
{
    if (!m_Serializing)
        return m_Real->GrabIntoRenderTexture(RealSurface(color), RealSurface(depth), x, y, width, height);
    WriteCommand(kGfxCmdGrabIntoRenderTexture);
    WriteValue(color);
    WriteValue(depth);
    const int32_t words[4] = {x, y, width, height};
    WriteBytes(words, sizeof(words));
    Submit();
}

void GfxDeviceClient::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    BeforeDrawCall();
    if (!m_Serializing)
        return m_Real->DrawNullGeometry(topology, vertexCount, instanceCount);
    WriteCommand(kGfxCmdDrawNullGeometry);
    const int32_t words[3] = {int32_t(topology), vertexCount, instanceCount};
    WriteBytes(words, sizeof(words));
}

void GfxDeviceClient::DrawNullGeometryIndirect(GfxPrimitiveType topology, uint32_t argumentBuffer, uint32_t offset)
{
    BeforeDrawCall();
    if (!m_Serializing)
        return m_Real->DrawNullGeometryIndirect(topology, argumentBuffer, offset);
    WriteCommand(kGfxCmdDrawNullGeometryIndirect);
    const uint32_t words[3] = {uint32_t(topology), argumentBuffer, offset};
    WriteBytes(words, sizeof(words));
}

// Compute: handles are cells the client gives out at once, filled by the worker.

void GfxDeviceClient::SetComputeBufferData(uint32_t buffer, const void* data, size_t size)
{
    MarkUncacheable();
    if (!m_Serializing)
        return m_Real->SetComputeBufferData(buffer, data, size);
    // The size is widened to 64 bits so that the payload has the same width whatever size_t is.
    // The data itself follows the fixed fields as a streamed block.
    WriteCommand(kGfxCmdSetComputeBufferData);
    WriteValue(buffer);
    WriteValue(uint64_t(size));
    m_CurrentStream->WriteStreamingData(data, size, 4, 4096);
    Submit();
}

void GfxDeviceClient::GetComputeBufferData(uint32_t buffer, void* destination, size_t size)
{
    if (!m_Serializing)
        return m_Real->GetComputeBufferData(buffer, destination, size);
    // Only the destination's address goes into the command. Returning before the worker has filled
    // it would let the caller read old bytes or release the memory too early.
    BeginWaitedCommand();
    WriteCommand(kGfxCmdGetComputeBufferData);
    WriteValue(buffer);
    WriteValue(uint64_t(size));
    WriteValue(destination);
    SubmitAndWait();
}

void GfxDeviceClient::CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t destinationOffset)
{
    if (!m_Serializing)
        return m_Real->CopyComputeBufferCount(source, destination, destinationOffset);
    WriteCommand(kGfxCmdCopyComputeBufferCount);
    const uint32_t words[3] = {source, destination, destinationOffset};
    WriteBytes(words, sizeof(words));
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    // Raised by either random-write setter, whatever index or resource is passed, and lowered by
    // ClearRandomWriteTargets. Keeping it here lets HasRandomWriteTargets answer without asking
    // the worker.
    m_RandomWriteTargets = true;
    if (!m_Serializing)
        return m_Real->SetRandomWriteTargetTexture(index, texture);
    WriteCommand(kGfxCmdSetRandomWriteTargetTexture);
    WriteValue(int32_t(index));
    WriteValue(int32_t(texture));
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, uint32_t buffer)
{
    m_RandomWriteTargets = true;
    if (!m_Serializing)
        return m_Real->SetRandomWriteTargetBuffer(index, buffer);
    WriteCommand(kGfxCmdSetRandomWriteTargetBuffer);
    WriteValue(int32_t(index));
    WriteValue(buffer);
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteTargets = false;
    if (!m_Serializing)
        return m_Real->ClearRandomWriteTargets();
    WriteCommand(kGfxCmdClearRandomWriteTargets);
}

bool GfxDeviceClient::HasRandomWriteTargets() const
{
    return m_RandomWriteTargets && GetGraphicsCaps().hasComputeShaders;
}

// The caller receives the address of a cell, never the real handle. On the direct path the cell is
// filled before returning; otherwise its address is queued and the caller can pass it to later
// calls at once.
void* GfxDeviceClient::CreateComputeProgram(const uint8_t* source, size_t size)
{
    MarkUncacheable();
    ComputeHandleCell* cell = KEMRA_NEW(ComputeHandleCell, kMemGfxThread)();
    if (!m_Serializing)
    {
        cell->handle = m_Real->CreateComputeProgram(source, size);
        return cell;
    }
    WriteCommand(kGfxCmdCreateComputeProgram);
    WriteValue(cell);
    WriteValue(uint64_t(size));
    m_CurrentStream->WriteStreamingData(source, size, 4, 4096);
    Submit();
    return cell;
}

// The caller's pointer is cleared on both paths, and a null program does nothing.
void GfxDeviceClient::DestroyComputeProgram(void*& program)
{
    ComputeHandleCell* cell = static_cast<ComputeHandleCell*>(program);
    program = nullptr;
    if (cell == nullptr)
        return;
    if (m_Serializing)
    {
        // The cell is left alive here, since earlier commands in the stream, such as a dispatch,
        // refer to it by address.
        WriteCommand(kGfxCmdDestroyComputeProgram);
        WriteValue(cell);
        return;
    }
    m_Real->DestroyComputeProgram(cell->handle);
    KEMRA_DELETE(cell, kMemGfxThread);
}

void GfxDeviceClient::ResolveComputeProgramResources(void* program, void* kernel, void* constantBuffers,
    void* params, bool preprocess)
{
    ComputeHandleCell* cell = static_cast<ComputeHandleCell*>(program);
    if (!m_Serializing)
        return m_Real->ResolveComputeProgramResources(
            cell != nullptr ? cell->handle : nullptr, kernel, constantBuffers, params, preprocess);
    // The kernel, constant buffer and parameter pointers belong to the caller and travel as plain
    // addresses, so the call must not return until the worker has finished with them.
    BeginWaitedCommand();
    WriteCommand(kGfxCmdResolveComputeProgramResources);
    WriteValue(cell);
    WriteValue(kernel);
    WriteValue(constantBuffers);
    WriteValue(params);
    WriteValue(uint32_t(preprocess ? 1 : 0));
    SubmitAndWait();
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIDs)
{
    // The ids callers keep are the cells' addresses' stand-ins: the real ids
    // come back through the cells, so callers get them after a wait.
    if (!m_Serializing)
        return m_Real->CreateComputeConstantBuffers(count, sizes, outIDs);
    // Both arrays are passed by address: sizes is read and outIDs is written while the caller
    // waits. On return the ids are the real device's own, not cells.
    BeginWaitedCommand();
    WriteCommand(kGfxCmdCreateComputeConstantBuffers);
    WriteValue(int32_t(count));
    WriteValue(sizes);
    WriteValue(outIDs);
    SubmitAndWait();
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, uint32_t* ids)
{
    if (!m_Serializing)
        return m_Real->DestroyComputeConstantBuffers(count, ids);
    WriteCommand(kGfxCmdDestroyComputeConstantBuffers);
    WriteValue(int32_t(count));
    // The ids are written before the array is zeroed; the other order would send zeros. A count of
    // -3 is treated as 0, because converting it to size_t would give an enormous length.
    WriteBytes(ids, sizeof(uint32_t) * size_t(std::max(count, 0)));
    std::fill(ids, ids + std::max(count, 0), 0u);
}

// The caller chooses the buffer id, so nothing has to come back and no wait is needed.
void GfxDeviceClient::CreateComputeBuffer(uint32_t buffer, size_t count, size_t stride, uint32_t flags)
{
    if (!m_Serializing)
        return m_Real->CreateComputeBuffer(buffer, count, stride, flags);
    WriteCommand(kGfxCmdCreateComputeBuffer);
    WriteValue(buffer);
    WriteValue(uint64_t(count));
    WriteValue(uint64_t(stride));
    WriteValue(flags);
}

void GfxDeviceClient::DestroyComputeBuffer(uint32_t buffer)
{
    // Id 0 means no buffer and is dropped before either path.
    if (buffer == 0)
        return;
    if (!m_Serializing)
        return m_Real->DestroyComputeBuffer(buffer);
    WriteWord(kGfxCmdDestroyComputeBuffer, buffer);
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask,
    const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints)
{
    // The limit holds for the direct path too, so a call behaves the same in both modes. A
    // rejected call sends nothing.
    if (count < 0 || count > 16)
    {
        LogError("UpdateComputeConstantBuffers: more than 16 constant buffers");
        return;
    }
    if (!m_Serializing)
        return m_Real->UpdateComputeConstantBuffers(count, ids, dirtyMask, data, sizes, offsets, bindPoints);
    // The block must reach the furthest end of any buffer, not the sum of the sizes. Offsets 0 and
    // 256 with sizes 64 and 128 give max(64, 384), so 384 bytes are sent, gap included. The
    // offsets then stay valid unchanged.
    size_t total = 0;
    for (int i = 0; i < count; ++i)
        total = std::max<size_t>(total, size_t(offsets[i]) + sizes[i]);
    WriteCommand(kGfxCmdUpdateComputeConstantBuffers);
    WriteValue(int32_t(count));
    WriteValue(dirtyMask);
    for (int i = 0; i < count; ++i)
    {
        // Four parallel arrays are woven into one 16-byte entry per buffer, in the order id, size,
        // offset, bind point.
        const uint32_t entry[4] = {ids[i], sizes[i], offsets[i], uint32_t(bindPoints[i])};
        WriteBytes(entry, sizeof(entry));
    }
    WriteValue(uint64_t(total));
    m_CurrentStream->WriteStreamingData(data, total, 4, 4096);
    Submit();
}

void GfxDeviceClient::UpdateComputeResources(int textureCount, const void* textures, int samplerCount,
    const void* samplers, int bufferCount, const void* buffers, int imageCount, const void* images)
{
    // The worker reads each list into 16 entries.
    const int counts[4] = {textureCount, samplerCount, bufferCount, imageCount};
    // The lists are checked before anything is written, so a bad count in the last one cannot
    // leave a half-written command in the stream.
    for (int count : counts)
    {
        if (count < 0 || count > 16)
        {
            LogError("UpdateComputeResources: more than 16 entries in a list");
            return;
        }
    }
    if (!m_Serializing)
        return m_Real->UpdateComputeResources(
            textureCount, textures, samplerCount, samplers, bufferCount, buffers, imageCount, images);
    const void* lists[4] = {textures, samplers, buffers, images};
    // Bytes per entry, in the same order as counts and lists; the three arrays must be changed
    // together. Two textures and one buffer, for example, take 24 and 16 bytes, and an empty list
    // sends just its count of 0.
    const size_t entrySizes[4] = {12, 4, 16, 24};
    WriteCommand(kGfxCmdUpdateComputeResources);
    for (int list = 0; list < 4; ++list)
    {
        WriteValue(int32_t(counts[list]));
        WriteBytes(lists[list], entrySizes[list] * size_t(counts[list]));
    }
}

void GfxDeviceClient::ReservedOperationB(void* program)
{
    ComputeHandleCell* cell = static_cast<ComputeHandleCell*>(program);
    if (!m_Serializing)
        return m_Real->ReservedOperationB(cell != nullptr ? cell->handle : nullptr);
    WriteCommand(kGfxCmdReservedOperationB);
    WriteValue(cell);
}

void GfxDeviceClient::DispatchComputeProgram(void* program, int x, int y, int z)
{
    ComputeHandleCell* cell = static_cast<ComputeHandleCell*>(program);
    if (!m_Serializing)
        return m_Real->DispatchComputeProgram(cell != nullptr ? cell->handle : nullptr, x, y, z);
    WriteCommand(kGfxCmdDispatchComputeProgram);
    // The cell goes in rather than its handle, which may still be unset if the program's creation
    // is waiting in the same stream. The direct path can read the handle at once and passes null
    // for a null program.
    WriteValue(cell);
    const int32_t words[3] = {x, y, z};
    WriteBytes(words, sizeof(words));
}
