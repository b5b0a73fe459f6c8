/*
 * Runs compute work over GL: programs and their reflected resources, constant and storage buffers,
 * append counters, image writes and the memory barriers between them. Binding compares a
 * resource's last write stamp with the last barrier of the kind it needs and collects what is
 * missing as pending bits, which a dispatch, read-back or copy then issues. Resources must
 * therefore be bound before the dispatch that uses them. Buffers are taken from the data-buffer
 * pool and handed back with Release, while m_Compute maps the caller's ids to them.
 */
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/ComputeBindings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/DataBufferGLES.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"
#include "Runtime/GfxDevice/gles/GlslGpuProgramGLES.h"

namespace
{
// Compute buffers share the pool's usage of uniform blocks and compute data.
constexpr int kStorageUsage = kDataBufferUsageOther;
constexpr int kUniformUsage = kDataBufferUsageOther;
// The layer caches this many storage and atomic-counter bindings.
constexpr int kStorageBindingCount = 24;
constexpr int kCounterBindingCount = 8;
// A GL buffer's size is a signed pointer-sized value, and the pool's sizes
// are 32-bit: larger buffers are refused rather than wrapped.
constexpr uint64_t kMaxComputeBufferBytes = 0x7FFFFFFF;

// Barrier kinds, in the order of the translation table.
enum BarrierKind
{
    kBarrierTextureFetch = 3,
    kBarrierImageAccess = 4,
    kBarrierBufferUpdate = 8,
    kBarrierAtomicCounter = 11,
    kBarrierStorage = 12,
};

GLbitfield BarrierBit(int kind)
{
    return GLTranslationTablesGLES::MemoryBarrierBit(kind);
}

bool HasCompute()
{
    return GetGraphicsCaps().hasComputeShaders;
}

// Decides both whether a buffer gets its own 4-byte counter buffer at creation and whether binding
// it also asks for an atomic-counter barrier.
bool HasCounter(const ComputeBufferGLES& record)
{
    return (record.flags & (kComputeBufferAppend | kComputeBufferCounter)) != 0;
}
} // namespace

// ---------------------------------------------------------------- barriers

bool GfxDeviceGLES::WrittenSinceBarrier(uint64_t writeCounter, int kind) const
{
    // Stamps and barriers share one running counter. A write stamped 6 still needs a barrier when
    // the last one of this kind was recorded at 5, and no longer does once one is recorded at 6 or
    // later.
    return writeCounter > m_Compute.barriers.lastBarrier[kind];
}

// Records the need only; GL is not called until IssuePendingBarriers runs, so several bindings can
// share one glMemoryBarrier call.
void GfxDeviceGLES::RequireBarrier(uint64_t writeCounter, int kind)
{
    if (WrittenSinceBarrier(writeCounter, kind))
        m_Compute.barriers.pending |= BarrierBit(kind);
}

// Issues the pending bits that the current mask allows and leaves the others pending for a later
// call. On both paths the mask returns to the draw mask, so a caller that needs another one must
// set it again just before each call.
void GfxDeviceGLES::IssuePendingBarriers()
{
    BarrierStateGLES& state = m_Compute.barriers;
    if (state.pending == 0)
    {
        // A dispatch's or indirect draw's own mask lasts for its call alone.
        state.allowed = kDrawBarrierMask;
        return;
    }
    const GLbitfield issued = state.pending & state.allowed;
    if (issued != 0)
        m_Layer.MemoryBarrier(issued);
    for (int kind = 0; kind < kBarrierKindCount; ++kind)
    {
        if ((issued & BarrierBit(kind)) == 0)
            continue;
        // Recording the current counter marks writes stamped up to this value as covered for this
        // kind alone; other kinds still see them as unsynchronised.
        state.lastBarrier[kind] = state.counter;
        state.pending &= ~BarrierBit(kind);
    }
    // Moving on after the barrier gives later writes a higher stamp than the value just recorded,
    // so they are not mistaken for writes it covered.
    ++state.counter;
    state.allowed = kDrawBarrierMask;
}

// For CPU access that cannot wait for the next draw or dispatch. When a barrier is needed, other
// pending bits that the mask allows go out with it.
void GfxDeviceGLES::IssueBarrierNow(uint64_t writeCounter, int kind)
{
    if (!WrittenSinceBarrier(writeCounter, kind))
        return;
    // A barrier outside the draw-time set (buffer updates) is allowed for this call alone.
    m_Compute.barriers.pending |= BarrierBit(kind);
    m_Compute.barriers.allowed |= BarrierBit(kind);
    IssuePendingBarriers();
}

