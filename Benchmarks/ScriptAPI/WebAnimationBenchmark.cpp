/*
 * Times two pairs of Google Benchmark cases, each setting a script API call against a plain C++
 * counterpart. Both escaping cases build their input from the same generator, so their byte rates
 * compare directly. The script-side cases start the bench world and create their managed argument
 * before the timed loop, so only the call itself is measured.
 */
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/animation/Animation.h"
#include "ScriptAPI/web/WWWTranscoder.h"

// The transcoder's URL escaping of 64 KiB of mixed text beside a plain
// table-lookup loop that writes the same bytes; Animator.StringToHash of a
// 32-byte name beside zlib's crc32 of the same bytes.
void StartScriptAPIBenchWorld();

namespace
{
// Letters, digits, spaces, reserved marks and bytes above 126, repeating.
std::string MixedText(size_t length)
{
    const std::string pattern = "Name=Kemra Engine&path=/a/b?c#d~e_f.g-h\xC3\xA9 100%!*";
    std::string text;
    // Whole 48-byte patterns overshoot, then the resize cuts: for 65536 bytes, 1366 copies make
    // 65568 and the last keeps 16 bytes.
    while (text.size() < length)
        text += pattern;
    text.resize(length);
    return text;
}

void BM_URLEncode64KiB(benchmark::State& state)
{
    StartScriptAPIBenchWorld();
    const std::string text = MixedText(64 * 1024);
    covane::Array* input = covane::ArrayNew(covane::ClassFromFullName("System.Byte"), int64_t(text.size()));
    std::memcpy(covane::ArrayElements(input), text.data(), text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(KemraEngine::WWWTranscoder::URLEncode(input));
    // Counts input bytes, not the longer escaped output.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_URLEncode64KiB);

// The same escaping with a fixed table into a reserved std::string.
void BM_TableURLEncode64KiB(benchmark::State& state)
{
    const std::string text = MixedText(64 * 1024);
    bool escaped[256];
    // The range test must come first: strchr would match byte 0 against the terminator and leave
    // it unescaped.
    for (int b = 0; b < 256; ++b)
        escaped[b] = b < 33 || b > 126 ||
            !((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || std::strchr("-._~", b));
    const char* hex = "0123456789abcdef";
    for (auto _ : state)
    {
        std::string out;
        // Worst case is three output bytes per input byte, so appending never reallocates.
        out.reserve(text.size() * 3);
        for (unsigned char b : text)
        {
            // Tested before the table, which also marks 32 and would give %20.
            if (b == ' ')
                out += '+';
            else if (escaped[b])
            {
                out += '%';
                // High nibble first: 0xC3 becomes %c3. The unsigned loop variable keeps both
                // indexes within 0 to 15.
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            else
                out += char(b);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TableURLEncode64KiB);

void BM_StringToHash32Bytes(benchmark::State& state)
{
    StartScriptAPIBenchWorld();
    covane::String* name = covane::StringNew("Base Layer.Locomotion.RunForward");
    for (auto _ : state)
        benchmark::DoNotOptimize(KemraEngine::Animator::StringToHash(name));
}
BENCHMARK(BM_StringToHash32Bytes);

void BM_Crc32Of32Bytes(benchmark::State& state)
{
    const std::string name = "Base Layer.Locomotion.RunForward";
    for (auto _ : state)
    {
        // Makes the compiler treat the name's bytes as observed, so the checksum isn't reused
        // across iterations.
        benchmark::DoNotOptimize(name.data());
        benchmark::DoNotOptimize(crc32(0, reinterpret_cast<const Bytef*>(name.data()), uInt(name.size())));
    }
}
BENCHMARK(BM_Crc32Of32Bytes);
}
