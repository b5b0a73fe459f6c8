// The kit's mixer against a naive loop doing the same sum in the same run.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Platform/FMOD/fmod.hpp"

namespace
{
constexpr int kChannels = 32;
constexpr unsigned int kBlock = 1024;
// At the 48000 Hz written into the WAV header this is one second of sound, which then loops.
constexpr int kSoundFrames = 48000;

// Builds a complete 16-bit mono PCM WAV in memory. The seed shifts the start of the ramp, so each
// channel gets different samples.
std::string MakeMonoWav(int frames, int seed)
{
    // Both helpers append the low byte first, which gives the little-endian order RIFF needs on
    // any host.
    auto le32 = [](std::string& s, uint32_t v) { for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i))); };
    auto le16 = [](std::string& s, uint16_t v) { s.push_back(char(v)); s.push_back(char(v >> 8)); };
    std::string out = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 36 header bytes plus 2 per frame, so 48000
    // frames give 96036.
    le32(out, uint32_t(36 + frames * 2));
    out += "WAVEfmt ";
    le32(out, 16);
    le16(out, 1);
    le16(out, 1);
    le32(out, 48000);
    le32(out, 96000);
    le16(out, 2);
    le16(out, 16);
    out += "data";
    le32(out, uint32_t(frames * 2));
    // Samples stay within -10000 to 9999; frame 0 with seed 1 gives 101 - 10000 = -9899.
    for (int i = 0; i < frames; ++i)
        le16(out, uint16_t(int16_t((i * 37 + seed * 101) % 20000 - 10000)));
    return out;
}

// 32 looping mono 16-bit channels at `pitch`, mixed into stereo blocks.
void BM_FMODMix32(benchmark::State& state)
{
    const float pitch = float(state.range(0)) / 100.0f;
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    // The output type and the software channel count have to be set before init.
    system->setOutput(FMOD_OUTPUTTYPE_MANUAL);
    system->setSoftwareChannels(kChannels);
    system->init(64, FMOD_INIT_NORMAL, nullptr);
    for (int c = 0; c < kChannels; ++c)
    {
        // The bytes die at the end of each pass, so the sound depends on FMOD_OPENMEMORY taking
        // its own copy.
        const std::string wav = MakeMonoWav(kSoundFrames, c);
        FMOD_CREATESOUNDEXINFO info;
        std::memset(&info, 0, sizeof(info));
        info.cbsize = sizeof(info);
        info.length = unsigned(wav.size());
        FMOD::Sound* sound = nullptr;
        system->createSound(wav.data(), FMOD_OPENMEMORY | FMOD_LOOP_NORMAL, &info, &sound);
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
        channel->setVolume(0.5f);
        channel->setPan(float(c % 5) * 0.25f - 0.5f);
        // An argument of 137 plays at 65760 Hz, which makes the mixer step through the source at a
        // fractional rate; 100 keeps the recorded rate.
        channel->setFrequency(48000.0f * pitch);
    }
    std::vector<float> out(kBlock * 2);
    for (auto _ : state)
    {
        system->mixManual(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    system->release();
}
BENCHMARK(BM_FMODMix32)->Arg(100)->Arg(137);

// The reference: 32 pre-converted float buffers summed into a stereo block with a gain.
void BM_NaiveMix32(benchmark::State& state)
{
    std::vector<std::vector<float>> buffers(kChannels, std::vector<float>(kBlock));
    for (int c = 0; c < kChannels; ++c)
        for (unsigned int i = 0; i < kBlock; ++i)
            buffers[size_t(c)][i] = float((i * 37 + unsigned(c) * 101) % 20000) / 32768.0f;
    std::vector<float> out(kBlock * 2);
    for (auto _ : state)
    {
        // The channels accumulate with +=, so without this clear each iteration would add to the
        // last one's sum.
        std::memset(out.data(), 0, out.size() * sizeof(float));
        for (int c = 0; c < kChannels; ++c)
        {
            // The left gain cycles through 0, 0.25 and 0.5, and the right takes the rest of 0.5.
            const float left = 0.5f * float(c % 3) * 0.5f;
            const float right = 0.5f - left;
            const float* in = buffers[size_t(c)].data();
            for (unsigned int i = 0; i < kBlock; ++i)
            {
                out[2 * i] += in[i] * left;
                out[2 * i + 1] += in[i] * right;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NaiveMix32);
}
