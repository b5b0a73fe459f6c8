#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Benchmarks/Support/TemporaryFiles.h"
#include "Runtime/Files/AsyncReadManager.h"

// A 64 MiB file read whole per iteration, once through the read thread and
// once by a plain pread loop over the same blocks on the calling thread. The
// file is written once and read before timing, so both read the page cache.

static const size_t kFileSize = size_t(64) << 20;

static const std::string& TestFile()
{
    static const std::string s_Path = [] {
        char pattern[] = "/tmp/kemra-bench-asyncread-XXXXXX";
        int fd = mkstemp(pattern);
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 131);
        for (size_t written = 0; written < kFileSize; written += block.size())
        {
            if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
                abort();
        }
        for (size_t read = 0; read < kFileSize; read += block.size())
        {
            if (pread(fd, block.data(), block.size(), static_cast<off_t>(read)) != static_cast<ssize_t>(block.size()))
                abort();
        }
        close(fd);
        return RemovedAtExit(pattern);
    }();
    return s_Path;
}

static AsyncReadManager& Manager()
{
    static AsyncReadManager* s_Manager = new AsyncReadManager();
    return *s_Manager;
}

// `inFlight` commands over `blockSize` blocks: each finished one is re-issued
// for the next block at once.
static void ReadWholeFileAsync(size_t blockSize, int inFlight, std::vector<std::vector<char>>& buffers)
{
    AsyncReadManager& manager = Manager();
    const size_t blocks = (kFileSize + blockSize - 1) / blockSize;
    std::vector<AsyncReadCommand> commands(inFlight);
    size_t next = 0;
    auto issue = [&](int slot) {
        AsyncReadCommand& command = commands[slot];
        command.fileName = TestFile().c_str();
        command.offset = next * blockSize;
        command.size = static_cast<uint32_t>(std::min(blockSize, kFileSize - command.offset));
        command.buffer = buffers[slot].data();
        manager.Request(command);
        ++next;
    };
    for (int slot = 0; slot < inFlight && next < blocks; ++slot)
        issue(slot);
    for (size_t done = 0; done < blocks; ++done)
    {
        const int slot = static_cast<int>(done % inFlight);
        manager.WaitDone(commands[slot]);
        if (commands[slot].GetStatus() != kAsyncReadDone)
            abort();
        benchmark::DoNotOptimize(buffers[slot][0]);
        if (next < blocks)
            issue(slot);
    }
}

// The same blocks into the same rotating buffers as the read thread fills.
static void ReadWholeFilePread(size_t blockSize, std::vector<std::vector<char>>& buffers)
{
    int fd = open(TestFile().c_str(), O_RDONLY | O_CLOEXEC);
    size_t block = 0;
    for (size_t offset = 0; offset < kFileSize; offset += blockSize, ++block)
    {
        const size_t size = std::min(blockSize, kFileSize - offset);
        std::vector<char>& buffer = buffers[block % buffers.size()];
        if (pread(fd, buffer.data(), size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size))
            abort();
        benchmark::DoNotOptimize(buffer[0]);
    }
    close(fd);
}

// Block size and requests in flight: 1 MiB with 4 in flight (bulk reads);
// 7168 bytes with one read-ahead (the file cacher's pattern).
static void BM_AsyncReadWholeFile(benchmark::State& state)
{
    const size_t blockSize = static_cast<size_t>(state.range(0));
    const int inFlight = static_cast<int>(state.range(1));
    std::vector<std::vector<char>> buffers(inFlight, std::vector<char>(blockSize));
    for (auto _ : state)
        ReadWholeFileAsync(blockSize, inFlight, buffers);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
// Target: with 7168-byte blocks, ratio <= 2 against BM_AsyncReadReferencePreadLoop
// (at least half the pread speed).
BENCHMARK(BM_AsyncReadWholeFile)->Args({1 << 20, 4})->Args({7168, 2})->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_AsyncReadReferencePreadLoop(benchmark::State& state)
{
    const size_t blockSize = static_cast<size_t>(state.range(0));
    std::vector<std::vector<char>> buffers(state.range(1), std::vector<char>(blockSize));
    for (auto _ : state)
        ReadWholeFilePread(blockSize, buffers);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_AsyncReadReferencePreadLoop)->Args({1 << 20, 4})->Args({7168, 2})->Unit(benchmark::kMillisecond)->UseRealTime();
