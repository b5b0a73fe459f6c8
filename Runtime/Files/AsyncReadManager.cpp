#include "Runtime/Files/AsyncReadManager.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Platform/Foundation/ProcessorCount.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/SpinWait.h"

namespace
{
// The read thread looks for more work, and a waiter for its command's
// completion, for a short bounded time before either sleeps (SpinFor says
// why). Idle, both sleep as before.
constexpr std::chrono::microseconds kReadThreadSpin(50);
constexpr std::chrono::microseconds kWaiterSpin(20);

// With one processor the waiter and the read thread take turns on it: a look
// that pauses instead of yielding only keeps the other from running, so
// there every look past the first round yields.
std::chrono::nanoseconds PauseOnlySpin()
{
    static const std::chrono::nanoseconds s_PauseOnly =
        GetProcessorCount() > 1 ? std::chrono::nanoseconds(kSpinPauseOnly) : std::chrono::nanoseconds(0);
    return s_PauseOnly;
}
}

AsyncReadFileCache::AsyncReadFileCache()
    : m_UseCounter(0)
{
}

void AsyncReadFileCache::Clear(Slot& slot)
{
    m_Ahead.Forget(slot.path.c_str());
    if (slot.file.IsOpen())
        CloseFileAccessor(slot.file);
    slot.path.clear();
    slot.stamp = 0;
}

AsyncReadFileCache::Slot* AsyncReadFileCache::Find(const char* path)
{
    ++m_UseCounter;
    for (Slot& slot : m_Slots)
    {
        if (!slot.path.empty() && slot.path == path)
        {
            slot.stamp = m_UseCounter;
            return &slot;
        }
    }
    return nullptr;
}

File* AsyncReadFileCache::Open(const char* path)
{
    if (Slot* cached = Find(path))
        return &cached->file;
    // Empty slots have stamp 0, so they are taken before any file is closed.
    Slot* oldest = &m_Slots[0];
    for (Slot& slot : m_Slots)
    {
        if (slot.stamp < oldest->stamp)
            oldest = &slot;
    }
    Clear(*oldest);
    if (!oldest->file.Open(path, kReadPermission, kFileFlagRetryOpen))
    {
        LogError(FormatString("Could not open file %s for read", path));
        Clear(*oldest);
        return nullptr;
    }
    oldest->path = path;
    oldest->stamp = m_UseCounter;
    return &oldest->file;
}

void AsyncReadFileCache::Close(const char* path)
{
    for (Slot& slot : m_Slots)
    {
        if (!slot.path.empty() && slot.path == path)
        {
            Clear(slot);
            return;
        }
    }
}

void AsyncReadFileCache::CloseAll()
{
    for (Slot& slot : m_Slots)
        Clear(slot);
}

uint64_t AsyncReadFileCache::Read(const char* path, uint64_t offset, void* buffer, uint64_t size)
{
    File* file = Open(path);
    if (file == nullptr)
        return 0;
    if (m_Ahead.Copy(path, offset, buffer, size) || m_Ahead.Fill(*file, path, offset, buffer, size))
        return size;
    const uint64_t read = file->ReadAt(offset, buffer, size);
    m_Ahead.NoteRead(path, offset, read);
    return read;
}

bool AsyncReadFileCache::ReadAhead(const char* path, uint64_t offset, void* buffer, uint64_t size)
{
    // The read-ahead holds only bytes of a file open in a slot, which is found.
    if (!m_Ahead.Copy(path, offset, buffer, size))
        return false;
    Find(path);
    return true;
}

AsyncReadManager::AsyncReadManager()
    : m_Pending(kMemDynamicArray)
{
    m_Pending.reserve(kInitialListCapacity);
    m_Thread.SetName("AsyncReadManager");
    m_Thread.Run(&ThreadEntry, this);
}

AsyncReadManager::~AsyncReadManager()
{
    // The quit flag goes up before the wake-up, so the thread sees it on waking.
    m_Thread.SignalQuit();
    m_WakeUp.Signal();
    m_Thread.WaitForExit();
    {
        // A waiter may still be serving its own command.
        MutexAutoLock cacheLock(m_CacheMutex);
        m_Cache.CloseAll();
    }
    // Nobody would ever serve these; their waiters would wait for ever.
    dynamic_array<AsyncReadCommand*> unserved(kMemFile);
    {
        MutexAutoLock lock(m_Mutex);
        unserved.assign(m_Pending.begin(), m_Pending.end());
        m_Pending.clear_dealloc();
        m_PendingCount.store(0, std::memory_order_relaxed);
    }
    for (AsyncReadCommand* command : unserved)
        Fail(*command);
}

