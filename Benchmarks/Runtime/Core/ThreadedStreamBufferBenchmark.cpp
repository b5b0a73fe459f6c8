/*
 * Times moving 256 MiB in chunks and 32 MiB as eight-byte values through a stream buffer, with
 * plain memcpy of the same amounts as the yardstick. The source and destination arrays are made
 * once and shared by the cases. In the threaded cases a second thread writes while the benchmark
 * thread reads, and the join comes after the last read. Throughput counts each payload byte once,
 * so stream and memcpy rates compare directly.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/ThreadedStreamBuffer.h"

// A writer thread streaming to a reader thread through a 1 MiB ring, beside
// one memcpy of the same bytes on one thread: two threads against one, so
// those cases carry a `threads` counter of 2. The one-thread case writes each
// chunk and reads it back on the same thread, which is the buffer's own cost
// beside the same memcpy.

namespace
{
// The comma expression runs ThreadInitialize during static initialization, before the runner's
// main creates any stream buffer.
const bool s_MemoryManagerReady = (GetMemoryManager().ThreadInitialize(), true);

const size_t kTotal = 256u << 20;
const size_t kRing = 1u << 20;
// Sixteen chunks fill the ring, and a 256 MiB pass moves 4096 of them.
const size_t kChunk = 64u << 10;
const size_t kValueBytes = 32u << 20;

std::vector<char>& Source()
{
    // Filling the vector touches its pages, and the cases call this ahead of their timed loops, so
    // first-touch page faults stay out of the results.
    static std::vector<char> source(kTotal, 's');
    return source;
}

std::vector<char>& Destination()
{
    static std::vector<char> destination(kTotal, 'd');
    return destination;
}
}

static void BM_StreamBuffer256MiBInChunks(benchmark::State& state)
{
    const char* source = Source().data();
    char* destination = Destination().data();
    double readerWait = 0, writerWait = 0;
    for (auto _ : state)
    {
        ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, kRing);
        std::thread writer([&] {
            for (size_t offset = 0; offset < kTotal; offset += kChunk)
                buffer.WriteStreamingData(source + offset, kChunk, 16, kChunk);
        });
        // The reader has to drain the stream before the join: the ring holds 1 MiB of the 256, so
        // a writer left alone would fill it and never finish.
        for (size_t offset = 0; offset < kTotal; offset += kChunk)
            buffer.ReadStreamingData(destination + offset, kChunk, 16, kChunk);
        writer.join();
        readerWait += buffer.GetReaderWaitTime();
        writerWait += buffer.GetWriterWaitTime();
        benchmark::DoNotOptimize(destination);
    }
    // Waits are summed over the iterations, each with its own buffer, then averaged: the factor
    // 1e3 turns seconds into milliseconds per iteration.
    state.counters["reader_wait_ms"] = readerWait * 1e3 / state.iterations();
    state.counters["writer_wait_ms"] = writerWait * 1e3 / state.iterations();
    state.counters["threads"] = 2;
    state.SetBytesProcessed(state.iterations() * kTotal);
}
// Wall time is used because the CPU time of the benchmark thread would leave out what it spends
// asleep waiting for the writer.
BENCHMARK(BM_StreamBuffer256MiBInChunks)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_StreamBuffer256MiBInChunksOneThread(benchmark::State& state)
{
    const char* source = Source().data();
    char* destination = Destination().data();
    for (auto _ : state)
    {
        ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, kRing);
        for (size_t offset = 0; offset < kTotal; offset += kChunk)
        {
            // Each write is followed at once by its read, so at most one chunk is in the ring.
            // With a single thread, nobody else could empty a full ring or fill an empty one.
            buffer.WriteStreamingData(source + offset, kChunk, 16, kChunk);
            buffer.ReadStreamingData(destination + offset, kChunk, 16, kChunk);
        }
        benchmark::DoNotOptimize(destination);
    }
    state.counters["threads"] = 1;
    state.SetBytesProcessed(state.iterations() * kTotal);
}
BENCHMARK(BM_StreamBuffer256MiBInChunksOneThread)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_StreamBuffer256MiBReferenceMemcpy(benchmark::State& state)
{
    const char* source = Source().data();
    char* destination = Destination().data();
    for (auto _ : state)
    {
        memcpy(destination, source, kTotal);
        benchmark::DoNotOptimize(destination);
    }
    state.counters["threads"] = 1;
    state.SetBytesProcessed(state.iterations() * kTotal);
}
BENCHMARK(BM_StreamBuffer256MiBReferenceMemcpy)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_StreamBufferEightByteValues(benchmark::State& state)
{
    const size_t count = kValueBytes / sizeof(uint64_t);
    const uint64_t* source = reinterpret_cast<const uint64_t*>(Source().data());
    uint64_t* destination = reinterpret_cast<uint64_t*>(Destination().data());
    for (auto _ : state)
    {
        ThreadedStreamBuffer buffer(ThreadedStreamBuffer::kModeThreaded, kRing);
        std::thread writer([&] {
            for (size_t i = 0; i < count; ++i)
            {
                buffer.WriteValueType<uint64_t>(source[i]);
                // True for i = 31, 63, 95 and so on, so values are submitted in groups of 32, or
                // 256 bytes. The reader releases at the same steps.
                if ((i & 31) == 31)
                    buffer.WriteSubmitData();
            }
            // Submits a last group shorter than 32, which the reader would otherwise wait for.
            // With 4194304 values the loop has already submitted them all.
            buffer.WriteSubmitData();
        });
        for (size_t i = 0; i < count; ++i)
        {
            destination[i] = buffer.ReadValueType<uint64_t>();
            if ((i & 31) == 31)
                buffer.ReadReleaseData();
        }
        buffer.ReadReleaseData();
        writer.join();
        benchmark::DoNotOptimize(destination);
    }
    state.counters["threads"] = 2;
    state.SetBytesProcessed(state.iterations() * kValueBytes);
}
BENCHMARK(BM_StreamBufferEightByteValues)->UseRealTime()->Unit(benchmark::kMillisecond);

static void BM_StreamBufferEightByteValuesReferenceMemcpy(benchmark::State& state)
{
    const char* source = Source().data();
    char* destination = Destination().data();
    for (auto _ : state)
    {
        memcpy(destination, source, kValueBytes);
        benchmark::DoNotOptimize(destination);
    }
    state.counters["threads"] = 1;
    state.SetBytesProcessed(state.iterations() * kValueBytes);
}
BENCHMARK(BM_StreamBufferEightByteValuesReferenceMemcpy)->UseRealTime()->Unit(benchmark::kMillisecond);
