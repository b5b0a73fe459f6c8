#include "Runtime/Files/AsyncReadManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <sched.h>
#include <string>
#include <thread>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Files/VirtualFileSystem.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Runtime/Files/FileSystemTestSupport.h"

namespace
{
bool WaitUntil(const std::function<bool()>& condition, double seconds = 30)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits for the command on a thread of its own, so that a wait that never
// ends fails the test instead of hanging it.
bool WaitDoneWithin(AsyncReadManager& manager, AsyncReadCommand& command, double seconds = 30)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread waiter([&manager, &command, done] {
        manager.WaitDone(command);
        done->store(true);
    });
    if (!WaitUntil([&] { return done->load(); }, seconds))
    {
        waiter.detach();
        return false;
    }
    waiter.join();
    return true;
}

std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return bytes;
}

void Prepare(AsyncReadCommand& command, const std::string& path, void* buffer, uint32_t size, uint64_t offset)
{
    command.fileName = path.c_str();
    command.buffer = buffer;
    command.size = size;
    command.offset = offset;
    command.kind = kAsyncReadKindRead;
}

// Paths beginning with "gate:" read as zeros, but only once the gate opens:
// it holds the read thread inside a command.
class GateHandler : public ForwardingHandler
{
public:
    GateHandler() : ForwardingHandler("gate:") {}

    void Release() { m_Open.store(true); }
    bool Entered() const { return m_Entered.load(); }

    bool Open(VfsEntry& entry, FilePermission, int) override
    {
        entry.SetHandlers(this, this);
        return true;
    }
    bool ReadAt(VfsEntry&, uint64_t, uint64_t size, void* buffer, uint64_t* read) override
    {
        m_Entered.store(true);
        WaitUntil([this] { return m_Open.load(); }, 60);
        memset(buffer, 0, size);
        *read = size;
        return true;
    }
    bool Close(VfsEntry&) override { return true; }
    void ReleaseEntry(VfsEntry&) override {}
    uint64_t GetSize(VfsEntry&) override { return 0; }
    EngineString ToAbsolute(const char* path) override { return EngineString(path); }
    bool IsDir(VfsEntry&) override { return false; }
    bool CreateAsDir(VfsEntry&) override { return false; }
    bool Exists(VfsEntry&) override { return true; }

private:
    std::atomic<bool> m_Open{false};
    std::atomic<bool> m_Entered{false};
};

class AsyncReadManagerTests : public testing::Test
{
protected:
    std::string MakeFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_Folder / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    TemporaryFolder m_Folder;
};
}

TEST_F(AsyncReadManagerTests, ReadsSizeBytesAtTheOffset)
{
    const std::string bytes = Pattern(10000, 7);
    const std::string path = MakeFile("data.bin", bytes);
    AsyncReadManager manager;
    const struct { uint64_t offset; uint32_t size; } cases[] = {{0, 10000}, {1234, 4096}, {9999, 1}, {10000, 0}};
    for (const auto& c : cases)
    {
        std::vector<char> buffer(c.size + 1, 'x');
        AsyncReadCommand command;
        Prepare(command, path, buffer.data(), c.size, c.offset);
        manager.Request(command);
        ASSERT_TRUE(WaitDoneWithin(manager, command)) << c.offset;
        EXPECT_EQ(kAsyncReadDone, command.GetStatus()) << c.offset;
        EXPECT_EQ(0, memcmp(bytes.data() + c.offset, buffer.data(), c.size)) << c.offset;
        EXPECT_EQ('x', buffer[c.size]) << c.offset;
    }
}

TEST_F(AsyncReadManagerTests, WaitOnACommandNeverRequestedReturnsAtOnce)
{
    AsyncReadManager manager;
    AsyncReadCommand command;
    EXPECT_EQ(kAsyncReadNotRequested, command.GetStatus());
    ASSERT_TRUE(WaitDoneWithin(manager, command, 5));
    EXPECT_EQ(kAsyncReadNotRequested, command.GetStatus());
}