void AsyncReadManager::Request(AsyncReadCommand& command)
{
    if (ServeOnRequest(command))
        return;
    bool queued;
    {
        MutexAutoLock lock(m_Mutex);
        command.status.store(kAsyncReadInProgress, std::memory_order_relaxed);
        queued = m_Thread.IsRunning();
        if (queued)
        {
            m_Pending.push_back(&command);
            m_PendingCount.store(m_Pending.size());
        }
    }
    // Woken after the unlock, so the woken thread does not block on the lock.
    if (queued)
        WakeReadThread();
    else
        Fail(command);  // without its thread (the system refused it) nothing would finish it
}

void AsyncReadManager::WaitDone(AsyncReadCommand& command)
{
    if (command.GetStatus() != kAsyncReadInProgress || ServeOnWaiter(command))
        return;
    if (SpinFor(
            kWaiterSpin, [&] { return command.GetStatus() != kAsyncReadInProgress; }, PauseOnlySpin()))
        return;
    // Marked as slept on only while still in progress; a completion in
    // between leaves its final status, and nothing is waited for. After the
    // wake-up the manager may be gone (its destruction wakes the waiters of
    // unserved commands): nothing of it is touched.
    int32_t expected = kAsyncReadInProgress;
    if (command.status.compare_exchange_strong(expected, AsyncReadCommand::kInProgressWithSleeper,
            std::memory_order_acq_rel, std::memory_order_acquire))
        command.semaphore.WaitForSignal();
}

bool AsyncReadManager::ServeOnWaiter(AsyncReadCommand& command)
{
    // The usual case with the read thread awake: it has taken the command
    // already, or serves a batch; the mutex it takes for each is left alone.
    if (m_ServingBatch.load(std::memory_order_relaxed) || m_PendingCount.load(std::memory_order_relaxed) == 0)
        return false;
    {
        MutexAutoLock lock(m_Mutex);
        // Commands of a batch are the read thread's until it is served; a
        // manager being destroyed fails what is still queued.
        if (m_ServingBatch.load(std::memory_order_relaxed) || m_Thread.IsQuitSignaled() || m_PendingCount.load(std::memory_order_relaxed) == 0)
            return false;
        AsyncReadCommand** found = std::find(m_Pending.begin(), m_Pending.end(), &command);
        if (found == m_Pending.end())
            return false;
        // Only tried: the read thread holds the cache lock while it takes
        // this mutex to complete a command.
        if (!m_CacheMutex.TryLock())
            return false;
        // Those behind it keep their order.
        std::copy(found + 1, m_Pending.end(), found);
        m_Pending.resize_uninitialized(m_Pending.size() - 1);
        m_PendingCount.store(m_Pending.size(), std::memory_order_relaxed);
    }
    // Completed before the cache lock goes: a destruction waits for that lock,
    // so the manager is alive until the command is final.
    Serve(command);
    m_CacheMutex.Unlock();
    return true;
}

bool AsyncReadManager::ServeOnRequest(AsyncReadCommand& command)
{
    // A look without locks first: with work queued or served the command
    // goes behind it, and the locks are left to the read thread.
    if (command.kind != kAsyncReadKindRead || command.buffer == nullptr ||
        m_PendingCount.load(std::memory_order_relaxed) != 0 || m_ServingBatch.load(std::memory_order_relaxed))
        return false;
    // Only tried, and taken before the mutex (the order of the read thread
    // and the waiters): whoever holds it serves commands requested earlier.
    if (!m_CacheMutex.TryLock())
        return false;
    bool first;
    {
        MutexAutoLock lock(m_Mutex);
        first = m_Pending.empty() && !m_ServingBatch.load(std::memory_order_relaxed) && m_Thread.IsRunning() &&
            !m_Thread.IsQuitSignaled();
    }
    // Commands requested from here on are queued, and the read thread serves
    // them only once it has the cache lock: after this one.
    const bool served =
        first && m_Cache.ReadAhead(command.fileName.c_str(), command.offset, command.buffer, command.size);
    if (served)
        Complete(command, kAsyncReadDone);
    m_CacheMutex.Unlock();
    return served;
}

void AsyncReadManager::CloseCachedFile(const char* path)
{
    AsyncReadCommand command;
    command.fileName = path;
    command.kind = kAsyncReadKindCloseFile;
    Request(command);
    WaitDone(command);
}

uint32_t AsyncReadManager::ThreadEntry(void* self)
{
    static_cast<AsyncReadManager*>(self)->Run();
    return 0;
}