void GfxDeviceGLES::NoteTextureRead(TextureID texture)
{
    auto found = m_Compute.textureWrites.find(texture);
    if (found != m_Compute.textureWrites.end())
        RequireBarrier(found->second, kBarrierTextureFetch);
}

// ---------------------------------------------------------------- programs

namespace
{
// Collects what the program's reflection reports into kernel lists, and
// passes it on to the caller's sink (its parameters), when there is one.
class ComputeReflectionSinkGLES : public GlslParameterSinkGLES
{
public:
    // The outer sink is borrowed and may be null; reflection is then only collected into the
    // lists.
    explicit ComputeReflectionSinkGLES(GlslParameterSinkGLES* outer) : m_Outer(outer) {}

    int AddConstantBuffer(const char* name, int size, int binding, int& nameID) override
    {
        nameID = -1;
        // Without an outer sink the position is the list's length before the push below, so the
        // first block gets 0 and the second 1, and nameID stays -1.
        const int position = m_Outer != nullptr ? m_Outer->AddConstantBuffer(name, size, binding, nameID)
                                                : int(reflected.constantBuffers.size());
        reflected.constantBuffers.push_back(Resource(name, binding, size));
        return position;
    }
    void AddVector(int location, int dataType, int columns, const char* name, int constantBuffer) override
    {
        if (m_Outer != nullptr)
            m_Outer->AddVector(location, dataType, columns, name, constantBuffer);
    }
    void AddMatrix(int location, int dataType, const char* name, int rows, int columns, int constantBuffer) override
    {
        if (m_Outer != nullptr)
            m_Outer->AddMatrix(location, dataType, name, rows, columns, constantBuffer);
    }
    void SetLastArraySize(int constantBuffer, int arraySize) override
    {
        if (m_Outer != nullptr)
            m_Outer->SetLastArraySize(constantBuffer, arraySize);
    }
    void AddTexture(int unit, const char* name, int dimension) override
    {
        if (m_Outer != nullptr)
            m_Outer->AddTexture(unit, name, dimension);
        reflected.textures.push_back(Resource(name, unit, 0));
    }
    void AddImage(const char* name, int unit) override
    {
        if (m_Outer != nullptr)
            m_Outer->AddImage(name, unit);
        reflected.images.push_back(Resource(name, unit, 0));
    }
    void AddAtomicCounterBinding(int binding) override
    {
        if (m_Outer != nullptr)
            m_Outer->AddAtomicCounterBinding(binding);
    }
    void AddBuffer(int binding, const char* name, int counterBinding, int counterOffset) override
    {
        if (m_Outer != nullptr)
            m_Outer->AddBuffer(binding, name, counterBinding, counterOffset);
        // A buffer without a name has been passed to the outer sink but is kept out of the kernel
        // list, where entries are matched by name.
        if (name[0] == '\0')
            return;
        ComputeKernelResource buffer = Resource(name, binding, 0);
        buffer.counterBinding = counterBinding;
        buffer.counterOffset = counterOffset;
        reflected.buffers.push_back(buffer);
    }
    void Finish(GlslValueLayoutGLES& layout) override
    {
        if (m_Outer != nullptr)
            m_Outer->Finish(layout);
    }

    // Read by ResolveComputeProgramResources after reflection, either copied whole or used as the
    // lookup side of MatchByName.
    ComputeKernelResources reflected;

private:
    static ComputeKernelResource Resource(const char* name, int bindPoint, int size)
    {
        ComputeKernelResource resource;
        resource.name = name;
        resource.bindPoint = bindPoint;
        resource.size = size;
        return resource;
    }

    GlslParameterSinkGLES* m_Outer;
};

// Each kernel entry takes the place of the program's resource of its name;
// one the program lacks is bound nowhere.
void MatchByName(std::vector<ComputeKernelResource>& kernel, const std::vector<ComputeKernelResource>& reflected)
{
    for (ComputeKernelResource& entry : kernel)
    {
        auto found = std::find_if(reflected.begin(), reflected.end(),
            [&](const ComputeKernelResource& candidate) { return candidate.name == entry.name; });
        // The name is saved first because an entry without a match is overwritten by a default
        // resource and would lose it. Keeping it lets a later resolve against another program find
        // the entry again.
        const EngineString name = entry.name;
        entry = found != reflected.end() ? *found : ComputeKernelResource();
        entry.name = name;
    }
}
} // namespace