TEST_F(AsyncReadManagerTests, ReadAcrossTheEndFailsAndZeroesWhatWasNotRead)
{
    const std::string bytes = Pattern(1000, 3);
    const std::string path = MakeFile("short.bin", bytes);
    AsyncReadManager manager;
    std::vector<unsigned char> buffer(600, 0xCD);
    AsyncReadCommand command;
    Prepare(command, path, buffer.data(), 500, 800);
    manager.Request(command);
    ASSERT_TRUE(WaitDoneWithin(manager, command));
    EXPECT_EQ(kAsyncReadFailed, command.GetStatus());
    EXPECT_EQ(0, memcmp(bytes.data() + 800, buffer.data(), 200));
    for (size_t i = 200; i < 500; ++i)
        ASSERT_EQ(0, buffer[i]) << i;
    EXPECT_EQ(0xCD, buffer[500]);
}

TEST_F(AsyncReadManagerTests, UnknownKindFailsAndLeavesTheBufferAlone)
{
    const std::string path = MakeFile("data.bin", Pattern(64, 1));
    AsyncReadManager manager;
    std::vector<unsigned char> buffer(64, 0xCD);
    AsyncReadCommand command;
    Prepare(command, path, buffer.data(), 64, 0);
    command.kind = 7;
    manager.Request(command);
    ASSERT_TRUE(WaitDoneWithin(manager, command));
    EXPECT_EQ(kAsyncReadFailed, command.GetStatus());
    EXPECT_EQ(std::vector<unsigned char>(64, 0xCD), buffer);
}

// Opening a missing file retries for about a second, so the missing-file
// cases share one test: the failure, the zeroed buffer, the message, and a
// close of a path that is not cached.
TEST_F(AsyncReadManagerTests, MissingFileFailsWithItsMessage)
{
    const std::string missing = m_Folder / "missing.bin";
    AsyncReadManager manager;
    LogCapture log;
    std::vector<unsigned char> buffer(32, 0xCD);
    AsyncReadCommand command;
    Prepare(command, missing, buffer.data(), 32, 0);
    manager.Request(command);
    ASSERT_TRUE(WaitDoneWithin(manager, command));
    EXPECT_EQ(kAsyncReadFailed, command.GetStatus());
    EXPECT_EQ(std::vector<unsigned char>(32, 0), buffer);
    EXPECT_EQ(1u, log.CountContaining("Could not open file " + missing + " for read"));
    EXPECT_EQ(kLogModeError, log.Entries().back().mode);

    manager.CloseCachedFile(missing.c_str());
    manager.CloseCachedFile("never/opened.bin");
    EXPECT_EQ(1u, log.Count());
}

TEST_F(AsyncReadManagerTests, CacheReplacesTheLeastRecentlyUsedFileAndClearsAFailedSlot)
{
    ForwardingHandler seam(m_Folder.Path());
    std::string paths[7];
    for (int i = 0; i < 7; ++i)
        paths[i] = MakeFile("f" + std::to_string(i), Pattern(16, i));
    AsyncReadFileCache cache;
    for (int round = 0; round < 2; ++round)
    {
        for (int i = 0; i < 5; ++i)
            ASSERT_NE(nullptr, cache.Open(paths[i].c_str()));
    }
    EXPECT_EQ(5, seam.m_Opens);
    // Slot 0 held f0, used longest ago.
    ASSERT_NE(nullptr, cache.Open(paths[5].c_str()));
    EXPECT_EQ(6, seam.m_Opens);
    EXPECT_EQ(paths[5], cache.GetSlotPath(0));
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(paths[i], cache.GetSlotPath(i));
    // f1 is now the oldest: a missing file takes its slot, and the failure
    // leaves that slot empty, to be taken first by the next new file.
    {
        LogCapture log;
        EXPECT_EQ(nullptr, cache.Open((m_Folder / "missing").c_str()));
        EXPECT_TRUE(log.Contains("Could not open file"));
    }
    EXPECT_STREQ("", cache.GetSlotPath(1));
    const int opensBefore = seam.m_Opens;
    ASSERT_NE(nullptr, cache.Open(paths[6].c_str()));
    EXPECT_EQ(paths[6], cache.GetSlotPath(1));
    for (int i : {2, 3, 4, 5, 6})
        ASSERT_NE(nullptr, cache.Open(paths[i].c_str()));
    EXPECT_EQ(opensBefore + 1, seam.m_Opens);

    cache.Close(paths[3].c_str());
    EXPECT_STREQ("", cache.GetSlotPath(3));
    cache.Close("not cached");
    cache.CloseAll();
    for (int i = 0; i < AsyncReadFileCache::kSlotCount; ++i)
        EXPECT_STREQ("", cache.GetSlotPath(i));
}

