#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <zlib.h>

#include "Runtime/Core/CRC32.h"
#include "Runtime/Core/HashFunctions.h"
#include "Runtime/Core/MurmurHash.h"
#include "Runtime/Core/SpookyHash.h"

// Each hash beside its reference on the same bytes: zlib's own crc32_z for
// CRC-32, a plain FNV-1a loop for HashStringFNV (both walk a NUL-terminated
// string a byte at a time, and both end with the same final mix, so that
// both give the same value), std::hash<std::string_view> for the others.
// std::hash knows the length and takes eight bytes a step, so beside
// HashStringFNV it is information only, not its reference.

static const std::vector<unsigned char>& Bytes(size_t length)
{
    static std::vector<unsigned char> bytes;
    if (bytes.size() < length)
    {
        bytes.resize(length);
        for (size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<unsigned char>('a' + (i * 7) % 26);
    }
    return bytes;
}

static void BM_CRC32Update(benchmark::State& state)
{
    const size_t length = size_t(state.range(0));
    const unsigned char* data = Bytes(length).data();
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC32::Update(CRC32::Init(), data, length));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length));
}
BENCHMARK(BM_CRC32Update)->Arg(4096)->Arg(1 << 20);

static void BM_CRC32ReferenceZlib(benchmark::State& state)
{
    const size_t length = size_t(state.range(0));
    const unsigned char* data = Bytes(length).data();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32_z(0, data, length));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length));
}
BENCHMARK(BM_CRC32ReferenceZlib)->Arg(4096)->Arg(1 << 20);

static std::string Text(size_t length)
{
    const std::vector<unsigned char>& bytes = Bytes(length);
    return std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
}

static void BM_HashStringFNV(benchmark::State& state)
{
    const std::string text = Text(size_t(state.range(0)));
    for (auto _ : state)
    {
        const char* p = text.c_str();
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(HashStringFNV(p));
    }
}
// Target: ratio <= 1.1 against BM_HashStringFNVReferencePlainLoop.
BENCHMARK(BM_HashStringFNV)->Arg(16)->Arg(256);

// Out of line, as the engine's hash is: the textbook loop, one byte a turn,
// then the same final mix as the engine's, written out as it stands.
__attribute__((noinline)) static uint32_t PlainFNV1a(const char* string)
{
    uint32_t hash = 0x811C9DC5u;
    for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(string); *byte != 0; ++byte)
        hash = (hash ^ *byte) * 0x01000193u;
    hash += hash << 13;
    hash ^= hash >> 7;
    hash += hash << 3;
    hash ^= hash >> 17;
    hash += hash << 5;
    return hash;
}

static void BM_HashStringFNVReferencePlainLoop(benchmark::State& state)
{
    const std::string text = Text(size_t(state.range(0)));
    if (PlainFNV1a(text.c_str()) != HashStringFNV(text.c_str()))
    {
        state.SkipWithError("the reference does not give the engine's hash");
        return;
    }
    for (auto _ : state)
    {
        const char* p = text.c_str();
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(PlainFNV1a(p));
    }
}
BENCHMARK(BM_HashStringFNVReferencePlainLoop)->Arg(16)->Arg(256);

static void BM_MurmurHash64A(benchmark::State& state)
{
    const std::string text = Text(size_t(state.range(0)));
    for (auto _ : state)
    {
        const char* p = text.data();
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(ComputeMurmurHash64A(p, text.size(), 0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MurmurHash64A)->Arg(16)->Arg(256)->Arg(64 << 10);

static void BM_SpookyHash128(benchmark::State& state)
{
    const std::string text = Text(size_t(state.range(0)));
    for (auto _ : state)
    {
        const char* p = text.data();
        benchmark::DoNotOptimize(p);
        uint64_t h1 = 0;
        uint64_t h2 = 0;
        SpookyHash::Hash128(p, text.size(), &h1, &h2);
        benchmark::DoNotOptimize(h1);
        benchmark::DoNotOptimize(h2);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SpookyHash128)->Arg(256)->Arg(64 << 10);

static void BM_HashReferenceStdHash(benchmark::State& state)
{
    const std::string text = Text(size_t(state.range(0)));
    std::hash<std::string_view> hasher;
    for (auto _ : state)
    {
        const char* p = text.data();
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(hasher(std::string_view(p, text.size())));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HashReferenceStdHash)->Arg(16)->Arg(256)->Arg(64 << 10);
