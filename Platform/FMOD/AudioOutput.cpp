#include "Platform/FMOD/AudioOutput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <SDL.h>
#include <pthread.h>

#include "Platform/FMOD/FMODMixer.h"

namespace
{
class NullSinkOutput;

// The null sinks' one mixer thread: it renders a block of each running sink
// per that sink's buffer length, on absolute deadlines so that no clock
// drifts, and waits for the earliest one. A sink that starts or stops while
// others run neither starts nor joins a thread (a system opened and closed
// beside a running one, as each loaded copy of the audio settings does, paid
// a thread's start and a join each time); the last one to stop joins it, so
// nothing is left running once every system has closed. Stopping wakes the
// thread from its wait: a close never waits out the rest of a block.
class NullSinkClock
{
public:
    static NullSinkClock& Get()
    {
        // Never destroyed: a system still open at exit keeps its sink.
        static NullSinkClock* clock = new NullSinkClock();
        return *clock;
    }

    void Add(NullSinkOutput* sink);
    // Once it returns, no block of `sink` is being rendered or will be.
    void Remove(NullSinkOutput* sink);

private:
    void Run();

    // Start and stop one at a time: the thread is started and joined under it.
    std::mutex m_Lifecycle;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::vector<NullSinkOutput*> m_Sinks;
    // The sink whose block is being rendered (unlocked), if any.
    NullSinkOutput* m_Rendering = nullptr;
    bool m_Exit = false;
    std::thread m_Thread;
};

class NullSinkOutput : public AudioOutput
{
public:
    explicit NullSinkOutput(FMOD::SystemImpl& system) : m_System(system) {}
    ~NullSinkOutput() override { Stop(); }

    bool Start() override
    {
        m_Frames = m_System.m_BufferLength;
        m_Block.assign(size_t(m_Frames) * size_t(m_System.OutputChannels()), 0.0f);
        m_Period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(double(m_Frames) / double(m_System.SampleRate())));
        // The first block is due at once.
        m_Deadline = std::chrono::steady_clock::now();
        m_Running = true;
        NullSinkClock::Get().Add(this);
        return true;
    }

    void Stop() override
    {
        if (!m_Running)
            return;
        NullSinkClock::Get().Remove(this);
        m_Running = false;
    }

    // On the clock's thread: the block due at `m_Deadline`, and the next deadline.
    void RenderBlock()
    {
        m_System.RenderForOutput(m_Block.data(), m_Frames);
        m_Deadline += m_Period;
    }

    std::chrono::steady_clock::time_point m_Deadline;

private:
    FMOD::SystemImpl& m_System;
    MixBuffer m_Block;
    unsigned int m_Frames = 0;
    std::chrono::steady_clock::duration m_Period{};
    bool m_Running = false;
};

void NullSinkClock::Add(NullSinkOutput* sink)
{
    std::lock_guard<std::mutex> lifecycle(m_Lifecycle);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Sinks.push_back(sink);
    }
    if (m_Thread.joinable())
        m_Wake.notify_all();
    else
    {
        m_Exit = false;
        m_Thread = std::thread([this] { Run(); });
    }
}

void NullSinkClock::Remove(NullSinkOutput* sink)
{
    std::lock_guard<std::mutex> lifecycle(m_Lifecycle);
    bool last = false;
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Sinks.erase(std::remove(m_Sinks.begin(), m_Sinks.end(), sink), m_Sinks.end());
        // A block of it may be rendering: it takes the system's lock, which
        // the closing system does not hold here.
        m_Wake.wait(lock, [this, sink] { return m_Rendering != sink; });
        last = m_Sinks.empty();
        if (last)
            m_Exit = true;
    }
    m_Wake.notify_all();
    if (last && m_Thread.joinable())
        m_Thread.join();
}

void NullSinkClock::Run()
{
    pthread_setname_np(pthread_self(), "FMOD mixer");
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!m_Exit)
    {
        NullSinkOutput* due = nullptr;
        for (NullSinkOutput* sink : m_Sinks)
            if (due == nullptr || sink->m_Deadline < due->m_Deadline)
                due = sink;
        if (due == nullptr)
        {
            m_Wake.wait(lock, [this] { return m_Exit || !m_Sinks.empty(); });
            continue;
        }
        if (std::chrono::steady_clock::now() < due->m_Deadline)
        {
            // Woken early by a sink starting or stopping: the earliest is looked for again.
            m_Wake.wait_until(lock, due->m_Deadline);
            continue;
        }
        m_Rendering = due;
        lock.unlock();
        due->RenderBlock();
        lock.lock();
        m_Rendering = nullptr;
        m_Wake.notify_all();
    }
}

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