// Returns a cell the caller must hand to DestroyComputeProgram, or null when compute is absent,
// the source is null, or compiling or linking fails.
void* GfxDeviceGLES::CreateComputeProgram(const uint8_t* source, size_t size)
{
    if (!HasCompute() || source == nullptr)
        return nullptr;
    // The source comes with a length, so it is copied into a string to give the layer
    // zero-terminated text.
    const EngineString text(reinterpret_cast<const char*>(source), size);
    GLuint shader = m_Layer.CreateShader(5, text.c_str());
    if (!m_Layer.CheckShader(shader))
        return nullptr;
    GLuint program = m_Layer.CreateComputeProgram(shader);
    // The shader object is not needed once the program has been linked, so it is dropped before
    // the link result is even checked.
    m_Layer.DeleteShader(shader);
    if (!m_Layer.IsProgramLinked(program))
    {
        LogError("ERROR: Unable to link compute shader!");
        m_Layer.DeleteProgram(program);
        return nullptr;
    }
    return KEMRA_NEW(ComputeProgramGLES, kMemGfxDevice){program};
}

// Takes the handle by reference and nulls it, so a second call with the same variable does
// nothing.
void GfxDeviceGLES::DestroyComputeProgram(void*& handle)
{
    if (handle == nullptr)
        return;
    ComputeProgramGLES* program = static_cast<ComputeProgramGLES*>(handle);
    m_Layer.DeleteProgram(program->program);
    KEMRA_DELETE(program, kMemGfxDevice);
    handle = nullptr;
}

void GfxDeviceGLES::ResolveComputeProgramResources(void* handle, void* kernel, void*, void* params, bool preprocess)
{
    if (!HasCompute() || handle == nullptr || kernel == nullptr)
        return;
    ComputeReflectionSinkGLES sink(static_cast<GlslParameterSinkGLES*>(params));
    ReflectLinkedGlslProgram(static_cast<ComputeProgramGLES*>(handle)->program, sink, m_Layer);
    ComputeKernelResources& lists = *static_cast<ComputeKernelResources*>(kernel);
    // Without preprocessing, the kernel's earlier lists are replaced and their order becomes that
    // of the reflection. With it, the kernel keeps its own entries and order and takes over just
    // the program's values for them.
    if (!preprocess)
    {
        lists = sink.reflected;
        return;
    }
    MatchByName(lists.constantBuffers, sink.reflected.constantBuffers);
    MatchByName(lists.buffers, sink.reflected.buffers);
    MatchByName(lists.textures, sink.reflected.textures);
    MatchByName(lists.images, sink.reflected.images);
}

void GfxDeviceGLES::SetComputeUniform(void* handle, const void* parameter, size_t size, const void* data)
{
    if (!HasCompute() || handle == nullptr || parameter == nullptr || data == nullptr)
        return;
    const GLuint program = static_cast<ComputeProgramGLES*>(handle)->program;
    const ComputeUniformParam& param = *static_cast<const ComputeUniformParam*>(parameter);
    // Sizes are compared in 4-byte elements. A 4 by 4 matrix array of 2 expects 32: 132 bytes give
    // 33, which warns and continues, while 124 bytes give 31, which logs an error and sets
    // nothing. Continuing with too much data works because the layer call receives no size and has
    // only the parameter's description to go by.
    const size_t expected = size_t(param.rows) * size_t(param.columns) * size_t(param.arraySize);
    const size_t given = size / 4;
    if (given > expected)
    {
        LogWarning(FormatString("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. "
                                "The excess data is being discarded.",
            int(given), int(expected)));
    }
    else if (given < expected)
    {
        LogError(FormatString(
            "ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set uniform.",
            int(given), int(expected)));
        return;
    }
    m_Layer.SetProgramUniformValues(program, param, data);
}

void GfxDeviceGLES::DispatchComputeProgram(void* handle, int x, int y, int z)
{
    if (!HasCompute() || handle == nullptr)
        return;
    SetProgram(static_cast<ComputeProgramGLES*>(handle)->program, false, 0);
    // The mask has to be set directly before issuing, since IssuePendingBarriers puts the draw
    // mask back. The barrier must precede the dispatch so that the shader sees earlier writes to
    // the resources just bound.
    m_Compute.barriers.allowed = kDispatchBarrierMask;
    IssuePendingBarriers();
    m_Layer.DispatchCompute(GLuint(x), GLuint(y), GLuint(z));
    // What the dispatch writes was stamped with the counter after it: moving
    // on makes the next barrier cover those writes.
    ++m_Compute.barriers.counter;
}