void AsyncReadManager::Run()
{
    dynamic_array<AsyncReadCommand*> batch(kMemFile);
    batch.reserve(kInitialListCapacity);
    for (;;)
    {
        const bool found = SpinFor(
            kReadThreadSpin,
            [this] { return m_PendingCount.load(std::memory_order_relaxed) != 0 || m_Thread.IsQuitSignaled(); },
            PauseOnlySpin());
        if (!found)
            Sleep();
        if (m_Thread.IsQuitSignaled())
            break;
        {
            MutexAutoLock lock(m_Mutex);
            batch.assign(m_Pending.begin(), m_Pending.end());
            m_Pending.clear();
            m_PendingCount.store(0, std::memory_order_relaxed);
            m_ServingBatch.store(!batch.empty(), std::memory_order_relaxed);
        }
        if (batch.empty())
            continue;
        {
            MutexAutoLock cacheLock(m_CacheMutex);
            for (AsyncReadCommand* command : batch)
                Serve(*command);
        }
        batch.clear();
        // A waiter that still sees the flag up spins on its command, which
        // this thread takes on its next look at the queue.
        m_ServingBatch.store(false, std::memory_order_relaxed);
    }
}

// The flag goes up before the last look at the queue, and a requester looks
// at the flag after its command is queued (both sequentially consistent): so
// either this thread sees the command, or the requester sees the flag and
// signals. Exactly one party takes the flag down, and only a requester that
// took it signals, so every signal given is waited for once.
void AsyncReadManager::Sleep()
{
    m_ReadThreadSleeps.store(true);
    if (m_PendingCount.load() == 0 && !m_Thread.IsQuitSignaled())
        m_WakeUp.WaitForSignal();
    else if (!m_ReadThreadSleeps.exchange(false))
        m_WakeUp.WaitForSignal();  // a requester took the flag and signals
}

// Called once the command is queued; nothing to do while the read thread is
// awake, for it looks at the queue before it sleeps.
void AsyncReadManager::WakeReadThread()
{
    if (m_ReadThreadSleeps.load() && m_ReadThreadSleeps.exchange(false))
        m_WakeUp.Signal();
}

void AsyncReadManager::Serve(AsyncReadCommand& command)
{
    switch (command.kind)
    {
        case kAsyncReadKindCloseAll:
            m_Cache.CloseAll();
            Complete(command, kAsyncReadDone);
            break;
        case kAsyncReadKindCloseFile:
            m_Cache.Close(command.fileName.c_str());
            Complete(command, kAsyncReadDone);
            break;
        case kAsyncReadKindRead:
            Complete(command, ServeRead(command) ? kAsyncReadDone : kAsyncReadFailed);
            break;
        default:
            Complete(command, kAsyncReadFailed);
            break;
    }
}

bool AsyncReadManager::ServeRead(AsyncReadCommand& command)
{
    if (command.buffer == nullptr)
        return command.size == 0 && m_Cache.Open(command.fileName.c_str()) != nullptr;
    const uint64_t read = m_Cache.Read(command.fileName.c_str(), command.offset, command.buffer, command.size);
    if (read == command.size)
        return true;
    ZeroUnread(command, read);
    return false;
}

// The caller's buffer usually held an earlier block; what was not read must
// not pass for this one.
void AsyncReadManager::ZeroUnread(AsyncReadCommand& command, uint64_t read)
{
    if (command.kind == kAsyncReadKindRead && command.buffer != nullptr && read < command.size)
        memset(static_cast<char*>(command.buffer) + read, 0, command.size - read);
}

void AsyncReadManager::Fail(AsyncReadCommand& command)
{
    ZeroUnread(command, 0);
    Complete(command, kAsyncReadFailed);
}

// The requester may free the command as soon as it sees the final status, so
// the status is published in one exchange that also tells whether a waiter
// sleeps on it; afterwards the command is touched only to wake that waiter,
// who cannot have left before the signal.
void AsyncReadManager::Complete(AsyncReadCommand& command, AsyncReadStatus status)
{
    const int32_t before = command.status.exchange(status, std::memory_order_acq_rel);
    if (before == AsyncReadCommand::kInProgressWithSleeper)
        command.semaphore.Signal();
}

static AsyncReadManager* s_AsyncReadManager = nullptr;

void CreateAsyncReadManager()
{
    if (s_AsyncReadManager == nullptr)
        s_AsyncReadManager = KEMRA_NEW(AsyncReadManager, kMemFile)();
}

void DestroyAsyncReadManager()
{
    KEMRA_DELETE(s_AsyncReadManager, kMemFile);
    s_AsyncReadManager = nullptr;
}

AsyncReadManager* GetAsyncReadManager()
{
    return s_AsyncReadManager;
}

void AsyncReadRequest(AsyncReadCommand& command)
{
    GetAsyncReadManager()->Request(command);
}

void AsyncReadWaitDone(AsyncReadCommand& command)
{
    GetAsyncReadManager()->WaitDone(command);
}

void AsyncReadCloseCachedFile(const char* path)
{
    GetAsyncReadManager()->CloseCachedFile(path);
}
