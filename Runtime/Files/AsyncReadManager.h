#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Files/AsyncReadAhead.h"
#include "Runtime/Files/FileUtilities.h"

enum AsyncReadStatus : int32_t
{
    kAsyncReadDone = 0,
    kAsyncReadInProgress = 1,
    kAsyncReadFailed = 2,
    kAsyncReadNotRequested = 3,
};

enum AsyncReadKind : int32_t
{
    kAsyncReadKindRead = 0,
    // Close the cached file whose path is the command's.
    kAsyncReadKindCloseFile = 1,
    kAsyncReadKindCloseAll = 2,
};

// One request, owned by the requester, who keeps it alive (and leaves it
// alone) until WaitDone returned or the status is no longer 1. The offset is
// 64-bit: the command only lives in memory, and a 32-bit one would read the
// wrong bytes past 4 GiB.
struct AsyncReadCommand
{
    AsyncReadCommand() : buffer(nullptr), size(0), offset(0), status(kAsyncReadNotRequested), kind(kAsyncReadKindRead),
        reserved(0) {}
    AsyncReadCommand(const AsyncReadCommand&) = delete;
    AsyncReadCommand& operator=(const AsyncReadCommand&) = delete;

    // While a thread sleeps in WaitDone the status holds this in place of
    // kAsyncReadInProgress: whoever completes the command then knows from the
    // value it replaces, without a lock, that it must wake the sleeper.
    static constexpr int32_t kInProgressWithSleeper = 4;

    // Acquire: once it answers 0 or 2, the buffer holds what the worker wrote.
    AsyncReadStatus GetStatus() const
    {
        const int32_t value = status.load(std::memory_order_acquire);
        return static_cast<AsyncReadStatus>(value == kInProgressWithSleeper ? kAsyncReadInProgress : value);
    }

    EngineString fileName;
    // Borrowed; at least `size` bytes. A failed read leaves the bytes it did
    // not read zeroed.
    void* buffer;
    uint32_t size;
    uint64_t offset;
    std::atomic<int32_t> status;
    int32_t kind;
    int32_t reserved;
    // Signalled once for a sleeper in WaitDone (one thread at a time waits).
    Semaphore semaphore;
};

// Up to five open files, least recently used replaced first, and the
// read-ahead of the file read last. Used by one thread at a time: the
// manager's cache lock says which.
class AsyncReadFileCache
{
public:
    static constexpr int kSlotCount = 5;

    AsyncReadFileCache();
    // The open file for `path`, reusing a slot that holds it; null, with
    // "Could not open file %s for read" logged, when it cannot be opened.
    File* Open(const char* path);
    // Closes the slot that holds `path`; nothing when none does.
    void Close(const char* path);
    void CloseAll();
    // Reads `size` bytes at `offset` of `path`, through the read-ahead when
    // the reads of the file run on; the count read, 0 when it cannot be opened.
    uint64_t Read(const char* path, uint64_t offset, void* buffer, uint64_t size);
    // Copies the bytes from the read-ahead when it holds all of them, as a
    // use of the file's slot; false, with nothing done, otherwise.
    bool ReadAhead(const char* path, uint64_t offset, void* buffer, uint64_t size);

    // Which path a slot holds ("" when unused), for tests.
    const char* GetSlotPath(int slot) const { return m_Slots[slot].path.c_str(); }

private:
    struct Slot
    {
        File file;
        EngineString path;
        uint32_t stamp = 0;
    };
    void Clear(Slot& slot);
    // The slot holding `path`, stamped as used now; null when none does.
    Slot* Find(const char* path);

    Slot m_Slots[kSlotCount];
    uint32_t m_UseCounter;
    // Holds bytes only of a file open in a slot: closing it forgets them.
    AsyncReadAhead m_Ahead;
};

// Serves file reads on its own thread "AsyncReadManager", taking every command
// queued since its last wake-up in one batch and serving it without the lock.
// A read whose bytes the read-ahead holds, requested with nothing queued or
// being served before it, is copied by the requester at once: a file read
// block by block then crosses to the read thread once per window, not once
// per block, and completions keep their order.
// A waiter whose command is still queued while the read thread holds no batch
// serves that command itself: it would otherwise only wait for a thread that
// may not be running (asleep, or behind it on a busy processor).
// Thread safety: Request and WaitDone from any thread.
class AsyncReadManager
{
public:
    AsyncReadManager();
    // Stops the thread and closes the cached files. Commands not yet served
    // fail (status 2), and their waiters are woken.
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    // Queues `command` (status 1). The command must not be queued already.
    void Request(AsyncReadCommand& command);
    // Returns once the command is no longer queued or in progress; at once for
    // a command never requested.
    void WaitDone(AsyncReadCommand& command);
    // Closes the cached file for `path` on the read thread and waits for it.
    void CloseCachedFile(const char* path);

private:
    static uint32_t ThreadEntry(void* self);
    void Run();
    // Sleeps on the wake-up semaphore unless work or the quit flag came meanwhile.
    void Sleep();
    void WakeReadThread();
    void Serve(AsyncReadCommand& command);
    // Completes a read from the read-ahead on the calling thread, when nothing
    // is queued or served before it and the file cache is free; false, with
    // nothing done, otherwise.
    bool ServeOnRequest(AsyncReadCommand& command);
    // Takes `command` out of the queue and serves it on the calling thread,
    // when it is queued, the read thread holds no batch and the file cache is
    // free; false, with nothing done, otherwise.
    bool ServeOnWaiter(AsyncReadCommand& command);
    bool ServeRead(AsyncReadCommand& command);
    void Complete(AsyncReadCommand& command, AsyncReadStatus status);
    // Completes a read that was never served: status 2, its buffer zeroed.
    void Fail(AsyncReadCommand& command);
    static void ZeroUnread(AsyncReadCommand& command, uint64_t read);

    static constexpr size_t kInitialListCapacity = 16;

    dynamic_array<AsyncReadCommand*> m_Pending;
    // m_Pending's size, written under the mutex; the read thread reads it
    // without, to see new work while it spins before sleeping.
    std::atomic<size_t> m_PendingCount{0};
    // Up while the read thread is about to sleep or sleeps; a request signals
    // the wake-up semaphore only when it takes the flag down.
    std::atomic<bool> m_ReadThreadSleeps{false};
    // Up from the read thread's taking of a batch (under the mutex) until
    // the batch is served. A waiter that sees it up, or an empty queue,
    // leaves its command to the read thread without taking the mutex.
    std::atomic<bool> m_ServingBatch{false};
    Mutex m_Mutex;
    Thread m_Thread;
    Semaphore m_WakeUp;
    // Held by whoever serves commands: the read thread for a batch, or a
    // waiter for its own command. Taken before m_Mutex when both are held.
    Mutex m_CacheMutex;
    AsyncReadFileCache m_Cache;
};

// The process's instance, created during engine initialisation.
void CreateAsyncReadManager();
void DestroyAsyncReadManager();
// Null before creation and after destruction.
AsyncReadManager* GetAsyncReadManager();
// Request, WaitDone and CloseCachedFile on the process's instance.
void AsyncReadRequest(AsyncReadCommand& command);
void AsyncReadWaitDone(AsyncReadCommand& command);
void AsyncReadCloseCachedFile(const char* path);