// ---------------------------------------------------------------- constant buffers

void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIDs)
{
    for (int i = 0; i < count; ++i)
    {
        // Id 0 means no buffer, and it is what the caller gets for every entry when compute is
        // missing.
        outIDs[i] = 0;
        if (!HasCompute())
            continue;
        const uint32_t id = uint32_t(NextSerialNumber());
        m_Compute.constantBuffers[id] = GetDataBufferPool().Get(sizes[i], kUniformUsage, false);
        outIDs[i] = id;
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, uint32_t* ids)
{
    for (int i = 0; i < count; ++i)
    {
        // Ids that are 0 or unknown are skipped and left as they are; a released id is set to 0,
        // so passing the same array again is harmless.
        auto found = ids[i] != 0 ? m_Compute.constantBuffers.find(ids[i]) : m_Compute.constantBuffers.end();
        if (found == m_Compute.constantBuffers.end())
            continue;
        found->second->Release();
        m_Compute.constantBuffers.erase(found);
        ids[i] = 0;
    }
}

void GfxDeviceGLES::UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask,
    const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints)
{
    if (!HasCompute())
        return;
    for (int i = 0; i < count; ++i)
    {
        auto found = m_Compute.constantBuffers.find(ids[i]);
        // An entry with a negative bind point or an unknown id is skipped entirely, its upload
        // included.
        if (bindPoints[i] < 0 || found == m_Compute.constantBuffers.end())
            continue;
        // A reference into the map, so that the replacement made below for a buffer in flight is
        // also what later updates and the final release find.
        DataBufferGLES*& buffer = found->second;
        // The mask has 32 bits, and shifting by 32 or more would be undefined. Entries from index
        // 32 on are therefore bound without an upload.
        if (i < 32 && (dirtyMask & (1u << i)) != 0)
        {
            // GPU work may still be reading the old contents, so a buffer in flight is exchanged
            // for another from the pool instead of being overwritten. Nothing is carried over; the
            // upload below writes the block from its start.
            if (buffer->IsInFlight())
            {
                const uint32_t size = buffer->GetSize();
                buffer->Release();
                buffer = GetDataBufferPool().Get(size, kUniformUsage, false);
            }
            buffer->EnsureStorage(sizes[i]);
            buffer->Upload(0, sizes[i], data + offsets[i]);
        }
        buffer->MarkUsed();
        m_Layer.BindUniformBufferBase(bindPoints[i], buffer->GetName());
    }
}

// ---------------------------------------------------------------- compute buffers

ComputeBufferGLES* GfxDeviceGLES::FindComputeBuffer(uint32_t id) const
{
    auto found = m_Compute.buffers.find(id);
    return found != m_Compute.buffers.end() ? found->second : nullptr;
}

// Creates the record under the caller's id; an id already in use keeps its existing buffer. The
// record owns one reference to its storage and, for append and counter buffers, one to a separate
// 4-byte counter.
void GfxDeviceGLES::CreateComputeBuffer(uint32_t id, size_t count, size_t stride, uint32_t flags)
{
    if (!HasCompute() || FindComputeBuffer(id) != nullptr)
        return;
    uint64_t size = 0;
    // The product is checked for 64-bit overflow before the limit, so a wrapped value cannot pass
    // as small. For example, 536870912 elements of 4 bytes make 2147483648 bytes, one above the
    // limit, and are refused.
    if (__builtin_mul_overflow(uint64_t(count), uint64_t(stride), &size) || size > kMaxComputeBufferBytes)
    {
        LogError(FormatString("Compute buffer of %llu elements of %llu bytes is larger than a buffer can hold "
                              "(%llu bytes); it was not created.",
            (unsigned long long)count, (unsigned long long)stride, (unsigned long long)kMaxComputeBufferBytes));
        return;
    }
    ComputeBufferGLES* record = KEMRA_NEW(ComputeBufferGLES, kMemGfxDevice)();
    record->size = size;
    record->count = count;
    record->stride = stride;
    record->flags = flags;
    // The cast to 32 bits cannot lose anything, because the size was limited to 0x7FFFFFFF above.
    record->buffer = GetDataBufferPool().Get(uint32_t(size), kStorageUsage, true);
    if (HasCounter(*record))
        record->counter = GetDataBufferPool().Get(4, kStorageUsage, true);
    m_Compute.buffers[id] = record;
}

