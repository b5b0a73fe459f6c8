/*
 * Times two file operations beside cheaper references: reading a file front to back in chunks, and
 * binding a path to a handler. The two read benchmarks share one temporary file, written by
 * whichever runs first, and open it again inside the timed loop, so the cost of opening is part of
 * the result. The bind benchmark mounts its handlers in the global file system before its loop and
 * unmounts them after it. Its reference copies the same path into a fixed buffer.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Benchmarks/Support/TemporaryFiles.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace
{
constexpr size_t kFileSize = 64u << 20;
// Must divide kFileSize evenly, or the file written would be longer than the size the byte rate is
// worked out from: 67108864 / 65536 is 1024 writes.
constexpr size_t kChunk = 64u << 10;

// One 64 MiB file for the whole run, in the page cache after the first pass.
const std::string& BenchmarkFile()
{
    static const std::string s_Path = [] {
        std::string path = (std::filesystem::temp_directory_path() / "kemra-bench-XXXXXX").string();
        // mkstemp writes the chosen name over the X's in place, so path must be a writable string
        // and holds the real name only after this call.
        int fd = mkstemp(path.data());
        std::vector<char> block(kChunk, 'k');
        for (size_t written = 0; written < kFileSize; written += kChunk)
        {
            // A short write counts as a failure too, and so does a failed mkstemp, whose -1
            // descriptor makes write return -1.
            if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
                abort();
        }
        close(fd);
        return RemovedAtExit(path);
    }();
    return s_Path;
}
}

// Sequential 64 KiB reads of the file through an accessor.
static void BM_FileAccessorSequentialRead(benchmark::State& state)
{
    std::vector<char> buffer(kChunk);
    const std::string& path = BenchmarkFile();
    for (auto _ : state)
    {
        FileAccessor accessor;
        if (!accessor.Open(path.c_str(), kReadPermission))
            abort();
        uint64_t read = 0;
        // The loop ends on the first Read that returns false; the count left in read is not looked
        // at.
        while (accessor.Read(kChunk, buffer.data(), &read))
            benchmark::DoNotOptimize(buffer.data());
    }
    // The rate takes each pass to have read the whole file: 10 passes count as 640 MiB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_FileAccessorSequentialRead)->Unit(benchmark::kMillisecond);

static void BM_FileAccessorSequentialReadReferencePread(benchmark::State& state)
{
    std::vector<char> buffer(kChunk);
    const std::string& path = BenchmarkFile();
    for (auto _ : state)
    {
        int fd = open(path.c_str(), O_RDONLY);
        off_t offset = 0;
        ssize_t read;
        // pread leaves the descriptor's own position alone, so offset has to be advanced by hand.
        // It returns 0 once offset reaches 67108864, and that ends the loop.
        while ((read = pread(fd, buffer.data(), kChunk, offset)) > 0)
        {
            offset += read;
            benchmark::DoNotOptimize(buffer.data());
        }
        close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_FileAccessorSequentialReadReferencePread)->Unit(benchmark::kMillisecond);

namespace
{
// A mounted handler that claims nothing, so binding asks it and moves on.
class DeclineHandler : public FileSystemHandler
{
public:
    bool Open(VfsEntry&, FilePermission, int) override { return false; }
    bool ReadAt(VfsEntry&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(VfsEntry&, uint64_t, void*, uint64_t*) override { return false; }
    bool WriteAt(VfsEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(VfsEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(VfsEntry&) override { return true; }
    bool Seek(VfsEntry&, int64_t, int) override { return false; }
    uint64_t GetPosition(VfsEntry&) override { return 0; }
    bool SetLength(VfsEntry&, uint64_t) override { return false; }
    uint64_t GetSize(VfsEntry&) override { return 0; }
    // The bind path starts with "/var" and the prefix is "mem:", so the answer here is false after
    // a prefix comparison.
    bool IsHandled(const char* path) override { return PathBeginsWithPrefix(path, m_Prefix); }
    EngineString ToAbsolute(const char* path) override { return EngineString(path); }
    bool IsAbsolute(const char*) override { return false; }
    const char* GetName() override { return "Decline"; }
    bool IsDir(VfsEntry&) override { return false; }
    bool CreateAsDir(VfsEntry&) override { return false; }
    bool Delete(VfsEntry&, bool) override { return false; }
    bool Enumerate(VfsEntry&, FileEntryInfoArray&, bool, int*, uint32_t) override { return false; }
    bool Exists(VfsEntry&) override { return false; }

    const char* m_Prefix = "mem:";
};

const char kBindPath[] = "/var/mobile/Applications/Game.app/Data/sharedassets0.assets";
}

// Binding a path with three mounted handlers that decline it.
static void BM_VfsEntryBind(benchmark::State& state)
{
    DeclineHandler handlers[3];
    for (DeclineHandler& handler : handlers)
        GetVirtualFileSystem().Mount(&handler);
    for (auto _ : state)
    {
        VfsEntry entry(kBindPath);
        benchmark::DoNotOptimize(entry.Handler());
    }
    // The handlers live in this function's frame, so they must be unmounted before it returns, or
    // the file system would be left with pointers to dead objects.
    for (DeclineHandler& handler : handlers)
        GetVirtualFileSystem().Unmount(&handler);
}
BENCHMARK(BM_VfsEntryBind);

static void BM_VfsEntryBindReferenceMemcpy(benchmark::State& state)
{
    char path[VfsEntry::kMaxPathLength + 1];
    for (auto _ : state)
    {
        // Makes the array's address visible to the compiler, so that ClobberMemory below forces
        // the copied bytes to be really written.
        benchmark::DoNotOptimize(path);
        // sizeof counts the terminating null, so 60 bytes are copied for a path of 59 characters.
        memcpy(path, kBindPath, sizeof(kBindPath));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VfsEntryBindReferenceMemcpy);
