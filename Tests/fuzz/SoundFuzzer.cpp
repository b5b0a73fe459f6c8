// The first byte chooses: 0 opens the rest as a sound from memory through
// the audio kit (WAV, Ogg Vorbis, ADTS) and, when it opens, mixes a block of
// it; 1 reads the rest as a stored audio manager and checks that the
// consistency check leaves every setting in its range.
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/FMOD/fmod.hpp"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
int DiscardConsole(int, const char* format, va_list args)
{
    // Each message is still formatted, so its format string is run against its arguments;
    // vsnprintf cuts the text at 63 characters plus the terminator.
    char line[64];
    vsnprintf(line, sizeof(line), format, args);
    return 0;
}

FMOD::System* Kit()
{
    // Built on the first call and shared by every later input; nothing here releases it.
    static FMOD::System* system = [] {
        FMOD::System* created = nullptr;
        FMOD::System_Create(&created);
        created->setOutput(FMOD_OUTPUTTYPE_MANUAL);
        created->init(8, FMOD_INIT_NORMAL, nullptr);
        return created;
    }();
    return system;
}

void OpenSound(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    FMOD_CREATESOUNDEXINFO info;
    // Zeroed first so that the fields not set below hold no stack garbage; opening from memory
    // needs cbsize and length.
    std::memset(&info, 0, sizeof(info));
    info.cbsize = sizeof(info);
    info.length = unsigned(size);
    FMOD::Sound* sound = nullptr;
    // With FMOD_OPENMEMORY the name argument is the data pointer itself, and info.length gives its
    // extent. A refused input leaves no sound to release.
    if (Kit()->createSound(reinterpret_cast<const char*>(data), FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &info, &sound) !=
        FMOD_OK)
        return;
    FMOD::Channel* channel = nullptr;
    if (Kit()->playSound(FMOD_CHANNEL_FREE, sound, false, &channel) == FMOD_OK)
    {
        channel->setFrequency(70000.0f);
        // Room for 256 frames of two floats each, 512 in all.
        float block[256 * 2];
        Kit()->mixManual(block, 256);
    }
    // Released whether or not playing worked, because the system outlives this input.
    sound->release();
    Kit()->update();
}

void ReadManager(const uint8_t* data, size_t size)
{
    AudioManager* manager = new AudioManager(kMemBaseObject);
    manager->Reset();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(data, data + size);
    MemoryCacheReader source(buffer);
    StreamedReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, size);
    manager->VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
    manager->CheckConsistency();
    const float volume = manager->GetVolume();
    // The volume test is negated as a whole so that NaN traps too, since both comparisons with NaN
    // are false. Zero passes for the sample rate and the buffer size, but not for the voice counts
    // or the speaker mode.
    if (!(volume >= 0.0f && volume <= 1.0f) || !std::isfinite(manager->GetRolloffScale()) ||
        !std::isfinite(manager->GetDopplerFactor()) || manager->GetVirtualVoiceCount() < 1 ||
        manager->GetVirtualVoiceCount() > 4095 || manager->GetRealVoiceCount() < 1 ||
        manager->GetRealVoiceCount() > 255 || manager->GetSpeakerMode() < 1 || manager->GetSpeakerMode() > 7 ||
        manager->GetSampleRate() < 0 || manager->GetSampleRate() > 96000 || manager->GetDSPBufferSize() < 0 ||
        manager->GetDSPBufferSize() > 8192)
        __builtin_trap();
    delete manager;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        GetMemoryManager().ThreadInitialize();
        SetConsolePrintHook(DiscardConsole);
        return true;
    }();
    (void)started;
    if (size == 0)
        return 0;
    // Any nonzero first byte selects the manager. A one-byte input leaves size 0: OpenSound
    // returns at once, while ReadManager goes on with an empty buffer.
    if (data[0] == 0)
        OpenSound(data + 1, size - 1);
    else
        ReadManager(data + 1, size - 1);
    return 0;
}