void GfxDeviceGLES::LeaveCounterSlot(ComputeBufferGLES& record)
{
    // The slot table is cleared only where it still points at this record, so another buffer's
    // claim on the slot survives.
    if (record.counterSlot >= 0 && m_Compute.counterSlots[record.counterSlot] == &record)
        m_Compute.counterSlots[record.counterSlot] = nullptr;
    record.counterSlot = -1;
}

void GfxDeviceGLES::DestroyComputeBuffer(uint32_t id)
{
    auto found = m_Compute.buffers.find(id);
    if (found == m_Compute.buffers.end())
        return;
    ComputeBufferGLES* record = found->second;
    // The slot table holds plain pointers to records, so this has to happen before the record is
    // deleted.
    LeaveCounterSlot(*record);
    if (record->bindPoint >= 0 && record->bindPoint < kStorageBindingCount)
        m_Layer.BindShaderStorageBufferBase(record->bindPoint, 0);
    // A random-write target that names this buffer is emptied, so BindRandomWriteTargets skips it
    // instead of looking up an id that is gone.
    for (uint32_t& target : m_Compute.randomWriteBuffers)
        if (target == id)
            target = 0;
    record->buffer->Release();
    if (record->counter != nullptr)
        record->counter->Release();
    KEMRA_DELETE(record, kMemGfxDevice);
    m_Compute.buffers.erase(found);
}

void GfxDeviceGLES::DestroyComputeState()
{
    // DestroyComputeBuffer erases the entry it is given, so the loop takes the first one each time
    // until the map is empty. Iterating over the map here would use an iterator that the erase had
    // invalidated.
    while (!m_Compute.buffers.empty())
        DestroyComputeBuffer(m_Compute.buffers.begin()->first);
    for (auto& [id, buffer] : m_Compute.constantBuffers)
        buffer->Release();
    m_Compute.constantBuffers.clear();
    if (m_Compute.sharedCounters != nullptr)
        m_Compute.sharedCounters->Release();
    // Cleared so that GetSharedCounterBuffer makes a new buffer if counters are bound again.
    m_Compute.sharedCounters = nullptr;
}

// Writes from the start of the buffer. Storage in flight or too small is replaced, otherwise a
// barrier comes first and the data goes into the existing storage. Data longer than the buffer
// enlarges it: 400 bytes into a buffer of 256 leave a record size of 400.
void GfxDeviceGLES::SetComputeBufferData(uint32_t id, const void* data, size_t size)
{
    ComputeBufferGLES* record = HasCompute() ? FindComputeBuffer(id) : nullptr;
    if (record == nullptr || data == nullptr)
        return;
    if (size > kMaxComputeBufferBytes)
    {
        LogError("SetComputeBufferData: the data is larger than a buffer can hold; nothing was written.");
        return;
    }
    if (record->buffer->IsInFlight() || record->size < size)
    {
        const uint64_t newSize = std::max<uint64_t>(record->size, size);
        if (record->bindPoint >= 0 && record->bindPoint < kStorageBindingCount)
            m_Layer.BindShaderStorageBufferBase(record->bindPoint, 0);
        // The new storage is not bound anywhere, so the buffer has to pass through
        // BindComputeStorageBuffer again before a shader can reach it.
        record->bindPoint = -1;
        record->buffer->Release();
        record->buffer = GetDataBufferPool().Get(uint32_t(newSize), kStorageUsage, false);
        record->buffer->EnsureStorage(uint32_t(newSize));
        record->size = newSize;
    }
    else
    {
        IssueBarrierNow(record->writeCounter, kBarrierBufferUpdate);
    }
    record->buffer->Upload(0, uint32_t(size), data);
    // The upload has already been made, so it takes the current counter and not the next one. The
    // next barrier records at least this value and so covers it.
    record->writeCounter = m_Compute.barriers.counter;
}

void GfxDeviceGLES::GetComputeBufferData(uint32_t id, void* destination, size_t size)
{
    ComputeBufferGLES* record = HasCompute() ? FindComputeBuffer(id) : nullptr;
    // A size of 0 stops here because GL rejects a mapping of zero length.
    if (record == nullptr || destination == nullptr || size == 0)
        return;
    if (size > record->size)
    {
        // Mapping past the end fails in GL and would leave nothing to copy from.
        LogError(FormatString("GetComputeBufferData: asked for %llu bytes of a buffer of %llu bytes; nothing was "
                              "copied.",
            (unsigned long long)size, (unsigned long long)record->size));
        return;
    }
    // Shader writes have to be made visible before the mapping, or the copy could read older
    // contents.
    IssueBarrierNow(record->writeCounter, kBarrierBufferUpdate);
    const void* mapped = record->buffer->Map(0, uint32_t(size), GL_MAP_READ_BIT);
    if (mapped == nullptr)
    {
        LogError("GetComputeBufferData: the buffer could not be mapped for reading; nothing was copied.");
        return;
    }
    std::memcpy(destination, mapped, size);
    record->buffer->Unmap();
}