TEST_F(AsyncReadManagerTests, SixthFileReopensTheLeastRecentlyUsedOneAndClosedFilesReopen)
{
    ForwardingHandler seam(m_Folder.Path());
    std::string paths[6];
    for (int i = 0; i < 6; ++i)
        paths[i] = MakeFile("f" + std::to_string(i), Pattern(16, i));
    AsyncReadManager manager;
    auto read = [&](int file) {
        char buffer[16];
        AsyncReadCommand command;
        Prepare(command, paths[file], buffer, 16, 0);
        manager.Request(command);
        ASSERT_TRUE(WaitDoneWithin(manager, command));
        ASSERT_EQ(kAsyncReadDone, command.GetStatus());
        ASSERT_EQ(0, memcmp(Pattern(16, file).data(), buffer, 16));
    };
    for (int i = 0; i < 5; ++i)
        read(i);
    read(0);
    EXPECT_EQ(5, seam.m_Opens);
    read(5);  // replaces f1
    read(0);
    EXPECT_EQ(6, seam.m_Opens);
    read(1);
    EXPECT_EQ(7, seam.m_Opens);

    manager.CloseCachedFile(paths[1].c_str());
    read(1);
    EXPECT_EQ(8, seam.m_Opens);

    AsyncReadCommand closeAll;
    closeAll.kind = kAsyncReadKindCloseAll;
    manager.Request(closeAll);
    ASSERT_TRUE(WaitDoneWithin(manager, closeAll));
    EXPECT_EQ(kAsyncReadDone, closeAll.GetStatus());
    read(0);
    EXPECT_EQ(9, seam.m_Opens);
}

