#include "Platform/FMOD/AudioOutput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <SDL.h>
#include <pthread.h>

#include "Platform/FMOD/FMODMixer.h"

namespace
{
// Renders in real time and plays nothing: a block per buffer length, on
// absolute deadlines so that the clock does not drift. Stopping wakes the
// thread from its wait: the system closes without waiting out the rest of a
// block (up to a buffer length, each time a system closes).
class NullSinkOutput : public AudioOutput
{
public:
    explicit NullSinkOutput(FMOD::SystemImpl& system) : m_System(system), m_Running(false) {}
    ~NullSinkOutput() override { Stop(); }

    bool Start() override
    {
        m_Running = true;
        m_Thread = std::thread([this] { Run(); });
        return true;
    }

    void Stop() override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Running = false;
        }
        m_Wake.notify_all();
        if (m_Thread.joinable())
            m_Thread.join();
    }

private:
    void Run()
    {
        pthread_setname_np(pthread_self(), "FMOD mixer");
        const unsigned int frames = m_System.m_BufferLength;
        const int channels = m_System.OutputChannels();
        MixBuffer block(size_t(frames) * size_t(channels));
        const auto period = std::chrono::duration<double>(double(frames) / double(m_System.SampleRate()));
        auto deadline = std::chrono::steady_clock::now();
        while (m_Running)
        {
            m_System.RenderForOutput(block.data(), frames);
            deadline += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Wake.wait_until(lock, deadline, [this] { return !m_Running; });
        }
    }

    FMOD::SystemImpl& m_System;
    std::atomic<bool> m_Running;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::thread m_Thread;
};

std::atomic<bool> s_SdlAudioReady{false};

bool EnsureSdlAudio()
{
    if (s_SdlAudioReady)
        return true;
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    s_SdlAudioReady = true;
    return true;
}

class SdlOutput : public AudioOutput
{
public:
    SdlOutput(FMOD::SystemImpl& system, int driver) : m_System(system), m_Driver(driver), m_Device(0) {}
    ~SdlOutput() override { Stop(); }

    bool Start() override
    {
        if (!EnsureSdlAudio())
            return false;
        SDL_AudioSpec want;
        std::memset(&want, 0, sizeof(want));
        want.freq = m_System.SampleRate();
        want.format = AUDIO_F32SYS;
        want.channels = Uint8(m_System.OutputChannels());
        want.samples = Uint16(std::min(m_System.m_BufferLength, 8192u));
        want.callback = &SdlOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec have;
        const char* name = m_Driver >= 0 && m_Driver < SDL_GetNumAudioDevices(0) ? SDL_GetAudioDeviceName(m_Driver, 0)
                                                                                 : nullptr;
        m_Device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
        if (m_Device == 0)
            return false;
        SDL_PauseAudioDevice(m_Device, 0);
        return true;
    }

    void Stop() override
    {
        if (m_Device != 0)
            SDL_CloseAudioDevice(m_Device);
        m_Device = 0;
    }

private:
    static void Callback(void* userdata, Uint8* stream, int length)
    {
        SdlOutput* self = static_cast<SdlOutput*>(userdata);
        const int channels = self->m_System.OutputChannels();
        unsigned int frames = unsigned(length) / unsigned(sizeof(float) * channels);
        float* out = reinterpret_cast<float*>(stream);
        while (frames > 0)
        {
            const unsigned int block = std::min(frames, self->m_System.m_BufferLength);
            self->m_System.RenderForOutput(out, block);
            out += size_t(block) * size_t(channels);
            frames -= block;
        }
    }

    FMOD::SystemImpl& m_System;
    int m_Driver;
    SDL_AudioDeviceID m_Device;
};

void PutLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void PutLE16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
}

AudioOutput* CreateAudioOutput(FMOD_OUTPUTTYPE type, FMOD::SystemImpl& system, int driver)
{
    if (type == FMOD_OUTPUTTYPE_SDL)
        return KitNew<SdlOutput>(FMOD_MEMORY_NORMAL, system, driver);
    if (type == FMOD_OUTPUTTYPE_NULLSINK)
        return KitNew<NullSinkOutput>(FMOD_MEMORY_NORMAL, system);
    return nullptr;
}

int GetSdlPlaybackDeviceCount()
{
    if (!EnsureSdlAudio())
        return 0;
    const int count = SDL_GetNumAudioDevices(0);
    return count > 0 ? count : 0;
}

const char* GetSdlPlaybackDeviceName(int index)
{
    const char* name = EnsureSdlAudio() ? SDL_GetAudioDeviceName(index, 0) : nullptr;
    return name != nullptr ? name : "";
}

WavCapture::WavCapture(const char* path, int sampleRate, int channels)
    : m_File(std::fopen(path, "wb")), m_SampleRate(sampleRate), m_Channels(channels), m_Frames(0)
{
    if (m_File != nullptr)
        WriteHeader();
}

WavCapture::~WavCapture()
{
    if (m_File == nullptr)
        return;
    std::fseek(m_File, 0, SEEK_SET);
    WriteHeader();
    std::fclose(m_File);
}

void WavCapture::WriteHeader()
{
    uint8_t header[44];
    const uint64_t bytes64 = m_Frames * uint64_t(m_Channels) * 2u;
    const uint32_t bytes = bytes64 > 0xFFFFFFD0u ? 0xFFFFFFD0u : uint32_t(bytes64);
    std::memcpy(header, "RIFF", 4);
    PutLE32(header + 4, 36 + bytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLE32(header + 16, 16);
    PutLE16(header + 20, 1);
    PutLE16(header + 22, uint16_t(m_Channels));
    PutLE32(header + 24, uint32_t(m_SampleRate));
    PutLE32(header + 28, uint32_t(m_SampleRate * m_Channels * 2));
    PutLE16(header + 32, uint16_t(m_Channels * 2));
    PutLE16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    PutLE32(header + 40, bytes);
    std::fwrite(header, 1, sizeof(header), m_File);
}

void WavCapture::Write(const float* frames, unsigned int count)
{
    if (m_File == nullptr)
        return;
    int16_t block[2048];
    const size_t total = size_t(count) * size_t(m_Channels);
    for (size_t done = 0; done < total;)
    {
        const size_t n = std::min(total - done, sizeof(block) / sizeof(block[0]));
        for (size_t i = 0; i < n; ++i)
        {
            const float sample = frames[done + i];
            const float v = sample != sample ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
            block[i] = int16_t(v * 32767.0f);
        }
        std::fwrite(block, sizeof(int16_t), n, m_File);
        done += n;
    }
    m_Frames += count;
}