// Creates the shared buffer on first use. The device keeps the reference until DestroyComputeState
// releases it.
DataBufferGLES& GfxDeviceGLES::GetSharedCounterBuffer()
{
    if (m_Compute.sharedCounters == nullptr)
        m_Compute.sharedCounters = GetDataBufferPool().Get(kSharedCounterBufferSize, kStorageUsage, true);
    return *m_Compute.sharedCounters;
}

// Copies the 4-byte count of an append or counter buffer into another buffer, for instance as a
// draw argument. A source without a counter, or an unknown id, copies nothing.
void GfxDeviceGLES::CopyComputeBufferCount(uint32_t sourceID, uint32_t destinationID, uint32_t destinationOffset)
{
    ComputeBufferGLES* source = HasCompute() ? FindComputeBuffer(sourceID) : nullptr;
    ComputeBufferGLES* destination = HasCompute() ? FindComputeBuffer(destinationID) : nullptr;
    if (source == nullptr || destination == nullptr || source->counter == nullptr)
        return;
    // The sum is made in 64 bits: in 32 bits an offset of 0xFFFFFFFF plus 4 would wrap to 3 and
    // pass.
    if (uint64_t(destinationOffset) + 4 > destination->size)
    {
        LogError("CopyComputeBufferCount: the count would be written past the end of the destination buffer.");
        return;
    }
    // Both barriers are requested without looking at write stamps, and both are added to the mask
    // so that the call below issues them before the copy.
    m_Compute.barriers.pending |= BarrierBit(kBarrierAtomicCounter) | BarrierBit(kBarrierBufferUpdate);
    m_Compute.barriers.allowed |= BarrierBit(kBarrierAtomicCounter) | BarrierBit(kBarrierBufferUpdate);
    IssuePendingBarriers();
    // While a buffer holds a slot, its live count is in the shared buffer and its own counter
    // buffer may be behind. Slot 3, for example, is read at byte 12.
    const bool inShared = source->counterSlot >= 0 && m_Compute.sharedCounters != nullptr;
    const DataBufferGLES& from = inShared ? *m_Compute.sharedCounters : *source->counter;
    const uint32_t fromOffset = inShared ? uint32_t(source->counterSlot) * 4 : 0;
    destination->buffer->CopyFrom(from, fromOffset, destinationOffset, 4);
    // Stamped after the barrier has moved the counter on, so a later use of the destination asks
    // for a barrier of its own.
    destination->writeCounter = m_Compute.barriers.counter;
}

// ---------------------------------------------------------------- binding

void GfxDeviceGLES::BindComputeStorageBuffer(uint32_t id, int binding, int counterOffset, int counterBinding,
    uint32_t flags)
{
    ComputeBufferGLES* record = FindComputeBuffer(id);
    if (record == nullptr || binding < 0 || binding >= kStorageBindingCount)
        return;
    m_Layer.BindShaderStorageBufferBase(binding, record->buffer->GetName());
    record->bindPoint = binding;
    record->boundAt = m_Compute.barriers.counter;
    if (flags & kComputeBindingUsed)
        record->buffer->MarkUsed();
    // The need is judged against the previous write, so this must come before the new stamp below;
    // otherwise the buffer would appear to depend on a write that has not happened yet.
    RequireBarrier(record->writeCounter, kBarrierStorage);
    if (HasCounter(*record))
        RequireBarrier(record->writeCounter, kBarrierAtomicCounter);
    if (flags & kComputeBindingWritten)
    {
        // The write will follow the barrier issued before the dispatch. With the counter at 5 the
        // stamp is 6; that barrier records 5, so 6 still counts as unsynchronised for the next
        // reader. A stamp of 5 would be taken as already covered.
        record->writeCounter = m_Compute.barriers.counter + 1;
        record->buffer->MarkWritten();
    }
    // A counter binding outside 0 to 7 leaves the counter where it is; random-write targets pass
    // -1 for this.
    if (record->counter != nullptr && counterBinding >= 0 && counterBinding < kCounterBindingCount)
        MoveCounterIntoSharedBuffer(*record, counterOffset, counterBinding, (flags & kComputeBindingResetCounter) != 0);
}

