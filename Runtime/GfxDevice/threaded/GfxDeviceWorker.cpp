#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include <pthread.h>

#include <atomic>
#include <cstring>

#include "Runtime/Core/AtomicOps.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

// The worker's life, its data blocks, display-list replay and signals; the
// commands themselves are in GfxDeviceWorkerCommands.cpp.

namespace
{
std::atomic<uint32_t> s_LastCommand{0};
constexpr size_t kStreamingChunk = 4096;

// A data block's header, before its bytes (which keep the 64-byte alignment).
struct DataBlockHeader
{
    size_t capacity;
    DataBlockHeader* nextHeld;
};
constexpr size_t kDataBlockHeaderBytes = 64;
static_assert(sizeof(DataBlockHeader) <= kDataBlockHeaderBytes, "the header fits before the bytes");
// The largest block kept for the next one.
constexpr size_t kLargestSpareBlock = 16 * 1024 * 1024;

DataBlockHeader* HeaderOf(const void* data)
{
    return reinterpret_cast<DataBlockHeader*>(const_cast<char*>(static_cast<const char*>(data)) - kDataBlockHeaderBytes);
}
}

uint32_t GetLastGfxCommand()
{
    return s_LastCommand.load(std::memory_order_relaxed);
}

GfxDeviceWorker::GfxDeviceWorker(int displayListSlots, ThreadedStreamBuffer* mainStream)
    : m_CurrentStream(mainStream), m_MainStream(mainStream), m_SlotCount(displayListSlots),
      m_Scratch(kMemDynamicArray), m_RealChunks(kMemGfxThread)
{
    m_ListStreams = static_cast<ThreadedStreamBuffer*>(
        KEMRA_MALLOC_ALIGNED(kMemGfxThread, sizeof(ThreadedStreamBuffer) * size_t(displayListSlots), 64));
    for (int i = 0; i < displayListSlots; ++i)
        new (&m_ListStreams[i]) ThreadedStreamBuffer();
    m_Lists = static_cast<ThreadedDisplayList**>(
        KEMRA_MALLOC_ALIGNED(kMemGfxThread, sizeof(ThreadedDisplayList*) * size_t(displayListSlots), 16));
    std::memset(m_Lists, 0, sizeof(ThreadedDisplayList*) * size_t(displayListSlots));
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread != nullptr)
    {
        m_Thread->WaitForExit(true);
        KEMRA_DELETE(m_Thread, kMemGfxThread);
        m_Thread = nullptr;
    }
    if (m_RealDevice != nullptr)
    {
        // The render thread gave the device up as it ended; it is destroyed here.
        if (!m_OwnsDevice)
            m_RealDevice->AcquireThreadOwnership();
        SetRealGfxDeviceThreadOwnership();
        DestroyRealGfxDevice();
        m_RealDevice = nullptr;
    }
    for (int i = 0; i < m_SlotCount; ++i)
    {
        if (m_Lists[i] != nullptr)
            m_Lists[i]->Release(kMemGfxDevice);
        m_ListStreams[i].~ThreadedStreamBuffer();
    }
    KEMRA_FREE(kMemGfxThread, m_ListStreams);
    KEMRA_FREE(kMemGfxThread, m_Lists);
    ReturnHeldDataBlocks();
    FreeDataBlock(m_SpareBlock.exchange(nullptr, std::memory_order_acquire));
}

GfxDevice* GfxDeviceWorker::Startup(GfxDeviceRenderer kind, bool startThread, bool creationArgument)
{
    GfxDevice* real = CreateRealGfxDevice(kind, creationArgument);
    if (real == nullptr)
        return nullptr;
    m_RealDevice = real;
    SetRealGfxDevice(real);
    if (!startThread)
        return real;
    m_Thread = KEMRA_NEW(Thread, kMemGfxThread)();
    // The system keeps the first 15 characters: "KemraGfxDeviceW".
    m_Thread->SetName("KemraGfxDeviceWorker");
    real->ReleaseThreadOwnership();
    m_OwnsDevice = false;
    const int affinity = GetThreadAffinity();
    if (!m_Thread->Run(&ThreadEntry, this, 0, uint32_t(affinity)))
    {
        KEMRA_DELETE(m_Thread, kMemGfxThread);
        m_Thread = nullptr;
        real->AcquireThreadOwnership();
        m_OwnsDevice = true;
        return real;
    }
    m_Thread->SetPriority(ThreadPriority(GetThreadPriority()));
    return real;
}

uint32_t GfxDeviceWorker::ThreadEntry(void* argument)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(argument);
    worker->m_RealDevice->AcquireThreadOwnership();
    worker->m_OwnsDevice = true;
    SetRealGfxDeviceThreadOwnership();
    // The name the system keeps for this thread, as tools list it.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    ConsolePrintf("GfxDevice: render thread %s\n", name);
    worker->Run();
    // The main thread destroys the device: let go of it on the way out.
    if (worker->m_OwnsDevice)
    {
        worker->m_RealDevice->ReleaseThreadOwnership();
        worker->m_OwnsDevice = false;
    }
    return 0;
}