// True when the thread is blocked in the kernel (state S in its stat line).
static bool IsSleeping(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

static std::vector<pid_t> ThreadsNamed(const std::string& name)
{
    std::vector<pid_t> found;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return found;
    while (dirent* task = readdir(tasks))
    {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
        std::string each;
        std::getline(comm, each);
        if (each == name)
            found.push_back(static_cast<pid_t>(std::stoi(task->d_name)));
    }
    closedir(tasks);
    return found;
}

static int CountNamed(const std::string& name)
{
    return static_cast<int>(ThreadsNamed(name).size());
}

TEST_F(AsyncReadManagerTests, ReadThreadCarriesItsNameCutToFifteenCharacters)
{
    const int before = CountNamed("AsyncReadManage");
    {
        AsyncReadManager manager;
        EXPECT_TRUE(WaitUntil([&] { return CountNamed("AsyncReadManage") == before + 1; }));
    }
    // The join returns once the thread has let go of its id; on a busy
    // machine the kernel may list the task a moment longer.
    EXPECT_TRUE(WaitUntil([&] { return CountNamed("AsyncReadManage") == before; }));
}

// The read thread looks for more work only briefly after a batch: idle, it
// sleeps, and a request after that still wakes it. Each round lets it fall
// asleep after a read and then asks again.
TEST_F(AsyncReadManagerTests, IdleReadThreadSleepsAndTheNextRequestWakesIt)
{
    const std::string bytes = Pattern(256, 4);
    const std::string path = MakeFile("data.bin", bytes);
    const size_t before = ThreadsNamed("AsyncReadManage").size();
    AsyncReadManager manager;
    std::vector<pid_t> threads;
    ASSERT_TRUE(WaitUntil([&] { threads = ThreadsNamed("AsyncReadManage"); return threads.size() == before + 1; }));
    for (int round = 0; round < 3; ++round)
    {
        char buffer[256];
        AsyncReadCommand command;
        Prepare(command, path, buffer, sizeof(buffer), 0);
        manager.Request(command);
        ASSERT_TRUE(WaitDoneWithin(manager, command)) << round;
        ASSERT_EQ(kAsyncReadDone, command.GetStatus()) << round;
        EXPECT_EQ(0, memcmp(bytes.data(), buffer, sizeof(buffer))) << round;
        // Every thread of that name sleeps: the new one among them.
        EXPECT_TRUE(WaitUntil([&] {
            for (pid_t thread : ThreadsNamed("AsyncReadManage"))
                if (!IsSleeping(thread))
                    return false;
            return true;
        }, 5)) << round;
    }
}

TEST_F(AsyncReadManagerTests, OffsetsPastFourGigabytesReadTheRightBytes)
{
    const std::string path = m_Folder / "sparse.bin";
    const uint64_t kFourGiB = uint64_t(1) << 32;
    const char marker[] = "MARKER!";
    {
        int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ftruncate(fd, off_t(5) * 1024 * 1024 * 1024));
        ASSERT_EQ(ssize_t(sizeof(marker)), pwrite(fd, marker, sizeof(marker), off_t(kFourGiB + 4096)));
        close(fd);
    }
    AsyncReadManager manager;
    const struct { uint64_t offset; const char* expected; } cases[] = {
        {kFourGiB + 4096, marker},
        {4096, "\0\0\0\0\0\0\0"},
    };
    for (const auto& c : cases)
    {
        char buffer[sizeof(marker)];
        memset(buffer, 0x55, sizeof(buffer));
        AsyncReadCommand command;
        Prepare(command, path, buffer, sizeof(marker), c.offset);
        manager.Request(command);
        ASSERT_TRUE(WaitDoneWithin(manager, command));
        EXPECT_EQ(kAsyncReadDone, command.GetStatus()) << c.offset;
        EXPECT_EQ(0, memcmp(c.expected, buffer, sizeof(marker))) << c.offset;
    }
}

// Commands on the requesters' stacks, each reused the moment its wait
// returns: the read thread must be done with a command once it is final.
TEST_F(AsyncReadManagerTests, CommandsReusedAtOnceByFourThreads)
{
    const std::string bytes = Pattern(64 * 1024, 11);
    const std::string path = MakeFile("shared.bin", bytes);
    AsyncReadManager manager;
    constexpr int kThreads = 4;
    const int requests = 2000;
    std::atomic<int> finished{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < requests; ++i)
            {
                char buffer[64];
                const uint64_t offset = uint64_t((t * requests + i) * 61 % (64 * 1024 - 64));
                AsyncReadCommand command;
                Prepare(command, path, buffer, sizeof(buffer), offset);
                manager.Request(command);
                manager.WaitDone(command);
                if (command.GetStatus() != kAsyncReadDone || memcmp(bytes.data() + offset, buffer, sizeof(buffer)) != 0)
                    wrong.fetch_add(1);
            }
            finished.fetch_add(1);
        });
    }
    const bool done = WaitUntil([&] { return finished.load() == kThreads; }, 120);
    for (std::thread& thread : threads)
        done ? thread.join() : thread.detach();
    ASSERT_TRUE(done);
    EXPECT_EQ(0, wrong.load());
}

namespace
{
// The gate's paths, read at once as their offset's low byte; the reads made
// on the thread named at construction and on any other are counted.
class ThreadCountingHandler : public GateHandler
{
public:
    explicit ThreadCountingHandler(pid_t waiter) : m_Waiter(waiter) {}
    bool ReadAt(VfsEntry&, uint64_t offset, uint64_t size, void* buffer, uint64_t* read) override
    {
        (static_cast<pid_t>(syscall(SYS_gettid)) == m_Waiter ? m_OnWaiter : m_Elsewhere).fetch_add(1);
        memset(buffer, static_cast<int>(offset & 0xFF), size);
        *read = size;
        return true;
    }
    int OnWaiter() const { return m_OnWaiter.load(); }
    int Elsewhere() const { return m_Elsewhere.load(); }

private:
    pid_t m_Waiter;
    std::atomic<int> m_OnWaiter{0};
    std::atomic<int> m_Elsewhere{0};
};
}