void GfxDeviceGLES::MoveCounterIntoSharedBuffer(ComputeBufferGLES& record, int counterOffset, int counterBinding,
    bool reset)
{
    // The kernel finds the counter at its offset in the buffer at its binding:
    // every counter buffer lives in one shared buffer, a slot per 4 bytes.
    const int slot = counterOffset / 4;
    // Offset 12 gives slot 3. Negative offsets, offsets that are not a multiple of 4 and slots
    // past the table are dropped before the slot is used as an index.
    if (counterOffset < 0 || counterOffset % 4 != 0 || slot >= kSharedCounterSlots)
        return;
    DataBufferGLES& shared = GetSharedCounterBuffer();
    // A reference to the table entry, so assigning to it below is what claims the slot.
    ComputeBufferGLES*& holder = m_Compute.counterSlots[slot];
    // A record that already holds the slot has its live count there, and copying its own counter
    // buffer in would overwrite that count with an older one.
    if (holder != &record)
    {
        if (holder != nullptr)
        {
            // Its count must survive until it is bound again.
            m_Compute.barriers.pending |= BarrierBit(kBarrierAtomicCounter);
            IssuePendingBarriers();
            holder->counter->CopyFrom(shared, uint32_t(slot) * 4, 0, 4);
            // From here on CopyComputeBufferCount reads the evicted buffer's own counter buffer,
            // which has just received the count.
            holder->counterSlot = -1;
        }
        LeaveCounterSlot(record);
        shared.CopyFrom(*record.counter, 0, uint32_t(slot) * 4, 4);
        holder = &record;
        record.counterSlot = slot;
    }
    record.counterOffset = counterOffset;
    record.counterBinding = counterBinding;
    // Done after the copy, so that the zero replaces whatever count was brought into the slot.
    if (reset)
    {
        const uint32_t zero = 0;
        shared.Upload(uint32_t(slot) * 4, 4, &zero);
    }
    m_Layer.BindAtomicCounterBufferBase(counterBinding, shared.GetName());
}

void GfxDeviceGLES::BindRandomWriteImage(TextureID texture, int unit)
{
    auto format = m_Compute.textureFormats.find(texture);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int rtFormat = format != m_Compute.textureFormats.end() ? format->second : -1;
    const int row = rtFormat >= 0 ? m_Layer.GetTranslation().GetRenderTextureFormatRowIndex(rtFormat, false) : -1;
    // A texture that NoteRandomWriteTexture has not recorded has format -1 and is refused here.
    // The range tests stand before the caps lookup because the format is its index.
    if (rtFormat < 0 || rtFormat >= kRenderTextureFormatCount || !caps.supportsRandomWriteFormat[rtFormat] || row < 0)
    {
        LogWarning("Bad render texture format for random writes: Not supported as GL image unit format.");
        return;
    }
    // A texture written for the first time gets a new entry of 0, which is not later than any
    // barrier, so no barrier is requested for it.
    uint64_t& written = m_Compute.textureWrites[texture];
    RequireBarrier(written, kBarrierImageAccess);
    written = m_Compute.barriers.counter + 1;
    const GLFormatDescGLES& desc = m_Layer.GetTranslation().GetFormatRow(row);
    auto dimension = m_TextureDimensions.find(texture);
    const bool layered = dimension != m_TextureDimensions.end() && dimension->second != 2;
    m_Layer.BindWriteImageTexture(GLuint(unit), GetGLTextureName(texture), layered, desc.internalFormat);
}

// Binds everything a kernel uses and collects the barriers for the following dispatch. The
// separate sampler list is ignored; the sampler kind comes with each texture entry.
void GfxDeviceGLES::UpdateComputeResources(int textureCount, const void* textures, int, const void*,
    int bufferCount, const void* buffers, int imageCount, const void* images)
{
    if (!HasCompute())
        return;
    const ComputeTextureBinding* textureList = static_cast<const ComputeTextureBinding*>(textures);
    for (int i = 0; i < textureCount; ++i)
    {
        // Textures are handled before images, so a read is checked against earlier writes and not
        // against the stamp the image loop gives for the coming dispatch.
        NoteTextureRead(textureList[i].texture);
        auto found = m_TextureDimensions.find(textureList[i].texture);
        const int dimension = found != m_TextureDimensions.end() ? found->second : 2;
        BindTextureUnit(GetGLTextureName(textureList[i].texture), dimension, textureList[i].unit,
            textureList[i].samplerKind);
    }
    const ComputeBufferBinding* bufferList = static_cast<const ComputeBufferBinding*>(buffers);
    for (int i = 0; i < bufferCount; ++i)
    {
        const ComputeBufferBinding& binding = bufferList[i];
        BindComputeStorageBuffer(binding.buffer, binding.binding, binding.counterOffset, binding.counterBinding,
            binding.flags);
    }
    const ComputeImageBinding* imageList = static_cast<const ComputeImageBinding*>(images);
    for (int i = 0; i < imageCount; ++i)
        BindRandomWriteImage(imageList[i].texture, imageList[i].unit);
}

