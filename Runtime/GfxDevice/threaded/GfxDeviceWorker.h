#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/ThreadedStreamBuffer.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

class GfxDevice;
class Thread;
class ThreadedDisplayList;

// The render-thread half of the threaded device: owns the real device and
// runs the commands the client writes, one after the other. Without a
// thread (a client that records or a test) the caller runs the commands
// with RunCommand; the client then runs them itself where it would wait.
//
// Thread safety: Run and RunCommand on the render thread (or the caller
// without one); the semaphores, the counters and the statistics copy are
// shared with the main thread.
class GfxDeviceWorker
{
public:
    GfxDeviceWorker(int displayListSlots, ThreadedStreamBuffer* mainStream);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    virtual void ReportUnhandledCommand(uint32_t lastCommand, uint32_t command);
    virtual int GetThreadAffinity() const { return -1; }
    virtual int GetThreadPriority() const { return 2; }
    virtual void Run();

    // Creates the real device (owned) and, with `startThread`, the render
    // thread, handing the device over to it. Null when no device is made.
    GfxDevice* Startup(GfxDeviceRenderer kind, bool startThread, bool creationArgument);
    // Runs exactly one command of `stream`.
    void RunCommand(ThreadedStreamBuffer& stream);
    // Runs one command of the stream the worker reads now.
    void RunNextCommand() { RunCommand(*m_CurrentStream); }
    // Runs `list` on the calling thread at once (a client that is not threaded).
    void RunDisplayListImmediate(ThreadedDisplayList* list);

    // The reader's side of a data block.
    const void* ReadBufferData(ThreadedStreamBuffer& stream, size_t size, bool borrowed);

    // Data blocks larger than half the main ring do not go through it: the
    // client copies one into a block of its own and writes the block's
    // address, and the worker gives the block back once the command that
    // read it has run. Copying through the ring in chunks would cost the
    // render thread a copy into a contiguous block of its own before the
    // real device's copy. The last block given back (up to 16 MiB) is kept
    // for the next, so a repeated upload does not map and fault in fresh
    // pages every time.
    //
    // The blocks out (written, not yet given back) are held to a budget: a
    // block that would pass it, while others are out and the render thread
    // runs, streams through the ring in chunks instead, which paces the
    // client by the render thread. Without a thread the commands run only
    // where the client waits, and a block is always taken.
    //
    // Thread safety: HasRoomForDataBlock and TakeDataBlock on the client's
    // thread, the giving back on the thread that runs the commands; the
    // spare block and the count of bytes out change atomically.
    static constexpr size_t kDataBlockBudget = 64 * 1024 * 1024;
    bool HasRoomForDataBlock(size_t size) const;
    // Room for `size` bytes; null when no memory could be had (the bytes then stream).
    void* TakeDataBlock(size_t size);
    size_t GetDataBlockBytesOut() const { return m_DataBlockBytesOut.load(std::memory_order_acquire); }
    void ReleaseScratch();

    void GetStatisticsCopy(GfxDeviceStats& out);
    void WaitForFence(uint32_t fence);
    void WaitForPresent();
    // Until the worker has given `signals` completion signals in all (the
    // client's count of its waits), taking one; watches the count for
    // `spins` pauses before it sleeps (a short wait ends sooner so than
    // through the system's wake-up).
    void WaitForCompletion(uint32_t signals, int spins);

    bool HasThread() const { return m_Thread != nullptr; }
    bool IsRunningOnRenderThread() const;
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    // Set after an unknown command: nothing more is decoded.
    bool HasFailed() const { return m_Failed.load(std::memory_order_acquire); }
    bool HasQuit() const { return m_Quit.load(); }
    uint32_t GetCompletedFence() const { return m_CompletedFence.load(std::memory_order_acquire); }
    uint32_t GetLastPresentedFrame() const { return m_LastPresentedFrame.load(std::memory_order_acquire); }
    int GetDisplayListDepth() const { return m_Depth; }
    bool OwnsDevice() const { return m_OwnsDevice; }
    // Counts of signals given, for a caller that runs the commands itself.
    uint32_t GetCompletionSignals() const { return m_CompletionSignals.load(std::memory_order_acquire); }
    uint32_t GetPresentSignals() const { return m_PresentSignals.load(std::memory_order_acquire); }

private:
    static uint32_t ThreadEntry(void* worker);
    void ReturnHeldDataBlocks();
    static void FreeDataBlock(void* block);
    void SignalCompletion();
    void SignalPresent();
    void Fail(uint32_t command);
    void PushDisplayList(ThreadedDisplayList* list);
    void PopDisplayList();
    bool RunStateCommand(ThreadedStreamBuffer& stream, uint32_t id);
    bool RunResourceCommand(ThreadedStreamBuffer& stream, uint32_t id);
    bool RunFrameCommand(ThreadedStreamBuffer& stream, uint32_t id);
    bool RunComputeCommand(ThreadedStreamBuffer& stream, uint32_t id);
    // The second halves of the four switches, which their first halves' defaults reach.
    bool RunShaderAndBatchCommand(ThreadedStreamBuffer& stream, uint32_t id);
    bool RunTextureAndBufferCommand(ThreadedStreamBuffer& stream, uint32_t id);
    bool RunComputeProgramCommand(ThreadedStreamBuffer& stream, uint32_t id);
    bool RunDrawAndSurfaceCommand(ThreadedStreamBuffer& stream, uint32_t id);
    bool Dispatch(ThreadedStreamBuffer& stream, uint32_t id);