// With one processor the read thread can only serve once the waiter yields;
// a waiter that finds its command still queued and the read thread between
// batches serves it itself. Every read still gives its own bytes.
TEST_F(AsyncReadManagerTests, OnOneProcessorAWaiterServesItsOwnQueuedCommands)
{
    cpu_set_t allowed;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(allowed), &allowed));
    int processor = 0;
    while (!CPU_ISSET(processor, &allowed))
        ++processor;
    std::atomic<int> wrong{0};
    std::atomic<int> onWaiter{0};
    std::atomic<int> elsewhere{0};
    std::atomic<bool> finished{false};
    // The read thread takes its creator's processor set.
    std::thread requester([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor, &one);
        if (sched_setaffinity(0, sizeof(one), &one) != 0)
            wrong.fetch_add(1000000);
        ThreadCountingHandler handler(static_cast<pid_t>(syscall(SYS_gettid)));
        {
            AsyncReadManager manager;
            for (int i = 0; i < 2000; ++i)
            {
                unsigned char buffer[16];
                AsyncReadCommand command;
                Prepare(command, "gate:/counted", buffer, sizeof(buffer), uint64_t(i));
                manager.Request(command);
                manager.WaitDone(command);
                if (command.GetStatus() != kAsyncReadDone || buffer[0] != (unsigned char)(i & 0xFF) ||
                    buffer[15] != (unsigned char)(i & 0xFF))
                    wrong.fetch_add(1);
            }
        }
        onWaiter.store(handler.OnWaiter());
        elsewhere.store(handler.Elsewhere());
        finished.store(true);
    });
    const bool done = WaitUntil([&] { return finished.load(); }, 120);
    done ? requester.join() : requester.detach();
    ASSERT_TRUE(done);
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(2000, onWaiter.load() + elsewhere.load());
    EXPECT_GT(onWaiter.load(), 0);
}