// ---------------------------------------------------------------- random-write targets

void GfxDeviceGLES::SetRandomWriteTarget(int index, TextureID texture, uint32_t buffer)
{
    if (index < 0 || index >= kRandomWriteTargetCount)
    {
        LogWarning("Random write target index out of bounds");
        return;
    }
    // Both arrays are written on each call, with 0 for the kind not given, so an index holds a
    // texture or a buffer but not both.
    m_Compute.randomWriteTextures[index] = texture;
    m_Compute.randomWriteBuffers[index] = buffer;
    // Only ever raised here; ClearRandomWriteTargets brings it back to -1. Setting index 2 alone
    // makes the later loops visit 0 to 2 and skip the two empty entries.
    m_Compute.highestRandomWrite = std::max(m_Compute.highestRandomWrite, index);
}

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    SetRandomWriteTarget(index, texture, 0);
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, uint32_t buffer)
{
    SetRandomWriteTarget(index, 0, buffer);
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int i = 0; i <= m_Compute.highestRandomWrite; ++i)
    {
        m_Compute.randomWriteTextures[i] = 0;
        m_Compute.randomWriteBuffers[i] = 0;
    }
    m_Compute.highestRandomWrite = -1;
}

bool GfxDeviceGLES::HasRandomWriteTargets() const
{
    return m_Compute.highestRandomWrite != -1;
}

void GfxDeviceGLES::BindRandomWriteTargets()
{
    if (!HasCompute())
        return;
    // Does nothing when no target is set, since the highest index is then -1.
    for (int i = 0; i <= m_Compute.highestRandomWrite; ++i)
    {
        if (m_Compute.randomWriteTextures[i] != 0)
            BindRandomWriteImage(m_Compute.randomWriteTextures[i], i);
        else if (m_Compute.randomWriteBuffers[i] != 0)
        {
            // The program names the binding of its i-th storage buffer.
            int binding = i;
            if (m_Program != nullptr && size_t(i) < m_Program->GetLayout().buffers.size())
                binding = m_Program->GetLayout().buffers[size_t(i)].binding;
            BindComputeStorageBuffer(m_Compute.randomWriteBuffers[i], binding, 0, -1,
                kComputeBindingUsed | kComputeBindingWritten);
        }
    }
}

void GfxDeviceGLES::NoteRandomWriteTexture(TextureID texture, int renderTextureFormat)
{
    // BindRandomWriteImage takes the image format from this table, so a texture has to be noted
    // here before it can be bound for writing.
    m_Compute.textureFormats[texture] = renderTextureFormat;
}

// ---------------------------------------------------------------- indirect draws

void GfxDeviceGLES::DrawNullGeometryIndirect(GfxPrimitiveType topology, uint32_t argumentBuffer, uint32_t offset)
{
    ComputeBufferGLES* record = HasCompute() ? FindComputeBuffer(argumentBuffer) : nullptr;
    if (record == nullptr)
        return;
    // The four arguments take 16 bytes. A buffer of 16 bytes accepts offset 0, while offset 4
    // would need 20 and is refused; the 64-bit sum keeps a large offset from wrapping.
    if (uint64_t(offset) + 16 > record->size)
    {
        LogError("DrawNullGeometryIndirect: the arguments lie past the end of the buffer; nothing was drawn.");
        return;
    }
    RequireBarrier(record->writeCounter, 5);
    // Set before BeforeDrawCall because the next IssuePendingBarriers uses this mask and then
    // restores the draw mask.
    m_Compute.barriers.allowed = kIndirectDrawBarrierMask;
    BeforeDrawCall();
    record->buffer->MarkUsed();
    m_Layer.BindDrawIndirectBuffer(record->buffer->GetName());
    m_Layer.DrawArraysIndirect(topology, offset);
}