    // Command groups (one handler per command kind with a payload of its own).
    void DoClear(ThreadedStreamBuffer& stream);
    void DoSetShaders(ThreadedStreamBuffer& stream);
    void DoSetRenderTargets(ThreadedStreamBuffer& stream);
    void DoUploadTexture2D(ThreadedStreamBuffer& stream);
    void DoUploadTextureSubData2D(ThreadedStreamBuffer& stream);
    void DoUploadTextureCube(ThreadedStreamBuffer& stream);
    void DoUploadTexture3D(ThreadedStreamBuffer& stream);
    void DoUpdateBuffer(ThreadedStreamBuffer& stream);
    void DoEndBufferWrite(ThreadedStreamBuffer& stream);
    void DoDrawBuffers(ThreadedStreamBuffer& stream);
    void DoChunkRelease(ThreadedStreamBuffer& stream);
    void DoChunkDraw(ThreadedStreamBuffer& stream);
    const DynamicVBOChunkHandle* FindRealChunk(int32_t clientID) const;
    void DoPresent(ThreadedStreamBuffer& stream);
    void DoCallDisplayList(ThreadedStreamBuffer& stream);
    void DoSurfacePlatform(ThreadedStreamBuffer& stream, bool color);
    void DoUpdateComputeConstantBuffers(ThreadedStreamBuffer& stream);
    void DoUpdateComputeResources(ThreadedStreamBuffer& stream);
    void DoCreateGpuProgram(ThreadedStreamBuffer& stream);
    void DoSkinOnGPU(ThreadedStreamBuffer& stream);
    void DoReadBack(ThreadedStreamBuffer& stream, uint32_t id);
    void DoStreamSwitch(ThreadedStreamBuffer& stream, uint32_t id);
    bool DoNamed(ThreadedStreamBuffer& stream, uint32_t id);

    GfxDevice* m_RealDevice = nullptr;
    Thread* m_Thread = nullptr;
    ThreadedStreamBuffer* m_CurrentStream;
    ThreadedStreamBuffer* m_MainStream;
    int m_SlotCount;
    ThreadedStreamBuffer* m_ListStreams;
    ThreadedDisplayList** m_Lists;
    int m_Depth = 0;
    dynamic_array<uint8_t> m_Scratch;
    // The blocks the running command has read, chained through their headers.
    void* m_HeldBlocks = nullptr;
    // The running command read the caller's own bytes: its client waits for it.
    bool m_SignalAfterCommand = false;
    std::atomic<void*> m_SpareBlock{nullptr};
    std::atomic<size_t> m_DataBlockBytesOut{0};
    Semaphore m_PresentSemaphore;
    Semaphore m_FenceSemaphore;
    Semaphore m_CompletionSemaphore;
    std::atomic<uint32_t> m_CompletedFence{0};
    std::atomic<uint32_t> m_CompletionSignals{0};
    std::atomic<uint32_t> m_PresentSignals{0};
    std::atomic<uint32_t> m_LastPresentedFrame{0};
    GfxDeviceStats m_StatsCopy;
    Mutex m_StatsMutex;
    bool m_OwnsDevice = true;
    std::atomic<bool> m_Quit{false};
    // The real chunks this frame's streamed releases filled, by the client's
    // chunk id (growing), which the chunk draws name.
    struct RealChunk
    {
        int32_t clientID;
        DynamicVBOChunkHandle handle;
    };
    dynamic_array<RealChunk> m_RealChunks;
    double m_ReaderWaitAtFrameStart = 0.0;
    std::atomic<bool> m_Failed{false};
};

// The id of the last command any worker ran (for the unhandled-command message).
uint32_t GetLastGfxCommand();