// A waiter that went to sleep on a command the read thread holds reads it as in
// progress meanwhile and is woken once by its completion: the same command,
// requested again, keeps its next waiter asleep until that read is done.
TEST_F(AsyncReadManagerTests, ASleepingWaiterIsWokenOnceByTheCompletionOfItsCommand)
{
    AsyncReadManager manager;
    char held[8];
    AsyncReadCommand command;
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        GateHandler gate;
        Prepare(command, "gate:/held", held, sizeof(held), 0);
        manager.Request(command);
        ASSERT_TRUE(WaitUntil([&] { return gate.Entered(); }));
        std::atomic<pid_t> waiterID{0};
        std::atomic<bool> woken{false};
        std::thread waiter([&] {
            waiterID.store(static_cast<pid_t>(syscall(SYS_gettid)));
            manager.WaitDone(command);
            woken.store(true);
        });
        ASSERT_TRUE(WaitUntil([&] { return waiterID.load() != 0 && IsSleeping(waiterID.load()); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(woken.load());
        EXPECT_EQ(kAsyncReadInProgress, command.GetStatus());
        gate.Release();
        if (!WaitUntil([&] { return woken.load(); }))
        {
            waiter.detach();
            FAIL() << "the sleeping waiter was never woken";
        }
        waiter.join();
        EXPECT_EQ(kAsyncReadDone, command.GetStatus());
        // The cached file holds this round's gate.
        manager.CloseCachedFile("gate:/held");
    }
}

TEST_F(AsyncReadManagerTests, DestructionFailsPendingCommandsAndWakesTheirWaiter)
{
    GateHandler gate;
    const std::string path = MakeFile("data.bin", Pattern(32, 5));
    AsyncReadManager* manager = new AsyncReadManager();
    char held[8];
    AsyncReadCommand blocking;
    Prepare(blocking, "gate:/held", held, sizeof(held), 0);
    manager->Request(blocking);
    ASSERT_TRUE(WaitUntil([&] { return gate.Entered(); }));

    std::vector<unsigned char> buffers[3];
    AsyncReadCommand pending[3];
    for (int i = 0; i < 3; ++i)
    {
        buffers[i].assign(32, 0xCD);
        Prepare(pending[i], path, buffers[i].data(), 32, 0);
        manager->Request(pending[i]);
    }
    std::atomic<bool> waiting{false};
    std::atomic<bool> woken{false};
    std::thread waiter([&] {
        waiting.store(true);
        manager->WaitDone(pending[1]);
        woken.store(true);
    });
    // The destruction cannot finish while the gate holds the read thread; give
    // the waiter time to block on its command first.
    ASSERT_TRUE(WaitUntil([&] { return waiting.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::atomic<bool> destroyed{false};
    std::atomic<pid_t> destroyerID{0};
    std::thread destroyer([&] {
        destroyerID.store(static_cast<pid_t>(syscall(SYS_gettid)));
        delete manager;
        destroyed.store(true);
    });
    // Released only once the destroyer raised the quit flag and sleeps in the
    // join; otherwise the read thread would rightly go on to the next batch.
    ASSERT_TRUE(WaitUntil([&] { return destroyerID.load() != 0 && IsSleeping(destroyerID.load()); }));
    gate.Release();
    if (!WaitUntil([&] { return woken.load() && destroyed.load(); }))
    {
        waiter.detach();
        destroyer.detach();
        FAIL() << "a waiter on a pending command was never woken";
    }
    waiter.join();
    destroyer.join();
    EXPECT_EQ(kAsyncReadDone, blocking.GetStatus());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(kAsyncReadFailed, pending[i].GetStatus()) << i;
        EXPECT_EQ(std::vector<unsigned char>(32, 0), buffers[i]) << i;
    }
}

namespace
{
bool WaitBriefly(const std::function<bool()>& condition, double seconds = 5)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

// One round of a waiter blocked on a command the manager is destroyed with.
// The manager lives in storage the round owns; once it is destroyed the
// storage is overwritten as reused memory would be, with every 32-bit word 1:
// to a mutex that reads as held by another thread, so a woken waiter that
// touched the manager again would never return.
struct DestroyedUnderAWaiter
{
    alignas(AsyncReadManager) unsigned char storage[sizeof(AsyncReadManager)];
    GateHandler gate;
    char held[8];
    AsyncReadCommand blocking;
    unsigned char buffer[16];
    AsyncReadCommand pending;
    std::atomic<pid_t> waiterID{0};
    std::atomic<pid_t> destroyerID{0};
    std::atomic<bool> woken{false};
    std::atomic<bool> destroyed{false};
};
} // namespace

TEST_F(AsyncReadManagerTests, WaiterWokenByTheDestructionReturnsWithTheFailureWithoutTouchingTheManager)
{
    const std::string path = MakeFile("data.bin", Pattern(16, 3));
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        // Left to leak when a round fails: its threads may still use it.
        DestroyedUnderAWaiter* state = new DestroyedUnderAWaiter();
        AsyncReadManager* manager = new (state->storage) AsyncReadManager();
        Prepare(state->blocking, "gate:/held", state->held, sizeof(state->held), 0);
        manager->Request(state->blocking);
        ASSERT_TRUE(WaitBriefly([&] { return state->gate.Entered(); }));
        memset(state->buffer, 0xCD, sizeof(state->buffer));
        Prepare(state->pending, path, state->buffer, sizeof(state->buffer), 0);
        manager->Request(state->pending);
        std::thread waiter([state, manager] {
            state->waiterID.store(static_cast<pid_t>(syscall(SYS_gettid)));
            manager->WaitDone(state->pending);
            state->woken.store(true);
        });
        ASSERT_TRUE(WaitBriefly([&] { return state->waiterID.load() != 0 && IsSleeping(state->waiterID.load()); }));
        std::thread destroyer([state, manager] {
            state->destroyerID.store(static_cast<pid_t>(syscall(SYS_gettid)));
            manager->~AsyncReadManager();
            uint32_t* words = reinterpret_cast<uint32_t*>(state->storage);
            for (size_t i = 0; i < sizeof(state->storage) / sizeof(uint32_t); ++i)
                words[i] = 1;
            state->destroyed.store(true);
        });
        // The read thread is let go only once the quit flag is up (the
        // destroyer sleeps in the join), so the pending command stays unserved.
        ASSERT_TRUE(WaitBriefly([&] { return state->destroyerID.load() != 0 && IsSleeping(state->destroyerID.load()); }));
        state->gate.Release();
        if (!WaitBriefly([&] { return state->woken.load() && state->destroyed.load(); }, 1))
        {
            waiter.detach();
            destroyer.detach();
            FAIL() << "the waiter did not return once the manager was destroyed";
        }
        waiter.join();
        destroyer.join();
        EXPECT_EQ(kAsyncReadDone, state->blocking.GetStatus());
        EXPECT_EQ(kAsyncReadFailed, state->pending.GetStatus());
        EXPECT_EQ(std::vector<unsigned char>(sizeof(state->buffer), 0),
                  std::vector<unsigned char>(state->buffer, state->buffer + sizeof(state->buffer)));
        delete state;
    }
}

TEST_F(AsyncReadManagerTests, GlobalInstanceServesTheFreeFunctions)
{
    const std::string path = MakeFile("data.bin", Pattern(100, 9));
    EXPECT_EQ(nullptr, GetAsyncReadManager());
    CreateAsyncReadManager();
    AsyncReadManager* manager = GetAsyncReadManager();
    ASSERT_NE(nullptr, manager);
    CreateAsyncReadManager();
    EXPECT_EQ(manager, GetAsyncReadManager());
    char buffer[100];
    AsyncReadCommand command;
    Prepare(command, path, buffer, sizeof(buffer), 0);
    AsyncReadRequest(command);
    AsyncReadWaitDone(command);
    EXPECT_EQ(kAsyncReadDone, command.GetStatus());
    EXPECT_EQ(0, memcmp(Pattern(100, 9).data(), buffer, 100));
    AsyncReadCloseCachedFile(path.c_str());
    DestroyAsyncReadManager();
    EXPECT_EQ(nullptr, GetAsyncReadManager());
}

namespace
{
// Bytes that do not repeat within a few megabytes, so a block read from the
// wrong offset cannot match.
std::string Unrepeating(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(((i ^ (i >> 8) ^ (i >> 16)) * 131 + seed) & 0xFF);
    return bytes;
}

// Counts the reads that reach the file.
class CountingReadsHandler : public ForwardingHandler
{
public:
    using ForwardingHandler::ForwardingHandler;
    bool ReadAt(VfsEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* read) override
    {
        ++m_Reads;
        return ForwardingHandler::ReadAt(entry, offset, size, buffer, read);
    }
    std::atomic<int> m_Reads{0};
};

// The file cacher's way: fixed blocks, the last one only what the file holds.
// Answers the number of blocks; every one must be done with the file's bytes.
size_t ReadBlockByBlock(AsyncReadManager& manager, const std::string& path, const std::string& bytes,
    size_t blockSize, size_t* completedAtRequest = nullptr)
{
    std::vector<char> buffer(blockSize);
    size_t blocks = 0;
    for (size_t offset = 0; offset < bytes.size(); offset += blockSize, ++blocks)
    {
        const size_t size = std::min(blockSize, bytes.size() - offset);
        AsyncReadCommand command;
        Prepare(command, path, buffer.data(), static_cast<uint32_t>(size), offset);
        manager.Request(command);
        if (completedAtRequest != nullptr && command.GetStatus() == kAsyncReadDone)
            ++*completedAtRequest;
        manager.WaitDone(command);
        EXPECT_EQ(kAsyncReadDone, command.GetStatus()) << offset;
        EXPECT_EQ(0, memcmp(bytes.data() + offset, buffer.data(), size)) << offset;
    }
    return blocks;
}
}

TEST_F(AsyncReadManagerTests, AFileReadBlockByBlockGetsEveryBlockRightFromFarFewerFileReads)
{
    CountingReadsHandler seam(m_Folder.Path());
    // Blocks that straddle the ends of the windows, and a short last one.
    const std::string bytes = Unrepeating(3 * AsyncReadAhead::kWindowSize + 1000, 1);
    const std::string path = MakeFile("data.bin", bytes);
    AsyncReadManager manager;
    const size_t blocks = ReadBlockByBlock(manager, path, bytes, 7168);
    EXPECT_GT(seam.m_Reads.load(), 0);
    EXPECT_LT(static_cast<size_t>(seam.m_Reads.load()), blocks / 4);

    // Past the end still fails, with nothing of the window in the buffer.
    std::vector<char> buffer(7168, 'x');
    AsyncReadCommand beyond;
    Prepare(beyond, path, buffer.data(), 7168, bytes.size() - 100);
    manager.Request(beyond);
    ASSERT_TRUE(WaitDoneWithin(manager, beyond));
    EXPECT_EQ(kAsyncReadFailed, beyond.GetStatus());
    EXPECT_EQ(0, memcmp(bytes.data() + bytes.size() - 100, buffer.data(), 100));
    EXPECT_EQ(std::string(7168 - 100, '\0'), std::string(buffer.data() + 100, 7168 - 100));
}

TEST_F(AsyncReadManagerTests, BlocksTheReadAheadHoldsCompleteOnTheRequestingThread)
{
    const std::string bytes = Unrepeating(2 * AsyncReadAhead::kWindowSize, 2);
    const std::string path = MakeFile("data.bin", bytes);
    AsyncReadManager manager;
    size_t atRequest = 0;
    const size_t blocks = ReadBlockByBlock(manager, path, bytes, 4096, &atRequest);
    // Only the blocks that start a window go to the read thread, and at most
    // one more per window that meets the thread still finishing the last.
    EXPECT_GT(atRequest, blocks / 2);
}

TEST_F(AsyncReadManagerTests, AClosedOrReplacedFileIsReadAfreshNotFromTheReadAhead)
{
    const std::string before = Unrepeating(AsyncReadAhead::kWindowSize, 3);
    const std::string after = Unrepeating(AsyncReadAhead::kWindowSize, 4);
    const std::string path = MakeFile("data.bin", before);
    AsyncReadManager manager;
    ReadBlockByBlock(manager, path, before.substr(0, 4 * 7168), 7168);
    manager.CloseCachedFile(path.c_str());
    MakeFile("data.bin", after);
    ReadBlockByBlock(manager, path, after.substr(0, 4 * 7168), 7168);

    // Five other files push it out of the cache: closed, it may change again.
    for (int i = 0; i < AsyncReadFileCache::kSlotCount; ++i)
    {
        const std::string other = MakeFile("other" + std::to_string(i), Pattern(16, i));
        ReadBlockByBlock(manager, other, Pattern(16, i), 16);
    }
    MakeFile("data.bin", before);
    ReadBlockByBlock(manager, path, before.substr(0, 4 * 7168), 7168);
}

TEST_F(AsyncReadManagerTests, LargeBlocksAreReadStraightOncePerBlock)
{
    CountingReadsHandler seam(m_Folder.Path());
    const size_t blockSize = 2 * AsyncReadAhead::kLargestRead;
    const std::string bytes = Unrepeating(8 * blockSize, 5);
    const std::string path = MakeFile("data.bin", bytes);
    AsyncReadManager manager;
    const size_t blocks = ReadBlockByBlock(manager, path, bytes, blockSize);
    EXPECT_EQ(blocks, static_cast<size_t>(seam.m_Reads.load()));
}