void GfxDeviceWorker::Run()
{
    while (!m_Quit && !HasFailed())
        RunCommand(*m_CurrentStream);
}

bool GfxDeviceWorker::IsRunningOnRenderThread() const
{
    return m_Thread != nullptr && m_Thread->IsCurrentThread();
}

void GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& stream)
{
    if (HasFailed() || m_Quit)
        return;
    const uint32_t id = stream.ReadValueType<uint32_t>();
    const bool handled = Dispatch(stream, id);
    // The real device has copied what it keeps of the command's blocks.
    if (m_HeldBlocks != nullptr)
        ReturnHeldDataBlocks();
    if (m_SignalAfterCommand)
    {
        m_SignalAfterCommand = false;
        SignalCompletion();
    }
    if (!handled)
    {
        ReportUnhandledCommand(s_LastCommand.load(std::memory_order_relaxed), id);
        Fail(id);
        return;
    }
    // The command's bytes are used: give the writer its room back, or a
    // run of commands longer than the ring would leave both sides waiting.
    stream.ReadReleaseData();
    s_LastCommand.store(id, std::memory_order_relaxed);
}

void GfxDeviceWorker::ReportUnhandledCommand(uint32_t lastCommand, uint32_t command)
{
    LogError(FormatString("Gfx command not handled: %d (Last command: %d)", int(command), int(lastCommand)));
}

void GfxDeviceWorker::Fail(uint32_t)
{
    // The stream is out of step: nothing more is decoded. Every waiter is
    // woken once; the client sees the flag and waits no more.
    m_Failed.store(true, std::memory_order_release);
    SignalCompletion();
    SignalPresent();
    m_CompletedFence.fetch_add(1, std::memory_order_acq_rel);
    m_FenceSemaphore.Signal();
}

void GfxDeviceWorker::SignalCompletion()
{
    m_CompletionSignals.fetch_add(1, std::memory_order_acq_rel);
    m_CompletionSemaphore.Signal();
}

void GfxDeviceWorker::SignalPresent()
{
    m_PresentSignals.fetch_add(1, std::memory_order_acq_rel);
    m_PresentSemaphore.Signal();
}

const void* GfxDeviceWorker::ReadBufferData(ThreadedStreamBuffer& stream, size_t size, bool borrowed)
{
    if (borrowed)
    {
        const void* address = stream.ReadValueType<const void*>();
        stream.ReadReleaseData();
        return address;
    }
    const bool mainRing = stream.GetMode() == ThreadedStreamBuffer::kModeThreaded;
    if (mainRing && size > stream.GetHalfBufferSize())
    {
        const uint32_t form = stream.ReadValueType<uint32_t>();
        if (form == kGfxDataBlockCallerBytes)
        {
            // The client waits until the command has run: the bytes stay put till then.
            const void* data = stream.ReadValueType<const void*>();
            stream.ReadReleaseData();
            m_SignalAfterCommand = true;
            return data;
        }
        if (form == kGfxDataBlockAddress)
        {
            const void* data = stream.ReadValueType<const void*>();
            stream.ReadReleaseData();
            DataBlockHeader* block = HeaderOf(data);
            block->nextHeld = static_cast<DataBlockHeader*>(m_HeldBlocks);
            m_HeldBlocks = block;
            return data;
        }
        m_Scratch.resize_uninitialized(size);
        stream.ReadStreamingData(m_Scratch.data(), size, 4, kStreamingChunk);
        return m_Scratch.data();
    }
    stream.ReadReleaseData();
    return stream.GetReadDataPointer((size + 3) & ~size_t(3));
}

void GfxDeviceWorker::ReleaseScratch()
{
    m_Scratch.clear_dealloc();
}

bool GfxDeviceWorker::HasRoomForDataBlock(size_t size) const
{
    if (m_Thread == nullptr)
        return true;
    const size_t out = GetDataBlockBytesOut();
    return out == 0 || (size <= kDataBlockBudget && out <= kDataBlockBudget - size);
}

void* GfxDeviceWorker::TakeDataBlock(size_t size)
{
    DataBlockHeader* block = static_cast<DataBlockHeader*>(m_SpareBlock.exchange(nullptr, std::memory_order_acquire));
    if (block != nullptr && block->capacity < size)
    {
        FreeDataBlock(block);
        block = nullptr;
    }
    if (block == nullptr)
    {
        block = static_cast<DataBlockHeader*>(AllocateWithLabel(kDataBlockHeaderBytes + size, 64, kMemGfxThread,
            kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (block == nullptr)
            return nullptr;
        block->capacity = size;
    }
    block->nextHeld = nullptr;
    m_DataBlockBytesOut.fetch_add(block->capacity, std::memory_order_relaxed);
    return reinterpret_cast<char*>(block) + kDataBlockHeaderBytes;
}

void GfxDeviceWorker::ReturnHeldDataBlocks()
{
    DataBlockHeader* block = static_cast<DataBlockHeader*>(m_HeldBlocks);
    m_HeldBlocks = nullptr;
    while (block != nullptr)
    {
        DataBlockHeader* next = block->nextHeld;
        const size_t capacity = block->capacity;
        // The exchange hands the reads of the bytes over to the client's next copy into them.
        DataBlockHeader* freed =
            capacity <= kLargestSpareBlock
                ? static_cast<DataBlockHeader*>(m_SpareBlock.exchange(block, std::memory_order_acq_rel))
                : block;
        FreeDataBlock(freed);
        m_DataBlockBytesOut.fetch_sub(capacity, std::memory_order_release);
        block = next;
    }
}

void GfxDeviceWorker::FreeDataBlock(void* block)
{
    if (block != nullptr)
        KEMRA_FREE(kMemGfxThread, block);
}

void GfxDeviceWorker::GetStatisticsCopy(GfxDeviceStats& out)
{
    MutexAutoLock lock(m_StatsMutex);
    out.CopyFrameStatsFrom(m_StatsCopy);
}

void GfxDeviceWorker::WaitForFence(uint32_t fence)
{
    while (!HasFailed() && int32_t(fence - m_CompletedFence.load(std::memory_order_acquire)) > 0)
        m_FenceSemaphore.WaitForSignal();
}

void GfxDeviceWorker::WaitForPresent()
{
    m_PresentSemaphore.WaitForSignal();
}

void GfxDeviceWorker::WaitForCompletion(uint32_t signals, int spins)
{
    // A short wait (an upload or a few commands still to run) ends sooner
    // watching the count than through the system's wake-up; a longer one
    // sleeps. The semaphore's signal is taken either way, one per wait.
    for (int spin = 0; spin < spins && int32_t(GetCompletionSignals() - signals) < 0; ++spin)
        SpinPause();
    m_CompletionSemaphore.WaitForSignal();
}

// Display lists: each nesting level reads a body through a stream slot.

void GfxDeviceWorker::PushDisplayList(ThreadedDisplayList* list)
{
    const int slot = m_Depth;
    m_Lists[slot] = list;
    ThreadedStreamBuffer& stream = m_ListStreams[slot];
    stream.Destroy();
    stream.CreateFromMemory(list->GetBody().data(), list->GetBody().size());
    m_CurrentStream = &stream;
    ++m_Depth;
}

void GfxDeviceWorker::PopDisplayList()
{
    if (m_Depth == 0)
        return;
    --m_Depth;
    ThreadedDisplayList* list = m_Lists[m_Depth];
    m_Lists[m_Depth] = nullptr;
    m_CurrentStream = m_Depth > 0 ? &m_ListStreams[m_Depth - 1] : m_MainStream;
    if (list != nullptr)
        list->Release(kMemGfxDevice);
}

void GfxDeviceWorker::DoCallDisplayList(ThreadedStreamBuffer& stream)
{
    ThreadedDisplayList* list = stream.ReadValueType<ThreadedDisplayList*>();
    // A call read from a body is replayed as often as the body: the replay
    // takes its own reference, which the list's end command drops.
    const bool fromBody = m_Depth > 0;
    if (m_Depth >= m_SlotCount)
    {
        // Past the slots: keep the stream in step and skip the list.
        LogError(FormatString("Display lists nest deeper than %d levels: the call is skipped", m_SlotCount));
        stream.GetReadDataPointer(list->GetPatchValueBytes());
        if (!fromBody)
            list->Release(kMemGfxDevice);
        return;
    }
    if (fromBody)
        list->AddRef();
    for (int kind = 0; kind < kPatchKindCount; ++kind)
    {
        const size_t size = GetPatchValueSize(kind);
        for (const DisplayListPatch& patch : list->GetPatches(kind))
        {
            const void* value = stream.GetReadDataPointer(size);
            if (patch.position >= 0 && size_t(patch.position) + size <= list->GetBody().size())
                std::memcpy(list->GetBody().data() + patch.position, value, size);
        }
    }
    PushDisplayList(list);
}

void GfxDeviceWorker::RunDisplayListImmediate(ThreadedDisplayList* list)
{
    if (m_Depth >= m_SlotCount)
    {
        LogError(FormatString("Display lists nest deeper than %d levels: the call is skipped", m_SlotCount));
        return;
    }
    list->AddRef();
    const int outer = m_Depth;
    PushDisplayList(list);
    while (m_Depth > outer && !HasFailed())
        RunCommand(*m_CurrentStream);
}
